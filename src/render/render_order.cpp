// The order of drawing: which changed cell goes next, so that a showing
// sets each colour about once and the cursor travels little.
//
// Cells go by colour: first every changed cell in the colours the terminal
// has, then the colours of the first cell still to draw, and so on, each
// colour finished before the next. After each run the cells the cursor
// now stands on go on where they are in these colours. A few changed
// cells, as after a key, go so and no other way. A larger change is drawn
// several ways and the shortest is sent: within a colour the next cell is
// the nearer of the next in reading order and one just below the cursor
// (a frame's side goes down its column), blanks side by side may join
// other colours' passes of their background, and the colours with the most
// cells may go first. A terminal just cleared is erased once more in the
// colours of the commonest blank where that spares sending them. Every
// showing ends with the hardware cursor in place and shown, or hidden and
// standing on the focus; the terminal then shows exactly the screen memory.
#include <algorithm>
#include <span>
#include <vector>

#include "render/render_showing.h"

namespace {

constexpr int kCells = kScreenWidth * kScreenHeight;
// Up to this many changed cells a showing goes by colour only.
constexpr int kManyCells = 64;

// The cells in the colours the terminal has where the cursor stands:
// drawn now, they need no move.
void ContinueAtCursor(Showing& s) {
  const ShownScreen& t = s.terminal;
  while (t.attr >= 0 && t.x >= 0 && t.x < kScreenWidth && t.y >= 0 && !t.wrapPending) {
    const int i = t.y * kScreenWidth + t.x;
    if (s.UpToDate(i) || s.At(i) != t.attr) return;
    DrawRun(s, i);
  }
}

// A terminal just cleared: erased again in the colours of the screen's
// commonest blank, where erasing fills with them, the blanks need not be sent.
void ClearFresh(Showing& s) {
  if (!s.terminal.fresh) return;
  s.terminal.fresh = false;
  if (s.caps.clear.empty() || !(s.caps.bce || s.caps.mono)) return;
  // Counted by background where blanks show only that; erased in the
  // commonest colours of that background, which the cursor may stand on.
  std::array<int, 256> blanks{}, byBackground{};
  for (int i = 0; i < kCells; ++i)
    if (s.Ch(i) == ' ') {
      ++blanks[s.At(i)];
      ++byBackground[s.caps.mono ? s.At(i) : (s.At(i) & 0x70)];
    }
  int background = 0;
  for (int a = 1; a < 256; ++a)
    if (byBackground[a] > byBackground[background]) background = a;
  int best = background;
  if (!s.caps.mono)
    for (int a = 0; a < 256; ++a)
      if ((a & 0x70) == background && blanks[a] > blanks[best]) best = a;
  const ShownScreen& t = s.terminal;
  const bool surroundStaysBlack = (best >> 4) == 0 || (t.cols == kScreenWidth && t.rows == kScreenHeight);
  if (byBackground[background] < 40 || !surroundStaysBlack || (s.caps.mono && best != 0)) return;
  SetColours(s, static_cast<uint8_t>(best));
  s.out += s.caps.clear;
  for (uint32_t& c : s.terminal.cells) c = ' ' | (static_cast<uint32_t>(best) << 8);
  s.terminal.x = s.terminal.y = t.ox == 0 && t.oy == 0 ? 0 : -1;
}

// The changed cells grouped by colour: each group starts with the colours
// the terminal already has, so one key costs one colour change.
void ByColour(Showing& s) {
  static thread_local std::vector<uint16_t> changed;
  changed.clear();
  for (int i = 0; i < kCells; ++i)
    if (!s.UpToDate(i)) changed.push_back(static_cast<uint16_t>(i));

  while (!changed.empty()) {
    bool any = false;
    if (s.terminal.attr >= 0)
      for (uint16_t i : changed)
        if (s.InPass(i, s.terminal.attr) && !s.UpToDate(i)) {
          DrawRun(s, i);
          ContinueAtCursor(s);
          any = true;
        }
    if (any) {
      std::erase_if(changed, [&](uint16_t i) { return s.InPass(i, s.terminal.attr) || s.UpToDate(i); });
      continue;
    }
    SetColours(s, s.At(changed.front()));
  }
}

// The changed cells in reading order, and by the colours whose pass draws
// them: a blank that joins other passes is in every colour of its background.
struct ChangedCells {
  std::vector<uint16_t> inOrder;
  std::array<std::vector<uint16_t>, 256> byColours;
  std::array<std::size_t, 256> nextOfColours{};  // how far each colour's list is drawn
};

void CollectChanged(const Showing& s, ChangedCells& c) {
  c.inOrder.clear();
  for (auto& list : c.byColours) list.clear();
  c.nextOfColours.fill(0);
  for (int i = 0; i < kCells; ++i)
    if (!s.UpToDate(i)) {
      c.inOrder.push_back(static_cast<uint16_t>(i));
      if (s.joinRun > 0 && s.JoinsOtherPasses(i))
        for (int fg = 0; fg < 16; ++fg) c.byColours[(s.At(i) & 0xF0) | fg].push_back(static_cast<uint16_t>(i));
      else
        c.byColours[s.At(i)].push_back(static_cast<uint16_t>(i));
    }
}

// The first cell of a list still to draw, or -1; k passes over those drawn.
int FirstToDraw(const Showing& s, const std::vector<uint16_t>& cells, std::size_t& k) {
  while (k < cells.size() && s.UpToDate(cells[k])) ++k;
  return k < cells.size() ? static_cast<int>(cells[k]) : -1;
}

// The colours with the most cells to draw set first: their repeats may
// run on across all the others.
void SetWidestColours(Showing& s, const ChangedCells& c) {
  std::size_t widest = 0;
  for (std::size_t a = 1; a < 256; ++a)
    if (c.byColours[a].size() > c.byColours[widest].size()) widest = a;
  if (!c.byColours[widest].empty() && static_cast<int>(widest) != s.terminal.attr)
    SetColours(s, static_cast<uint8_t>(widest));
}

// The cell to draw after pick: pick itself where reading order goes
// straight on (the letters of a word stay together), else a cell in the
// terminal's colours just below the cursor where the cursor gets there
// for less.
int NearerBelow(const Showing& s, int pick) {
  const ShownScreen& t = s.terminal;
  const bool far = pick / kScreenWidth != t.y || pick % kScreenWidth - t.x > 1;
  if (!far || t.x < 0 || t.y < 0 || t.y + 1 >= kScreenHeight) return pick;
  int best = MoveCost(s, pick % kScreenWidth, pick / kScreenWidth);
  for (int x = std::max(0, t.x - 4); x <= std::min(kScreenWidth - 1, t.x + 4); ++x) {
    const int i = (t.y + 1) * kScreenWidth + x;
    if (s.UpToDate(i) || s.At(i) != t.attr) continue;
    // Only where a run begins: entering one in its middle would split it.
    if (x > 0 && s.RunKey(i - 1) == s.RunKey(i) && !s.UpToDate(i - 1)) continue;
    const int cost = MoveCost(s, x, t.y + 1);
    if (cost < best) {
      best = cost;
      pick = i;
    }
  }
  return pick;
}

// Grouped by colour as ByColour, but within a colour the next cell is the
// nearer of the next one in reading order and one just below the cursor,
// so that a frame's side goes down its column instead of across the rows.
void ByNearest(Showing& s) {
  static thread_local ChangedCells changed;
  CollectChanged(s, changed);
  if (s.widestFirst) SetWidestColours(s, changed);
  for (std::size_t first = 0;;) {
    while (first < changed.inOrder.size() && s.UpToDate(changed.inOrder[first])) ++first;
    if (first == changed.inOrder.size()) break;
    if (s.terminal.attr < 0) {
      SetColours(s, s.At(changed.inOrder[first]));
      continue;
    }
    // The first cell still to draw in the colours the terminal has.
    const std::size_t attr = static_cast<std::size_t>(s.terminal.attr);
    const int pick = FirstToDraw(s, changed.byColours[attr], changed.nextOfColours[attr]);
    if (pick < 0) {
      SetColours(s, s.At(changed.inOrder[first]));
      continue;
    }
    DrawRun(s, NearerBelow(s, pick));
    ContinueAtCursor(s);
  }
}

// The hardware cursor in place and shown, or hidden. Hidden, it is still
// moved, unseen, to the focus: screen readers and braille displays follow
// the terminal's cursor whether it shows or not.
void PlaceCursor(Showing& s, const HardwareCursor& cursor, const FocusCell& focus) {
  if (!cursor.Hidden()) {
    MoveTo(s, cursor.x < kScreenWidth ? cursor.x : kScreenWidth - 1,
           cursor.y < kScreenHeight ? cursor.y : kScreenHeight - 1);
    if (s.terminal.cursorShown != 1) {
      s.out += s.caps.showCursor;
      s.terminal.cursorShown = 1;
    }
    return;
  }
  if (s.terminal.cursorShown != 0) {
    s.out += s.caps.hideCursor;
    s.terminal.cursorShown = 0;
  }
  if (focus.Set() && focus.x < kScreenWidth && focus.y < kScreenHeight) MoveTo(s, focus.x, focus.y);
}

// The cell under the visible cursor, or -1.
int CursorCell(const HardwareCursor& cursor) {
  if (cursor.Hidden() || cursor.x >= kScreenWidth || cursor.y >= kScreenHeight) return -1;
  return cursor.y * kScreenWidth + cursor.x;
}

enum class Order { ByColour, ByNearest };

// One showing in one order: blanks join other colours' passes from runs of
// blanksJoinFrom (0: never), the widest colours first or not.
void ShowInOrder(const CellMemory& screen, const HardwareCursor& cursor, const FocusCell& focus,
                 const TerminalCaps& caps, ShownScreen& terminal, std::string& out, Order order,
                 int blanksJoinFrom = 0, bool widest = false) {
  Showing s{screen, caps, terminal, out, CursorCell(cursor)};
  s.joinRun = blanksJoinFrom;
  s.widestFirst = widest;
  ClearFresh(s);
  if (order == Order::ByNearest) ByNearest(s);
  else ByColour(s);
  PlaceCursor(s, cursor, focus);
}

// How many cells the terminal does not show yet, counted up to just past limit.
int ChangedCount(const CellMemory& screen, const HardwareCursor& cursor, const TerminalCaps& caps,
                 ShownScreen& terminal, int limit) {
  std::string nothingSent;
  const Showing view{screen, caps, terminal, nothingSent, CursorCell(cursor)};
  int changed = 0;
  for (int i = 0; i < kCells && changed <= limit; ++i) changed += !view.UpToDate(i);
  return changed;
}

}  // namespace

// A few cells go by colour; a larger change is drawn several ways and the
// shortest sent.
void RenderScreen(const CellMemory& screen, const HardwareCursor& cursor, const FocusCell& focus,
                  const TerminalCaps& caps, ShownScreen& terminal, std::string& out) {
  static thread_local ShownScreen before, other;
  static thread_local std::string otherOut;
  const bool fresh = terminal.fresh;
  if (!fresh && ChangedCount(screen, cursor, caps, terminal, kManyCells) <= kManyCells) {
    ShowInOrder(screen, cursor, focus, caps, terminal, out, Order::ByColour);
    return;
  }
  before = terminal;
  const std::size_t start = out.size();
  // By colour going down columns, blanks side by side drawn in any colours
  // of their background (from runs of two, or of three), starting with the
  // colours the terminal has or with those of the most cells.
  struct Way {
    int join;
    bool widest;
  };
  constexpr Way kWays[] = {{2, false}, {3, false}, {2, true}};
  ShowInOrder(screen, cursor, focus, caps, terminal, out, Order::ByNearest, kWays[0].join, kWays[0].widest);
  for (const Way& way : std::span(kWays).subspan(1)) {
    if (way.widest && before.attr < 0) continue;  // no colours yet, as at start-up: not worth its time there
    other = before;
    otherOut.clear();
    ShowInOrder(screen, cursor, focus, caps, other, otherOut, Order::ByNearest, way.join, way.widest);
    if (otherOut.size() < out.size() - start) {
      out.resize(start);
      out += otherOut;
      terminal = other;
    }
  }
}
