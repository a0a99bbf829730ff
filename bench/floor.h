// A true lower bound on the bytes that bring a terminal from one picture to
// the next: no correct drawing can send fewer, whatever its order.
//
// Drawing ways counted: glyphs written out, one glyph and a repeat (rep),
// erasing characters (ech) and to the row's end (el) where erasing fills
// with the current background, each within one row, and each free to paint
// over any cell: one that changes is painted again later, and one that
// keeps what it showed may be put back after. The cursor may move by any
// motion terminfo has: the glyphs already shown sent again (a byte a cell
// at the least), CR, BS, tabs, CUF/CUB, HPA, LF, RI, CUD/CUU, VPA, CUP, and
// the wrap after a row's last cell.
//
// Every operation but the first comes after another: from where that one
// left the cursor and in its colours. So each one costs at least the
// cheapest move and colour change from where any operation could have
// ended, and the bound adds that up, with the cheapest way to draw what
// each operation shows; the first of each row, of each colour and of all
// is entered from outside them. A second bound gives each run of one
// glyph a single successor, as the drawing's order does, and takes the
// cheapest such assignment; runs of one glyph that a single repeat passes
// over pay a share of it on each link. Either way an operation is paid for
// once, however it is entered and left: one that begins left of its run
// and goes on past it, or an erase that leaves the cursor where it began,
// is not charged at both ends. The floor is the larger.
//
// A run of one glyph may be drawn in pieces at different times: the second
// bound follows the operation that draws a run's first cell, and charges
// each other piece what it draws less the cursor motion it saves.
#pragma once

#include <cstddef>

#include "render/cells.h"
#include "render/render.h"

// The terminal's drawing and motion capabilities, from terminfo.
struct FloorTerminal {
  TerminalCaps caps;  // rep, ech, el, clear, bce, colours, cursor visibility
  bool ht = false, cbt = false, hpa = false, vpa = false, ri = false, cuu1 = false, cuu = false, cud = false,
       cuf = false, cub = false, am = false;
  int tab = 8;
};

// TERM's entry; rep is taken as repeating after every kind of glyph.
FloorTerminal FloorTerminalOf(const char* term);

// The terminal's state before the drawing.
struct FloorStart {
  static constexpr int kUnknown = -1;  // must be set before it can be used
  static constexpr int kAny = -2;      // whatever suits the drawing best
  int x = kUnknown, y = kUnknown;      // the cursor
  int attr = kUnknown;                 // the colours, a PC attribute
  int cursorShown = kUnknown;          // 1 visible, 0 hidden
};

// Where the drawing must leave the cursor: at (x, y) when it is visible,
// or when it is hidden but placed there all the same (on the focus).
struct FloorGoal {
  int x = 0, y = 0;
  bool visible = false;
  bool placed = false;
  bool AtCell() const { return visible || placed; }
};

// The floor from before (nullptr: nothing on the terminal matches) to after.
// clearedBg >= 0: the terminal was just erased in that background, so its
// blanks in that background need nothing.
std::size_t DrawFloor(const CellMemory* before, const CellMemory& after, const FloorTerminal& terminal,
                      const FloorStart& start, const FloorGoal& goal, int clearedBg = -1);

// The floor of a first picture on a terminal whose cells, cursor and colours
// are all unknown: drawn over whatever is there, or after one erase in the
// colours of some background (at least that background set first).
std::size_t FreshFloor(const CellMemory& after, const FloorTerminal& terminal, const FloorGoal& goal);
