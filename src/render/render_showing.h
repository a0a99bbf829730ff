// One showing of the screen memory, as the renderer's three parts share it.
//
// A showing brings the terminal from what it shows (a ShownScreen) to the
// screen memory, appending the bytes to out. Its parts each keep one
// promise: render_motion.cpp gets the cursor to a cell in the least bytes
// the terminal allows; render_run.cpp draws a run of cells the cheapest way
// (written out, one glyph repeated, or erased) and sets the colours;
// render_order.cpp decides which cells go when, so that each colour is set
// about once. This header is theirs alone: the program sees only render.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "text/charset.h"
#include "render/render.h"

struct Showing {
  const CellMemory& screen;
  const TerminalCaps& caps;
  ShownScreen& terminal;  // what the terminal shows, kept up to date with every byte appended
  std::string& out;
  int cursorCell = -1;  // under the visible cursor, or -1

  const Charset& charset = caps.charset ? *caps.charset : ActiveCharset();
  // Each colour is finished before the next, so a glyph may be repeated
  // across cells still to be drawn in a colour to come: these are the
  // colours left behind.
  std::array<bool, 256> coloursDone{};
  int joinRun = 0;           // blanks join other colours' passes from runs of this many (0: never)
  bool widestFirst = false;  // by colour: the colours with the most cells first, not the terminal's

  uint8_t Ch(int i) const { return screen[2 * i]; }
  // The attribute as this terminal can show it: without blink, the bit is
  // dropped; without colours, only its look counts.
  uint8_t At(int i) const {
    const uint8_t a = screen[2 * i + 1];
    if (caps.mono) return MonoLook(a, caps.blink);
    return caps.blink ? a : a & 0x7F;
  }
  const Charset::Glyph& Glyph(uint8_t ch) const { return charset.out[ch]; }
  // With colours a blank shows only its background: it may be drawn in
  // any colours of that background, and is shown where one stands. Not the
  // one under the visible cursor, which some terminals draw in the cell's
  // foreground. The terminal's cells are kept as drawn, glyph and colours.
  bool BackgroundOnly(int i) const { return !caps.mono && Ch(i) == ' ' && i != cursorCell; }
  // Cell i as the screen memory wants it shown: glyph and colours.
  uint32_t Wanted(int i) const { return Ch(i) | (uint32_t{At(i)} << 8); }
  // The same for cells that may be drawn as one run: blanks by background.
  uint32_t RunKey(int i) const {
    return BackgroundOnly(i) ? 0x10000 | ' ' | (uint32_t{At(i) & 0x70u} << 8) : Wanted(i);
  }
  // What the terminal shows once cell i is drawn in its colours now.
  uint32_t DrawnNow(int i) const { return Ch(i) | (static_cast<uint32_t>(terminal.attr) << 8); }
  // Whether the terminal shows cell i as the screen memory has it already.
  bool UpToDate(int i) const {
    const uint32_t c = terminal.cells[i];
    if (c == Wanted(i)) return true;
    return BackgroundOnly(i) && c != ShownScreen::kUnknown && (c & 0xFF) == ' ' &&
           ((c >> 8) & 0x70) == (At(i) & 0x70u);
  }
  // A blank that joins other colours' passes: one of at least joinRun side
  // by side. A lone one between words goes with the words.
  bool JoinsOtherPasses(int i) const {
    if (!BackgroundOnly(i)) return false;
    const int x = i % kScreenWidth;
    int n = 1;
    for (int k = x - 1; k >= 0 && n < joinRun && RunKey(i - (x - k)) == RunKey(i); --k) ++n;
    for (int k = x + 1; k < kScreenWidth && n < joinRun && RunKey(i + (k - x)) == RunKey(i); ++k) ++n;
    return n >= joinRun;
  }
  // Whether a colour pass for attr draws cell i: its own colours, or a
  // joining blank's any of its background.
  bool InPass(int i, int attr) const {
    return At(i) == attr || (joinRun > 0 && attr >= 0 && JoinsOtherPasses(i) && ((At(i) ^ attr) & 0x70) == 0);
  }
};

// ---- numbers and parameterised strings, for every part ----

inline int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
inline void AppendNumber(int n, std::string& out) {
  if (n >= 100) out += static_cast<char>('0' + n / 100);
  if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

// A capability with one number filled in; empty where the terminal has none.
std::string ParamString(const std::string& cap, int n);

// The strings of one parameterised capability, asked for again and again
// while planning: made once per count, and made again when the capability
// string changes.
class CountedStrings {
 public:
  using Make = std::string (*)(const std::string& cap, int n);
  explicit CountedStrings(Make make) : make_(make) {}
  const std::string& Of(const std::string& cap, int n) {
    if (cap_ != cap) {
      cap_ = cap;
      known_.fill(false);
    }
    if (n < 0 || n >= 256) return once_ = make_(cap, n);
    if (!known_[n]) {
      made_[n] = make_(cap, n);
      known_[n] = true;
    }
    return made_[n];
  }

 private:
  Make make_;
  std::string cap_, once_;
  std::array<std::string, 256> made_;
  std::array<bool, 256> known_{};
};

// ---- cursor motion (render_motion.cpp) ----

// What getting the cursor to (x, y) costs, and getting it there. A glyph
// written next may go on past the last column where the terminal wraps.
int MoveCost(const Showing& s, int x, int y, bool glyphNext = false);
void MoveTo(Showing& s, int x, int y, bool glyphNext = false);
// What moving right n cells costs, with CUF or with the glyphs already there.
int CufCost(int n);
// Where the cursor stands after the picture's last column: waiting to
// wrap at the terminal's edge, or beyond the picture on a larger terminal.
void PastRowEnd(ShownScreen& terminal);

// ---- drawing a run (render_run.cpp) ----

// Sets the terminal's colours to attr (a look, without colours) and marks
// the colours it had as done.
void SetColours(Showing& s, uint8_t attr);
// Cell i and the changed cells of the same glyph and colours right of it
// in its row, drawn the cheapest way the terminal allows.
void DrawRun(Showing& s, int i);
