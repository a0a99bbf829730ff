// Drawing a run: a cell and the changed cells of the same glyph and
// colours right of it in its row, sent the cheapest way the terminal
// allows, and the colours and glyph bytes they are sent in.
//
// A run is erased to the row's end (el) or as a run of blanks (ech) where
// erasing fills with the current background, drawn as one glyph and a
// repeat (rep) where the start-up probe saw the terminal repeat that kind
// of glyph, or written out glyph by glyph. A repeat or an erase may run on
// over cells that show its glyph already, and a repeat over cells of
// colours still to come, which are then drawn again in their turn; it
// never passes over a cell the terminal already shows rightly in another
// glyph, nor one of the colours now set or of colours already finished.
// Afterwards the terminal's record says exactly what each cell shows, and
// where the cursor stands or that it is not known. No raw control byte is
// ever sent: every glyph goes out as the charset has it.
#include <algorithm>
#include <string_view>

#include "render/render_showing.h"

// terminfo's parameter formatter; the curses headers are kept out of here.
extern "C" char* tiparm(const char* cap, ...);

namespace {

// PC colour numbers to the ECMA-48 colour order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendParam(int n, bool& first, std::string& out) {
  if (!first) out += ';';
  first = false;
  AppendNumber(n, out);
}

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

// rep(c, count) is "c, then repeat it": only the repeat is wanted here,
// for n more cells after the glyph just written.
std::string RepeatOf(const std::string& rep, int n) {
  constexpr std::string_view kChar = "%p1%c";
  if (rep.compare(0, kChar.size(), kChar) != 0) return {};
  const char* s = tiparm(rep.c_str() + kChar.size(), 0, n + 1);
  return s != nullptr ? s : "";
}

const std::string& Rep(const Showing& s, int n) {
  static thread_local CountedStrings strings{RepeatOf};
  return strings.Of(s.caps.rep, n);
}
const std::string& Ech(const Showing& s, int n) {
  static thread_local CountedStrings strings{ParamString};
  return strings.Of(s.caps.ech, n);
}

// Switches the line-drawing set on or off for a glyph, where the charset needs it at all.
void LineDrawingFor(Showing& s, const Charset::Glyph& g) {
  if (!s.charset.usesLineDrawing) return;
  const int want = g.lineDrawing ? 1 : 0;
  if (s.terminal.lineDrawing == want) return;
  s.out += want ? s.caps.smacs : s.caps.rmacs;
  s.terminal.lineDrawing = want;
}

// Moves to cell i and writes its glyph in the colours the terminal has now.
void WriteCell(Showing& s, int i) {
  const int x = i % kScreenWidth, y = i / kScreenWidth;
  MoveTo(s, x, y, true);
  const Charset::Glyph& g = s.Glyph(s.Ch(i));
  LineDrawingFor(s, g);
  s.out.append(g.bytes, g.size);
  s.terminal.cells[i] = s.DrawnNow(i);
  // After the picture's last column the cursor waits to wrap, or stands
  // beyond the picture: trust it no more.
  if (x == kScreenWidth - 1)
    PastRowEnd(s.terminal);
  else
    s.terminal.x = x + 1;
}

// Marks cells i.. i+n-1 as erased: blanks in the terminal's colours now.
void MarkErased(Showing& s, int i, int n) {
  for (int k = 0; k < n; ++k) s.terminal.cells[i + k] = ' ' | (static_cast<uint32_t>(s.terminal.attr) << 8);
}

// How many cells from i on are still to draw with i's glyph and colours.
int RunLength(const Showing& s, int i) {
  const int x = i % kScreenWidth;
  int n = 1;
  while (x + n < kScreenWidth && s.RunKey(i + n) == s.RunKey(i) && !s.UpToDate(i + n)) ++n;
  return n;
}

// How far from i a repeat of the run of n may reach: on across cells of
// colours still to come, to where the same glyph goes on; over cells that
// show the glyph already, since sent again they change nothing. To the
// row's end it leaves the next row's start a glyph away, where the
// terminal wraps.
int RepeatReach(const Showing& s, int i, int n) {
  const int x = i % kScreenWidth;
  int reach = n, k = n;
  for (; x + k < kScreenWidth; ++k) {
    const int j = i + k;
    if (s.RunKey(j) == s.RunKey(i)) {
      if (!s.UpToDate(j)) reach = k + 1;
      continue;
    }
    if (s.UpToDate(j) || s.At(j) == s.terminal.attr || s.coloursDone[s.At(j)]) break;
  }
  bool untilEnd = s.caps.autoWrap && x + k == kScreenWidth;
  if (untilEnd) {
    for (int m = reach; x + m < kScreenWidth && untilEnd; ++m) untilEnd = s.RunKey(i + m) == s.RunKey(i);
    if (untilEnd) reach = kScreenWidth - x;
  }
  return reach;
}

// A run of n blanks from i, erased where that is cheapest: to the end of
// the terminal's row with one el, or with one ech, which may pass over
// blanks shown already to the last one still to draw. False where it is
// better drawn otherwise; a repeat that reaches repeated cells (0: none)
// is weighed against the erase.
bool EraseRun(Showing& s, int i, int n, int repeated) {
  const int x = i % kScreenWidth, y = i / kScreenWidth;
  int span = n;
  bool toEnd = true;
  for (int k = n; x + k < kScreenWidth; ++k) {
    if (s.RunKey(i + k) != s.RunKey(i)) {
      toEnd = false;
      break;
    }
    if (!s.UpToDate(i + k)) span = k + 1;
  }
  if (toEnd && !s.caps.el.empty() && s.terminal.ox + kScreenWidth == s.terminal.cols &&
      static_cast<int>(s.caps.el.size()) < n) {
    MoveTo(s, x, y);
    s.out += s.caps.el;
    MarkErased(s, i, kScreenWidth - x);
    return true;
  }
  const std::string& ech = Ech(s, span >= 2 ? span : 0);
  // The cursor stays where the erase began: the next cell costs a move.
  // Where this pass goes on right after the blanks, a repeat of one
  // that leaves the cursor there may cost less.
  const int after = x + span;
  const bool goesOn = after < kScreenWidth && !s.UpToDate(i + span) && s.InPass(i + span, s.terminal.attr);
  const int onAfterErase = std::min(span, CufCost(span));  // the erased blanks sent again, or CUF
  const bool repeatBetter = goesOn && repeated >= span &&
                            1 + Rep(s, repeated - 1).size() <= ech.size() + static_cast<std::size_t>(onAfterErase);
  if (ech.empty() || static_cast<int>(ech.size()) + 4 >= n || repeatBetter) return false;
  MoveTo(s, x, y);
  s.out += ech;
  MarkErased(s, i, span);
  return true;
}

// The run of n from i as its glyph and one repeat that reaches repeated
// cells, where that costs less than writing the run out. The repeat may
// begin left of the run, over cells that show the glyph already, where
// the cursor gets to more cheaply. False where writing out is cheaper.
bool RepeatRun(Showing& s, int i, int n, int repeated) {
  const int x = i % kScreenWidth, y = i / kScreenWidth;
  const Charset::Glyph& g = s.Glyph(s.Ch(i));
  // Run on across other cells, it spares the later run its move and glyph.
  const std::size_t written = static_cast<std::size_t>(n) * g.size + (repeated > n ? 4 + g.size : 0);
  const int moveHere = MoveCost(s, x, y, true);
  int from = x, moveFrom = moveHere, cost = moveHere + static_cast<int>(Rep(s, repeated - 1).size());
  for (int k = x - 1; k >= 0 && s.RunKey(y * kScreenWidth + k) == s.RunKey(i) && s.UpToDate(y * kScreenWidth + k);
       --k) {
    const int move = MoveCost(s, k, y, true), c = move + static_cast<int>(Rep(s, repeated + x - k - 1).size());
    if (c < cost) {
      cost = c;
      from = k;
      moveFrom = move;
    }
  }
  const std::string& rep = Rep(s, repeated + x - from - 1);
  if (rep.empty() || g.size + rep.size() >= written + static_cast<std::size_t>(moveHere - moveFrom)) return false;
  const int start = y * kScreenWidth + from, cells = repeated + x - from;
  MoveTo(s, from, y, true);
  LineDrawingFor(s, g);
  s.out.append(g.bytes, g.size);
  s.out += rep;
  for (int k = 0; k < cells; ++k) s.terminal.cells[start + k] = s.DrawnNow(i);  // what the terminal shows now
  if (from + cells == kScreenWidth)
    PastRowEnd(s.terminal);
  else if (from + cells == kScreenWidth - 1)
    s.terminal.x = s.terminal.y = -1;  // some terminals (libvterm) wait to wrap here
  else
    s.terminal.x = from + cells;
  return true;
}

}  // namespace

std::string ParamString(const std::string& cap, int n) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), n);
  return s != nullptr ? s : "";
}

std::string_view GlyphUtf8(uint8_t ch) {
  static const Charset utf8 = BuildCharset("UTF-8", "");
  return utf8.Bytes(ch);
}

std::string RepeatString(const TerminalCaps& caps, int n) { return RepeatOf(caps.rep, n); }

std::string EraseCharsString(const TerminalCaps& caps, int n) { return ParamString(caps.ech, n); }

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

void AppendAttribute(int from, uint8_t to, const TerminalCaps& caps, std::string& out) {
  if (caps.mono)
    AppendLook(from < 0 ? -1 : MonoLook(static_cast<uint8_t>(from), caps.blink), MonoLook(to, caps.blink), caps, out);
  else
    AppendSgr(from, caps.blink ? to : to & 0x7F, caps, out);
}

void SetColours(Showing& s, uint8_t attr) {
  ShownScreen& t = s.terminal;
  if (t.attr >= 0) s.coloursDone[static_cast<std::size_t>(t.attr)] = true;
  if (s.caps.mono) {
    AppendLook(t.attr, attr, s.caps, s.out);
    // A reset that leaves the line-drawing set is counted as leaving it.
    if ((t.attr < 0 || (t.attr & ~attr) != 0) && !s.caps.rmacs.empty() &&
        s.caps.sgr0.find(s.caps.rmacs) != std::string::npos)
      t.lineDrawing = 0;
  } else {
    AppendSgr(t.attr, attr, s.caps, s.out);
  }
  t.attr = attr;
}

void DrawRun(Showing& s, int i) {
  const int n = RunLength(s, i);
  const Charset::Glyph& g = s.Glyph(s.Ch(i));
  const bool repeats = !g.lineDrawing && (g.size > 1 ? s.caps.repAfterMultibyte : s.caps.repAfterAscii);
  const int repeated = repeats ? RepeatReach(s, i, n) : n;
  const bool blank = s.Ch(i) == ' ' && s.caps.bce && !s.caps.mono;
  if (blank && EraseRun(s, i, n, repeats ? repeated : 0)) return;
  if (repeated >= 2 && repeats && RepeatRun(s, i, n, repeated)) return;
  for (int k = 0; k < n; ++k) WriteCell(s, i + k);
}
