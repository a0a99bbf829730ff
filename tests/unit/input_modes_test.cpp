// Which input modes each terminal gets, from its terminfo entry, and how the
// keyboard protocol's answers are read.
#include <curses.h>
#include <term.h>

#include "harness.h"
#include "terminal/input_modes.h"

// Checks the control strings chosen for a terminal, the order in which they are sent, and the
// reading of the terminal's answers to the keyboard query. The first test loads a terminfo entry,
// lets ReadInputModes read it and releases it again. The others need no entry: one fills
// InputModes by hand, the other feeds answers to TakeKeyboardAnswers read by read.
TEST(InputModes, EachTerminalGetsOnlyWhatItsEntryOffers) {
  struct Case {
    const char* term;
    bool mouse;  // wanted (false: --no-mouse)
    std::string mouseOn, mouseOff, pasteOn, pasteOff;
    bool asks;  // the keyboard protocol
  };
  const std::string sgrOn = "\x1b[?1000h\x1b[?1006h", sgrOff = "\x1b[?1006l\x1b[?1000l", x10On = "\x1b[?1000h", x10Off = "\x1b[?1000l";
  const std::string pasteOn = "\x1b[?2004h", pasteOff = "\x1b[?2004l";
  const Case cases[] = {
      {"xterm-256color", true, sgrOn, sgrOff, pasteOn, pasteOff, true},
      {"xterm-256color", false, "", "", pasteOn, pasteOff, true},
      {"tmux-256color", true, x10On, x10Off, pasteOn, pasteOff, true},
      {"screen", true, x10On, x10Off, "", "", true},
      {"linux", true, x10On, x10Off, "", "", true},
      {"vt100", true, "", "", "", "", true},
      {"xterm-color", true, sgrOn, sgrOff, "", "", true},  // of the xterm family, without XM
  };
  for (const Case& c : cases) {
    int err = 0;
    // File descriptor -1 will do because only the entry is read, nothing is sent. With err passed,
    // an unknown terminal comes back as an error; with a null pointer setupterm would end the
    // whole test program.
    ASSERT_EQ(setupterm(const_cast<char*>(c.term), -1, &err), 0) << c.term;
    const InputModes m = ReadInputModes(c.term, c.mouse);
    del_curterm(cur_term);
    const std::string what = std::string(c.term) + (c.mouse ? "" : " --no-mouse");
    EXPECT_EQ(m.mouseOn, c.mouseOn) << what;
    EXPECT_EQ(m.mouseOff, c.mouseOff) << what;
    EXPECT_EQ(m.pasteOn, c.pasteOn) << what;
    EXPECT_EQ(m.pasteOff, c.pasteOff) << what;
    EXPECT_EQ(m.keyboardQuery, c.asks ? "\x1b[?u\x1b[c" : "") << what;
    EXPECT_FALSE(m.keyboardLevel) << what << ": pushed only once the terminal answered";
  }
}

TEST(InputModes, OnAndOffInOppositeOrder) {
  InputModes m{.mouseOn = "M", .mouseOff = "m", .pasteOn = "P", .pasteOff = "p", .keyboardQuery = "", .keyboardLevel = false};
  EXPECT_EQ(m.On(), "MP");
  EXPECT_EQ(m.Off(), "pm");
  m.keyboardLevel = true;
  EXPECT_EQ(m.On(), "MP\x1b[>1u");
  // Off pops the keyboard level first, then undoes paste and mouse: "\x1b[<u", "p", "m".
  EXPECT_EQ(m.Off(), "\x1b[<upm");
}

TEST(InputModes, TheProtocolIsSpokenWhereItsFlagsComeBeforeTheAttributes) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // as the answers arrive
    bool flags, attributes;
    std::string left;  // what stays: keys typed meanwhile, other answers
  };
  const Case cases[] = {
      {"flags, then attributes", {"\x1b[?1u\x1b[?62;22c"}, true, true, ""},
      {"attributes only", {"\x1b[?1;2c"}, false, true, ""},
      {"flags after the attributes", {"\x1b[?6c\x1b[?0u"}, false, true, ""},
      {"nothing yet", {""}, false, false, ""},
      {"split across reads", {"\x1b[?", "0u\x1b[?62", ";22c"}, true, true, ""},
      {"keys and cursor reports stay in order", {"a\x1b[?0ub\x1b[1;3R\x1b[?62cc"}, true, true, "ab\x1b[1;3Rc"},
      {"a key that looks alike stays", {"\x1b[1;5u\x1b[?x"}, false, false, "\x1b[1;5u\x1b[?x"},
  };
  for (const Case& c : cases) {
    KeyboardAnswers answers;
    std::string got;
    // Both got and answers live across the reads. In the split case the second read completes
    // "\x1b[?0u" but leaves "\x1b[?62" without its end until ";22c" arrives. Flags of 0 count as
    // an answer too; flags after the attributes are removed from the input but do not count.
    for (const std::string& r : c.reads) {
      got += r;
      TakeKeyboardAnswers(got, answers);
    }
    EXPECT_EQ(answers.flags, c.flags) << c.what;
    EXPECT_EQ(answers.attributes, c.attributes) << c.what;
    EXPECT_EQ(got, c.left) << c.what;
  }
}
