#include "platform/render.h"

#include <vector>

namespace {

// PC colour numbers to the ECMA-48 colour order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct GlyphTable {
  char bytes[256][4];
  uint8_t size[256];
  GlyphTable() {
    for (int i = 0; i < 256; ++i) size[i] = static_cast<uint8_t>(EncodeUtf8(Cp866Glyph[i], bytes[i]));
  }
};
const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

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

std::string_view GlyphUtf8(uint8_t ch) { return {Glyphs().bytes[ch], Glyphs().size[ch]}; }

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

namespace {

struct Renderer {
  const std::array<uint8_t, kScreenBytes>& screen;
  const TerminalCaps& caps;
  ShownScreen& shown;
  std::string& out;

  uint8_t Ch(int i) const { return screen[2 * i]; }
  // The attribute as this terminal can show it: without blink, the bit is dropped.
  uint8_t At(int i) const { return caps.blink ? screen[2 * i + 1] : screen[2 * i + 1] & 0x7F; }
  uint32_t Cell(int i) const { return Ch(i) | (uint32_t{At(i)} << 8); }

  // Cheapest way right within a row: CUF, or the glyphs already there when
  // they stand in the colours the terminal has now.
  void Right(int x, int y, int n) {
    const int cuf = n == 1 ? 3 : 3 + Digits(n);
    int resend = 0;
    for (int k = 0; k < n && resend <= cuf; ++k) {
      const uint32_t c = shown.cells[y * kScreenWidth + x + k];
      if (c == ShownScreen::kUnknown || static_cast<int>(c >> 8) != shown.attr) {
        resend = cuf + 1;
        break;
      }
      resend += Glyphs().size[c & 0xFF];
    }
    if (resend <= cuf) {
      for (int k = 0; k < n; ++k) out.append(GlyphUtf8(shown.cells[y * kScreenWidth + x + k] & 0xFF));
    } else {
      out += "\x1b[";
      if (n > 1) AppendNumber(n, out);
      out += 'C';
    }
  }

  int HorizontalCost(int from, int to) const {
    if (to == from) return 0;
    if (to < from) return from - to <= 4 ? from - to : 3 + Digits(from - to);
    return to - from == 1 ? 3 : 3 + Digits(to - from);
  }

  void Horizontal(int from, int to, int y) {
    if (to < from) {
      const int n = from - to;
      if (n <= 4) {
        out.append(static_cast<std::size_t>(n), '\b');
      } else {
        out += "\x1b[";
        AppendNumber(n, out);
        out += 'D';
      }
    } else if (to > from) {
      Right(from, y, to - from);
    }
  }

  void MoveTo(int x, int y) {
    if (shown.x == x && shown.y == y) return;
    const int cup = 3 + (y > 0 || x > 0 ? Digits(y + 1) : 0) + (x > 0 ? 1 + Digits(x + 1) : 0);
    const bool known = shown.x >= 0 && shown.y >= 0;
    if (known && shown.y == y && HorizontalCost(shown.x, x) <= cup) {
      Horizontal(shown.x, x, y);
    } else if (known && y == shown.y + 1 && 1 + HorizontalCost(shown.x, x) <= cup) {
      out += '\n';  // output processing is off: a bare line feed keeps the column
      Horizontal(shown.x, x, y);
    } else if (known && y == shown.y + 1 && 2 + HorizontalCost(0, x) <= cup) {
      out += "\r\n";
      Horizontal(0, x, y);
    } else {
      out += "\x1b[";
      if (y > 0 || x > 0) AppendNumber(y + 1, out);
      if (x > 0) {
        out += ';';
        AppendNumber(x + 1, out);
      }
      out += 'H';
    }
    shown.x = x;
    shown.y = y;
  }

  void Put(int i) {
    const int x = i % kScreenWidth, y = i / kScreenWidth;
    MoveTo(x, y);
    out.append(GlyphUtf8(Ch(i)));
    shown.cells[i] = Cell(i);
    // After the last column the terminal's cursor waits to wrap: trust it no more.
    if (x == kScreenWidth - 1)
      shown.x = shown.y = -1;
    else
      shown.x = x + 1;
  }

  void Run(const HardwareCursor& cursor) {
    // The changed cells, then grouped by colour: each group starts with the
    // colours the terminal already has, so one key costs one colour change.
    static thread_local std::vector<uint16_t> changed;
    changed.clear();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
      if (shown.cells[i] != Cell(i)) changed.push_back(static_cast<uint16_t>(i));

    while (!changed.empty()) {
      bool any = false;
      if (shown.attr >= 0)
        for (uint16_t i : changed)
          if (At(i) == shown.attr) {
            Put(i);
            any = true;
          }
      if (any) {
        std::erase_if(changed, [&](uint16_t i) { return At(i) == shown.attr; });
        continue;
      }
      const uint8_t next = At(changed.front());
      AppendSgr(shown.attr, next, caps, out);
      shown.attr = next;
    }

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

void RenderScreen(const std::array<uint8_t, kScreenBytes>& screen, const HardwareCursor& cursor,
                  const TerminalCaps& caps, ShownScreen& shown, std::string& out) {
  Renderer{screen, caps, shown, out}.Run(cursor);
}
