// The terminal layer on a scripted terminal: keys arriving at chosen moments
// of a clock of the test's own, the probe's answers given or not, and what
// the program sends read back through a real terminal emulator.
#include <cstdlib>

#include "fake_io.h"
#include "harness.h"
#include "platform/terminal.h"
#include "terminal_view.h"

namespace {

class TerminalIo : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("TERM", "xterm-256color", 1);
    unsetenv("ESCDELAY");
  }
  void TearDown() override {
    TerminalStop();
    unsetenv("ESCDELAY");
    SetActiveCharset(BuildCharset("UTF-8", ""));
    ProgramTest::TearDown();
  }
  // Runs the menu on the fake until the script ends (the terminal goes) or Exit.
  bool RunMenu() {
    std::string why;
    EXPECT_TRUE(TerminalStart(io, why)) << why;
    try {
      MainMenu();
      return true;  // Exit chosen
    } catch (const SignalStop&) {
      return false;  // the script ran out
    }
  }
  // What a terminal answers to the probe, in the order it was asked: the
  // cursor position report after the probe's glyph and its repeat (column 3
  // if it repeated, 2 if not), the keyboard protocol's flags where it speaks
  // it, and its device attributes.
  void Answer(int multibyteColumn, int asciiColumn, bool keyboardProtocol = false) {
    io.onWrite = [=, asked = 0](FakeIo& fake, std::string_view bytes) mutable {
      std::string answers;
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("\x1b[6n"))
          answers += "\x1b[1;" + std::to_string(asked++ == 0 ? multibyteColumn : asciiColumn) + "R";
        else if (rest.starts_with("\x1b[?u") && keyboardProtocol)
          answers += "\x1b[?0u";
        else if (rest.starts_with("\x1b[c"))
          answers += "\x1b[?62;22c";
      }
      if (!answers.empty()) fake.input.insert(fake.input.begin() + static_cast<std::ptrdiff_t>(fake.Next()), {fake.now, answers});
    };
  }
  // Whether some repeat (ESC [ n b) follows right after the glyph (any glyph when empty).
  static bool Repeats(const std::string& out, std::string_view after = {}) {
    for (std::size_t at = 0; (at = out.find("\x1b[", at)) != std::string::npos; at += 2) {
      std::size_t i = at + 2;
      while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
      if (i > at + 2 && i < out.size() && out[i] == 'b' &&
          (after.empty() || (at >= after.size() && out.compare(at - after.size(), after.size(), after) == 0)))
        return true;
    }
    return false;
  }
  static std::string AfterProbe(const std::string& out) { return out.substr(out.rfind("\x1b[6n") + 4); }
  FakeIo io;
};

}  // namespace

TEST_F(TerminalIo, AnArrowSplitOnASlowLinkIsStillAnArrowWithinEscdelay) {
  setenv("ESCDELAY", "300", 1);
  Answer(3, 3);
  io.input = {{10, "\x1b"}, {160, "[B"}};
  EXPECT_FALSE(RunMenu());
  EXPECT_EQ(CellAttr(30, 10), 0x1E) << "item 2 highlighted: Esc and [B made one Down";
}

TEST_F(TerminalIo, ALoneEscEndsTheMenuOnceTheWaitIsOver) {
  Answer(3, 3);
  io.input = {{10, "\x1b"}, {160, "[B"}};
  EXPECT_TRUE(RunMenu()) << "Exit: the 25 ms wait ended before [B came";
  EXPECT_LE(io.now, 10 + 25 + 1) << "on the script's own clock";
}

TEST_F(TerminalIo, TheProbeSwitchesRepeatOnlyForWhatTheTerminalRepeated) {
  struct Case {
    const char* what;
    int multibyte, ascii;  // the columns answered; 0: no answer
    bool repeatsShade;     // the backdrop's ░ runs go out as one glyph and a repeat
  };
  for (const Case c : {Case{"repeats both", 3, 3, true}, Case{"repeats ASCII only", 2, 3, false},
                       Case{"never answers", 0, 0, false}}) {
    io = FakeIo{};
    if (c.multibyte) Answer(c.multibyte, c.ascii);
    StartUp();
    EXPECT_FALSE(RunMenu());
    const std::string shown = io.output;  // before the terminal is given back
    TerminalStop();
    const std::string drawn = AfterProbe(shown);
    EXPECT_EQ(Repeats(drawn, "\xe2\x96\x91"), c.repeatsShade) << c.what;
    if (!c.multibyte) EXPECT_FALSE(Repeats(drawn)) << c.what;
    if (c.ascii == 3) EXPECT_TRUE(Repeats(drawn)) << c.what << ": blanks and ASCII runs repeated";
    VtermScreen term;
    term.Feed(shown);
    EXPECT_EQ(ExpectTerminalShows(term, ScreenMemory, {}, c.what), 0);
  }
}

TEST_F(TerminalIo, KeysTypedDuringTheProbeAreKeptInOrder) {
  io.input = {{0, "\x1b[B"}, {1, "\x1b[B"}};  // before any answer, which never comes
  EXPECT_FALSE(RunMenu());
  EXPECT_EQ(CellAttr(30, 11), 0x1E) << "both Downs taken: item 3 highlighted";
  EXPECT_GE(io.now, 250) << "the probe waited its while";
}

TEST_F(TerminalIo, AnswersThatComeAfterTheProbesWaitNeverBecomeKeys) {
  // A slow link: the answers come at 400 ms, while a field is being typed.
  io.input = {{10, "\r"}, {400, "\x1b[1;3R\x1b[1;3R"}, {500, "ab"}};
  EXPECT_FALSE(RunMenu());
  EXPECT_EQ(RowText(4, 22, 24), "abo") << "the name field holds what was typed, then the marker; nothing else";
}
