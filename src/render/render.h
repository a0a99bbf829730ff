// Turns the screen memory into the bytes that bring a terminal up to date.
//
// It remembers what the terminal shows, and its colour state and cursor, so
// that it sends only the cells that changed and no colour or move it can
// spare: typing one character costs about 15 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "text/charset.h"
#include "render/cells.h"

struct TerminalCaps {
  bool colors16 = true;  // 90-97 for the bright foregrounds; otherwise bold
  bool blink = true;     // the blink bit as SGR 5
  bool mono = false;     // no colours: attributes shown by MonoLook
  std::string showCursor = "\x1b[?25h";
  std::string hideCursor = "\x1b[?25l";
  // Without colours: terminfo's attribute strings.
  std::string sgr0 = "\x1b[m", bold = "\x1b[1m", reverse = "\x1b[7m", underline = "\x1b[4m",
              blinkOn = "\x1b[5m";
  // The line-drawing set, for glyphs the charset lacks.
  std::string smacs, rmacs;
  const Charset* charset = nullptr;  // nullptr: the active charset
  // Runs and blanks, as terminfo has them (empty: the terminal has none).
  // rep is used only after the kind of glyph the terminal was seen to repeat.
  std::string rep, ech, el, clear;
  bool bce = false;  // erasing fills with the current background
  // Cursor motions beyond CUP, CUF, CUB, CR, LF and BS, as terminfo has them
  // (empty: none): the absolute column and row, reverse index, tab with the
  // width of the tab stops (0: none), and whether after the last column the
  // next glyph goes on at the next row's start (am with xenl).
  std::string hpa, vpa, ri, ht;
  int tabs = 0;
  bool autoWrap = false;
  bool repAfterAscii = false, repAfterMultibyte = false;
};

// The bytes that repeat the glyph just written n more times (rep's repeat
// part), and that erase n cells (ech); empty where the terminal has none.
std::string RepeatString(const TerminalCaps& caps, int n);
std::string EraseCharsString(const TerminalCaps& caps, int n);

// How a PC attribute shows on a terminal without colours, as Look bits: the
// one rule for every cell. A light background (green, cyan, light grey)
// shows in reverse, a middle one (red, magenta, brown) underlined, a dark one
// (black, blue) plain; a bright foreground (8-15) is bold; the blink bit
// blinks where the terminal can. So every highlight of the program differs
// from the items around it: their backgrounds or foregrounds differ in class.
enum Look : uint8_t { kLookBold = 1, kLookReverse = 2, kLookUnderline = 4, kLookBlink = 8 };
inline uint8_t MonoLook(uint8_t attr, bool blink) {
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  uint8_t look = 0;
  if (bg == 2 || bg == 3 || bg == 7) look |= kLookReverse;
  else if (bg == 4 || bg == 5 || bg == 6) look |= kLookUnderline;
  if (fg >= 8) look |= kLookBold;
  if (blink && (attr & 0x80)) look |= kLookBlink;
  return look;
}

// What the terminal shows now. kUnknown marks cells, state or positions that
// must be sent before they can be trusted.
struct ShownScreen {
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  std::array<uint32_t, kScreenWidth * kScreenHeight> cells;  // each glyph byte | attribute (or look) << 8
  int attr = -1;         // the terminal's current colours as a PC attribute
  int x = -1, y = -1;    // the terminal's cursor
  int cursorShown = -1;  // 1 visible, 0 hidden
  int lineDrawing = -1;  // 1 while the line-drawing set is on
  int ox = 0, oy = 0;    // where the picture's top-left cell stands on a larger terminal
  int cols = kScreenWidth, rows = kScreenHeight;  // the terminal's size
  bool fresh = true;     // nothing shown since the terminal was cleared
  bool wrapPending = false;  // x is past the terminal's last column, waiting to wrap
  ShownScreen() { Forget(); }
  void Forget() {
    cells.fill(kUnknown);
    attr = x = y = cursorShown = lineDrawing = -1;
    fresh = true;
    wrapPending = false;
  }
};

// Appends to out what brings the terminal from what it shows to screen with
// the hardware cursor as given, and updates terminal to match. A hidden
// cursor is left standing on the focus, where one is set.
void RenderScreen(const CellMemory& screen, const HardwareCursor& cursor, const FocusCell& focus,
                  const TerminalCaps& caps, ShownScreen& terminal, std::string& out);

// The colours of a PC attribute from the terminal's state from, as one SGR.
void AppendSgr(int from, uint8_t to, const TerminalCaps& caps, std::string& out);

// A PC attribute as the terminal shows it, from its state from (-1:
// unknown): colours where it has them, else the attributes of MonoLook.
void AppendAttribute(int from, uint8_t to, const TerminalCaps& caps, std::string& out);

// The UTF-8 of the glyph that a CP866 byte shows.
std::string_view GlyphUtf8(uint8_t ch);
