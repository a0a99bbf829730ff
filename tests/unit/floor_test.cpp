// The bench's floor: on drawings small enough to know the cheapest bytes
// by hand, it must come to exactly those, neither more (then it is no lower
// bound) nor less (then it proves nothing).
#include <gtest/gtest.h>

#include "floor.h"

namespace {

constexpr uint8_t kShade = 0xB0;  // ░, three bytes of UTF-8

void Put(CellMemory& s, int x, int y, uint8_t ch, uint8_t attr) {
  s[2 * (y * kScreenWidth + x)] = ch;
  s[2 * (y * kScreenWidth + x) + 1] = attr;
}

CellMemory Blank() {
  CellMemory s;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    s[2 * i] = ' ';
    s[2 * i + 1] = 0x07;
  }
  return s;
}

FloorTerminal Xterm() {
  FloorTerminal t;
  t.caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
  t.caps.repAfterAscii = t.caps.repAfterMultibyte = t.caps.bce = true;
  t.caps.ech = "\x1b[%p1%dX";
  t.caps.el = "\x1b[K";
  t.ht = t.cbt = t.hpa = t.vpa = t.ri = t.cuu1 = t.cuu = t.cud = t.cuf = t.cub = t.am = true;
  return t;
}

}  // namespace

TEST(Floor, SmallDrawingsCostWhatTheirCheapestBytesCost) {
  struct Case {
    const char* what;
    void (*change)(CellMemory&);
    int startX, startY;  // the cursor before; the colours are grey on black
    FloorGoal goal;
    std::size_t bytes;
    const char* cheapest;  // the bytes that do it
  };
  const Case cases[] = {
      {"nothing changed, cursor in place", [](CellMemory&) {}, 3, 4, {3, 4, true}, 0, ""},
      {"a letter where the cursor stands", [](CellMemory& s) { Put(s, 3, 4, 'x', 0x07); }, 3, 4, {4, 4, true}, 1, "x"},
      {"a letter at the next tab stop", [](CellMemory& s) { Put(s, 8, 4, 'x', 0x07); }, 1, 4, {9, 4, true}, 2,
       "HT x"},
      {"a letter one row up", [](CellMemory& s) { Put(s, 3, 3, 'x', 0x07); }, 3, 4, {4, 3, true}, 3, "ESC M x"},
      {"a letter in new colours", [](CellMemory& s) { Put(s, 3, 4, 'x', 0x1E); }, 3, 4, {4, 4, true}, 9,
       "ESC[93;44m x"},
      {"a row of shade from its start",
       [](CellMemory& s) {
         for (int x = 0; x < kScreenWidth; ++x) Put(s, x, 4, kShade, 0x07);
       },
       0, 4, {0, 5, false}, 8, "░ ESC[79b"},
      {"two rows of shade, the second after the wrap",
       [](CellMemory& s) {
         for (int x = 0; x < kScreenWidth; ++x) Put(s, x, 4, kShade, 0x07), Put(s, x, 5, kShade, 0x07);
       },
       0, 4, {0, 6, false}, 16, "░ ESC[79b ░ ESC[79b"},
      {"blanks in a new background to the row's end",
       [](CellMemory& s) {
         for (int x = 40; x < kScreenWidth; ++x) Put(s, x, 4, ' ', 0x10);
       },
       40, 4, {0, 0, false}, 8, "ESC[44m ESC[K"},
  };
  for (const Case& c : cases) {
    const CellMemory before = Blank();
    CellMemory after = before;
    c.change(after);
    FloorStart start;
    start.x = c.startX;
    start.y = c.startY;
    start.attr = 0x07;
    start.cursorShown = c.goal.visible ? 1 : 0;
    EXPECT_EQ(DrawFloor(&before, after, Xterm(), start, c.goal), c.bytes) << c.what << " (" << c.cheapest << ")";
  }
}

// Every cell to draw and nothing known: the cursor must be placed and the
// colours set before the first glyph, and the cursor hidden at the end.
TEST(Floor, FromNothingKnownTheCursorAndColoursAreSetFirst) {
  CellMemory after = Blank();
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) after[2 * i] = 'x';
  const FloorTerminal t = Xterm();
  // ESC[H, ESC[0;37;40m or at least ESC[37;40m, x ESC[1999b cannot go
  // past a row's end: 25 rows of x ESC[79b, joined by the wrap.
  const std::size_t floor = DrawFloor(nullptr, after, t, FloorStart{}, {0, 0, false});
  const std::size_t rows = 25 * (1 + 5);
  EXPECT_EQ(floor, 3 + 8 + rows + t.caps.hideCursor.size());
}
