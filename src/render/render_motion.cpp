// Cursor motion: getting the terminal's cursor to a cell of the picture in
// the fewest bytes the terminal allows.
//
// A move goes first to the row (staying, CR, LF, CR LF, reverse index, VPA,
// the wrap after the last column, or CUP straight to the cell), then along
// it (BS, CUF, tabs, HPA, CR, or the glyphs already shown there sent again,
// which costs their bytes and changes nothing). Only motions terminfo names
// are used, and a cursor whose place is not known is placed with CUP. The
// cost of every move is planned by the same code that makes it, so what is
// counted is what is sent. Afterwards the terminal's cursor is where it was
// asked to go, and every cell shown again keeps what it showed.
#include "render/render_showing.h"

#include <algorithm>

namespace {

// The ways the cursor can get to a cell: first to the row, then along it.
constexpr int kNoWay = 1 << 20;
enum class Row { Stay, Cr, LineFeed, CrLf, Up, Vpa, Wrap, Cup };
enum class Along { None, Back, Right, Hpa, Tabs, Cr };
struct Move {
  Row row = Row::Cup;
  Along along = Along::None;
  int cost = kNoWay;
};

int CostOf(const std::string& s) { return s.empty() ? kNoWay : static_cast<int>(s.size()); }

// The terminal's absolute column and row moves (HPA, VPA), to a column or
// row of the terminal.
const std::string& Hpa(const Showing& s, int col) {
  static thread_local CountedStrings strings{ParamString};
  return strings.Of(s.caps.hpa, col);
}
const std::string& Vpa(const Showing& s, int row) {
  static thread_local CountedStrings strings{ParamString};
  return strings.Of(s.caps.vpa, row);
}

// Whether the glyph shown at i may be sent again as a move: it must stand
// in the colours and set the terminal has now; a blank may be sent in
// other colours of its background, unless it stands under the cursor.
bool Resendable(const Showing& s, int i) {
  const uint32_t c = s.terminal.cells[i];
  if (c == ShownScreen::kUnknown || s.Glyph(c & 0xFF).lineDrawing != (s.terminal.lineDrawing == 1)) return false;
  if (static_cast<int>(c >> 8) == s.terminal.attr) return true;
  return !s.caps.mono && (c & 0xFF) == ' ' && i != s.cursorCell && s.terminal.attr >= 0 &&
         ((c >> 8) & 0x70) == static_cast<uint32_t>(s.terminal.attr & 0x70);
}

// What moving right n cells from x in row y costs as the glyphs already
// there, sent again. Above limit: not worth counting further.
int ResendCost(const Showing& s, int x, int y, int n, int limit) {
  int resend = 0;
  for (int k = 0; k < n && resend <= limit; ++k) {
    const uint32_t c = s.terminal.cells[y * kScreenWidth + x + k];
    if (!Resendable(s, y * kScreenWidth + x + k)) return limit + 1;
    resend += s.Glyph(c & 0xFF).size;
  }
  return resend;
}

int RightCost(const Showing& s, int x, int y, int n) {
  if (n <= 0) return 0;
  const int cuf = CufCost(n);
  return std::min(cuf, ResendCost(s, x, y, n, cuf));
}

// Right n cells: CUF, or the glyphs already there where that is shorter.
void Right(Showing& s, int x, int y, int n) {
  if (n <= 0) return;
  const int cuf = CufCost(n);
  if (ResendCost(s, x, y, n, cuf) <= cuf) {
    for (int k = 0; k < n; ++k) {
      uint32_t& c = s.terminal.cells[y * kScreenWidth + x + k];
      s.out.append(s.charset.Bytes(c & 0xFF));
      c = (c & 0xFF) | (static_cast<uint32_t>(s.terminal.attr) << 8);  // now in the colours sent
    }
  } else {
    s.out += "\x1b[";
    if (n > 1) AppendNumber(n, s.out);
    s.out += 'C';
  }
}

int BackCost(int n) { return n <= 4 ? n : 3 + Digits(n); }
void Back(std::string& out, int n) {
  if (n <= 4) {
    out.append(static_cast<std::size_t>(n), '\b');
  } else {
    out += "\x1b[";
    AppendNumber(n, out);
    out += 'D';
  }
}

void AppendCup(int row, int col, std::string& out) {
  out += "\x1b[";
  if (row > 0 || col > 0) AppendNumber(row + 1, out);
  if (col > 0) {
    out += ';';
    AppendNumber(col + 1, out);
  }
  out += 'H';
}

// The tab stop at or left of column x of the picture, counted on the terminal.
int TabStopBefore(const Showing& s, int x) { return (x + s.terminal.ox) / s.caps.tabs * s.caps.tabs - s.terminal.ox; }
// How many tabs take the cursor from column from to that stop.
int TabsBetween(const Showing& s, int from, int x) {
  return (x + s.terminal.ox) / s.caps.tabs - (from + s.terminal.ox) / s.caps.tabs;
}

// Offers best the cheapest way along row y from column from to x, after a
// move to the row that costs rowCost.
void BestAlong(const Showing& s, int from, int x, int y, int rowCost, Row row, Move& best) {
  auto offer = [&](Along along, int cost) {
    if (rowCost + cost < best.cost) best = {row, along, rowCost + cost};
  };
  if (from == x) offer(Along::None, 0);
  if (from > x) offer(Along::Back, BackCost(from - x));
  if (from < x) offer(Along::Right, RightCost(s, from, y, x - from));
  if (!s.caps.hpa.empty()) offer(Along::Hpa, CostOf(Hpa(s, x + s.terminal.ox)));
  if (from < x && s.caps.tabs > 0 && !s.caps.ht.empty()) {
    const int stop = TabStopBefore(s, x), tabs = TabsBetween(s, from, x);
    if (tabs > 0 && stop >= 0)
      offer(Along::Tabs, tabs * static_cast<int>(s.caps.ht.size()) + RightCost(s, stop, y, x - stop));
  }
  if (s.terminal.ox == 0 && from > 0) offer(Along::Cr, 1 + RightCost(s, 0, y, x));
}

// How MoveTo gets to (x, y): the cheapest of the terminal's moves.
Move PlanMove(const Showing& s, int x, int y, bool glyphNext) {
  const ShownScreen& t = s.terminal;
  if (t.x == x && t.y == y && !t.wrapPending) return {Row::Stay, Along::None, 0};
  const int row = y + t.oy, col = x + t.ox;  // on the terminal
  Move best{Row::Cup, Along::None,
            3 + (row > 0 || col > 0 ? Digits(row + 1) : 0) + (col > 0 ? 1 + Digits(col + 1) : 0)};
  if (t.x < 0 || t.y < 0) return best;
  if (t.wrapPending) {
    // Past the last column the terminal waits to wrap: a carriage return
    // is the one move that means the same on every terminal, or the wrap
    // itself, where terminfo says the terminal does it so.
    if (y == t.y + 1 && x == 0 && glyphNext && s.caps.autoWrap) return {Row::Wrap, Along::None, 0};
    if (t.y == y) BestAlong(s, 0, x, y, 1, Row::Cr, best);
    if (y == t.y + 1) BestAlong(s, 0, x, y, 2, Row::CrLf, best);
    return best;
  }
  if (t.y == y) BestAlong(s, t.x, x, y, 0, Row::Stay, best);
  if (y == t.y + 1) BestAlong(s, t.x, x, y, 1, Row::LineFeed, best);
  if (y == t.y + 1 && t.ox == 0) BestAlong(s, 0, x, y, 2, Row::CrLf, best);
  if (y == t.y - 1 && !s.caps.ri.empty()) BestAlong(s, t.x, x, y, static_cast<int>(s.caps.ri.size()), Row::Up, best);
  if (y != t.y && !s.caps.vpa.empty()) BestAlong(s, t.x, x, y, CostOf(Vpa(s, row)), Row::Vpa, best);
  return best;
}

// Sends the move to row y of a plan; the column the cursor then stands in.
int SendRowMove(Showing& s, Row row, int x, int y) {
  switch (row) {
    case Row::Stay:
      break;
    case Row::Cr:
      s.out += '\r';
      return 0;
    case Row::LineFeed:
      s.out += '\n';  // output processing is off: a bare line feed keeps the column
      break;
    case Row::CrLf:
      s.out += "\r\n";
      return 0;
    case Row::Up:
      s.out += s.caps.ri;
      break;
    case Row::Vpa:
      s.out += Vpa(s, y + s.terminal.oy);
      break;
    case Row::Wrap:  // the glyph to come goes on at the row's start
      return x;
    case Row::Cup:
      AppendCup(y + s.terminal.oy, x + s.terminal.ox, s.out);
      return x;
  }
  return s.terminal.x;
}

// Sends the move along row y of a plan, from column from to x.
void SendAlongMove(Showing& s, Along along, int from, int x, int y) {
  switch (along) {
    case Along::None:
      break;
    case Along::Back:
      Back(s.out, from - x);
      break;
    case Along::Right:
      Right(s, from, y, x - from);
      break;
    case Along::Hpa:
      s.out += Hpa(s, x + s.terminal.ox);
      break;
    case Along::Tabs: {
      const int stop = TabStopBefore(s, x);
      for (int k = TabsBetween(s, from, x); k > 0; --k) s.out += s.caps.ht;
      Right(s, stop, y, x - stop);
      break;
    }
    case Along::Cr:
      s.out += '\r';
      Right(s, 0, y, x);
      break;
  }
}

}  // namespace

int CufCost(int n) { return n == 1 ? 3 : 3 + Digits(n); }

int MoveCost(const Showing& s, int x, int y, bool glyphNext) { return PlanMove(s, x, y, glyphNext).cost; }

void MoveTo(Showing& s, int x, int y, bool glyphNext) {
  const Move m = PlanMove(s, x, y, glyphNext);
  const int from = SendRowMove(s, m.row, x, y);
  SendAlongMove(s, m.along, from, x, y);
  s.terminal.x = x;
  s.terminal.y = y;
  s.terminal.wrapPending = false;
}

void PastRowEnd(ShownScreen& terminal) {
  terminal.x = kScreenWidth;
  terminal.wrapPending = terminal.ox + kScreenWidth == terminal.cols;
}
