// A terminal of 24 rows, the size most terminals open with: nothing is ever
// written into the screen's last row, so it shows the other 24 rows exactly
// as a terminal of 25 does. Each run goes through the scripted terminal and
// is read back through a real terminal emulator.
#include <cstdlib>

#include "fake_io.h"
#include "harness.h"
#include "terminal/terminal.h"
#include "screen/windows.h"
#include "terminal_view.h"

namespace {

// What the terminal was asked to show when the program waited for a key.
struct Moment {
  std::size_t outputAt;  // how much had been written by then
  CellMemory memory;
  HardwareCursor cursor;
  int cols = 0, rows = 0;  // the terminal's size from then on
};
struct Recording {
  std::string output;  // all the program wrote, up to giving the terminal back
  std::vector<Moment> moments;  // one as each arrival came, one at the script's end
};

// Two cells look the same to the user: a blank shows only its background.
bool SameLook(const VtermScreen::Cell& a, const VtermScreen::Cell& b) {
  if (a.ch != b.ch || a.bg != b.bg || a.reverse != b.reverse || a.underline != b.underline) return false;
  return a.ch == U' ' || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink);
}

class ShortTerminal : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    unsetenv("ESCDELAY");
  }
  void TearDown() override {
    TerminalStop();
    setenv("TERM", "xterm-256color", 1);
    SetActiveCharset(BuildCharset("UTF-8", ""));
    ProgramTest::TearDown();
  }

  // Runs the program from start-up on a terminal of cols x rows until the
  // script runs out, noting the moment each arrival came.
  Recording Run(const char* term, int cols, int rows, const std::vector<FakeIo::Arrival>& input) {
    setenv("TERM", term, 1);
    io = FakeIo{};
    io.cols = cols;
    io.rows = rows;
    io.input = input;
    fs::remove("util.cfg");  // each run starts in the current directory
    Recording r;
    // As each arrival comes, before the program sees it: what was shown, then what else happens.
    for (FakeIo::Arrival& a : io.input)
      a.also = [&r, also = a.also](FakeIo& fake) {
        r.moments.push_back({fake.output.size(), ScreenMemory, Cursor});
        if (also) also(fake);
        r.moments.back().cols = fake.cols;
        r.moments.back().rows = fake.rows;
      };
    StartUp();
    std::string why;
    EXPECT_TRUE(TerminalStart(io, why)) << why;
    try {
      MainMenu();
      ADD_FAILURE() << "the script ends before Exit";
    } catch (const SignalStop&) {
    }
    r.moments.push_back({io.output.size(), ScreenMemory, Cursor, io.cols, io.rows});
    r.output = io.output;
    TerminalStop();
    return r;
  }

  FakeIo io;
};

// Keys arriving a tenth of a second apart, from a second in (after the probe).
std::vector<FakeIo::Arrival> Script(const std::vector<std::string>& keys) {
  std::vector<FakeIo::Arrival> input;
  for (std::size_t i = 0; i < keys.size(); ++i) input.push_back({1000 + 100 * static_cast<int64_t>(i), keys[i]});
  return input;
}

// The window made cols x rows at that moment, as its user would drag it.
FakeIo::Arrival Resize(int64_t atMs, int cols, int rows) {
  return {atMs, "", [=](FakeIo& f) {
            f.cols = cols;
            f.rows = rows;
            ++f.signals.resizes;
          }};
}

const std::string kDown = "\x1b[B";
std::string Downs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kDown;
  return s;
}

}  // namespace

// Every whole screen of the program, the keys that leave it, and the window
// that shows it is the one named: its top-left corner in its frame colours.
TEST_F(ShortTerminal, EveryScreenShowsItsFirst24RowsExactlyAsOn25) {
  struct Step {
    const char* screen;
    const Window& window;
    std::string keys;
  };
  const Step steps[] = {
      {"the menu", MenuWindow, "\r"},
      {"the file-area form", FileAreaFormWindow, "a\rb\rc\rd\r1\r2\r"},
      {"the file-area pick list", ScanNewFilesPickWindow, "\r"},
      {"the save question", SaveQuestionWindow, "n"},
      {"the menu again", MenuWindow, kDown + "\r"},
      {"the file-group form", GroupFormWindow, "a\rb\rc\rn"},
      {"the menu, for the message area", MenuWindow, Downs(2) + "\r"},
      {"the message-area form", MsgAreaFormWindow, "a\rb\rc\r"},
      {"the base-type pick list", BaseTypePickWindow, "\rd\r7\r"},
      {"the private-mail pick list", PrivMailPickWindow, "\r10\r20\r90\rn"},
      {"the menu, for the message group", MenuWindow, Downs(3) + "\r"},
      {"the message-group form", GroupFormWindow, "a\rb\rc\rn"},
      {"the menu, for the access level", MenuWindow, Downs(4) + "\r"},
      {"the access-level form", LimitFormWindow, "1\r2\r3\r4\r5\rn"},
      {"the menu, for the upgrade conditions", MenuWindow, Downs(5) + "\r"},
      {"the upgrade form's condition pick list", ConditionPickWindow, "\r"},
      {"the upgrade form's value box", ValueBoxWindow, "50\r"},
      {"the upgrade form's output pick list", OutputPickWindow, "\rf\r"},
      {"the upgrade form's duration pick list", DurationPickWindow, "\r10\r20\r"},
      {"the upgrade form's save question", SaveQuestionWindow, "n"},
      {"the menu, for the directory", MenuWindow, Downs(6) + "\r"},
      {"the change-directory dialog", ChangeDirWindow, "missing/\r"},
      {"the menu with the new directory", MenuWindow, kDown + "\r"},
      {"the file-group form again", GroupFormWindow, "a\rb\rc\ry"},
      {"the error box", PathNotFoundWindow, "x"},
      {"the menu after the error box", MenuWindow, ""},
  };
  std::vector<std::string> keys;
  for (const Step& s : steps) keys.push_back(s.keys);
  keys.pop_back();  // the last screen is left by the script's end
  const auto input = Script(keys);

  struct Size {
    int cols, ox;
  };
  for (const char* term : {"xterm-256color", "screen", "vt100"}) {
    const Recording full = Run(term, 80, 25, input);
    ASSERT_EQ(full.moments.size(), std::size(steps)) << term;
    for (const Size size : {Size{80, 0}, Size{100, 10}}) {
      const Recording cut = Run(term, size.cols, 24, input);
      ASSERT_EQ(cut.moments.size(), std::size(steps)) << term;
      VtermScreen whole(80, 25), shorter(size.cols, 24);
      std::size_t wholeAt = 0, shorterAt = 0;
      for (std::size_t k = 0; k < std::size(steps); ++k) {
        const std::string what = std::string(term) + " " + std::to_string(size.cols) + " x 24, " + steps[k].screen;
        const Moment &m = full.moments[k], &c = cut.moments[k];
        const Window& w = steps[k].window;
        EXPECT_EQ(m.memory[2 * (w.x1 + 80 * w.y1)], 201) << what << ": not the screen it is said to be";
        EXPECT_EQ(m.memory[2 * (w.x1 + 80 * w.y1) + 1], w.frameFg + 16 * w.frameBg) << what;
        ASSERT_TRUE(c.memory == m.memory) << what << ": the program itself went another way";
        whole.Feed(std::string_view(full.output).substr(wholeAt, m.outputAt - wholeAt));
        shorter.Feed(std::string_view(cut.output).substr(shorterAt, c.outputAt - shorterAt));
        wholeAt = m.outputAt;
        shorterAt = c.outputAt;
        EXPECT_EQ(ExpectTerminalShows(whole, m.memory, {.colors16 = std::string(term) == "xterm-256color",
                                                        .mono = std::string(term) == "vt100",
                                                        .lineDrawingAllowed = true},
                                      what + " on 25 rows"),
                  0);
        int wrong = 0;
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < size.cols; ++x) {
            const bool picture = x >= size.ox && x < size.ox + 80;
            const VtermScreen::Cell got = shorter.At(x, y);
            const bool ok = picture ? SameLook(got, whole.At(x - size.ox, y)) : got.ch == U' ' && got.bg <= 0;
            if (!ok && ++wrong <= 3) ADD_FAILURE() << what << ": cell " << x << "," << y;
          }
        EXPECT_EQ(wrong, 0) << what;
        const bool cursorInRow24 = whole.CursorVisible() && whole.CursorY() == 24;
        EXPECT_EQ(shorter.CursorVisible(), whole.CursorVisible() && !cursorInRow24) << what;
        if (shorter.CursorVisible()) {
          EXPECT_EQ(shorter.CursorX(), whole.CursorX() + size.ox) << what;
          EXPECT_EQ(shorter.CursorY(), whole.CursorY()) << what;
        }
      }
    }
  }
}

// The hardware cursor where the 24 rows have it, and hidden where they do
// not; and whatever the last row held would never reach such a terminal.
TEST_F(ShortTerminal, ACursorInTheLastRowIsHiddenAndShownAgainOnceItLeavesIt) {
  struct Case {
    uint8_t x, y;
    bool shownOn24;
  };
  const Case cases[] = {{0, 24, false}, {5, 23, true}, {79, 24, false}, {0, 0, true}, {40, 24, false}};
  for (const int rows : {25, 24}) {
    setenv("TERM", "xterm-256color", 1);
    io = FakeIo{};
    io.rows = rows;
    StartUp();
    std::string why;
    ASSERT_TRUE(TerminalStart(io, why)) << why;
    PutCell(10, 23, 'Y', 0x1E);
    PutCell(10, 24, 'X', 0x4F);
    VtermScreen term(80, rows);
    for (const Case& c : cases) {
      MoveCursor(c.x, c.y);
      TerminalShow(ScreenMemory, Cursor, Focus);
      term.Feed(io.output);
      io.output.clear();
      const std::string what = std::to_string(rows) + " rows, cursor at " + std::to_string(c.x) + "," + std::to_string(c.y);
      const bool shown = rows == 25 || c.shownOn24;
      EXPECT_EQ(term.CursorVisible(), shown) << what;
      if (shown) {
        EXPECT_EQ(term.CursorX(), c.x) << what;
        EXPECT_EQ(term.CursorY(), c.y) << what;
      }
    }
    EXPECT_EQ(term.RowText(23, 10, 10), "Y") << rows << " rows";
    EXPECT_EQ(term.RowText(rows - 1, 10, 10), rows == 25 ? "X" : "Y") << rows << " rows";
    TerminalStop();
  }
}

// A smaller terminal gets the notice instead of the picture, and no key
// reaches the program until it is large enough again.
TEST_F(ShortTerminal, TooSmallATerminalNamesBothSizesAndHowToLeave) {
  struct Case {
    int cols, rows;
    const char* has;
  };
  for (const Case c : {Case{79, 24, "this one is 79 x 24."}, Case{80, 23, "this one is 80 x 23."},
                       Case{60, 10, "this one is 60 x 10."}}) {
    std::vector<FakeIo::Arrival> input = Script({Downs(2)});
    input.push_back(Resize(2000, 80, 24));
    const Recording r = Run("xterm-256color", c.cols, c.rows, input);
    ASSERT_EQ(r.moments.size(), 3u);
    VtermScreen term(c.cols, c.rows);
    term.Feed(std::string_view(r.output).substr(0, r.moments[0].outputAt));
    auto row = [&](int y) {
      std::string text = term.RowText(y);
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(0), "kestrel-util needs a terminal of at least 80 x 24;") << c.has;
    EXPECT_EQ(row(1), c.has);
    EXPECT_EQ(row(2), "Make it larger, or press Ctrl-C to leave.") << c.has;
    EXPECT_EQ(row(3), "Or fill a form line by line: kestrel-util add KIND") << c.has;
    for (int y = 4; y < c.rows; ++y) EXPECT_EQ(row(y), "") << c.has << " row " << y;
    EXPECT_FALSE(term.CursorVisible()) << c.has;

    term.Resize(80, 24);
    term.Feed(std::string_view(r.output).substr(r.moments[0].outputAt, r.moments[2].outputAt - r.moments[0].outputAt));
    EXPECT_EQ(ExpectTerminalShows(term, r.moments[2].memory, {.rows = 24}, c.has), 0);
    EXPECT_EQ(r.moments[2].memory[2 * (30 + 80 * 9) + 1], 0x1E) << c.has << ": item 1 still highlighted, the Downs dropped";
  }
}

// The window dragged smaller and larger while a field is being typed: each
// time the whole picture comes back, and every letter typed counts.
TEST_F(ShortTerminal, AResizeMidFormLeavesTheRightPicture) {
  struct Size {
    int cols, rows;
  };
  struct Case {
    const char* path;
    std::vector<Size> sizes;
  };
  const Case cases[] = {
      {"25 -> 24 -> 25", {{80, 24}, {80, 25}}},
      {"25 -> 24 -> too small -> 24", {{80, 24}, {79, 24}, {80, 24}}},
      {"25 -> 24 wider -> 30 -> 24", {{100, 24}, {80, 30}, {80, 24}}},
  };
  for (const Case& c : cases) {
    std::vector<FakeIo::Arrival> input = Script({kDown + "\r", "a"});  // the file-group form, its name begun
    std::string typed = "a";  // what the field holds: a letter typed while too small never comes
    char letter = 'a';
    for (const Size s : c.sizes) {
      input.push_back(Resize(input.back().atMs + 100, s.cols, s.rows));
      input.push_back({input.back().atMs + 100, std::string(1, ++letter)});
      if (s.cols >= 80 && s.rows >= 24) typed += letter;
    }
    const Recording r = Run("xterm-256color", 80, 25, input);
    ASSERT_EQ(r.moments.size(), input.size() + 1) << c.path;
    VtermScreen term(80, 25);
    Size now{80, 25};
    std::size_t at = 0;
    for (std::size_t k = 1; k < r.moments.size(); ++k) {  // from the form on
      const Moment& m = r.moments[k];
      term.Feed(std::string_view(r.output).substr(at, m.outputAt - at));
      at = m.outputAt;
      const std::string what = std::string(c.path) + ", moment " + std::to_string(k) + " at " +
                               std::to_string(now.cols) + " x " + std::to_string(now.rows);
      if (now.cols >= 80 && now.rows >= 24) {
        const int ox = (now.cols - 80) / 2, oy = now.rows > 25 ? (now.rows - 25) / 2 : 0;
        EXPECT_EQ(ExpectTerminalShows(term, m.memory, {.ox = ox, .oy = oy, .rows = std::min(now.rows, 25)}, what), 0);
      }
      if (m.cols != now.cols || m.rows != now.rows) {
        now = {m.cols, m.rows};
        term.Resize(now.cols, now.rows);
      }
    }
    EXPECT_EQ(RowText(4, 16, 16 + static_cast<int>(typed.size()) - 1), typed) << c.path << ": every letter typed counts";
  }
}
