#include "screen/input_line.h"

#include <array>

#include "terminal/key_codes.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

bool EscPressed = false;

static constexpr uint8_t kMarker = 111, kMarkerAttr = 0xAA;  // a blinking light-green o on green
static constexpr uint8_t kFiller = kGlyphLightShade, kFillerAttr = 0x70;

Text InputLine(uint8_t x, uint8_t y, uint8_t maxLen) {
  std::array<char, 101> buffer{};  // positions 1 to 100
  EscPressed = false;
  PutCell(x, y, kMarker, kMarkerAttr);
  SetCursorShape(100, 100);
  int pos = 1;
  // A character goes in unless the field is full; a control byte never does.
  auto accept = [&](uint8_t ch) {
    if (pos == maxLen + 1 || ch < kFirstCharacter) return;
    PutCell(static_cast<uint8_t>(x + pos), y, kMarker, kMarkerAttr);
    MoveCursor(static_cast<uint8_t>(x + pos - 1), y);
    SetColors(0, 7);
    const char c = static_cast<char>(ch);
    WriteText(TextView(&c, 1));
    buffer[static_cast<std::size_t>(pos)] = c;
    ++pos;
  };
  for (;;) {
    SetFocus(static_cast<uint8_t>(x + pos - 1), y);  // the marker's cell
    const Input in = GetInput(kPasteToo);
    if (in.kind == Input::Kind::Paste) {
      // Character by character as if typed, and only as characters: no
      // line end or control byte of it ends the input.
      for (char c : in.paste) accept(static_cast<uint8_t>(c));
      continue;
    }
    const uint8_t key = in.key;
    if (key == kKeyEsc) {
      EscPressed = true;
      break;
    }
    if (key == kKeyBackspace && pos > 1) {
      --pos;
      PutCell(static_cast<uint8_t>(x + pos), y, kFiller, kFillerAttr);
      PutCell(static_cast<uint8_t>(x + pos - 1), y, kMarker, kMarkerAttr);
    }
    accept(key);
    if (key == kKeyEnter) break;
  }
  PutCell(static_cast<uint8_t>(x + pos - 1), y, kFiller, kFillerAttr);
  return Text(buffer.data() + 1, static_cast<std::size_t>(pos - 1));
}
