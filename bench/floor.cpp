#include "floor.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = kScreenWidth, kRows = kScreenHeight;
constexpr int kInf = 1 << 24;

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// What a changed cell needs the terminal's colours to be: its attribute,
// or for a blank only its background (0x100 | background).
int KeyOf(uint8_t ch, uint8_t attr, const TerminalCaps& caps) {
  if (ch == ' ') return 0x100 | ((attr >> 4) & 7);
  return caps.blink ? attr : attr & 0x7F;
}
bool Blank(int key) { return (key & 0x100) != 0; }
int Background(int key) { return Blank(key) ? key & 7 : (key >> 4) & 7; }

// The least an SGR costs that brings the colours from one state to another.
std::size_t SgrCost(int from, int to, const TerminalCaps& caps) {
  if (from == to) return 0;
  if (Blank(to)) return Background(from) == Background(to) ? 0 : 5;
  if (Blank(from)) return Background(from) == Background(to) ? 0 : 5;  // its foreground may be right already
  std::string direct, reset;
  AppendSgr(from, static_cast<uint8_t>(to), caps, direct);
  AppendSgr(-1, static_cast<uint8_t>(to), caps, reset);
  return std::min(direct.size(), reset.size());
}

// The cheapest cursor motions, as tables: along a row (column 80 stands for
// past the last column, where the terminal waits to wrap), down or up a
// column, and to a cell from anywhere.
struct Motions {
  int h[W + 1][W + 1];
  int v[kRows][kRows];
  int absolute[kRows][W + 1];
  bool am;

  explicit Motions(const FloorTerminal& t) : am(t.am) {
    for (int from = 0; from <= W; ++from) Along(t, from);
    // Waiting to wrap, relative motions act as from the last column.
    for (int to = 0; to <= W; ++to) h[W][to] = std::min(h[W][to], h[W - 1][to]);
    for (int from = 0; from < kRows; ++from) Down(t, from);
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col <= W; ++col) {
        int best = kInf;
        for (int r = 0; r < kRows; ++r) {
          const int cup = 3 + (r > 0 ? Digits(r + 1) : 0) + (col > 0 ? 1 + Digits(col + 1) : 0);
          best = std::min(best, cup + v[r][row]);
        }
        absolute[row][col] = best;
      }
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x <= W; ++x) {
        int best = kInf;
        for (int c = 0; c < W; ++c) best = std::min(best, absolute[y][c] + h[c][x]);
        toCell[y][x] = best;
      }
  }

  // Dijkstra over one row's columns.
  void Along(const FloorTerminal& t, int from) {
    int* d = h[from];
    std::fill(d, d + W + 1, kInf);
    bool done[W + 1] = {};
    d[from] = 0;
    for (;;) {
      int x = -1;
      for (int c = 0; c <= W; ++c)
        if (!done[c] && d[c] < kInf && (x < 0 || d[c] < d[x])) x = c;
      if (x < 0) break;
      done[x] = true;
      auto relax = [&](int to, int cost) {
        if (to >= 0 && to <= W && d[x] + cost < d[to]) d[to] = d[x] + cost;
      };
      relax(x + 1, 1);  // the glyph already there, sent again: a byte at least
      relax(x - 1, 1);  // BS
      relax(0, 1);      // CR
      if (t.ht && x < W - 1) relax(std::min(W - 1, (x / t.tab + 1) * t.tab), 1);
      if (t.cbt && x > 0) relax((x - 1) / t.tab * t.tab, 3);
      for (int n = 1; n <= W; ++n) {
        const int cost = 3 + (n > 1 ? Digits(n) : 0);
        if (t.cuf) relax(std::min(x + n, W - 1), cost);
        if (t.cub) relax(x - n, cost);
      }
      if (t.hpa)
        for (int c = 0; c < W; ++c) relax(c, 3 + (c > 0 ? Digits(c + 1) : 0));
    }
  }

  void Down(const FloorTerminal& t, int from) {
    int* d = v[from];
    std::fill(d, d + kRows, kInf);
    bool done[kRows] = {};
    d[from] = 0;
    for (;;) {
      int y = -1;
      for (int r = 0; r < kRows; ++r)
        if (!done[r] && d[r] < kInf && (y < 0 || d[r] < d[y])) y = r;
      if (y < 0) break;
      done[y] = true;
      auto relax = [&](int to, int cost) {
        if (to >= 0 && to < kRows && d[y] + cost < d[to]) d[to] = d[y] + cost;
      };
      relax(y + 1, 1);  // LF
      if (t.ri) relax(y - 1, 2);
      if (t.cuu1) relax(y - 1, 3);
      for (int n = 2; n < kRows; ++n) {
        if (t.cud) relax(y + n, 3 + Digits(n));
        if (t.cuu) relax(y - n, 3 + Digits(n));
      }
      if (t.vpa)
        for (int r = 0; r < kRows; ++r) relax(r, 3 + (r > 0 ? Digits(r + 1) : 0));
    }
  }

  int Absolute(int x, int y) const { return toCell[y][x]; }
  int toCell[kRows][W + 1];  // from anywhere: CUP, then along

  int Move(int fx, int fy, int x, int y) const {
    int best = std::min(v[fy][y] + h[fx][x], Absolute(x, y));
    if (am && fx == W && y == fy + 1) best = std::min(best, h[0][x]);  // the wrap
    return best;
  }
};

// The tables are the same for every drawing on one terminal.
const Motions& MotionsOf(const FloorTerminal& t) {
  static std::map<std::vector<int>, std::unique_ptr<Motions>> known;
  const std::vector<int> key{t.ht, t.cbt, t.hpa, t.vpa, t.ri, t.cuu1, t.cuu, t.cud, t.cuf, t.cub, t.am, t.tab};
  auto& m = known[key];
  if (!m) m = std::make_unique<Motions>(t);
  return *m;
}

// An operation may pass over any cell: one that changes is painted again
// later, and one that keeps what it showed may be put back after, which can
// cost less than going round it. So a run's operation may begin anywhere
// left of it in its row and go on to the row's end.
struct Run {
  int y, start, end;  // cells [start, end) of row y
  uint8_t ch;
  int key;
};

struct Bound {
  const CellMemory* before;
  const CellMemory& after;
  const FloorTerminal& t;
  const FloorStart& start;
  int clearedBg;
  const Motions& motions = MotionsOf(t);
  std::vector<Run> runs;
  // Where an operation of each key may leave the cursor: key -> row -> column.
  std::map<int, std::vector<std::vector<int>>> ends;  // the extra an end there costs, kInf: none
  // Per key and row, the cheapest move along the row from any such end.
  std::map<int, std::vector<std::vector<int>>> fromEnds;
  std::vector<std::vector<std::pair<int, int>>> runEnds;  // per run: (column, extra)
  std::map<std::pair<int, int>, std::vector<std::size_t>> runsOf;  // (key, row) -> runs

  // The lengths of a repeat and of an erase by count, asked for often.
  mutable std::vector<int> repLen, echLen;
  std::size_t RepLen(int n) const { return Length(repLen, n, [&] { return RepeatString(t.caps, n); }); }
  std::size_t EchLen(int n) const { return Length(echLen, n, [&] { return EraseCharsString(t.caps, n); }); }
  template <typename Make>
  static std::size_t Length(std::vector<int>& known, int n, Make make) {
    if (n < 0 || n > 4 * W) return make().size();
    if (known.empty()) known.assign(4 * W + 1, -1);
    if (known[n] < 0) known[n] = static_cast<int>(make().size());
    return static_cast<std::size_t>(known[n]);
  }

  uint8_t Ch(int i) const { return after[2 * i]; }
  int Key(int i) const { return KeyOf(after[2 * i], after[2 * i + 1], t.caps); }
  bool Changed(int i) const {
    if (clearedBg >= 0 && Ch(i) == ' ' && ((after[2 * i + 1] >> 4) & 7) == clearedBg) return false;
    if (before == nullptr) return true;
    return (*before)[2 * i] != after[2 * i] || (*before)[2 * i + 1] != after[2 * i + 1];
  }

  std::size_t GlyphSize(uint8_t ch) const { return GlyphUtf8(ch).size(); }
  bool Repeats(uint8_t ch) const {
    if (t.caps.rep.empty()) return false;
    return GlyphSize(ch) > 1 ? t.caps.repAfterMultibyte : t.caps.repAfterAscii;
  }
  bool Erases(int key) const { return Blank(key) && t.caps.bce && (!t.caps.ech.empty() || !t.caps.el.empty()); }

  // What one operation costs that covers n cells with glyph ch in key: a
  // glyph and its repeat, or for blanks an erase of characters or to the
  // row's end (what it erases past them may be drawn again after); kInf
  // where the terminal has neither.
  int RepeatCost(uint8_t ch, int n) const {
    if (!Repeats(ch) || n < 2 || RepLen(n - 1) == 0) return kInf;
    return static_cast<int>(GlyphSize(ch) + RepLen(n - 1));
  }
  int EraseCost(int key, int n) const {
    if (!Blank(key) || !t.caps.bce) return kInf;
    int best = EchLen(n) > 0 ? static_cast<int>(EchLen(n)) : kInf;
    if (!t.caps.el.empty()) best = std::min(best, static_cast<int>(t.caps.el.size()));
    return best;
  }
  int SpanCost(uint8_t ch, int key, int n) const {
    return std::min(RepeatCost(ch, n), EraseCost(key, n));
  }

  void FindRuns() {
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < W;) {
        const int i = y * W + x;
        if (!Changed(i)) {
          ++x;
          continue;
        }
        Run r{y, x, x, Ch(i), Key(i)};
        while (r.end < W && Changed(y * W + r.end) && Ch(y * W + r.end) == r.ch && Key(y * W + r.end) == r.key) ++r.end;
        runs.push_back(r);
        x = r.end;
      }
  }

  // The least the run costs drawn by one operation of its own.
  int Alone(const Run& r) const {
    const int n = r.end - r.start;
    return std::min(n * static_cast<int>(GlyphSize(r.ch)), SpanCost(r.ch, r.key, n));
  }

  // Where an operation drawing a run may leave the cursor, and what it then
  // costs beyond what its own entry was charged for drawing it (alone, or
  // from a start further left): the end of the run or of part of it for
  // nothing; further on only as a longer repeat, which may have been
  // charged for already from the left; where an erase began, charged for
  // at that start.
  void FindEnds() {
    runEnds.assign(runs.size(), {});
    for (std::size_t k = 0; k < runs.size(); ++k) {
      runsOf[{runs[k].key, runs[k].y}].push_back(k);
      const Run& r = runs[k];
      auto& rows = ends[r.key];
      if (rows.empty()) rows.assign(kRows, std::vector<int>(W + 1, kInf));
      auto offer = [&](int e, int extra) {
        extra = std::max(0, extra);
        rows[r.y][e] = std::min(rows[r.y][e], extra);
        runEnds[k].push_back({e, extra});
      };
      const int alone = Alone(r);
      for (int e = r.start + 1; e <= r.end; ++e) offer(e, 0);
      for (int e = r.end + 1; e <= W; ++e) {
        int extra = RepeatCost(r.ch, e - r.start) < kInf ? RepeatCost(r.ch, e - r.start) - alone : kInf;
        for (int s : Starts(r))
          if (s < r.start && RepeatCost(r.ch, e - s) < kInf)
            extra = std::min(extra, RepeatCost(r.ch, e - s) - SpanCost(r.ch, r.key, r.end - s));
        if (extra < kInf) offer(e, extra);
      }
      for (int e = 0; e < r.end; ++e)
        if (EraseCost(r.key, r.end - e) < kInf) offer(e, 0);
    }
    for (const auto& [key, rows] : ends) {
      auto& cost = fromEnds[key];
      cost.assign(kRows, {});
      for (int y = 0; y < kRows; ++y)
        for (int e = 0; e <= W; ++e) {
          if (rows[y][e] == kInf) continue;
          if (cost[y].empty()) cost[y].assign(W + 1, kInf);
          for (int x = 0; x <= W; ++x) cost[y][x] = std::min(cost[y][x], rows[y][e] + motions.h[e][x]);
        }
    }
    // Asked for again and again: the colour changes between keys, and the
    // moves to every cell from each key's ends, from any row or another.
    for (const auto& entry : ends) {
      keyIndex[entry.first] = static_cast<int>(keyList.size());
      keyList.push_back(entry.first);
    }
    const std::size_t keys = keyList.size();
    sgrTable.assign(keys * keys, 0);
    for (std::size_t a = 0; a < keys; ++a)
      for (std::size_t b = 0; b < keys; ++b) sgrTable[a * keys + b] = static_cast<int>(SgrCost(keyList[a], keyList[b], t.caps));
    moveAll.assign(keys * kRows * (W + 1), kInf);
    moveOther.assign(keys * kRows * (W + 1), kInf);
    for (std::size_t q = 0; q < keys; ++q) {
      const auto& cost = fromEnds.at(keyList[q]);
      const auto& rows = ends.at(keyList[q]);
      std::vector<int> endRows;
      for (int r = 0; r < kRows; ++r)
        if (!cost[r].empty()) endRows.push_back(r);
      for (int y = 0; y < kRows; ++y) {
        const bool others = endRows.size() > 1 || (endRows.size() == 1 && endRows[0] != y);
        for (int x = 0; x <= W; ++x) {
          int all = kInf, other = kInf;
          for (int r : endRows) {
            const int c = motions.v[r][y] + cost[r][x];
            all = std::min(all, c);
            if (r != y) other = std::min(other, c);
          }
          const int absolute = motions.Absolute(x, y);
          const int wrap = motions.am && y > 0 && rows[y - 1][W] < kInf ? rows[y - 1][W] + motions.h[0][x] : kInf;
          const std::size_t cell = (q * kRows + static_cast<std::size_t>(y)) * (W + 1) + static_cast<std::size_t>(x);
          moveAll[cell] = endRows.empty() ? kInf : std::min({all, absolute, wrap});
          moveOther[cell] = others ? std::min({other, absolute, wrap}) : kInf;
        }
      }
    }
  }
  std::map<int, int> keyIndex;
  std::vector<int> keyList, sgrTable, moveAll, moveOther;

  // The cheapest move to (x, y) from where an operation of key may end;
  // not from the operation itself (the runs in mine, all in row y).
  int MoveFromEnds(int key, int x, int y, const std::vector<std::size_t>& mine = {}) const {
    const auto& cost = fromEnds.at(key);
    const auto& rows = ends.at(key);
    int best = kInf;
    bool any = false;
    for (int r = 0; r < kRows; ++r) {
      if (r == y && !mine.empty()) continue;
      if (!cost[r].empty() && cost[r][x] < kInf) {
        best = std::min(best, motions.v[r][y] + cost[r][x]);
        any = true;
      }
    }
    if (!mine.empty()) {
      const auto others = runsOf.find({key, y});
      if (others != runsOf.end())
        for (std::size_t k : others->second) {
          if (std::find(mine.begin(), mine.end(), k) != mine.end()) continue;
          for (const auto& [e, extra] : runEnds[k]) best = std::min(best, extra + motions.h[e][x]);
          any = any || !runEnds[k].empty();
        }
    }
    if (!any) return kInf;
    best = std::min(best, motions.Absolute(x, y));
    if (motions.am && y > 0 && rows[y - 1][W] < kInf) best = std::min(best, rows[y - 1][W] + motions.h[0][x]);
    return best;
  }

  // The least the bytes before an operation of key beginning at (x, y)
  // cost when it comes first: a move from the start and the colours' change.
  int FromStart(int key, int x, int y) const {
    const int sgr = start.attr == FloorStart::kAny       ? 0
                    : start.attr == FloorStart::kUnknown ? (Blank(key) ? 5 : 8)
                                                         : static_cast<int>(SgrCost(start.attr, key, t.caps));
    const int move = start.x == FloorStart::kAny       ? 0
                     : start.x == FloorStart::kUnknown ? motions.Absolute(x, y)
                                                       : motions.Move(start.x, start.y, x, y);
    return sgr + move;
  }

  // And when it comes after another operation (not the one drawing the
  // runs in mine), from wherever that one ended, in its colours.
  // Which operations may have come before.
  enum class After { Any, Start, OtherRow, OtherKey };
  int FromOthers(int key, int x, int y, const std::vector<std::size_t>& mine, int bound, After after = After::Any) const {
    const std::size_t keys = keyList.size();
    const auto own = keyIndex.find(key);
    if (own == keyIndex.end()) return bound;
    const std::size_t k = static_cast<std::size_t>(own->second);
    // From the other keys' ends: the same for every operation of this key
    // beginning here, kept.
    const std::size_t memo = ((k * 4 + static_cast<std::size_t>(after)) * kRows + static_cast<std::size_t>(y)) * (W + 1) +
                             static_cast<std::size_t>(x);
    if (fromOtherKeys.empty()) fromOtherKeys.assign(keys * 4 * kRows * (W + 1), -1);
    int& others = fromOtherKeys[memo];
    if (others < 0) {
      others = kInf;
      for (std::size_t q = 0; q < keys; ++q) {
        if (q == k) continue;
        const int sgr = sgrTable[q * keys + k];
        if (sgr >= others) continue;
        const std::size_t cell = (q * kRows + static_cast<std::size_t>(y)) * (W + 1) + static_cast<std::size_t>(x);
        const int move = after == After::OtherRow ? moveOther[cell] : moveAll[cell];
        if (move < kInf) others = std::min(others, sgr + move);
      }
    }
    int best = std::min(bound, others);
    if (after != After::OtherKey) {
      // From its own key's ends, not the operation's own: those in its row
      // are looked at one by one.
      const std::size_t cell = (k * kRows + static_cast<std::size_t>(y)) * (W + 1) + static_cast<std::size_t>(x);
      const int move = after == After::OtherRow ? moveOther[cell]
                       : !mine.empty()          ? MoveFromEnds(key, x, y, mine)
                                                : moveAll[cell];
      if (move < kInf) best = std::min(best, move);
    }
    return best;
  }
  mutable std::vector<int> fromOtherKeys;

  // Every operation is counted as coming after another; the one that
  // comes first is set right in Total. One that nothing else may come
  // before counts as first, and a lot.
  static constexpr int kOnlyFirst = 1 << 16;
  int Enter(int key, int x, int y, const std::vector<std::size_t>& mine, After after = After::Any) const {
    if (after == After::Start) return FromStart(key, x, y);
    return FromOthers(key, x, y, mine, FromStart(key, x, y) + kOnlyFirst, after);
  }

  // The cheapest operation that draws runs[first..last] (one row, one key),
  // with what comes before it: any other operation, the start, or one in
  // another row or of other colours.
  int Operation(const std::vector<std::size_t>& members, std::size_t i, std::size_t j, After after = After::Any) {
    const std::vector<std::size_t> mine(members.begin() + static_cast<long>(i), members.begin() + static_cast<long>(j) + 1);
    const Run& a = runs[members[i]];
    const Run& b = runs[members[j]];
    auto enter = [&](int x) { return Enter(a.key, x, a.y, mine, after); };
    const int size = static_cast<int>(GlyphSize(a.ch));
    int best = kInf;
    if (i == j) best = enter(a.start) + (a.end - a.start) * size;
    for (int s = a.start; s >= 0; --s) {
      const int span = SpanCost(a.ch, a.key, b.end - s);
      if (span < kInf) best = std::min(best, enter(s) + span);
    }
    return best;
  }

  std::size_t Total(const FloorGoal& goal) {
    FindRuns();
    FindEnds();
    std::size_t bytes = 0;
    // Per row and key, the runs split into operations the cheapest way.
    std::map<std::pair<int, int>, std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < runs.size(); ++k) groups[{runs[k].y, runs[k].key * 256 + runs[k].ch}].push_back(k);
    // Each operation is entered from another; of each set of operations, the
    // first is entered from outside the set, and of all, the first from the
    // start. So for a family of sets that cover the operations once, each
    // set has one operation entered from outside it, and one set's from the
    // start: for the sets of all operations, of each row, and of each
    // colour. Per group, the cheapest split into operations with none of
    // them so entered, or exactly one from the start, from another row, or
    // from other colours.
    enum Mode { kNone, kStart, kRow, kKey, kModes };
    struct Split {
      int row, key;
      std::array<long, kModes> cost;
    };
    std::vector<Split> splits;
    for (const auto& [where, members] : groups) {
      const std::size_t n = members.size();
      std::vector<std::array<long, kModes>> best(n + 1);
      for (auto& b : best) b.fill(kInf);
      best[0][kNone] = 0;
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i <= j; ++i) {
          const std::array<long, kModes> op{Operation(members, i, j), Operation(members, i, j, After::Start),
                                            Operation(members, i, j, After::OtherRow),
                                            Operation(members, i, j, After::OtherKey)};
          for (int mode = kNone; mode < kModes; ++mode) {
            best[j + 1][mode] = std::min(best[j + 1][mode], best[i][mode] + op[kNone]);
            if (mode != kNone) best[j + 1][mode] = std::min(best[j + 1][mode], best[i][kNone] + op[mode]);
          }
        }
      splits.push_back({where.first, where.second / 256, best[n]});
    }
    // One family: the sets, each with its operation from outside it, and of
    // them one with the first of all.
    auto family = [&](auto setOf, Mode outside) {
      std::map<int, std::array<long, 3>> sets;  // none, one from outside, one from the start
      for (const Split& g : splits) {
        auto [it, fresh] = sets.try_emplace(setOf(g), std::array<long, 3>{0, kInf, kInf});
        auto& set = it->second;
        const long none = set[0] + g.cost[kNone];
        set[1] = std::min(set[1] + g.cost[kNone], set[0] + g.cost[outside]);
        set[2] = std::min(set[2] + g.cost[kNone], set[0] + g.cost[kStart]);
        set[0] = none;
      }
      long sum = 0, least = kInf;
      for (const auto& [key, set] : sets) {
        sum += set[1];
        least = std::min(least, set[2] - set[1]);
      }
      return sum + least;
    };
    long drawn = 0;
    if (!splits.empty())
      drawn = std::max({family([](const Split&) { return 0; }, kStart), family([](const Split& g) { return g.row; }, kRow),
                        family([](const Split& g) { return g.key; }, kKey)});
    bytes = static_cast<std::size_t>(std::max(0L, drawn));
    if (goal.AtCell()) {
      int move = kInf;
      if (ends.empty())
        move = start.x == FloorStart::kAny       ? 0
               : start.x == FloorStart::kUnknown ? motions.Absolute(goal.x, goal.y)
                                                 : motions.Move(start.x, start.y, goal.x, goal.y);
      for (const auto& entry : ends) move = std::min(move, MoveFromEnds(entry.first, goal.x, goal.y));
      bytes += static_cast<std::size_t>(move);
    }
    const int shown = goal.visible ? 1 : 0;
    const std::size_t visibility = start.cursorShown != FloorStart::kAny && start.cursorShown != shown
                                       ? (goal.visible ? t.caps.showCursor : t.caps.hideCursor).size()
                                       : 0;
    return std::max(bytes, Assigned(goal)) + visibility;
  }

  std::vector<int> Starts(const Run& v) const {
    std::vector<int> starts{v.start};
    if (Repeats(v.ch) || (Blank(v.key) && t.caps.bce))
      for (int s = v.start - 1; s >= 0; --s) starts.push_back(s);
    return starts;
  }

  // A second bound: an assignment of one successor to each run (the
  // drawing order is one), each run drawn alone or passed over by the
  // operation that drew the one before it of its glyph and colours in its
  // row, with the least that can come between. Costs are in shares of a
  // byte, so that what a chain of runs drawn by one operation costs can be
  // spread over its links.
  //
  // What an operation costs is charged once, however it is entered and
  // left: an operation that draws runs u1..uk of a chain from column s and
  // leaves the cursor at e costs at least one glyph and a repeat (or an
  // erase) over them. The bound charges u1 alone, its start left of it,
  // each link of the chain, and the end past uk, so that these never add up
  // to more: each link costs a share (delta) of the least a repeat over two
  // neighbours of the chain costs beyond the first alone, no more than the
  // chain's links can hold; a start on the left is charged less what the
  // links to its right may have paid; an end further on is charged only
  // beyond the most the chain up to it may have paid.
  //
  // A run may be drawn in pieces, at different times: the assignment
  // follows the operation that draws its first cell, and the others stand
  // in for cursor motion between two operations it does follow. Such a
  // piece costs at least what it draws less the motion it saves (the
  // cheapest along its cells), or nothing where another run of its glyph
  // and colours in the row may have an operation that passes over it. So a
  // run is charged at least its first cell and that least piece, its start
  // and end no more than a piece from there costs.
  std::size_t Assigned(const FloorGoal& goal) const {
    const std::size_t n = runs.size();
    if (n == 0 || n > 400) return 0;  // the assignment takes n³: a screen of many single cells goes without
    constexpr long kNo = 1L << 40;
    constexpr long K = 2520;  // shares of a byte: a chain's links divide it evenly up to ten

    // The chains: each run linked to the next of its glyph and colours in
    // its row where one operation may pass from one to the other.
    std::vector<std::size_t> next(n, n), before(n, n);
    std::map<std::pair<int, int>, std::size_t> lastOf;  // (row, key and glyph) -> the run before
    for (std::size_t v = 0; v < n; ++v) {
      const Run& b = runs[v];
      const auto key = std::make_pair(b.y, b.key * 256 + b.ch);
      const auto last = lastOf.find(key);
      if (last != lastOf.end()) {
        const Run& a = runs[last->second];
        if (SpanCost(a.ch, a.key, b.end - a.start) < kInf) {
          next[last->second] = v;
          before[v] = last->second;
        }
      }
      lastOf[key] = v;
    }
    // What a run costs, drawn in pieces: one on a chain may be passed over
    // by another run's operation.
    std::vector<int> rest(n, 0), alone(n);
    for (std::size_t v = 0; v < n; ++v) {
      const Run& r = runs[v];
      alone[v] = Alone(r);
      if (r.end - r.start < 2) continue;
      const int size = static_cast<int>(GlyphSize(r.ch));
      const bool passed = before[v] != n || next[v] != n;
      int least = passed ? 0 : kInf;
      for (int a = r.start + 1; a < r.end && least > 0; ++a)
        for (int b = a + 1; b <= r.end; ++b) {
          const int saved = motions.h[a][b];
          least = std::min({least, (b - a) * size - saved, RepeatCost(r.ch, b - a) - saved, EraseCost(r.key, b - a)});
        }
      rest[v] = std::max(0, least);
      alone[v] = std::min(alone[v], std::min(size, EraseCost(r.key, 1)) + rest[v]);
    }
    // An operation that begins at st and draws the run's first cell, or all of it.
    auto cover = [&](std::size_t v, int st) {
      const Run& r = runs[v];
      const int first = SpanCost(r.ch, r.key, r.start + 1 - st);
      return std::min(first < kInf ? first + rest[v] : kInf, SpanCost(r.ch, r.key, r.end - st));
    };

    std::vector<long> delta(n, 0), onRight(n, 0), paidMost(n, 0);
    for (std::size_t head = 0; head < n; ++head) {
      if (before[head] != n) continue;
      std::vector<std::size_t> chain{head};
      while (next[chain.back()] != n) chain.push_back(next[chain.back()]);
      long least = kInf;
      for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const Run& a = runs[chain[i]];
        const Run& b = runs[chain[i + 1]];
        least = std::min<long>(least, std::max(0, SpanCost(a.ch, a.key, b.start + 1 - a.start) - alone[chain[i]]));
      }
      const long links = static_cast<long>(chain.size()) - 1;
      const long share = links > 0 ? least * K / links : 0;
      for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::size_t u = chain[i];
        delta[u] = share;
        onRight[u] = static_cast<long>(chain.size() - 1 - i) * share;
        // What an operation beginning at u was charged before its links.
        long first = alone[u] * K;
        for (int st : Starts(runs[u])) {
          const int span = cover(u, st);
          if (st < runs[u].start && span < kInf) first = std::max(first, span * K - onRight[u]);
        }
        paidMost[u] = i == 0 ? first : std::max(first, paidMost[chain[i - 1]] + share);
      }
    }

    // Where each run may begin (column, extra) and end (column, extra).
    std::vector<std::vector<std::pair<int, long>>> starts(n), endsOf(n);
    for (std::size_t v = 0; v < n; ++v) {
      const Run& r = runs[v];
      for (int st : Starts(r)) {
        if (st == r.start) {
          starts[v].push_back({st, 0});
          continue;
        }
        const int span = cover(v, st);
        if (span < kInf) starts[v].push_back({st, std::max(0L, (span - alone[v]) * K - onRight[v])});
      }
      // Within the run only an operation that moves the cursor ends, having
      // written out or repeated the glyphs up to there (the rest may be
      // another's).
      for (int e = r.start + 1; e <= r.end; ++e) {
        const int drawn = std::min((e - r.start) * static_cast<int>(GlyphSize(r.ch)), RepeatCost(r.ch, e - r.start));
        endsOf[v].push_back({e, std::max(0L, drawn * K - paidMost[v])});
      }
      for (int e = r.end + 1; e <= W; ++e) {
        const int repeat = RepeatCost(r.ch, e - r.start);
        if (repeat < kInf) endsOf[v].push_back({e, std::max(0L, repeat * K - paidMost[v])});
      }
      for (int e = 0; e < r.end; ++e) {
        const int erase = EraseCost(r.key, r.end - e);
        if (erase < kInf) endsOf[v].push_back({e, std::max(0L, erase * K - paidMost[v])});
      }
    }
    // From each run's ends, along its row.
    std::vector<std::array<long, W + 1>> along(n);
    std::vector<long> leastExtra(n, kNo), wrap(n, kNo);
    for (std::size_t u = 0; u < n; ++u) {
      along[u].fill(kNo);
      for (const auto& [e, extra] : endsOf[u]) {
        leastExtra[u] = std::min(leastExtra[u], extra);
        if (e == W) wrap[u] = std::min(wrap[u], extra);
        for (int x = 0; x <= W; ++x) along[u][x] = std::min(along[u][x], extra + motions.h[e][x] * K);
      }
    }
    // Node n stands for the start and the end of the drawing.
    const std::size_t m = n + 1;
    std::vector<long> cost(m * m, kNo);
    auto at = [&](std::size_t u, std::size_t v) -> long& { return cost[u * m + v]; };
    for (std::size_t v = 0; v < n; ++v) {
      const Run& b = runs[v];
      for (std::size_t u = 0; u < n; ++u) {
        if (u == v) continue;
        const Run& a = runs[u];
        long best = kNo;
        const long sgr = static_cast<long>(SgrCost(a.key, b.key, t.caps)) * K;
        for (const auto& [st, extra] : starts[v]) {
          long move = std::min(motions.v[a.y][b.y] * K + along[u][st], leastExtra[u] + motions.Absolute(st, b.y) * K);
          if (motions.am && b.y == a.y + 1 && wrap[u] < kNo) move = std::min(move, wrap[u] + motions.h[0][st] * K);
          best = std::min(best, sgr + move + extra);
        }
        at(u, v) = best;
      }
      // Passed over by the operation that drew the one before it in the chain.
      if (before[v] != n) at(before[v], v) = std::min(at(before[v], v), delta[v] - alone[v] * K);
      long first = kNo;
      for (const auto& [st, extra] : starts[v]) first = std::min(first, FromStart(b.key, st, b.y) * K + extra);
      at(n, v) = first;
      // To the end: the cursor where it must stand.
      long last = 0;
      if (goal.AtCell()) {
        last = kNo;
        for (const auto& [e, extra] : endsOf[v]) last = std::min(last, extra + motions.Move(e, b.y, goal.x, goal.y) * K);
      }
      at(v, n) = last;
    }
    long total = MinAssignment(cost, m);
    for (int a : alone) total += a * K;
    // Bytes are whole: the bound rounds up.
    return total <= 0 ? 0 : static_cast<std::size_t>((total + K - 1) / K);
  }

  // The least total of a one-to-one assignment of columns to rows (the
  // Hungarian method, with potentials).
  static long MinAssignment(const std::vector<long>& cost, std::size_t m) {
    constexpr long kBig = 1L << 50;
    std::vector<long> u(m + 1, 0), v(m + 1, 0), minv(m + 1);
    std::vector<std::size_t> p(m + 1, 0), way(m + 1, 0);
    std::vector<bool> used(m + 1);
    for (std::size_t i = 1; i <= m; ++i) {
      p[0] = i;
      std::size_t j0 = 0;
      std::fill(minv.begin(), minv.end(), kBig);
      std::fill(used.begin(), used.end(), false);
      do {
        used[j0] = true;
        const std::size_t i0 = p[j0];
        long delta = kBig;
        std::size_t j1 = 0;
        for (std::size_t j = 1; j <= m; ++j) {
          if (used[j]) continue;
          const long cur = cost[(i0 - 1) * m + (j - 1)] - u[i0] - v[j];
          if (cur < minv[j]) {
            minv[j] = cur;
            way[j] = j0;
          }
          if (minv[j] < delta) {
            delta = minv[j];
            j1 = j;
          }
        }
        for (std::size_t j = 0; j <= m; ++j) {
          if (used[j]) {
            u[p[j]] += delta;
            v[j] -= delta;
          } else {
            minv[j] -= delta;
          }
        }
        j0 = j1;
      } while (p[j0] != 0);
      do {
        const std::size_t j1 = way[j0];
        p[j0] = p[j1];
        j0 = j1;
      } while (j0 != 0);
    }
    long total = 0;
    for (std::size_t j = 1; j <= m; ++j) total += cost[(p[j] - 1) * m + (j - 1)];
    return total;
  }
};

}  // namespace

// terminfo last: its macros (tab, clear, lines) would shadow the names above.
#include <curses.h>
#include <term.h>
#undef clear
#undef tab

FloorTerminal FloorTerminalOf(const char* term) {
  FloorTerminal t;
  int err = 0;
  if (setupterm(const_cast<char*>(term), -1, &err) != 0) return t;
  auto cap = [](const char* name) {
    const char* v = tigetstr(const_cast<char*>(name));
    return v == nullptr || v == reinterpret_cast<char*>(-1) ? std::string() : std::string(v);
  };
  TerminalCaps& caps = t.caps;
  caps.rep = cap("rep");
  caps.ech = cap("ech");
  caps.el = cap("el");
  caps.clear = cap("clear");
  caps.bce = tigetflag(const_cast<char*>("bce")) > 0;
  caps.repAfterAscii = caps.repAfterMultibyte = !caps.rep.empty();
  caps.showCursor = cap("cnorm");
  caps.hideCursor = cap("civis");
  t.ht = !cap("ht").empty();
  t.cbt = !cap("cbt").empty();
  t.hpa = !cap("hpa").empty();
  t.vpa = !cap("vpa").empty();
  t.ri = !cap("ri").empty();
  t.cuu1 = !cap("cuu1").empty();
  t.cuu = !cap("cuu").empty();
  t.cud = !cap("cud").empty();
  t.cuf = !cap("cuf").empty() || !cap("cuf1").empty();
  t.cub = !cap("cub").empty();
  t.am = tigetflag(const_cast<char*>("am")) > 0;
  const int it = tigetnum(const_cast<char*>("it"));
  if (it > 0) t.tab = it;
  return t;
}

std::size_t DrawFloor(const CellMemory* before, const CellMemory& after, const FloorTerminal& terminal,
                      const FloorStart& start, const FloorGoal& goal, int clearedBg) {
  Bound bound{before, after, terminal, start, clearedBg};
  return bound.Total(goal);
}

std::size_t FreshFloor(const CellMemory& after, const FloorTerminal& terminal, const FloorGoal& goal) {
  std::size_t best = DrawFloor(nullptr, after, terminal, FloorStart{}, goal);
  if (terminal.caps.bce && !terminal.caps.clear.empty())
    for (int bg = 0; bg < 8; ++bg) {
      FloorStart cleared;
      cleared.x = cleared.y = 0;  // the erase homes the cursor
      cleared.attr = 0x100 | bg;  // its background, the foreground unknown
      best = std::min(best, terminal.caps.clear.size() + 5 + DrawFloor(nullptr, after, terminal, cleared, goal, bg));
    }
  return best;
}
