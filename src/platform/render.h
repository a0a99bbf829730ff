// Turns the screen memory into the bytes that bring a terminal up to date.
//
// It remembers what the terminal shows, and its colour state and cursor, so
// that it sends only the cells that changed and no colour or move it can
// spare: typing one character costs about 14 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/screen.h"

struct TerminalCaps {
  bool colors16 = true;  // 90-97 for the bright foregrounds; otherwise bold
  bool blink = true;     // the blink bit as SGR 5
  std::string showCursor = "\x1b[?25h";
  std::string hideCursor = "\x1b[?25l";
};

// What the terminal shows now. kUnknown marks cells, state or positions that
// must be sent before they can be trusted.
struct ShownScreen {
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  std::array<uint32_t, kScreenWidth * kScreenHeight> cells;
  int attr = -1;         // the terminal's current colours as a PC attribute
  int x = -1, y = -1;    // the terminal's cursor
  int cursorShown = -1;  // 1 visible, 0 hidden
  ShownScreen() { Forget(); }
  void Forget() {
    cells.fill(kUnknown);
    attr = x = y = cursorShown = -1;
  }
};

// Appends to out what brings the terminal from shown to screen with the
// hardware cursor as given, and updates shown to match.
void RenderScreen(const std::array<uint8_t, kScreenBytes>& screen, const HardwareCursor& cursor,
                  const TerminalCaps& caps, ShownScreen& shown, std::string& out);

// The colours of a PC attribute from the terminal's state from, as one SGR.
void AppendSgr(int from, uint8_t to, const TerminalCaps& caps, std::string& out);

// The UTF-8 of the glyph that a CP866 byte shows.
std::string_view GlyphUtf8(uint8_t ch);
