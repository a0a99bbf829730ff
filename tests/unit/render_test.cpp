// The renderer's output, read back by a small terminal of our own: what it
// sends must bring the terminal to exactly the screen memory, in few bytes.
#include <random>

#include "harness.h"
#include "platform/render.h"
#include "screen/input_line.h"
#include "screen/windows.h"

namespace {

constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Understands exactly the sequences a terminal would need to, as an xterm does.
struct MiniTerminal {
  std::array<uint32_t, 2000> cells{};  // code point | attr << 24
  int x = 0, y = 0, fg = 7, bg = 0;
  bool bold = false, blink = false, cursorShown = true, pendingWrap = false;

  uint8_t Attr() const { return static_cast<uint8_t>(fg + (bold ? 8 : 0) + 16 * bg + (blink ? 128 : 0)); }

  void Feed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        ASSERT_EQ(s[i + 1], '[');
        std::size_t j = i + 2;
        while (!(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        Csi(std::string(s.substr(i + 2, j - i - 2)), s[j]);
        i = j + 1;
      } else if (b == '\b') {
        if (x > 0) --x;
        pendingWrap = false;
        ++i;
      } else if (b == '\r') {
        x = 0;
        pendingWrap = false;
        ++i;
      } else if (b == '\n') {
        ++y;
        pendingWrap = false;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "never a raw control byte";
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (pendingWrap) {
          x = 0;
          ++y;
          pendingWrap = false;
        }
        ASSERT_LT(y, 25);
        cells[y * 80 + x] = cp | (uint32_t{Attr()} << 24);
        if (x == 79) pendingWrap = true; else ++x;
        i += static_cast<std::size_t>(len);
      }
    }
  }

  void Csi(const std::string& p, char f) {
    std::vector<int> n;
    std::string cur;
    for (char c : p + ";") {
      if (c == ';') { n.push_back(cur.empty() ? 0 : std::stoi(cur)); cur.clear(); }
      else if (c != '?') cur += c;
    }
    pendingWrap = false;
    switch (f) {
      case 'H': y = (n.size() > 0 && n[0] ? n[0] : 1) - 1; x = (n.size() > 1 && n[1] ? n[1] : 1) - 1; break;
      case 'C': x += n[0] ? n[0] : 1; break;
      case 'D': x -= n[0] ? n[0] : 1; break;
      case 'h': if (p == "?25") cursorShown = true; break;
      case 'l': if (p == "?25") cursorShown = false; break;
      case 'm':
        for (int v : n) {
          if (v == 0) { fg = 7; bg = 0; bold = blink = false; }
          else if (v == 1) bold = true;
          else if (v == 22) bold = false;
          else if (v == 5) blink = true;
          else if (v == 25) blink = false;
          else if (v >= 30 && v <= 37) fg = kAnsiToPc[v - 30];
          else if (v >= 90 && v <= 97) fg = kAnsiToPc[v - 90] + 8;
          else if (v >= 40 && v <= 47) bg = kAnsiToPc[v - 40];
          else ADD_FAILURE() << "SGR " << v;
        }
        if (fg >= 8 && bold) ADD_FAILURE() << "bold with a bright colour";
        break;
      default: ADD_FAILURE() << "CSI " << p << f;
    }
  }

  void ExpectShows(const std::array<uint8_t, kScreenBytes>& screen) const {
    for (int i = 0; i < 2000; ++i) {
      const uint32_t want = Cp866Glyph[screen[2 * i]] | (uint32_t{screen[2 * i + 1]} << 24);
      ASSERT_EQ(cells[i], want) << "cell " << i % 80 << "," << i / 80;
    }
  }
};

}  // namespace

class RenderTest : public ProgramTest {
 protected:
  TerminalCaps caps;
  ShownScreen shown;
  MiniTerminal term;
  std::string Show() {
    std::string out;
    RenderScreen(ScreenMemory, Cursor, caps, shown, out);
    term.Feed(out);
    return out;
  }
};

TEST_F(RenderTest, RandomDrawingIsShownExactly) {
  std::mt19937 rng(25);
  for (int variant = 0; variant < 3; ++variant) {
    caps.colors16 = variant != 1;  // 16 colours, or 8 with bold for the bright ones
    caps.blink = variant != 2;     // and a terminal without blink
    term = MiniTerminal{};
    shown.Forget();
    for (int round = 0; round < 300; ++round) {
      const int n = static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) {
        const auto x1 = static_cast<uint8_t>(rng() % 80), y1 = static_cast<uint8_t>(rng() % 25);
        const auto x2 = static_cast<uint8_t>(std::min<unsigned>(79, x1 + rng() % (rng() % 2 ? 3 : 40)));
        const auto y2 = static_cast<uint8_t>(std::min<unsigned>(24, y1 + rng() % 4));
        FillBox(x1, y1, x2, y2, static_cast<uint8_t>(rng() % 256), static_cast<uint8_t>(rng() % 16),
                static_cast<uint8_t>(rng() % 16));
      }
      MoveCursor(static_cast<uint8_t>(rng() % 80), static_cast<uint8_t>(rng() % 25));
      SetCursorShape(rng() % 4 == 0 ? 100 : 6, 7);
      Show();
      auto expected = ScreenMemory;
      if (!caps.blink)
        for (int i = 0; i < 2000; ++i) expected[2 * i + 1] &= 0x7F;
      term.ExpectShows(expected);
      if (HasFatalFailure()) {
        ADD_FAILURE() << "variant " << variant << " round " << round;
        return;
      }
      EXPECT_EQ(term.cursorShown, !Cursor.Hidden());
      if (!Cursor.Hidden()) {
        EXPECT_EQ(term.x, Cursor.x);
        EXPECT_EQ(term.y, Cursor.y);
      }
    }
  }
}

TEST_F(RenderTest, NothingChangedSendsNothing) {
  DrawWindow(W1);
  Show();
  EXPECT_EQ(Show(), "");
}

TEST_F(RenderTest, TypingACharacterCostsFewBytes) {
  FillBox(0, 0, 79, 24, 176, 7, 1);
  FillBox(20, 6, 60, 6, 176, 0, 7);
  Show();
  // Headless, InputLine takes every queued key at once; so the field is typed
  // afresh with one key more each time, and the terminal shown in between.
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += static_cast<char>(i < 20 ? 'a' + i % 26 : 0xA0 + i % 32);
  const auto blank = ScreenMemory;
  std::size_t total[2] = {0, 0}, count[2] = {0, 0};
  for (std::size_t n = 1; n <= keys.size(); ++n) {
    ScreenMemory = blank;
    PushKeyBytes(keys.substr(0, n));
    EXPECT_THROW(InputLine(20, 6, 40), NoMoreKeys);
    const std::size_t bytes = Show().size();
    if (n > 2) {  // sustained: past the first colour changes
      total[n > 20] += bytes;
      ++count[n > 20];
    }
  }
  EXPECT_LE(total[0] / count[0], 16u) << "ASCII";
  EXPECT_LE(total[1] / count[1], 16u) << "Cyrillic";
  term.ExpectShows(ScreenMemory);
}
