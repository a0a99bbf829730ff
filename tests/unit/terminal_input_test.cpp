// What the terminal sends, on a scripted terminal whose clock is the test's:
// the signal keys in both forms, pastes that hold them or lose their end,
// a split sequence under the keyboard protocol, a flood, a click that the
// picture it was aimed at no longer stands for, a continue after a stop that
// was not ours, and the probe where nothing is waited for.
#include <csignal>

#include "forms/forms.h"
#include "terminal/input.h"
#include "terminal/input_modes.h"
#include "terminal_harness.h"
#include "terminal_view.h"

namespace {

const std::string kFileGroupTitle = "[ Бланк создания файловых групп ]";
const std::map<uint8_t, int> kSignalKeys = {{3, SIGINT}, {28, SIGQUIT}, {26, SIGTSTP}};

class TerminalInput : public ScriptedTerminalTest {
 protected:
  // Starts afresh on a new scripted terminal that answers the probe at once
  // (glyphs one cell wide, repeats repeated, the keyboard protocol spoken
  // where asked to) and makes signals of the usual signal keys.
  void Fresh(std::vector<FakeIo::Arrival> input, bool keyboardProtocol = false) {
    TerminalStop();
    io = FakeIo{};
    io.signalKeys = kSignalKeys;
    io.input = std::move(input);
    io.onWrite = [=](FakeIo& fake, std::string_view bytes) {
      std::string answers;
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::string_view rest = bytes.substr(at);
        // From the row's first column: a glyph alone, or a glyph and its repeat.
        const std::size_t row = bytes.rfind('\r', at) + 1;
        const bool repeated = bytes.substr(row, at - row).find('\x1b') != std::string_view::npos;
        if (rest.starts_with("\x1b[6n")) answers += repeated ? "\x1b[1;3R" : "\x1b[1;2R";
        if (rest.starts_with("\x1b[?u") && keyboardProtocol) answers += "\x1b[?0u";
        if (rest.starts_with("\x1b[c")) answers += "\x1b[?62;22c";
      }
      if (!answers.empty()) fake.input.insert(fake.input.begin() + static_cast<std::ptrdiff_t>(fake.Next()), {fake.now, answers});
    };
    ResetKeyboard();
    StartUp();
  }
  // Runs the menu until the script ends (the terminal goes: SIGHUP) or a
  // stop; the signal it ended with, 0 after Exit.
  int RunMenu() {
    std::string why;
    EXPECT_TRUE(TerminalStart(io, why)) << why;
    try {
      MainMenu();
      return 0;
    } catch (const SignalStop& stop) {
      return stop.signal;
    }
  }
};

}  // namespace

// The line makes no signals now: the program reads Ctrl-C, Ctrl-\ and
// Ctrl-Z and acts on them, the moment they are read, before the keys typed
// ahead of them; a stop is noted, so that the way out does not wait.
TEST_F(TerminalInput, TheSignalKeysActAsTheirSignalsInEitherForm) {
  struct Case {
    const char* what;
    bool protocol;
    std::string key;
    int signal;  // 0: Ctrl-Z, which suspends
  };
  const Case cases[] = {
      {"Ctrl-C's byte", false, "\x03", SIGINT},        {"Ctrl-\\'s byte", false, "\x1c", SIGQUIT},
      {"Ctrl-C in the protocol's form", true, "\x1b[99;5u", SIGINT},
      {"Ctrl-\\ in the protocol's form", true, "\x1b[92;5u", SIGQUIT},
      {"Ctrl-Z's byte", false, "\x1a", 0},             {"Ctrl-Z in the protocol's form", true, "\x1b[122;5u", 0},
  };
  for (const Case& c : cases) {
    fs::remove("fgroups.ctl");
    // A whole save typed ahead, the key behind it in the same read, then a Down.
    Fresh({{10, "\x1b[B\rName\rTAG\r1\ry" + c.key}, {20, "\x1b[B"}}, c.protocol);
    const int ended = RunMenu();
    if (c.signal != 0) {
      EXPECT_EQ(ended, c.signal) << c.what;
      EXPECT_EQ(io.Signals().stop, c.signal) << c.what << ": noted as the signal";
      EXPECT_FALSE(fs::exists("fgroups.ctl")) << c.what << ": acted on before the keys ahead of it";
      EXPECT_TRUE(io.suspendedAt.empty()) << c.what;
    } else {
      EXPECT_EQ(ended, SIGHUP) << c.what << ": it went on until the script ended";
      EXPECT_EQ(io.suspendedAt.size(), 1u) << c.what;
      EXPECT_TRUE(fs::exists("fgroups.ctl")) << c.what << ": the keys before it saved";
      EXPECT_EQ(CellAttr(30, 10), 0x1E) << c.what << ": the Down after it moved";
    }
  }
}

TEST_F(TerminalInput, APasteHoldingTheSignalKeysIsTextAlone) {
  for (const bool protocol : {false, true}) {
    Fresh({{10, "\r"}, {20, "\x1b[200~Na\x03me\x1a\x1c\rAr\x1b[99;5u\x1b[201~"}}, protocol);
    EXPECT_EQ(RunMenu(), SIGHUP) << "no stop but the script's end";
    EXPECT_TRUE(io.suspendedAt.empty()) << "never suspended";
    EXPECT_EQ(io.Signals().stop, 0);
    EXPECT_EQ(RowText(4, 22, 34), "NameAr[99;5uo") << protocol << ": the file area's name holds the text, the Esc dropped";
  }
}

// A paste whose end marker never comes ends once the terminal has been
// quiet a while, after its longest, or at a suspension; then keys are keys
// again (Esc leaves the file-area form). Within the while, the Esc is the
// paste's.
TEST_F(TerminalInput, APasteThatLostItsEndEndsAfterAQuietWhileOrItsLongest) {
  const std::string start(kPasteStart);
  struct Case {
    const char* what;
    std::vector<FakeIo::Arrival> input;
    const char* name;  // the name field's cells after it, nullptr: the form was left
  };
  const Case cases[] = {
      {"600 ms quiet, then Esc", {{10, "\r"}, {20, start + "abc"}, {620, "\x1b"}}, nullptr},
      {"a key at 400 ms, Esc 400 ms later", {{10, "\r"}, {20, start + "abc"}, {420, "d"}, {820, "\x1b"}}, "abcdo"},
      {"its longest, then Esc", {{10, "\r"}, {20, start + std::string(kLongestPaste, 'a')}, {30, "\x1b"}}, nullptr},
      // Ctrl-Z gave the terminal to the shell, which took the paste's rest.
      {"suspended, then Esc", {{10, "\r"}, {20, start + "abc", [](FakeIo& f) { ++f.signals.suspends; }}, {30, "\x1b"}},
       nullptr},
  };
  for (const Case& c : cases) {
    Fresh(c.input);
    EXPECT_EQ(RunMenu(), SIGHUP) << c.what;
    EXPECT_EQ(RowText(4, 7, 14) == "Каталог:", c.name == nullptr) << c.what << ": the menu again";
    if (c.name) EXPECT_EQ(RowText(4, 22, 26), c.name) << c.what << ": the key and the Esc were the paste's";
  }
}

TEST_F(TerminalInput, UnderTheKeyboardProtocolTheRestOfASplitSequenceMayTakeASecond) {
  for (const bool protocol : {true, false}) {
    Fresh({{10, "\x1b"}, {900, "[B"}}, protocol);
    // With the protocol the halves make a Down; without it the bare Esc is
    // the Esc key once ESCDELAY is over, and ends the menu.
    EXPECT_EQ(RunMenu(), protocol ? SIGHUP : 0) << protocol;
    if (protocol) EXPECT_EQ(CellAttr(30, 10), 0x1E) << "item 2 highlighted";
    EXPECT_EQ(io.now, protocol ? 900 : 35) << protocol;
  }
}

// A flood of keys costs no more than the queue holds: what comes beyond it
// is dropped, as a full PC keyboard buffer drops a key, and later keys count.
TEST_F(TerminalInput, AFloodIsDroppedBeyondTheQueueAndKeysCountAgainAfterIt) {
  Fresh({{10, "\x1b[B\r"}, {20, std::string(5 << 20, 'x') + "\rLOST\r1\ry"}, {1000, "\rTAG\r2\ry"}});
  EXPECT_EQ(RunMenu(), SIGHUP);
  EXPECT_EQ(ReadFile("fgroups.ctl"),
            ";\r\n[FileGroup]\r\nName           \"" + std::string(40, 'x') + "\"\r\nGroup_Tag      TAG\r\nShow_Security  2\r\n");
}

// The keyboard protocol, and the widths, are asked only where the probe of
// the repeat waits for the cursor's answers anyway (the entry has rep and
// u7): a terminal asked nothing else waits for nothing (the query went out
// to every entry with u9 before, vt100's and linux's among them); where it
// is asked, it waits out the probe with the rest.
TEST_F(TerminalInput, TheKeyboardProtocolIsAskedOnlyWhereTheCursorsAnswersAreWaitedFor) {
  struct Case {
    const char* term;
    bool probed;
  };
  for (const Case c : {Case{"vt52", false}, Case{"sun", false}, Case{"vt100", false}, Case{"linux", false},
                       Case{"screen", false}, Case{"xterm-256color", true}}) {
    setenv("TERM", c.term, 1);
    Fresh({});
    io.onWrite = nullptr;  // it never answers
    EXPECT_EQ(RunMenu(), SIGHUP) << c.term;
    EXPECT_EQ(io.output.find("\x1b[?u") != std::string::npos, c.probed) << c.term;
    EXPECT_EQ(io.output.find("\x1b[6n") != std::string::npos, c.probed) << c.term;
    EXPECT_EQ(io.now, c.probed ? 250 : 0) << c.term << ": the first screen waited for nothing";
    EXPECT_GT(io.output.size(), 2000u) << c.term << ": the first screen was drawn";
  }
}

// Continued after a stop that was not ours (kill -STOP, then fg): the shell
// may have turned the modes off meanwhile, so they go on again, the
// keyboard level popped first so that it is pushed once, and the picture
// is drawn anew.
TEST_F(TerminalInput, ContinuedAfterAnOutsideStopTheModesAndThePictureComeBack) {
  std::size_t continuedAt = 0;
  Fresh({{10, "\x1b[B"},
         {20, "", [&](FakeIo& f) {
            ++f.signals.continues;
            continuedAt = f.output.size();
          }},
         {30, "\x1b[B"}},
        /*keyboardProtocol=*/true);
  EXPECT_EQ(RunMenu(), SIGHUP);
  const std::string after = io.output.substr(continuedAt);
  EXPECT_NE(after.find(std::string(kKeyboardPop) + "\x1b[?1000h\x1b[?1006h\x1b[?2004h" + std::string(kKeyboardPush)),
            std::string::npos)
      << "mouse, paste and the keyboard level on again";
  VtermScreen shown;
  shown.SpeakKeyboardProtocol();
  shown.Feed(io.output);
  EXPECT_EQ(shown.KeyboardLevels(), 1) << "one level pushed, not two";
  VtermScreen repainted;
  repainted.Feed(after);
  EXPECT_EQ(repainted.RowText(4, 7, 14), "Каталог:") << "the whole picture drawn again";
  EXPECT_EQ(CellAttr(30, 11), 0x1E) << "both Downs taken";
}

// A click that comes after a resize and before the picture is shown again
// was aimed at the old picture, whose cells have moved: it is dropped, not
// mapped to the new one. One on the new picture counts.
TEST_F(TerminalInput, AClickThatCameBeforeTheRepaintAfterAResizeIsDropped) {
  // 120 x 40: the picture 20 columns and 7 rows in; menu item 2 at (50, 17).
  // At 100 x 30 it stands 10 and 2 in: item 2 at (40, 12), and (50, 17)
  // is item 7, the change of directory.
  Fresh({{10, "", [](FakeIo& f) {
            f.cols = 100;
            f.rows = 30;
            ++f.signals.resizes;
          }},
         {10, "\x1b[<0;51;18M"},
         {20, "\x1b[<0;41;13M"}});
  io.cols = 120;
  io.rows = 40;
  EXPECT_EQ(RunMenu(), SIGHUP);
  EXPECT_EQ(RowText(2, 23, 55), kFileGroupTitle) << "only the click on the new picture opened its item";
}
