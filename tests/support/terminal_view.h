// The screen memory as a real terminal emulator shows it: the renderer's
// bytes fed to libvterm, every cell compared with what the PC would show.
#pragma once

#include <gtest/gtest.h>

#include "platform/render.h"
#include "screen/screen.h"
#include "screen/text.h"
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
  bool colors16 = true;         // else bright foregrounds are bold
  bool blink = true;            // the terminal shows the blink bit
  bool mono = false;            // looks instead of colours
  bool lineDrawingAllowed = false;  // a glyph may show in its line-drawing shape
};

// Checks every cell of the picture; returns how many differ (reported once each, up to a few).
inline int ExpectTerminalShows(const VtermScreen& term, const std::array<uint8_t, kScreenBytes>& screen,
                               const ViewOptions& o, const std::string& what) {
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const VtermScreen::Cell c = term.At(x + o.ox, y + o.oy);
      const char32_t want = Cp866Glyph[screen[2 * (x + 80 * y)]];
      const uint8_t attr = screen[2 * (x + 80 * y) + 1];
      bool ok = c.ch == want || (o.lineDrawingAllowed && c.ch == LineDrawingShape(want));
      if (o.mono) {
        const MonoBackground look = kMonoBackgrounds[(attr >> 4) & 7];
        ok = ok && c.fg == -1 && c.bg == -1 && c.bold == ((attr & 8) != 0) && c.reverse == look.reverse &&
             c.underline == look.underline && c.blink == (o.blink && (attr & 0x80) != 0);
      } else {
        const int fg = attr & 15, bg = (attr >> 4) & 7;
        const bool blink = o.blink && (attr & 0x80);
        const int shownFg = c.fg < 0 ? -1 : (o.colors16 ? c.fg : c.fg + (c.bold ? 8 : 0));
        // A blank shows only its background: its foreground, bold and blink cannot be seen.
        const bool blank = want == U' ';
        ok = ok && c.bg == bg && !c.reverse && !c.underline;
        if (!blank) ok = ok && shownFg == fg && c.blink == blink && (!o.colors16 || !c.bold);
      }
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << what << ": cell " << x << "," << y << " shows U+" << std::hex << static_cast<int>(c.ch)
                      << " fg " << std::dec << c.fg << " bg " << c.bg << " bold " << c.bold << " rev " << c.reverse
                      << " ul " << c.underline << " blink " << c.blink << "; the PC shows U+" << std::hex
                      << static_cast<int>(want) << " attr " << static_cast<int>(attr);
    }
  return wrong;
}
