// The one reader of the terminal's control sequences, on what real
// terminals send: xterm, foot, kitty, tmux and the Linux console as their
// documentation of their control sequences gives it, and libvterm as it
// answers and reports itself. Each reader (the keys, the clicks, the cursor
// reports, the keyboard protocol's answers) takes its own and leaves the
// others'; the start-up probe ends as soon as each terminal's real answers
// are in, the device attributes' among them, which are longest on xterm.
#include <vterm.h>

#include "fake_io.h"
#include "harness.h"
#include "terminal/control_sequence.h"
#include "terminal/input.h"
#include "terminal/input_modes.h"
#include "terminal/terminal.h"
#include "vterm_screen.h"

namespace {

// The device attributes each terminal answers with (libvterm's is asked of
// it), and the keyboard protocol's flags where it speaks it, at level 0
// before anything is pushed.
const std::string kXtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";  // as a VT420, its default
const std::string kFootAttributes = "\x1b[?62;4;22;28c";
const std::string kKittyAttributes = "\x1b[?62;c";
const std::string kTmuxAttributes = "\x1b[?1;2c";
const std::string kConsoleAttributes = "\x1b[?6c";
const std::string kProtocolFlags = "\x1b[?0u";

std::string ScanKey(int code) { return std::string(1, '\0') + static_cast<char>(code); }

// What libvterm itself sends: for a key, a click (left button at the cell,
// 0-based, in the form the modes ask), or as the answer to a query.
class Libvterm {
 public:
  Libvterm() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
    vterm_output_set_callback(
        vt_, [](const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }, &sent_);
  }
  ~Libvterm() { vterm_free(vt_); }
  Libvterm(const Libvterm&) = delete;
  Libvterm& operator=(const Libvterm&) = delete;
  std::string Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE) {
    vterm_keyboard_key(vt_, key, mod);
    return Take();
  }
  std::string Function(int n, VTermModifier mod = VTERM_MOD_NONE) {
    return Key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), mod);
  }
  std::string Char(uint32_t c, VTermModifier mod) {
    vterm_keyboard_unichar(vt_, c, mod);
    return Take();
  }
  // The press alone; its release, which the program drops, is not kept.
  std::string Click(int x, int y, const char* modes) {
    Answer(modes);
    vterm_mouse_move(vt_, y, x, VTERM_MOD_NONE);
    vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
    const std::string press = Take();
    vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
    Take();
    return press;
  }
  std::string Answer(std::string_view query) {
    vterm_input_write(vt_, query.data(), query.size());
    return Take();
  }

 private:
  std::string Take() { return std::exchange(sent_, {}); }
  VTerm* vt_;
  std::string sent_;
};

// A sequence's parameters written back as they stand: ';' between them, ':'
// before a sub-parameter, an empty one empty.
std::string Written(const ControlSequence& s) {
  std::string out;
  for (std::size_t i = 0; i < s.count; ++i) {
    if (i > 0) out += s.sub[i] ? ':' : ';';
    if (s.value[i] != kOmitted) out += std::to_string(s.value[i]);
  }
  return out;
}

}  // namespace

TEST(ControlSequences, TheRealOnesAreTakenApartWhole) {
  struct Case {
    const char* what;
    std::string in;
    char marker;
    const char* parameters;
    char final;
  };
  Libvterm libvterm;
  const Case cases[] = {
      {"xterm's device attributes: twelve parameters", kXtermAttributes, '?', "64;1;2;6;9;15;16;17;18;21;22;28", 'c'},
      {"foot's", kFootAttributes, '?', "62;4;22;28", 'c'},
      {"kitty's, its last parameter empty", kKittyAttributes, '?', "62;", 'c'},
      {"tmux's", kTmuxAttributes, '?', "1;2", 'c'},
      {"the Linux console's", kConsoleAttributes, '?', "6", 'c'},
      {"libvterm's", libvterm.Answer("\x1b[c"), '?', "1;2", 'c'},
      {"the keyboard protocol's flags", kProtocolFlags, '?', "0", 'u'},
      {"a cursor report", libvterm.Answer("\x1b[3;7H\x1b[6n"), 0, "3;7", 'R'},
      {"an SGR click", libvterm.Click(4, 2, "\x1b[?1000h\x1b[?1006h"), '<', "0;5;3", 'M'},
      {"the keyboard protocol's Ctrl+C", "\x1b[99;5u", 0, "99;5", 'u'},
      {"kitty's alternate key, a sub-parameter", "\x1b[97:65;2u", 0, "97:65;2", 'u'},
      {"xterm's Ctrl+F10", libvterm.Function(10, VTERM_MOD_CTRL), 0, "21;5", '~'},
      {"the application keypad's Enter", "\x1bOM", 0, "", 'M'},
  };
  for (const Case& c : cases) {
    ControlSequence s;
    ASSERT_EQ(ReadControlSequence(c.in, s), SequenceRead::Whole) << c.what;
    EXPECT_EQ(s.length, c.in.size()) << c.what;
    EXPECT_EQ(s.marker, c.marker) << c.what;
    EXPECT_EQ(Written(s), c.parameters) << c.what;
    EXPECT_EQ(s.final, c.final) << c.what;
    EXPECT_TRUE(s.intermediates.empty()) << c.what;
  }
}

// Each reader takes what is its own from the same stream and leaves the
// rest as it came: the keys are decoded, the clicks made records, the
// cursor reports and the keyboard protocol's answers taken out.
TEST(ControlSequences, EachReaderTakesItsOwnOfWhatEachTerminalSends) {
  enum class Kind { Key, Click, Wheel, CursorReport, Flags, Attributes };
  struct Case {
    const char* what;
    std::string in;
    Kind kind;
    std::string keys = {};  // Key: the PC's bytes
    int x = 0, y = 0;       // Click, Wheel: the cell; CursorReport: x the column
  };
  Libvterm v;
  const Case cases[] = {
      {"xterm Ctrl+Up", "\x1b[1;5A", Kind::Key, ScanKey(141)},
      {"xterm Shift+F1", "\x1b[1;2P", Kind::Key, ScanKey(84)},
      {"xterm Alt+F7", "\x1b[18;3~", Kind::Key, ScanKey(110)},
      {"xterm F1, keypad Enter, Up in application mode", "\x1bOP\x1bOM\x1bOA", Kind::Key, ScanKey(59) + "\r" + ScanKey(72)},
      {"the Linux console's F1 and F5", "\x1b[[A\x1b[[E", Kind::Key, ScanKey(59) + ScanKey(63)},
      {"the Linux console's Home, End", "\x1b[1~\x1b[4~", Kind::Key, ScanKey(71) + ScanKey(79)},
      {"kitty's Esc, Ctrl+C, keypad 0", "\x1b[27u\x1b[99;5u\x1b[57399u", Kind::Key, "\x1b\x03" "0"},
      {"kitty's alternate key form, not asked for", "\x1b[97:65;2u", Kind::Key, ""},
      {"foot's Ctrl+Enter, Shift+Tab", "\x1b[13;5u\x1b[9;2u", Kind::Key, "\r" + ScanKey(15)},
      {"tmux's Ctrl+Left, Alt+PgUp, Del", "\x1b[1;5D\x1b[5;3~\x1b[3~", Kind::Key, ScanKey(115) + ScanKey(153) + ScanKey(83)},
      {"libvterm's Up, Ctrl+Up", v.Key(VTERM_KEY_UP) + v.Key(VTERM_KEY_UP, VTERM_MOD_CTRL), Kind::Key,
       ScanKey(72) + ScanKey(141)},
      {"libvterm's F1, Shift+F1, F5, Ctrl+F10", v.Function(1) + v.Function(1, VTERM_MOD_SHIFT) + v.Function(5) +
       v.Function(10, VTERM_MOD_CTRL), Kind::Key, ScanKey(59) + ScanKey(84) + ScanKey(63) + ScanKey(103)},
      {"libvterm's Shift+Tab, Home, Alt+PgUp", v.Key(VTERM_KEY_TAB, VTERM_MOD_SHIFT) + v.Key(VTERM_KEY_HOME) +
       v.Key(VTERM_KEY_PAGEUP, VTERM_MOD_ALT), Kind::Key, ScanKey(15) + ScanKey(71) + ScanKey(153)},
      {"libvterm's Ctrl+I, in a form of its own", v.Char('i', VTERM_MOD_CTRL), Kind::Key, "\t"},
      {"xterm's SGR click", "\x1b[<0;5;3M\x1b[<0;5;3m", Kind::Click, "", 4, 2},
      {"tmux's SGR click in the last cell", "\x1b[<0;80;25M", Kind::Click, "", 79, 24},
      {"libvterm's SGR click", v.Click(12, 7, "\x1b[?1000h\x1b[?1006h"), Kind::Click, "", 12, 7},
      {"libvterm's X10 click", v.Click(3, 20, "\x1b[?1006l\x1b[?1000h"), Kind::Click, "", 3, 20},
      {"kitty's wheel", "\x1b[<64;10;4M", Kind::Wheel, "", 9, 3},
      {"xterm's cursor report", "\x1b[24;80R", Kind::CursorReport, "", 80},
      {"the Linux console's", "\x1b[25;1R", Kind::CursorReport, "", 1},
      {"libvterm's", v.Answer("\x1b[3;7H\x1b[6n"), Kind::CursorReport, "", 7},
      {"foot's and kitty's flags", kProtocolFlags, Kind::Flags},
      {"kitty's flags with its level pushed", "\x1b[?1u", Kind::Flags},
      {"xterm's device attributes", kXtermAttributes, Kind::Attributes},
      {"foot's", kFootAttributes, Kind::Attributes},
      {"kitty's", kKittyAttributes, Kind::Attributes},
      {"tmux's", kTmuxAttributes, Kind::Attributes},
      {"the Linux console's", kConsoleAttributes, Kind::Attributes},
      {"libvterm's", v.Answer("\x1b[c"), Kind::Attributes},
  };
  for (const Case& c : cases) {
    std::string keys;
    std::vector<InputRecord> records;
    DecodeState state;
    EXPECT_EQ(DecodeInput(c.in, true, state, keys, records), c.in.size()) << c.what;
    if (c.kind == Kind::Key) EXPECT_EQ(keys, c.keys) << c.what;
    if (c.kind == Kind::Flags || c.kind == Kind::Attributes) EXPECT_EQ(keys, "") << c.what << ": never a key";
    if (c.kind == Kind::Click || c.kind == Kind::Wheel) {
      EXPECT_EQ(keys, "") << c.what;
      ASSERT_EQ(records.size(), 1u) << c.what;
      EXPECT_EQ(records[0].kind, c.kind == Kind::Click ? InputRecord::Kind::Click : InputRecord::Kind::WheelUp) << c.what;
      EXPECT_EQ(records[0].x, c.x) << c.what;
      EXPECT_EQ(records[0].y, c.y) << c.what;
    } else {
      EXPECT_TRUE(records.empty()) << c.what;
    }
    std::string reports = "a" + c.in + "b";
    const std::vector<int> columns = TakeCursorReports(reports);
    EXPECT_EQ(columns, c.kind == Kind::CursorReport ? std::vector<int>{c.x} : std::vector<int>{}) << c.what;
    EXPECT_EQ(reports, c.kind == Kind::CursorReport ? "ab" : "a" + c.in + "b") << c.what;
    std::string answered = "a" + c.in + "b";
    KeyboardAnswers answers;
    TakeKeyboardAnswers(answered, answers);
    EXPECT_EQ(answers.flags, c.kind == Kind::Flags) << c.what;
    EXPECT_EQ(answers.attributes, c.kind == Kind::Attributes) << c.what;
    const bool answer = c.kind == Kind::Flags || c.kind == Kind::Attributes;
    EXPECT_EQ(answered, answer ? "ab" : "a" + c.in + "b") << c.what;
  }
}

// The limits at their edges: as long, as many, as large as they allow is
// read; one more is dropped whole, up to its final byte, and never taken
// for a shorter sequence.
TEST(ControlSequences, WhatPassesTheLimitsIsDroppedWhole) {
  std::string many = "\x1b[1", large = "\x1b[" + std::to_string(kLargestParameter);
  for (std::size_t i = 1; i < kMostParameters; ++i) many += ";1";
  const std::string longest = "\x1b[" + std::string(kLongestSequence - 6, '0') + "1;2A";  // Shift+Up
  struct Case {
    const char* what;
    std::string in;
    SequenceRead read;
    std::size_t length;
  };
  const Case cases[] = {
      {"the longest", longest, SequenceRead::Whole, kLongestSequence},
      {"one byte longer", "\x1b[0" + longest.substr(2), SequenceRead::Unreadable, kLongestSequence + 1},
      {"the most parameters", many + "u", SequenceRead::Whole, many.size() + 1},
      {"one more", many + ";1u", SequenceRead::Unreadable, many.size() + 3},
      {"the largest number", large + "u", SequenceRead::Whole, large.size() + 1},
      {"one larger", "\x1b[" + std::to_string(kLargestParameter + 1) + "u", SequenceRead::Unreadable, large.size() + 2},
      {"a parameter after an intermediate", "\x1b[1 1q", SequenceRead::Unreadable, 6},
      {"a marker after a number", "\x1b[1?c", SequenceRead::Unreadable, 5},
      {"no final byte yet", "\x1b[1;5", SequenceRead::Incomplete, 5},
      {"a control byte before the final one", "\x1b[1;5\rA", SequenceRead::Broken, 5},
  };
  for (const Case& c : cases) {
    ControlSequence s;
    EXPECT_EQ(ReadControlSequence(c.in, s), c.read) << c.what;
    EXPECT_EQ(s.length, c.length) << c.what;
    if (c.read == SequenceRead::Incomplete) continue;
    EXPECT_EQ(ReadControlSequence(c.in + "\x1b[A", s), c.read) << c.what << ", followed by a key";
    EXPECT_EQ(s.length, c.length) << c.what << ", followed by a key";
  }
  std::string keys;
  EXPECT_EQ(DecodeKeys(longest + "\x1b[0" + longest.substr(2) + "x", true, keys), 2 * kLongestSequence + 2);
  EXPECT_EQ(keys, ScanKey(72) + "x") << "the longest is Up; one byte longer is nothing";
}

namespace {

class ProbeAnswers : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("TERM", "xterm-256color", 1);
  }
  void TearDown() override {
    TerminalStop();
    SetActiveCharset(BuildCharset("UTF-8", ""));
    ProgramTest::TearDown();
  }
  FakeIo io;
};

}  // namespace

// Each terminal answers the probe at once, as it would on a fast line: the
// cursor reports (a glyph one cell wide, a repeat repeated), the protocol's
// flags where it speaks it, its device attributes last. The probe must end
// there, not wait out its while, and none of it may become a key.
TEST_F(ProbeAnswers, TheProbeEndsAsEachTerminalsRealAnswersComeIn) {
  struct Case {
    const char* terminal;
    std::string flags, attributes;  // libvterm: answered by libvterm itself
  };
  const Case cases[] = {
      {"xterm", "", kXtermAttributes},
      {"foot", kProtocolFlags, kFootAttributes},
      {"kitty", kProtocolFlags, kKittyAttributes},
      {"tmux", "", kTmuxAttributes},
      {"libvterm", "", ""},
  };
  for (const Case& c : cases) {
    io = FakeIo{};
    VtermScreen libvterm;
    io.onWrite = [&](FakeIo& fake, std::string_view bytes) {
      std::string answers;
      if (c.attributes.empty()) {
        libvterm.Feed(bytes);
        answers = libvterm.TakeAnswers();
      } else {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
          const std::string_view rest = bytes.substr(at);
          const std::size_t row = bytes.rfind('\r', at) + 1;
          const bool repeated = bytes.substr(row, at - row).find('\x1b') != std::string_view::npos;
          if (rest.starts_with("\x1b[6n")) answers += repeated ? "\x1b[12;3R" : "\x1b[12;2R";
          if (rest.starts_with("\x1b[?u")) answers += c.flags;
          if (rest.starts_with("\x1b[c")) answers += c.attributes;
        }
      }
      if (!answers.empty()) fake.input.insert(fake.input.begin() + static_cast<std::ptrdiff_t>(fake.Next()), {fake.now, answers});
    };
    StartUp();
    std::string why;
    ASSERT_TRUE(TerminalStart(io, why)) << c.terminal << ": " << why;
    EXPECT_EQ(io.now, 0) << c.terminal << ": the probe waited for answers that had come";
    EXPECT_EQ(io.output.find(kKeyboardPush) != std::string::npos, !c.flags.empty()) << c.terminal;
    std::string keys;
    std::vector<InputRecord> records;
    TerminalReadInput(false, keys, records);
    EXPECT_EQ(keys, "") << c.terminal << ": an answer became a key";
    TerminalStop();
    io.onWrite = nullptr;
  }
}
