#include "screen/input_line.h"

#include <array>

#include "screen/keyboard.h"
#include "screen/screen.h"

bool EscPressed = false;

static constexpr uint8_t kMarker = 111, kMarkerAttr = 0xAA;  // a blinking light-green o on green
static constexpr uint8_t kFiller = 176, kFillerAttr = 0x70;

Text InputLine(uint8_t x, uint8_t y, uint8_t maxLen) {
  std::array<char, 101> buffer{};  // positions 1 to 100
  EscPressed = false;
  PutCell(x, y, kMarker, kMarkerAttr);
  SetCursorShape(100, 100);
  int pos = 1;
  for (;;) {
    const uint8_t key = GetKey();
    if (key == 27) {
      EscPressed = true;
      break;
    }
    if (key == 8 && pos > 1) {
      --pos;
      PutCell(static_cast<uint8_t>(x + pos), y, kFiller, kFillerAttr);
      PutCell(static_cast<uint8_t>(x + pos - 1), y, kMarker, kMarkerAttr);
    }
    if (pos != maxLen + 1 && key >= 32) {
      PutCell(static_cast<uint8_t>(x + pos), y, kMarker, kMarkerAttr);
      MoveCursor(static_cast<uint8_t>(x + pos - 1), y);
      SetColors(0, 7);
      const char ch = static_cast<char>(key);
      WriteText(TextView(&ch, 1));
      buffer[static_cast<std::size_t>(pos)] = ch;
      ++pos;
    }
    if (key == 13) break;
  }
  PutCell(static_cast<uint8_t>(x + pos - 1), y, kFiller, kFillerAttr);
  return Text(buffer.data() + 1, static_cast<std::size_t>(pos - 1));
}
