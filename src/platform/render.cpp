#include "platform/render.h"

#include <algorithm>
#include <span>
#include <vector>

// terminfo's parameter formatter; the curses headers are kept out of here.
extern "C" char* tiparm(const char* cap, ...);

namespace {

// PC colour numbers to the ECMA-48 colour order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const Charset& CharsetOf(const TerminalCaps& caps) { return caps.charset ? *caps.charset : ActiveCharset(); }

void AppendNumber(int n, std::string& out) {
  if (n >= 100) out += static_cast<char>('0' + n / 100);
  if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

void AppendParam(int n, bool& first, std::string& out) {
  if (!first) out += ';';
  first = false;
  AppendNumber(n, out);
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

}  // namespace

std::string_view GlyphUtf8(uint8_t ch) {
  static const Charset utf8 = BuildCharset("UTF-8", "");
  return utf8.Bytes(ch);
}

void AppendSgr(int from, uint8_t to, const TerminalCaps& caps, std::string& out) {
  const int fg = to & 15, bg = (to >> 4) & 7;
  const bool blink = caps.blink && (to & 0x80);
  const bool bold = !caps.colors16 && fg >= 8;
  const std::size_t start = out.size();
  out += "\x1b[";
  bool first = true;
  int ofg = -1, obg = -1;
  bool oblink = false, obold = false;
  if (from < 0) {
    AppendParam(0, first, out);  // from nothing known: reset, then set all
  } else {
    ofg = from & 15;
    obg = (from >> 4) & 7;
    oblink = caps.blink && (from & 0x80);
    obold = !caps.colors16 && ofg >= 8;
  }
  if (blink != oblink) AppendParam(blink ? 5 : 25, first, out);
  if (bold != obold) AppendParam(bold ? 1 : 22, first, out);
  if (fg != ofg) AppendParam((caps.colors16 && fg >= 8 ? 90 : 30) + kAnsi[fg & 7], first, out);
  if (bg != obg) AppendParam(40 + kAnsi[bg], first, out);
  if (first) {
    out.resize(start);  // the terminal shows these colours already; "ESC [ m" would reset them
    return;
  }
  out += 'm';
}

std::string RepeatString(const TerminalCaps& caps, int n) {
  // rep(c, count) is "c, then repeat it": only the repeat is wanted here,
  // for n more cells after the glyph just written.
  constexpr std::string_view kChar = "%p1%c";
  if (caps.rep.compare(0, kChar.size(), kChar) != 0) return {};
  const char* s = tiparm(caps.rep.c_str() + kChar.size(), 0, n + 1);
  return s != nullptr ? s : "";
}

namespace {

// A capability with one number filled in; empty where the terminal has none.
std::string ParamString(const std::string& cap, int n) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), n);
  return s != nullptr ? s : "";
}

}  // namespace

std::string EraseCharsString(const TerminalCaps& caps, int n) { return ParamString(caps.ech, n); }

uint8_t MonoLook(uint8_t attr, bool blink) {
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  uint8_t look = 0;
  if (bg == 2 || bg == 3 || bg == 7) look |= kLookReverse;
  else if (bg == 4 || bg == 5 || bg == 6) look |= kLookUnderline;
  if (fg >= 8) look |= kLookBold;
  if (blink && (attr & 0x80)) look |= kLookBlink;
  return look;
}

namespace {

// A look from the one before: attributes only added need no reset.
void AppendLook(int from, uint8_t to, const TerminalCaps& caps, std::string& out) {
  if (from < 0 || (from & ~to) != 0) {
    out += caps.sgr0;
    from = 0;
  }
  const uint8_t add = static_cast<uint8_t>(to & ~from);
  if (add & kLookBold) out += caps.bold;
  if (add & kLookReverse) out += caps.reverse;
  if (add & kLookUnderline) out += caps.underline;
  if (add & kLookBlink) out += caps.blinkOn;
}

}  // namespace

void AppendAttribute(int from, uint8_t to, const TerminalCaps& caps, std::string& out) {
  if (caps.mono)
    AppendLook(from < 0 ? -1 : MonoLook(static_cast<uint8_t>(from), caps.blink), MonoLook(to, caps.blink), caps, out);
  else
    AppendSgr(from, caps.blink ? to : to & 0x7F, caps, out);
}

namespace {

struct Renderer {
  const std::array<uint8_t, kScreenBytes>& screen;
  const TerminalCaps& caps;
  ShownScreen& shown;
  std::string& out;
  int cursorCell = -1;  // under the visible cursor, or -1

  const Charset& charset = CharsetOf(caps);
  // Each colour is finished before the next, so a glyph may be repeated
  // across cells still to be drawn in a colour to come: done marks the
  // colours left behind.
  std::array<bool, 256> done{};

  uint8_t Ch(int i) const { return screen[2 * i]; }
  // The attribute as this terminal can show it: without blink, the bit is
  // dropped; without colours, only its look counts.
  uint8_t At(int i) const {
    const uint8_t a = screen[2 * i + 1];
    if (caps.mono) return MonoLook(a, caps.blink);
    return caps.blink ? a : a & 0x7F;
  }
  // With colours a blank shows only its background: it may be drawn in
  // any colours of that background, and is shown where one stands. Not the
  // one under the visible cursor, which some terminals draw in the cell's
  // foreground. The terminal's cells are kept as drawn, glyph and colours.
  bool BackgroundOnly(int i) const { return !caps.mono && Ch(i) == ' ' && i != cursorCell; }
  uint32_t Cell(int i) const { return Ch(i) | (uint32_t{At(i)} << 8); }
  // The same for cells that may be drawn as one run: blanks by background.
  uint32_t Key(int i) const { return BackgroundOnly(i) ? 0x10000 | ' ' | (uint32_t{At(i) & 0x70u} << 8) : Cell(i); }
  // What the terminal shows once cell i is drawn in its colours now.
  uint32_t Drawn(int i) const { return Ch(i) | (static_cast<uint32_t>(shown.attr) << 8); }
  // Whether the terminal shows cell i as the screen memory has it.
  bool Shows(int i) const {
    const uint32_t c = shown.cells[i];
    if (c == Cell(i)) return true;
    return BackgroundOnly(i) && c != ShownScreen::kUnknown && (c & 0xFF) == ' ' && ((c >> 8) & 0x70) == (At(i) & 0x70u);
  }
  int joinRun = 0;            // blanks join other colours' passes from runs of this many (0: never)
  bool widestFirst = false;  // by colour: the colours with the most cells first, not the terminal's
  // Whether a colour pass for attr draws cell i: its own colours, or a
  // joining blank's any of its background.
  bool Home(int i, int attr) const {
    return At(i) == attr || (joinRun > 0 && attr >= 0 && Joins(i) && ((At(i) ^ attr) & 0x70) == 0);
  }
  // A blank that joins other colours' passes: one of at least joinRun side
  // by side. A lone one between words goes with the words.
  bool Joins(int i) const {
    if (!BackgroundOnly(i)) return false;
    const int x = i % kScreenWidth;
    int n = 1;
    for (int k = x - 1; k >= 0 && n < joinRun && Key(i - (x - k)) == Key(i); --k) ++n;
    for (int k = x + 1; k < kScreenWidth && n < joinRun && Key(i + (k - x)) == Key(i); ++k) ++n;
    return n >= joinRun;
  }
  const Charset::Glyph& Glyph(uint8_t ch) const { return charset.out[ch]; }

  // Switches the line-drawing set on or off for a glyph, where the charset needs it at all.
  void LineDrawingFor(const Charset::Glyph& g) {
    if (!charset.usesLineDrawing) return;
    const int want = g.lineDrawing ? 1 : 0;
    if (shown.lineDrawing == want) return;
    out += want ? caps.smacs : caps.rmacs;
    shown.lineDrawing = want;
  }
  void SetAttribute(uint8_t look) {
    if (shown.attr >= 0) done[static_cast<std::size_t>(shown.attr)] = true;
    if (caps.mono) {
      AppendLook(shown.attr, look, caps, out);
      // A reset that leaves the line-drawing set is counted as leaving it.
      if ((shown.attr < 0 || (shown.attr & ~look) != 0) && !caps.rmacs.empty() &&
          caps.sgr0.find(caps.rmacs) != std::string::npos)
        shown.lineDrawing = 0;
    } else {
      AppendSgr(shown.attr, look, caps, out);
    }
    shown.attr = look;
  }

  // Whether the glyph shown at i may be sent again as a move: it must stand
  // in the colours and set the terminal has now; a blank may be sent in
  // other colours of its background, unless it stands under the cursor.
  bool Resendable(int i) const {
    const uint32_t c = shown.cells[i];
    if (c == ShownScreen::kUnknown || Glyph(c & 0xFF).lineDrawing != (shown.lineDrawing == 1)) return false;
    if (static_cast<int>(c >> 8) == shown.attr) return true;
    return !caps.mono && (c & 0xFF) == ' ' && i != cursorCell && shown.attr >= 0 &&
           ((c >> 8) & 0x70) == static_cast<uint32_t>(shown.attr & 0x70);
  }
  // What moving right n cells from x in row y costs as the glyphs already
  // there, sent again. Above limit: not worth counting further.
  int ResendCost(int x, int y, int n, int limit) const {
    int resend = 0;
    for (int k = 0; k < n && resend <= limit; ++k) {
      const uint32_t c = shown.cells[y * kScreenWidth + x + k];
      if (!Resendable(y * kScreenWidth + x + k)) return limit + 1;
      resend += Glyph(c & 0xFF).size;
    }
    return resend;
  }
  static int CufCost(int n) { return n == 1 ? 3 : 3 + Digits(n); }
  int RightCost(int x, int y, int n) const {
    if (n <= 0) return 0;
    const int cuf = CufCost(n);
    return std::min(cuf, ResendCost(x, y, n, cuf));
  }
  // Right n cells: CUF, or the glyphs already there where that is shorter.
  void Right(int x, int y, int n) {
    if (n <= 0) return;
    const int cuf = CufCost(n);
    if (ResendCost(x, y, n, cuf) <= cuf) {
      for (int k = 0; k < n; ++k) {
        uint32_t& c = shown.cells[y * kScreenWidth + x + k];
        out.append(charset.Bytes(c & 0xFF));
        c = (c & 0xFF) | (static_cast<uint32_t>(shown.attr) << 8);  // now in the colours sent
      }
    } else {
      out += "\x1b[";
      if (n > 1) AppendNumber(n, out);
      out += 'C';
    }
  }
  static int BackCost(int n) { return n <= 4 ? n : 3 + Digits(n); }
  void Back(int n) {
    if (n <= 4) {
      out.append(static_cast<std::size_t>(n), '\b');
    } else {
      out += "\x1b[";
      AppendNumber(n, out);
      out += 'D';
    }
  }

  // Parameterised strings, asked for again and again while planning: kept
  // per capability and count.
  template <typename Make>
  static const std::string& Cached(int which, const std::string& cap, int n, Make make) {
    struct Strings {
      std::string cap;
      std::array<std::string, 256> made;
      std::array<bool, 256> known{};
    };
    static thread_local Strings cache[4];
    static thread_local std::string once;
    Strings& c = cache[which];
    if (c.cap != cap) {
      c.cap = cap;
      c.known.fill(false);
    }
    if (n < 0 || n >= 256) return once = make(n);
    if (!c.known[n]) {
      c.made[n] = make(n);
      c.known[n] = true;
    }
    return c.made[n];
  }
  const std::string& Rep(int n) const { return Cached(0, caps.rep, n, [&](int k) { return RepeatString(caps, k); }); }
  const std::string& Ech(int n) const { return Cached(1, caps.ech, n, [&](int k) { return EraseCharsString(caps, k); }); }
  // The terminal's absolute column and row moves (HPA, VPA), to a column or
  // row of the terminal.
  const std::string& Hpa(int col) const { return Cached(2, caps.hpa, col, [&](int k) { return ParamString(caps.hpa, k); }); }
  const std::string& Vpa(int row) const { return Cached(3, caps.vpa, row, [&](int k) { return ParamString(caps.vpa, k); }); }
  static int CostOf(const std::string& s) { return s.empty() ? kNoWay : static_cast<int>(s.size()); }

  // The ways the cursor can get to a cell: first to the row, then along it.
  static constexpr int kNoWay = 1 << 20;
  enum class Row { Stay, Cr, LineFeed, CrLf, Up, Vpa, Wrap, Cup };
  enum class Along { None, Back, Right, Hpa, Tabs, Cr };
  struct Move {
    Row row = Row::Cup;
    Along along = Along::None;
    int cost = kNoWay;
  };

  // The cheapest way along row y from column from to x, and its cost.
  void BestAlong(int from, int x, int y, int rowCost, Row row, Move& best) const {
    auto offer = [&](Along along, int cost) {
      if (rowCost + cost < best.cost) best = {row, along, rowCost + cost};
    };
    if (from == x) offer(Along::None, 0);
    if (from > x) offer(Along::Back, BackCost(from - x));
    if (from < x) offer(Along::Right, RightCost(from, y, x - from));
    if (!caps.hpa.empty()) offer(Along::Hpa, CostOf(Hpa(x + shown.ox)));
    if (from < x && caps.tabs > 0 && !caps.ht.empty()) {
      const int stop = (x + shown.ox) / caps.tabs * caps.tabs - shown.ox;
      const int tabs = (x + shown.ox) / caps.tabs - (from + shown.ox) / caps.tabs;
      if (tabs > 0 && stop >= 0)
        offer(Along::Tabs, tabs * static_cast<int>(caps.ht.size()) + RightCost(stop, y, x - stop));
    }
    if (shown.ox == 0 && from > 0) offer(Along::Cr, 1 + RightCost(0, y, x));
  }

  // How MoveTo gets to (x, y): the cheapest of the terminal's moves. A glyph
  // written next may go on past the last column where the terminal wraps.
  Move PlanMove(int x, int y, bool glyphNext = false) const {
    if (shown.x == x && shown.y == y && !shown.wrapPending) return {Row::Stay, Along::None, 0};
    const int row = y + shown.oy, col = x + shown.ox;  // on the terminal
    Move best{Row::Cup, Along::None, 3 + (row > 0 || col > 0 ? Digits(row + 1) : 0) + (col > 0 ? 1 + Digits(col + 1) : 0)};
    if (shown.x < 0 || shown.y < 0) return best;
    if (shown.wrapPending) {
      // Past the last column the terminal waits to wrap: a carriage return
      // is the one move that means the same on every terminal, or the wrap
      // itself, where terminfo says the terminal does it so.
      if (y == shown.y + 1 && x == 0 && glyphNext && caps.autoWrap) return {Row::Wrap, Along::None, 0};
      if (shown.y == y) BestAlong(0, x, y, 1, Row::Cr, best);
      if (y == shown.y + 1) BestAlong(0, x, y, 2, Row::CrLf, best);
      return best;
    }
    if (shown.y == y) BestAlong(shown.x, x, y, 0, Row::Stay, best);
    if (y == shown.y + 1) BestAlong(shown.x, x, y, 1, Row::LineFeed, best);
    if (y == shown.y + 1 && shown.ox == 0) BestAlong(0, x, y, 2, Row::CrLf, best);
    if (y == shown.y - 1 && !caps.ri.empty()) BestAlong(shown.x, x, y, static_cast<int>(caps.ri.size()), Row::Up, best);
    if (y != shown.y && !caps.vpa.empty()) BestAlong(shown.x, x, y, CostOf(Vpa(row)), Row::Vpa, best);
    return best;
  }

  int MoveCost(int x, int y, bool glyphNext = false) const { return PlanMove(x, y, glyphNext).cost; }

  void MoveTo(int x, int y, bool glyphNext = false) {
    const Move m = PlanMove(x, y, glyphNext);
    int from = shown.x;
    switch (m.row) {
      case Row::Stay:
        break;
      case Row::Cr:
        out += '\r';
        from = 0;
        break;
      case Row::LineFeed:
        out += '\n';  // output processing is off: a bare line feed keeps the column
        break;
      case Row::CrLf:
        out += "\r\n";
        from = 0;
        break;
      case Row::Up:
        out += caps.ri;
        break;
      case Row::Vpa:
        out += Vpa(y + shown.oy);
        break;
      case Row::Wrap:  // the glyph to come goes on at the row's start
      case Row::Cup:
        if (m.row == Row::Cup) AppendCup(y + shown.oy, x + shown.ox);
        from = x;
        break;
    }
    switch (m.along) {
      case Along::None:
        break;
      case Along::Back:
        Back(from - x);
        break;
      case Along::Right:
        Right(from, y, x - from);
        break;
      case Along::Hpa:
        out += Hpa(x + shown.ox);
        break;
      case Along::Tabs: {
        const int stop = (x + shown.ox) / caps.tabs * caps.tabs - shown.ox;
        for (int k = (x + shown.ox) / caps.tabs - (from + shown.ox) / caps.tabs; k > 0; --k) out += caps.ht;
        Right(stop, y, x - stop);
        break;
      }
      case Along::Cr:
        out += '\r';
        Right(0, y, x);
        break;
    }
    shown.x = x;
    shown.y = y;
    shown.wrapPending = false;
  }

  void AppendCup(int row, int col) {
    out += "\x1b[";
    if (row > 0 || col > 0) AppendNumber(row + 1, out);
    if (col > 0) {
      out += ';';
      AppendNumber(col + 1, out);
    }
    out += 'H';
  }

  // Where the cursor stands after the picture's last column: waiting to
  // wrap at the terminal's edge, or beyond the picture on a larger terminal.
  void PastRowEnd() {
    shown.x = kScreenWidth;
    shown.wrapPending = shown.ox + kScreenWidth == shown.cols;
  }

  void Put(int i) {
    const int x = i % kScreenWidth, y = i / kScreenWidth;
    MoveTo(x, y, true);
    const Charset::Glyph& g = Glyph(Ch(i));
    LineDrawingFor(g);
    out.append(g.bytes, g.size);
    shown.cells[i] = Drawn(i);
    // After the picture's last column the cursor waits to wrap, or stands
    // beyond the picture: trust it no more.
    if (x == kScreenWidth - 1)
      PastRowEnd();
    else
      shown.x = x + 1;
  }

  // Marks cells i.. i+n-1 as erased: blanks in the terminal's colours now.
  void Shown(int i, int n) {
    for (int k = 0; k < n; ++k) shown.cells[i + k] = ' ' | (static_cast<uint32_t>(shown.attr) << 8);
  }

  // The cell at i and the changed cells of the same glyph and colours right
  // of it in its row, drawn the cheapest way the terminal allows: erased to
  // the row's end, erased as a run of blanks, one glyph repeated, or written.
  void PutRun(int i) {
    const int x = i % kScreenWidth, y = i / kScreenWidth;
    int n = 1;
    while (x + n < kScreenWidth && Key(i + n) == Key(i) && !Shows(i + n)) ++n;
    const Charset::Glyph& g = Glyph(Ch(i));
    const bool blank = Ch(i) == ' ' && caps.bce && !caps.mono;
    const bool repeats = !g.lineDrawing && (g.size > 1 ? caps.repAfterMultibyte : caps.repAfterAscii);
    // A repeat may run on across cells of colours still to come, to where
    // the same glyph goes on: those cells are drawn again in their turn.
    // It may pass over cells that show the glyph already: sent again they
    // change nothing. To the row's end it leaves the next row's start a
    // glyph away, where the terminal wraps.
    int repeated = n;
    if (repeats) {
      int k = n;
      for (; x + k < kScreenWidth; ++k) {
        const int j = i + k;
        if (Key(j) == Key(i)) {
          if (!Shows(j)) repeated = k + 1;
          continue;
        }
        if (Shows(j) || At(j) == shown.attr || done[At(j)]) break;
      }
      bool untilEnd = caps.autoWrap && x + k == kScreenWidth;
      if (untilEnd) {
        for (int m = repeated; x + m < kScreenWidth && untilEnd; ++m) untilEnd = Key(i + m) == Key(i);
        if (untilEnd) repeated = kScreenWidth - x;
      }
    }
    // Blanks to the end of the terminal's row: one erase. An erase may
    // pass over blanks shown already, to the last one still to draw.
    if (blank) {
      int span = n;
      bool toEnd = true;
      for (int k = n; x + k < kScreenWidth; ++k) {
        if (Key(i + k) != Key(i)) {
          toEnd = false;
          break;
        }
        if (!Shows(i + k)) span = k + 1;
      }
      if (toEnd && !caps.el.empty() && shown.ox + kScreenWidth == shown.cols && static_cast<int>(caps.el.size()) < n) {
        MoveTo(x, y);
        out += caps.el;
        Shown(i, kScreenWidth - x);
        return;
      }
      const std::string& ech = Ech(span >= 2 ? span : 0);
      // The cursor stays where the erase began: the next cell costs a move.
      // Where this pass goes on right after the blanks, a repeat of one
      // that leaves the cursor there may cost less.
      const int after = x + span;
      const bool goesOn = after < kScreenWidth && !Shows(i + span) && Home(i + span, shown.attr);
      const int onAfterErase = std::min(span, CufCost(span));  // the erased blanks sent again, or CUF
      const bool repeatBetter = goesOn && repeats && repeated >= span &&
                                1 + Rep(repeated - 1).size() <= ech.size() + static_cast<std::size_t>(onAfterErase);
      if (!ech.empty() && static_cast<int>(ech.size()) + 4 < n && !repeatBetter) {
        MoveTo(x, y);
        out += ech;
        Shown(i, span);
        return;
      }
    }
    if (repeated >= 2 && repeats) {
      // Run on across other cells, it spares the later run its move and glyph.
      const std::size_t written = static_cast<std::size_t>(n) * g.size + (repeated > n ? 4 + g.size : 0);
      // It may begin left of the run, over cells that show the glyph
      // already, where the cursor gets to more cheaply.
      const int moveHere = MoveCost(x, y, true);
      int from = x, moveFrom = moveHere, cost = moveHere + static_cast<int>(Rep(repeated - 1).size());
      for (int s = x - 1; s >= 0 && Key(y * kScreenWidth + s) == Key(i) && Shows(y * kScreenWidth + s);
           --s) {
        const int move = MoveCost(s, y, true), c = move + static_cast<int>(Rep(repeated + x - s - 1).size());
        if (c < cost) {
          cost = c;
          from = s;
          moveFrom = move;
        }
      }
      const std::string& rep = Rep(repeated + x - from - 1);
      if (!rep.empty() && g.size + rep.size() < written + static_cast<std::size_t>(moveHere - moveFrom)) {
        const int start = y * kScreenWidth + from;
        n = repeated + x - from;
        MoveTo(from, y, true);
        LineDrawingFor(g);
        out.append(g.bytes, g.size);
        out += rep;
        for (int k = 0; k < n; ++k) shown.cells[start + k] = Drawn(i);  // what the terminal shows now
        if (from + n == kScreenWidth) PastRowEnd();
        else if (from + n == kScreenWidth - 1) shown.x = shown.y = -1;  // some terminals (libvterm) wait to wrap here
        else shown.x = from + n;
        return;
      }
    }
    for (int k = 0; k < n; ++k) Put(i + k);
  }

  // The cells in the colours the terminal has where the cursor stands:
  // drawn now, they need no move.
  void GoOn() {
    while (shown.attr >= 0 && shown.x >= 0 && shown.x < kScreenWidth && shown.y >= 0 && !shown.wrapPending) {
      const int i = shown.y * kScreenWidth + shown.x;
      if (Shows(i) || At(i) != shown.attr) return;
      PutRun(i);
    }
  }

  // A terminal just cleared: erased again in the colours of the screen's
  // commonest blank, where erasing fills with them, the blanks need not be sent.
  void ClearFresh() {
    if (!shown.fresh) return;
    shown.fresh = false;
    if (caps.clear.empty() || !(caps.bce || caps.mono)) return;
    // Counted by background where blanks show only that; erased in the
    // commonest colours of that background, which the cursor may stand on.
    std::array<int, 256> blanks{}, byBackground{};
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
      if (Ch(i) == ' ') {
        ++blanks[At(i)];
        ++byBackground[caps.mono ? At(i) : (At(i) & 0x70)];
      }
    int background = 0;
    for (int a = 1; a < 256; ++a)
      if (byBackground[a] > byBackground[background]) background = a;
    int best = background;
    if (!caps.mono)
      for (int a = 0; a < 256; ++a)
        if ((a & 0x70) == background && blanks[a] > blanks[best]) best = a;
    const bool surroundStaysBlack = (best >> 4) == 0 || (shown.cols == kScreenWidth && shown.rows == kScreenHeight);
    if (byBackground[background] < 40 || !surroundStaysBlack || (caps.mono && best != 0)) return;
    SetAttribute(static_cast<uint8_t>(best));
    out += caps.clear;
    for (uint32_t& c : shown.cells) c = ' ' | (static_cast<uint32_t>(best) << 8);
    shown.x = shown.y = shown.ox == 0 && shown.oy == 0 ? 0 : -1;
  }

  // The changed cells grouped by colour: each group starts with the colours
  // the terminal already has, so one key costs one colour change.
  void ByColour() {
    static thread_local std::vector<uint16_t> changed;
    changed.clear();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
      if (!Shows(i)) changed.push_back(static_cast<uint16_t>(i));

    while (!changed.empty()) {
      bool any = false;
      if (shown.attr >= 0)
        for (uint16_t i : changed)
          if (Home(i, shown.attr) && !Shows(i)) {
            PutRun(i);
            GoOn();
            any = true;
          }
      if (any) {
        std::erase_if(changed, [&](uint16_t i) { return Home(i, shown.attr) || Shows(i); });
        continue;
      }
      SetAttribute(At(changed.front()));
    }
  }

  // Grouped by colour as ByColour, but within a colour the next cell is the
  // nearer of the next one in reading order and one just below the cursor,
  // so that a frame's side goes down its column instead of across the rows.
  void ByNearest() {
    static thread_local std::vector<uint16_t> changed;
    static thread_local std::array<std::vector<uint16_t>, 256> byAttr;
    std::array<std::size_t, 256> next{};
    changed.clear();
    for (auto& b : byAttr) b.clear();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
      if (!Shows(i)) {
        changed.push_back(static_cast<uint16_t>(i));
        if (joinRun > 0 && Joins(i))
          for (int fg = 0; fg < 16; ++fg) byAttr[(At(i) & 0xF0) | fg].push_back(static_cast<uint16_t>(i));
        else
          byAttr[At(i)].push_back(static_cast<uint16_t>(i));
      }
    auto drawn = [&](int i) { return Shows(i); };
    // The first cell of a list still to draw, or none.
    auto head = [&](const std::vector<uint16_t>& cells, std::size_t& k) {
      while (k < cells.size() && drawn(cells[k])) ++k;
      return k < cells.size() ? static_cast<int>(cells[k]) : -1;
    };
    if (widestFirst) {
      // The colours with the most cells to draw first: their repeats may
      // run on across all the others.
      std::size_t widest = 0;
      for (std::size_t a = 1; a < 256; ++a)
        if (byAttr[a].size() > byAttr[widest].size()) widest = a;
      if (!byAttr[widest].empty() && static_cast<int>(widest) != shown.attr) SetAttribute(static_cast<uint8_t>(widest));
    }
    for (std::size_t first = 0;;) {
      while (first < changed.size() && drawn(changed[first])) ++first;
      if (first == changed.size()) break;
      if (shown.attr < 0) {
        SetAttribute(At(changed[first]));
        continue;
      }
      // The first cell still to draw in the colours the terminal has.
      const std::size_t attr = static_cast<std::size_t>(shown.attr);
      int pick = head(byAttr[attr], next[attr]);
      if (pick < 0) {
        SetAttribute(At(changed[first]));
        continue;
      }
      // Down a column only where reading order would not go straight on:
      // the letters of a word stay together.
      const bool far = pick / kScreenWidth != shown.y || pick % kScreenWidth - shown.x > 1;
      if (far && shown.x >= 0 && shown.y >= 0 && shown.y + 1 < kScreenHeight) {
        int best = MoveCost(pick % kScreenWidth, pick / kScreenWidth);
        for (int x = std::max(0, shown.x - 4); x <= std::min(kScreenWidth - 1, shown.x + 4); ++x) {
          const int i = (shown.y + 1) * kScreenWidth + x;
          if (drawn(i) || At(i) != shown.attr) continue;
          // Only where a run begins: entering one in its middle would split it.
          if (x > 0 && Key(i - 1) == Key(i) && !drawn(i - 1)) continue;
          const int cost = MoveCost(x, shown.y + 1);
          if (cost < best) {
            best = cost;
            pick = i;
          }
        }
      }
      PutRun(pick);
      GoOn();
    }
  }

  enum class Order { ByColour, ByNearest };
  void Run(const HardwareCursor& cursor, Order order, int blanksJoinFrom = 0, bool widest = false) {
    joinRun = blanksJoinFrom;
    widestFirst = widest;
    ClearFresh();
    if (order == Order::ByNearest) ByNearest();
    else ByColour();
    const bool visible = !cursor.Hidden();
    if (visible) {
      MoveTo(cursor.x < kScreenWidth ? cursor.x : kScreenWidth - 1,
             cursor.y < kScreenHeight ? cursor.y : kScreenHeight - 1);
      if (shown.cursorShown != 1) {
        out += caps.showCursor;
        shown.cursorShown = 1;
      }
    } else if (shown.cursorShown != 0) {
      out += caps.hideCursor;
      shown.cursorShown = 0;
    }
  }
};

}  // namespace

constexpr int kManyCells = 64;

// The cell under the visible cursor, or -1.
int CursorCell(const HardwareCursor& cursor) {
  if (cursor.Hidden() || cursor.x >= kScreenWidth || cursor.y >= kScreenHeight) return -1;
  return cursor.y * kScreenWidth + cursor.x;
}

// A few cells go by colour; a larger change is drawn several ways and the
// shortest sent.
void RenderScreen(const std::array<uint8_t, kScreenBytes>& screen, const HardwareCursor& cursor,
                  const TerminalCaps& caps, ShownScreen& shown, std::string& out) {
  static thread_local ShownScreen before, other;
  static thread_local std::string otherOut;
  // A few cells, as after a key, go by colour; only a larger change is
  // worth drawing more ways.
  int changed = 0;
  const bool fresh = shown.fresh;
  {
    const Renderer view{screen, caps, shown, out, CursorCell(cursor)};
    for (int i = 0; i < kScreenWidth * kScreenHeight && changed <= kManyCells; ++i)
      changed += !view.Shows(i);
  }
  if (!fresh && changed <= kManyCells) {
    Renderer{screen, caps, shown, out, CursorCell(cursor)}.Run(cursor, Renderer::Order::ByColour);
    return;
  }
  before = shown;
  const std::size_t start = out.size();
  // By colour going down columns, blanks side by side drawn in any colours
  // of their background (from runs of two, or of three), starting with the
  // colours the terminal has or with those of the most cells.
  struct Way {
    int join;
    bool widest;
  };
  constexpr Way kWays[] = {{2, false}, {3, false}, {2, true}};
  Renderer{screen, caps, shown, out, CursorCell(cursor)}.Run(cursor, Renderer::Order::ByNearest, kWays[0].join,
                                                             kWays[0].widest);
  for (const Way& way : std::span(kWays).subspan(1)) {
    if (way.widest && before.attr < 0) continue;  // no colours yet, as at start-up: not worth its time there
    other = before;
    otherOut.clear();
    Renderer{screen, caps, other, otherOut, CursorCell(cursor)}.Run(cursor, Renderer::Order::ByNearest, way.join,
                                                                   way.widest);
    if (otherOut.size() < out.size() - start) {
      out.resize(start);
      out += otherOut;
      shown = other;
    }
  }
}
