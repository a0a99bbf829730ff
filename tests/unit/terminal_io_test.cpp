// The terminal layer on a scripted terminal: keys arriving at chosen moments
// of a clock of the test's own, the probe's answers given or not, and what
// the program sends read back through a real terminal emulator.
#include <cstdlib>

#include <csignal>

#include "forms/forms.h"
#include "terminal/input_modes.h"
#include "terminal_harness.h"
#include "terminal_view.h"

namespace {

class TerminalIo : public ScriptedTerminalTest {
 protected:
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
  // cursor position report after a glyph alone (column 2, or 3 where it is
  // wide, drawn two cells wide), after a glyph and its repeat (column 3 if
  // it repeated, 2 if not: multibyteColumn or asciiColumn by the glyph),
  // the keyboard protocol's flags where it speaks it, and its device
  // attributes.
  void Answer(int multibyteColumn, int asciiColumn, bool keyboardProtocol = false, std::string wide = {}) {
    io.onWrite = [=](FakeIo& fake, std::string_view bytes) {
      std::string answers;
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("\x1b[6n")) {
          // What was written from the row's first column up to the report.
          const std::size_t from = bytes.rfind('\r', at) + 1;
          const std::string_view row = bytes.substr(from, at - from);
          const bool repeated = row.find('\x1b') != std::string_view::npos;
          const int column = !repeated ? (row == wide ? 3 : 2)
                             : static_cast<unsigned char>(row[0]) >= 0x80 ? multibyteColumn
                                                                          : asciiColumn;
          answers += "\x1b[1;" + std::to_string(column) + "R";
        } else if (rest.starts_with("\x1b[?u") && keyboardProtocol)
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
  // A slow link: the answers (two widths, two repeats) come at 400 ms, while a field is being typed.
  io.input = {{10, "\r"}, {400, "\x1b[1;2R\x1b[1;2R\x1b[1;3R\x1b[1;3R\x1b[?0u\x1b[?62;22c"}, {500, "ab"}};
  EXPECT_FALSE(RunMenu());
  EXPECT_EQ(RowText(4, 22, 24), "abo") << "the name field holds what was typed, then the marker; nothing else";
}

// A terminal that draws a Cyrillic letter or the frames' line two cells
// wide (a CJK terminal set to wide ambiguous characters) is refused before
// anything is drawn, and left as it was found: on its alternate screen the
// probe's glyphs go with it, on the user's own screen they are erased.
TEST_F(TerminalIo, AGlyphMeasuredTwoCellsWideIsRefusedAndTheTerminalLeftAsFound) {
  struct Case {
    const char* term;
    const char* wide;  // the glyph the terminal draws wide, as sent
    const char* says;
  };
  for (const Case c : {Case{"xterm-256color", "Ж", "the terminal draws Cyrillic letters two cells wide"},
                       Case{"xterm-256color", "═", "the terminal draws the line and shade glyphs two cells wide"},
                       Case{"ansi", "Ж", "the terminal draws Cyrillic letters two cells wide"}}) {
    setenv("TERM", c.term, 1);
    io = FakeIo{};
    Answer(3, 3, false, c.wide);
    std::string why;
    EXPECT_FALSE(TerminalStart(io, why)) << c.term << " " << c.wide;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_NE(why.find("ambiguous-width characters narrow"), std::string::npos) << "what to change: " << why;
    EXPECT_FALSE(TerminalActive());
    const std::string probe = io.output.substr(0, io.output.rfind("\x1b[c") + 3);
    EXPECT_NE(probe.find(c.wide), std::string::npos) << "measured by the glyph itself";
    const std::string after = io.output.substr(probe.size());
    EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << "nothing drawn: " << after;
    EXPECT_EQ(after.find('m'), std::string::npos) << "no colour set: " << after;
    VtermScreen term;
    term.Feed(io.output);
    EXPECT_FALSE(term.AltScreen()) << c.term;
    EXPECT_FALSE(term.CursorKeysApplication()) << c.term;
    EXPECT_TRUE(term.CursorVisible()) << c.term;
    EXPECT_EQ(term.CursorX(), 0) << c.term;
    EXPECT_EQ(term.RowText(0), std::string(80, ' ')) << c.term << ": the probe's glyphs gone";
  }
}

namespace {

// Which input modes the program's bytes leave on, read by the strings it
// turns them on and off with on xterm-256color.
struct Modes {
  bool mouse = false, paste = false;
  int levels = 0;  // keyboard protocol levels pushed and not popped
  bool operator==(const Modes&) const = default;
};
Modes ModesIn(std::string_view out) {
  Modes m;
  for (std::size_t at = 0; at < out.size(); ++at) {
    const std::string_view rest = out.substr(at);
    if (rest.starts_with("\x1b[?1000h\x1b[?1006h")) m.mouse = true;
    if (rest.starts_with("\x1b[?1006l\x1b[?1000l")) m.mouse = false;
    if (rest.starts_with("\x1b[?2004h")) m.paste = true;
    if (rest.starts_with("\x1b[?2004l")) m.paste = false;
    if (rest.starts_with(kKeyboardPush)) ++m.levels;
    if (rest.starts_with(kKeyboardPop)) --m.levels;
  }
  return m;
}
constexpr Modes kAllOff{}, kAllOn{.mouse = true, .paste = true, .levels = 1};
const std::string kLeaveAltScreen = "\x1b[?1049l";

}  // namespace

TEST_F(TerminalIo, EscIsAtOnceWhereTheTerminalSpeaksTheKeyboardProtocol) {
  struct Case {
    const char* what;
    bool speaks;
    std::string esc;  // what the Esc key sends
    int64_t exitAt;
  };
  for (const Case& c : {Case{"the protocol's Esc", true, "\x1b[27u", 10}, Case{"a plain Esc waits for more", false, "\x1b", 35}}) {
    io = FakeIo{};
    Answer(3, 3, c.speaks);
    io.input = {{10, c.esc}};
    StartUp();
    EXPECT_TRUE(RunMenu()) << c.what;
    EXPECT_EQ(io.now, c.exitAt) << c.what << ", on the script's own clock";
    const std::string shown = io.output;
    EXPECT_EQ(ModesIn(shown), (Modes{.mouse = true, .paste = true, .levels = c.speaks ? 1 : 0})) << c.what;
    EXPECT_LT(shown.find("\x1b[?u\x1b[c"), shown.find(kKeyboardPush)) << "pushed only after the answer";
    TerminalStop();
    EXPECT_EQ(ModesIn(io.output), kAllOff) << c.what << ": all off on the way out";
    EXPECT_LT(io.output.rfind("\x1b[?2004l"), io.output.rfind(kLeaveAltScreen)) << "before the main screen comes back";
    EXPECT_EQ(ModesIn(shown + io.crashRestore), kAllOff) << c.what << ": and by a crash";
  }
}

TEST_F(TerminalIo, NoLevelIsPushedWithoutTheProtocolsAnswerBeforeTheAttributes) {
  struct Case {
    const char* what;
    std::string answer;  // to the query and the device-attributes request
  };
  for (const Case& c : {Case{"attributes only", "\x1b[?62;22c"}, Case{"flags after the attributes", "\x1b[?62;22c\x1b[?0u"},
                        Case{"no answer at all", ""}}) {
    io = FakeIo{};
    io.onWrite = [&](FakeIo& fake, std::string_view bytes) {
      if (bytes.find("\x1b[?u") != std::string_view::npos && !c.answer.empty()) fake.input.insert(fake.input.begin(), {fake.now, c.answer});
    };
    io.input = {{300, "\x1b"}};
    StartUp();
    EXPECT_TRUE(RunMenu()) << c.what;
    EXPECT_EQ(io.output.find(kKeyboardPush), std::string::npos) << c.what;
    EXPECT_EQ(io.now, 325) << c.what << ": Esc waits as before";
  }
}

TEST_F(TerminalIo, ArrowsAndFunctionKeysInTheProtocolsForms) {
  Answer(3, 3, true);
  // Down, the keypad's Down, Ctrl+Down (no move): item 3; Up: item 2, the
  // file-group form; F1, F3 and F5 type their scan codes ; = ? into the name.
  io.input = {{10, "\x1b[B\x1b[57420u\x1b[1;5B\x1b[1;2A\r"}, {20, "\x1b[P\x1b[13~\x1b[15~"}};
  EXPECT_FALSE(RunMenu());
  EXPECT_EQ(RowText(2, 23, 55), "[ Бланк создания файловых групп ]");
  EXPECT_EQ(RowText(4, 16, 19), ";=?o");
}

TEST_F(TerminalIo, CtrlZAndCtrlCInTheProtocolsFormActAsTheirSignals) {
  Answer(3, 3, true);
  io.signalKeys = {{3, SIGINT}, {28, SIGQUIT}, {26, SIGTSTP}};
  io.input = {{10, "\x1b[B\x1b[122;5u\x1b[B"}, {20, "\x1b[99;5u"}, {30, "\r"}};
  std::string why;
  ASSERT_TRUE(TerminalStart(io, why));
  int stoppedBy = 0;
  try {
    MainMenu();
  } catch (const SignalStop& stop) {
    stoppedBy = stop.signal;
  }
  EXPECT_EQ(stoppedBy, SIGINT);
  ASSERT_EQ(io.suspendedAt.size(), 1u) << "Ctrl-Z suspended once";
  EXPECT_EQ(ModesIn(io.output.substr(0, io.suspendedAt[0])), kAllOff) << "the shell gets its terminal back";
  EXPECT_EQ(ModesIn(io.output), kAllOn) << "and after fg they are on again";
  EXPECT_EQ(CellAttr(30, 11), 0x1E) << "the Downs around Ctrl-Z both moved: item 3";
}

TEST_F(TerminalIo, SuspendedAndContinuedTheModesGoOffAndComeBack) {
  Answer(3, 3, true);
  io.input = {{10, "\x1b[B"}, {20, "", [](FakeIo& f) { ++f.signals.suspends; }}, {30, "\x1b[B"}};
  EXPECT_FALSE(RunMenu());
  ASSERT_EQ(io.suspendedAt.size(), 1u);
  const std::string before = io.output.substr(0, io.suspendedAt[0]);
  EXPECT_EQ(ModesIn(before), kAllOff) << "mouse, paste and the keyboard level off before the stop";
  EXPECT_LT(before.rfind(kKeyboardPop), before.rfind(kLeaveAltScreen));
  EXPECT_EQ(ModesIn(io.output), kAllOn) << "on again after it";
  EXPECT_EQ(CellAttr(30, 11), 0x1E);
}

TEST_F(TerminalIo, AClickCountsAtTheCellItLandsOnOfTheCentredPicture) {
  // 120 x 40: the picture stands 20 columns and 7 rows in. Menu item 2,
  // "Файловая группа", is columns 30-44 of row 10.
  struct Case {
    const char* what;
    std::string report;
    bool opens;
  };
  auto sgr = [](int col, int row) { return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M"; };
  auto x10 = [](int col, int row) { return std::string("\x1b[M ") + char(33 + col) + char(33 + row); };
  const Case cases[] = {
      {"SGR, first cell", sgr(50, 17), true},      {"SGR, last cell", sgr(64, 17), true},
      {"SGR, left of it", sgr(49, 17), false},     {"SGR, right of it", sgr(65, 17), false},
      {"SGR, the row above", sgr(50, 16), false},  {"X10, first cell", x10(50, 17), true},
      {"X10, left of it", x10(49, 17), false},     {"the same cell uncentred", sgr(30, 10), false},
      {"a release there", "\x1b[<0;51;18m", false}, {"the right button there", "\x1b[<2;51;18M", false},
  };
  for (const Case& c : cases) {
    io = FakeIo{};
    io.cols = 120;
    io.rows = 40;
    Answer(3, 3);
    io.input = {{10, c.report}};
    StartUp();
    EXPECT_FALSE(RunMenu());
    EXPECT_EQ(RowText(2, 23, 55) == "[ Бланк создания файловых групп ]", c.opens) << c.what;
    TerminalStop();
  }
}

TEST_F(TerminalIo, NoMouseWhereTheTerminalHasNoneOrTheUserLeavesItToTheTerminal) {
  struct Case {
    const char* what;
    const char* term;
    bool useMouse;
    const char* mouseOn;  // written at start; nullptr: nothing of the mouse
  };
  for (const Case& c : {Case{"xterm-256color", "xterm-256color", true, "\x1b[?1000h\x1b[?1006h"},
                        Case{"--no-mouse", "xterm-256color", false, nullptr}, Case{"vt100", "vt100", true, nullptr},
                        Case{"tmux-256color: X10", "tmux-256color", true, "\x1b[?1000h"}}) {
    io = FakeIo{};
    setenv("TERM", c.term, 1);
    TerminalUseMouse(c.useMouse);
    io.input = {{10, "\x1b[<0;31;11M\x1b[M ?+"}};  // item 2 clicked, in both forms
    StartUp();
    EXPECT_FALSE(RunMenu());
    EXPECT_EQ(io.output.find("1000h") != std::string::npos, c.mouseOn != nullptr) << c.what;
    if (c.mouseOn) EXPECT_NE(io.output.find(c.mouseOn), std::string::npos) << c.what;
    EXPECT_EQ(RowText(2, 23, 55) == "[ Бланк создания файловых групп ]", c.mouseOn != nullptr) << c.what;
    TerminalStop();
    TerminalUseMouse(true);
  }
}

TEST_F(TerminalIo, APasteIsTextEvenWhereItWasNotAskedForAndWaitsForItsEnd) {
  for (const char* term : {"xterm-256color", "vt100"}) {
    io = FakeIo{};
    setenv("TERM", term, 1);
    // The file-area form's name: a paste with a line break, its end marker
    // split across reads far apart, then Enter.
    io.input = {{10, "\r"}, {20, "\x1b[200~ab\rc\x1b[20"}, {500, "1~"}, {510, "\r"}};
    StartUp();
    EXPECT_FALSE(RunMenu());
    EXPECT_EQ(FileAreaValues.text[filearea::Name], "abc") << term;
    EXPECT_EQ(CellAttr(20, 6), 0xAA) << term << ": the Enter after the paste ended the name, the path is asked";
    TerminalStop();
  }
}

// The signal handlers count; a resize that comes while the program repaints
// for the one before raises the count again and gets a repaint of its own.
TEST_F(TerminalIo, AResizeThatComesWhileTheLastIsActedOnIsNotLost) {
  Answer(3, 3);
  // At 10 ms the window shrinks below the picture; just as the program has
  // read that size, it is made large again: a second SIGWINCH.
  io.input = {{10, "", [](FakeIo& f) {
                 f.cols = 70;
                 f.rows = 20;
                 ++f.signals.resizes;
               }},
              {100, "\x1b"}};
  io.onSize = [](FakeIo& f) {
    if (f.cols != 70) return;
    f.cols = 80;
    f.rows = 25;
    ++f.signals.resizes;
  };
  EXPECT_TRUE(RunMenu()) << "the Esc reached the menu: the notice did not stay up";
  VtermScreen term;
  term.Feed(io.output.substr(0, io.output.rfind("\x1b[?1049l")));
  EXPECT_EQ(term.RowText(4, 7, 14), "Каталог:") << "the menu drawn again after the second resize";
}

// The test whether a key is waiting waits for nothing and takes nothing: on
// the scripted terminal's clock no time passes, and the key stays for GetKey.
TEST_F(TerminalIo, KeyWaitingWaitsForNothingAndTakesNothing) {
  io.input = {{300, "x"}};
  std::string why;
  ASSERT_TRUE(TerminalStart(io, why)) << why;
  const int64_t started = io.now;
  EXPECT_FALSE(KeyWaiting()) << "nothing has come yet";
  EXPECT_EQ(io.now, started) << "and it did not wait for anything";
  io.now = 300;
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting()) << "asked again: the key is still there";
  EXPECT_EQ(GetKey(), 'x');
}
