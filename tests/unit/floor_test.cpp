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
    void (*was)(CellMemory&) = nullptr;  // what the terminal showed, where not all blank
    // The floor sees where one operation may begin and where it may end,
    // not that the same one does both: there it may fall short of the
    // cheapest bytes, never above them.
    bool atMost = false;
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
      // One operation that begins left of what it must draw and goes on past
      // it is paid for once, not once for each side.
      {"a letter right of the cursor erased, the cursor staying", [](CellMemory&) {}, 10, 4, {10, 4, true}, 3,
       "ESC[K", [](CellMemory& s) { Put(s, 13, 4, 'X', 0x07); }},
      {"two letters in a row of them, one repeat over both from the row's start",
       [](CellMemory& s) {
         for (int x = 0; x <= 20; ++x) Put(s, x, 4, 'x', 0x07);
       },
       0, 4, {0, 0, false}, 6, "x ESC[15b",
       [](CellMemory& s) {
         for (int x = 0; x <= 20; ++x) Put(s, x, 4, x == 5 || x == 15 ? 'y' : 'x', 0x07);
       }},
      {"three letters far apart in a row of them, one repeat over all",
       [](CellMemory& s) {
         for (int x = 0; x <= 61; ++x) Put(s, x, 4, 'x', 0x07);
       },
       0, 4, {0, 0, false}, 6, "x ESC[60b",
       [](CellMemory& s) {
         for (int x = 0; x <= 61; ++x) Put(s, x, 4, x == 2 || x == 30 || x == 60 ? 'y' : 'x', 0x07);
       }},
      {"a gap in a row of letters, repeated over from the row's start",
       [](CellMemory& s) {
         for (int x = 0; x < 20; ++x) Put(s, x, 4, 'x', 0x07);
       },
       0, 4, {20, 4, true}, 6, "x ESC[19b",
       [](CellMemory& s) {
         for (int x = 0; x < 20; ++x) Put(s, x, 4, x == 10 ? ' ' : 'x', 0x07);
       },
       true},
      // One run drawn in two pieces, one before another operation and one
      // after it: "xx" begun where the cursor stands and ended on the way back.
      {"a run of letters drawn in two pieces around another",
       [](CellMemory& s) {
         const char row[] = "xx yyy";
         for (int x = 0; x < 6; ++x) Put(s, x, 4, static_cast<uint8_t>(row[x]), 0x07);
       },
       1, 4, {1, 4, true}, 6, "x, the blank and y sent again, y, CR, x",
       [](CellMemory& s) {
         const char row[] = "xy y y";
         for (int x = 0; x < 6; ++x) Put(s, x, 4, static_cast<uint8_t>(row[x]), x == 0 || x == 4 ? 0x1E : 0x07);
       }},
      // A cell that keeps what it shows may be painted over and put back
      // after, for less than going round it.
      {"a row of shade over a letter that stays, the letter put back after",
       [](CellMemory& s) {
         for (int x = 0; x < 10; ++x) Put(s, x, 4, x == 5 ? 'X' : kShade, 0x07);
       },
       0, 4, {0, 0, false}, 12, "░ ESC[9b ESC[5D X",
       [](CellMemory& s) {
         for (int x = 0; x < 10; ++x) Put(s, x, 4, x == 5 ? 'X' : 'y', 0x07);
       },
       true},
  };
  for (const Case& c : cases) {
    CellMemory before = Blank();
    CellMemory after = before;
    c.change(after);
    if (c.was != nullptr) c.was(before);
    FloorStart start;
    start.x = c.startX;
    start.y = c.startY;
    start.attr = 0x07;
    start.cursorShown = c.goal.visible ? 1 : 0;
    const std::size_t floor = DrawFloor(&before, after, Xterm(), start, c.goal);
    if (c.atMost)
      EXPECT_LE(floor, c.bytes) << c.what << " (" << c.cheapest << ")";
    else
      EXPECT_EQ(floor, c.bytes) << c.what << " (" << c.cheapest << ")";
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
