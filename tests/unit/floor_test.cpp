// The bench's floor: on drawings small enough to know the cheapest bytes
// by hand, it must come to exactly those, neither more (then it is no lower
// bound) nor less (then it proves nothing); on small windows searched
// through, never more than the cheapest found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <queue>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace {

// The cheapest drawing of a small window at the top left of row 4 (the rest
// of the screen blank, grey on black, before and after), found by trying
// everything the terminal offers there, by cost: glyphs written out, a
// glyph and its repeat, erasing characters, erasing to the row's end (in
// black only, so that the cells right of the window stay as they were), CR, BS,
// tabs, CUF, CUB, HPA, LF, RI, VPA, CUP and SGR, the bytes counted as
// xterm takes them. Nothing is written outside the window, and the cursor
// stays within the first cells of the window's rows; so it may cost more
// than the very cheapest drawing, never less. nullopt where the search
// grows past its limit.
struct Window {
  int rows, cols;
  std::vector<std::pair<uint8_t, uint8_t>> before, after;  // (glyph, attribute), row by row
  int startX, startY, goalX, goalY;
  bool visible;
};

std::optional<int> CheapestDrawing(const Window& w, std::size_t limit) {
  constexpr int kTop = 4, kReach = 8;  // the cursor's columns: 0..kReach
  const int n = w.rows * w.cols;
  // A PC colour's SGR digit, and back: the table is its own inverse.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto fgOf = [](int attr) { return ((attr & 8) ? 90 : 30) + kAnsi[attr & 7]; };
  auto bgOf = [](int attr) { return 40 + kAnsi[(attr >> 4) & 7]; };
  auto attrOf = [](int fg, int bg) { return (kAnsi[bg % 10] << 4) | (fg >= 90 ? 8 : 0) | kAnsi[fg % 10]; };
  // What a cell shows: a blank only its background.
  auto look = [](int ch, int attr) { return ch == ' ' ? 0x10000 | ((attr >> 4) & 7) : (ch << 8) | (attr & 0x7F); };
  auto bytes = [](const char* format, int a, int b = 0) { return std::snprintf(nullptr, 0, format, a, b); };

  std::vector<int> looks, glyphs, fgs{fgOf(0x07)}, bgs{bgOf(0x07)};
  auto id = [&](int v) {
    const auto at = std::find(looks.begin(), looks.end(), v);
    if (at != looks.end()) return static_cast<int>(at - looks.begin());
    looks.push_back(v);
    return static_cast<int>(looks.size()) - 1;
  };
  auto add = [](std::vector<int>& set, int v) {
    if (std::find(set.begin(), set.end(), v) == set.end()) set.push_back(v);
  };
  std::vector<int> start(n), target(n);
  for (int i = 0; i < n; ++i) {
    add(glyphs, w.after[i].first);
    add(fgs, fgOf(w.after[i].second));
    add(bgs, bgOf(w.after[i].second));
    start[i] = id(look(w.before[i].first, w.before[i].second));
    target[i] = id(look(w.after[i].first, w.after[i].second));
  }
  for (int f : fgs)
    for (int b : bgs) {
      id(look(' ', attrOf(f, b)));
      for (int g : glyphs) id(look(g, attrOf(f, b)));
    }
  const uint64_t kinds = looks.size(), nf = fgs.size(), nb = bgs.size();
  struct State {
    std::vector<int> cells;
    int x, y, f, b;  // y within the window; f and b index fgs and bgs
  };
  auto encode = [&](const State& s) {
    uint64_t code = 0;
    for (int c : s.cells) code = code * kinds + static_cast<uint64_t>(c);
    return ((code * (kReach + 1) + s.x) * w.rows + s.y) * nf * nb + s.f * nb + s.b;
  };
  auto decode = [&](uint64_t code) {
    State s{std::vector<int>(n), 0, 0, 0, 0};
    s.b = static_cast<int>(code % nb), code /= nb;
    s.f = static_cast<int>(code % nf), code /= nf;
    s.y = static_cast<int>(code % w.rows), code /= w.rows;
    s.x = static_cast<int>(code % (kReach + 1)), code /= (kReach + 1);
    for (int i = n - 1; i >= 0; --i) s.cells[i] = static_cast<int>(code % kinds), code /= kinds;
    return s;
  };
  std::unordered_map<uint64_t, int> cost;
  using Item = std::pair<int, uint64_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  const uint64_t first = encode({start, w.startX, w.startY - kTop, 0, 0});
  cost[first] = 0;
  queue.push({0, first});
  const int tabStops[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 79};
  while (!queue.empty()) {
    const auto [c, code] = queue.top();
    queue.pop();
    if (cost[code] < c) continue;
    if (cost.size() > limit) return std::nullopt;
    const State s = decode(code);
    if (s.cells == target && (!w.visible || (s.x == w.goalX && s.y + kTop == w.goalY))) return c;
    auto go = [&](const State& next, int bytesSent) {
      const uint64_t k = encode(next);
      const auto known = cost.find(k);
      if (known == cost.end() || c + bytesSent < known->second) {
        cost[k] = c + bytesSent;
        queue.push({c + bytesSent, k});
      }
    };
    const int attr = attrOf(fgs[s.f], bgs[s.b]);
    const int row = s.y * w.cols;
    if (s.x < w.cols) {
      for (int g : glyphs)
        for (int more = 0; s.x + more < w.cols; ++more) {  // the glyph, and its repeat
          State next = s;
          for (int i = s.x; i <= s.x + more; ++i) next.cells[row + i] = id(look(g, attr));
          next.x = s.x + more + 1;
          go(next, static_cast<int>(GlyphUtf8(static_cast<uint8_t>(g)).size()) + (more ? bytes("\x1b[%db", more) : 0));
        }
      for (int count = 1; count <= w.cols - s.x; ++count) {
        State next = s;
        for (int i = s.x; i < s.x + count; ++i) next.cells[row + i] = id(look(' ', attr));
        go(next, bytes("\x1b[%dX", count));
        if (count == w.cols - s.x && bgs[s.b] == 40) go(next, 3);  // ESC[K
      }
    }
    auto moveTo = [&](int x, int y, int bytesSent) {
      State next = s;
      next.x = x;
      next.y = y;
      go(next, bytesSent);
    };
    moveTo(0, s.y, 1);                     // CR
    if (s.x > 0) moveTo(s.x - 1, s.y, 1);  // BS
    for (int t : tabStops)
      if (t > s.x) {
        if (t <= kReach) moveTo(t, s.y, 1);  // HT
        break;
      }
    for (int t = 10; t >= 0; --t)
      if (tabStops[t] < s.x) {
        moveTo(tabStops[t], s.y, 3);  // CBT
        break;
      }
    for (int x = 0; x <= kReach; ++x) {
      if (x > s.x) moveTo(x, s.y, x == s.x + 1 ? 3 : bytes("\x1b[%dC", x - s.x));
      if (x < s.x - 1) moveTo(x, s.y, bytes("\x1b[%dD", s.x - x));
      moveTo(x, s.y, bytes("\x1b[%dG", x + 1));
      for (int y = 0; y < w.rows; ++y) moveTo(x, y, bytes("\x1b[%d;%dH", kTop + y + 1, x + 1));
    }
    if (s.y + 1 < w.rows) moveTo(s.x, s.y + 1, 1);  // LF
    if (s.y > 0) moveTo(s.x, s.y - 1, 2);           // RI
    for (int y = 0; y < w.rows; ++y)
      if (y != s.y) moveTo(s.x, y, bytes("\x1b[%dd", kTop + y + 1));
    for (int f = 0; f < static_cast<int>(nf); ++f)
      for (int b = 0; b < static_cast<int>(nb); ++b) {
        const int changed = (f != s.f) + (b != s.b);
        if (changed == 0) continue;
        State next = s;
        next.f = f;
        next.b = b;
        go(next, 3 + 2 * changed + (changed - 1));  // ESC[ two digits each, ; between, m
      }
  }
  return std::nullopt;
}

}  // namespace

// Drawings small enough to search through: the floor is never above the
// cheapest, whatever changes, stays or moves.
TEST(Floor, NeverAboveTheCheapestDrawingOfASmallWindow) {
  std::mt19937 random(555);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const uint8_t glyphs[] = {'x', 'y', kShade, ' '};
  const uint8_t attrs[] = {0x07, 0x1E};
  int searched = 0;
  for (int k = 0; k < 150; ++k) {
    Window w;
    w.rows = k % 2 == 0 ? 1 : 2;
    w.cols = 6 / w.rows;
    const int kinds = 1 + pick(4), colours = 1 + pick(2);
    for (int i = 0; i < w.rows * w.cols; ++i) {
      w.before.push_back({glyphs[pick(4)], attrs[pick(2)]});
      w.after.push_back(pick(10) < 3 ? w.before.back() : std::make_pair(glyphs[pick(kinds)], attrs[pick(colours)]));
    }
    w.startX = pick(w.cols + 1);
    w.startY = 4 + pick(w.rows);
    w.goalX = pick(w.cols + 1);
    w.goalY = 4 + pick(w.rows);
    w.visible = pick(2) == 1;
    const auto cheapest = CheapestDrawing(w, 30000);
    if (!cheapest) continue;
    ++searched;
    CellMemory before = Blank(), after = Blank();
    for (int i = 0; i < w.rows * w.cols; ++i) {
      Put(before, i % w.cols, 4 + i / w.cols, w.before[i].first, w.before[i].second);
      Put(after, i % w.cols, 4 + i / w.cols, w.after[i].first, w.after[i].second);
    }
    FloorStart start;
    start.x = w.startX;
    start.y = w.startY;
    start.attr = 0x07;
    start.cursorShown = w.visible ? 1 : 0;
    const std::size_t floor = DrawFloor(&before, after, Xterm(), start, {w.goalX, w.goalY, w.visible});
    EXPECT_LE(floor, static_cast<std::size_t>(*cheapest)) << "window " << k;
  }
  EXPECT_GE(searched, 30) << "windows small enough to search";
}
