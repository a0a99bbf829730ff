// The screen memory against what a real terminal emulator shows: every
// cell compared with what the PC would show, glyph, colours and looks.
// Shared by the tests (through terminal_view.h) and the bench, which must
// not count the bytes of a picture that came out wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/cells.h"
#include "text/cp866.h"
#include "render/render.h"
#include "vterm_screen.h"

// The shape a glyph takes in the VT100 line-drawing set, as the emulator
// shows it: double lines become single ones, every shade the checkerboard.
inline char32_t LineDrawingShape(char32_t g) {
  struct Pair {
    char32_t from, to;
  };
  static constexpr Pair kShapes[] = {
      {U'═', U'─'}, {U'║', U'│'}, {U'╔', U'┌'}, {U'╗', U'┐'}, {U'╚', U'└'}, {U'╝', U'┘'},
      {U'╓', U'┌'}, {U'╒', U'┌'}, {U'╖', U'┐'}, {U'╕', U'┐'}, {U'╙', U'└'}, {U'╘', U'└'},
      {U'╜', U'┘'}, {U'╛', U'┘'}, {U'╠', U'├'}, {U'╟', U'├'}, {U'╞', U'├'}, {U'╣', U'┤'},
      {U'╢', U'┤'}, {U'╡', U'┤'}, {U'╩', U'┴'}, {U'╨', U'┴'}, {U'╧', U'┴'}, {U'╦', U'┬'},
      {U'╥', U'┬'}, {U'╤', U'┬'}, {U'╬', U'┼'}, {U'╫', U'┼'}, {U'╪', U'┼'}, {U'░', U'▒'},
      {U'▓', U'▒'}, {U'∙', U'·'}, {U'•', U'·'}, {U'♦', U'◆'},
  };
  for (const Pair& p : kShapes)
    if (p.from == g) return p.to;
  return g;
}

// How a terminal without colours shows each background, written out: a
// light one (green, cyan, light grey) in reverse, a middle one (red,
// magenta, brown) underlined, black and blue plain. A bright foreground
// shows bold, and the blink bit blinks where the terminal blinks.
struct MonoBackground {
  bool reverse, underline;
};
inline constexpr MonoBackground kMonoBackgrounds[8] = {
    {false, false},  // 0 black
    {false, false},  // 1 blue
    {true, false},   // 2 green
    {true, false},   // 3 cyan
    {false, true},   // 4 red
    {false, true},   // 5 magenta
    {false, true},   // 6 brown
    {true, false},   // 7 light grey
};

struct ViewOptions {
  int ox = 0, oy = 0;           // where the picture stands on the terminal
  int rows = kScreenHeight;     // how many of the picture's rows the terminal has
  bool colors16 = true;         // else bright foregrounds are bold
  bool blink = true;            // the terminal shows the blink bit
  bool mono = false;            // looks instead of colours
  bool lineDrawingAllowed = false;  // a glyph may show in its line-drawing shape
};

// Whether the terminal's cell shows a PC cell of glyph want and attribute attr.
inline bool CellShows(const VtermScreen::Cell& c, char32_t want, uint8_t attr, const ViewOptions& o) {
  bool ok = c.ch == want || (o.lineDrawingAllowed && c.ch == LineDrawingShape(want));
  if (o.mono) {
    const MonoBackground look = kMonoBackgrounds[(attr >> 4) & 7];
    return ok && c.fg == -1 && c.bg == -1 && c.bold == ((attr & 8) != 0) && c.reverse == look.reverse &&
           c.underline == look.underline && c.blink == (o.blink && (attr & 0x80) != 0);
  }
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  const bool blink = o.blink && (attr & 0x80);
  const int shownFg = c.fg < 0 ? -1 : (o.colors16 ? c.fg : c.fg + (c.bold ? 8 : 0));
  // A blank shows only its background: its foreground, bold and blink cannot be seen.
  const bool blank = want == U' ';
  ok = ok && c.bg == bg && !c.reverse && !c.underline;
  if (!blank) ok = ok && shownFg == fg && c.blink == blink && (!o.colors16 || !c.bold);
  return ok;
}

// The cells of the picture that the terminal does not show as the PC
// would, each described in one line.
inline std::vector<std::string> WrongCells(const VtermScreen& term, const CellMemory& screen, const ViewOptions& o) {
  std::vector<std::string> wrong;
  for (int y = 0; y < o.rows; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const VtermScreen::Cell c = term.At(x + o.ox, y + o.oy);
      const char32_t want = Cp866Glyph[screen[2 * (x + 80 * y)]];
      const uint8_t attr = screen[2 * (x + 80 * y) + 1];
      if (CellShows(c, want, attr, o)) continue;
      char line[200];
      std::snprintf(line, sizeof line,
                    "cell %d,%d shows U+%x fg %d bg %d bold %d rev %d ul %d blink %d; the PC shows U+%x attr %x", x, y,
                    static_cast<unsigned>(c.ch), c.fg, c.bg, c.bold, c.reverse, c.underline, c.blink,
                    static_cast<unsigned>(want), attr);
      wrong.push_back(line);
    }
  return wrong;
}
