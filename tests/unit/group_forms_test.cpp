// The group forms and what every form shares: the save question, the
// create-or-append of the control file and the section layout.
#include <sys/wait.h>

#include "forms/control_file.h"
#include "forms/forms.h"
#include <sys/stat.h>

#include "harness.h"
#include "config/control_dir.h"

namespace {

// These tests type whole runs of the group forms as key bytes and compare the control file and the
// screen cells with what is expected. Keys are queued before a form is called, and the form then
// takes them as if typed; when it needs one more, NoMoreKeys ends the run and leaves the screen to
// be read. GroupSection builds a saved section independently of the forms, so a change of layout
// has to be made here too. ControlDir and the twin value arrays are shared program state, which is
// why tests set the directory before the call and clear leftover keys between cases.
std::string GroupSection(std::string_view header, const std::string& name, const std::string& tag,
                         const std::string& security) {
  return ";\r\n" + std::string(header) + "\r\nName           \"" + name + "\"\r\nGroup_Tag      " + tag +
         "\r\nShow_Security  " + security + "\r\n";
}

}  // namespace

class GroupFormTest : public ProgramTest {
 protected:
  // One use of the file-group form typed and answered.
  void FileGroup(const std::string& name, const std::string& tag, const std::string& sec, const char* answer = "y") {
    // Enter closes each of the three inputs, and the answer goes to the save question without an
    // Enter. An empty argument leaves just its Enter, so the field is saved empty.
    Keys(name + "\r" + tag + "\r" + sec + "\r" + answer);
    FileGroupForm();
  }
};

TEST_F(GroupFormTest, SectionBytesForValueSets) {
  struct Case {
    const char* name;
    std::string n, t, s;
  };
  const std::string forty(40, 'N');
  const Case cases[] = {
      {"plain", "Files", "FILES", "10"},
      {"empty values", "", "", ""},
      {"quote kept in the name", "a\"b", "t", "x"},
      {"Cyrillic, CP866 bytes", Cp("Архивы"), Cp("АРХ"), Cp("ур")},
      {"full length", forty, std::string(40, 'T'), "999999"},
      {"six blanks as the level", "n", "t", "      "},
  };
  // The file is not removed between cases, so expected grows with it: after the third case it must
  // hold three sections in order. This checks appending along with the bytes.
  std::string expected;
  for (const Case& c : cases) {
    FileGroup(c.n, c.t, c.s);
    expected += GroupSection("[FileGroup]", c.n, c.t, c.s);
    EXPECT_EQ(ReadFile("fgroups.ctl"), expected) << c.name;
  }
  Keys("Mail\rMAIL\r5\ry");
  MsgGroupForm();
  EXPECT_EQ(ReadFile("mgroups.ctl"), GroupSection("[MsgGroup]", "Mail", "MAIL", "5"));
  EXPECT_EQ(MsgGroupValues[group::Name], "Mail");
  // The last file-group case typed six blanks, and the mail form run since then must not have
  // overwritten them with its "5".
  EXPECT_EQ(FileGroupValues[group::ShowSecurity], "      ") << "the twins keep their own values";
}

TEST_F(GroupFormTest, FormScreen) {
  // With no keys queued, the form draws itself and stops at its first request for a key, so the
  // cells show the untouched form.
  Keys("");
  RunUntilKeysRunOut(MsgGroupForm);
  EXPECT_EQ(RowText(2, 23, 55), "[ Бланк создания почтовых групп ]");
  EXPECT_EQ(CellAttr(23, 2), 0x1F);
  EXPECT_EQ(CellChar(22, 2), 205);
  EXPECT_EQ(RowText(4, 7, 15), "Название:");
  EXPECT_EQ(CellAttr(7, 4), 0x1E);
  EXPECT_EQ(RowText(6, 7, 10), "Таг:");
  EXPECT_EQ(RowText(8, 7, 22), "Уровень доступа:");
  struct Slot { int row, first, last; };
  // Each slot is one cell wider than the longest value typed in these tests: 16..56 is 41 cells
  // for 40 characters, 23..29 is 7 for 6.
  for (const Slot s : {Slot{4, 16, 56}, Slot{6, 11, 51}, Slot{8, 23, 29}}) {
    EXPECT_EQ(CellAttr(s.first - 1, s.row), 0x1E) << s.row;
    // Row 4 is checked from column 17, because cell 16 holds the marker of the active input,
    // tested separately below.
    for (int x = s.first + (s.row == 4); x <= s.last; ++x) EXPECT_EQ(CellAttr(x, s.row), 0x70) << s.row << "," << x;
    EXPECT_EQ(CellAttr(s.last + 1, s.row), 0x11) << s.row;
  }
  EXPECT_EQ(CellAttr(16, 4), 0xAA) << "the first input's marker";
  EXPECT_EQ(RowText(23, 8, 37), "Kestrel utilit version 2.8beta");
  EXPECT_EQ(RowText(1, 1, 3), "░░░");
  std::string shade;
  for (int i = 0; i < 78; ++i) shade += "░";
  EXPECT_EQ(RowText(11, 1, 78), shade) << "the backdrop covers the menu's windows";
  EXPECT_EQ(CellAttr(1, 11), 0x07);
}

TEST_F(GroupFormTest, EscInAnInputMovesOnAndTheFormStillAsks) {
  // Esc closes an input just as Enter does and keeps the typed text. The literal is split after
  // \x1b because c and d are hex digits and would be read as part of the escape; y is not one, so
  // the last Esc needs no split.
  Keys("ab\x1b" "cd\rlevel\x1by");
  FileGroupForm();
  EXPECT_EQ(ReadFile("fgroups.ctl"), GroupSection("[FileGroup]", "ab", "cd", "level"));
}

TEST_F(GroupFormTest, SaveQuestionKeys) {
  struct Case {
    const char* name;
    std::string keys;
    bool saved;
  };
  const Case cases[] = {
      {"y saves", "y", true},
      {"n goes back", "n", false},
      {"Esc goes back", "\x1b", false},
      {"Y and N are read past", "YNy", true},
      {"other keys read past", "q\r 1n", false},
      {"Alt+2 arrives as 0 and 121", std::string(1, '\0') + "y", true},
      {"Alt+F7 arrives as 0 and 110", std::string(1, '\0') + "n", false},
  };
  for (const Case& c : cases) {
    // Whether the file exists is the sign of a save, so one left by an earlier case would hide a
    // wrong "goes back".
    fs::remove("fgroups.ctl");
    ResetKeyboard();
    Keys("a\rb\rc\r" + c.keys);
    FileGroupForm();
    EXPECT_EQ(fs::exists("fgroups.ctl"), c.saved) << c.name;
    // Nothing may be left over: the form reads past the other keys and stops exactly at the
    // answer.
    EXPECT_EQ(KeysQueued(), 0u) << c.name;
  }
  Keys("a\rb\rc\r");
  RunUntilKeysRunOut(FileGroupForm);
  EXPECT_EQ(RowText(11, 27, 51), "Сохранить настройки?(Y/N)");
  EXPECT_EQ(CellAttr(27, 11), 0x4F);
  EXPECT_EQ(CellAttr(62, 13), 0x00) << "the box's shadow";
}

TEST_F(GroupFormTest, AppendingCutsACtrlZTailWithinTheLast128Bytes) {
  struct Case {
    const char* name;
    std::string before, kept;
  };
  const std::string far(200, 'x');
  const Case cases[] = {
      {"no file yet", "", ""},
      {"ends with a line end", ";\r\n[FileGroup]\r\n", ";\r\n[FileGroup]\r\n"},
      {"last line without a line end", "Name x", "Name x"},
      {"Ctrl-Z at the end", "old\r\n\x1a", "old\r\n"},
      {"Ctrl-Z and junk after it", "old\r\n\x1ajunk\x1a\r\n", "old\r\n"},
      {"Ctrl-Z further than 128 bytes", "old\x1a" + far, "old\x1a" + far},
      {"Ctrl-Z exactly 128 from the end", "abc\x1a" + std::string(127, 'y'), "abc"},
  };
  for (const Case& c : cases) {
    fs::remove("fgroups.ctl");
    if (!c.before.empty() || std::string(c.name) != "no file yet") WriteFile("fgroups.ctl", c.before);
    FileGroup("n", "t", "s");
    EXPECT_EQ(ReadFile("fgroups.ctl"), c.kept + GroupSection("[FileGroup]", "n", "t", "s")) << c.name;
  }
}

TEST_F(GroupFormTest, ControlDirIsJoinedToTheFileNameAsItStands) {
  fs::create_directory("ctl");
  struct Case {
    const char* name;
    std::string dir;
    fs::path file;
  };
  // The four cases lead to four different files, so each holds a single section although nothing
  // is removed between them.
  const Case cases[] = {
      {"empty: the current directory", "", "fgroups.ctl"},
      {"with its separator", "ctl/", "ctl/fgroups.ctl"},
      {"without: the names run together", "ctl", "ctlfgroups.ctl"},
      {"blanks kept", "ctl/ a", "ctl/ afgroups.ctl"},
  };
  for (const Case& c : cases) {
    ControlDir = c.dir;
    FileGroup("n", "t", "s");
    EXPECT_EQ(ReadFile(c.file), GroupSection("[FileGroup]", "n", "t", "s")) << c.name;
  }
}

TEST_F(GroupFormTest, ALongJoinedNameIsNotCut) {
  // The joined name has 70 + 1 + 11 = 82 characters.
  const std::string dir = std::string(70, 'd') + "/";
  fs::create_directory(dir);
  ControlDir = dir;
  FileGroup("n", "t", "s");
  EXPECT_TRUE(fs::exists(dir + "fgroups.ctl"));
  // The directory made above must be the sole entry here; a name cut short within its d's would
  // have added a second.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "no file of a cut name";
}

TEST_F(GroupFormTest, AControlFileThatCannotBeOpenedShowsTheBox) {
  struct Case {
    const char* name;
    std::string dir;
    std::function<bool()> arrange;
  };
  const Case cases[] = {
      {"missing directory", "nowhere/", [] { return true; }},
      {"a plain file as the directory", "plain/", [] { WriteFile("plain", "x"); return true; }},
      {"a directory named like the file", "", [] { fs::create_directory("fgroups.ctl"); return true; }},
      {"a name too long for the system", std::string(300, 'L') + "/", [] { return true; }},
      {"a NUL from util.cfg", std::string("a\0b/", 4), [] { return true; }},
      {"an immutable control file", "imm/", [] {
         fs::create_directory("imm");
         WriteFile("imm/fgroups.ctl", "old\r\n");
         return Chattr("+i", "imm/fgroups.ctl");
       }},
      // Not a file to append to: no Runtime error, no wait for a reader.
      {"a FIFO as the control file", "fifo/", [] {
         fs::create_directory("fifo");
         return mkfifo("fifo/fgroups.ctl", 0644) == 0;
       }},
      {"a link to a device as the control file", "dev/", [] {
         fs::create_directory("dev");
         fs::create_symlink("/dev/null", "dev/fgroups.ctl");
         return true;
       }},
  };
  for (const Case& c : cases) {
    if (!c.arrange()) {
      std::printf("skipped, chattr is not available here: %s\n", c.name);
      continue;
    }
    ControlDir = c.dir;
    ResetKeyboard();
    Keys("n\rt\rs\ry");
    try {
      FileGroupForm();
      // A normal return is the failure here: the keys end with the answer, so a form showing the
      // box must ask for one more and throw NoMoreKeys, which the empty handler accepts.
      ADD_FAILURE() << c.name << ": the box waits for a key";
    } catch (const NoMoreKeys&) {
    } catch (const IoErrorStop& stop) {
      ADD_FAILURE() << c.name << ": " << IoErrorReport(stop);
    }
    EXPECT_EQ(RowText(11, 30, 44), "Путь не найден!") << c.name;
    EXPECT_EQ(CellAttr(30, 11), 0x1E) << c.name;
    EXPECT_EQ(CellAttr(21, 11), 0x11) << c.name;
    // The key that dismisses it stays for the menu; the save box is back.
    ResetKeyboard();
    Keys("n\rt\rs\ry\r");
    FileGroupForm();
    EXPECT_EQ(KeysQueued(), 1u) << c.name;
    EXPECT_EQ(RowText(11, 27, 51), "Сохранить настройки?(Y/N)") << c.name;
    ResetKeyboard();
  }
  // The file is written before chattr is tried, so it exists even if that case was skipped. The
  // flag has to be cleared, or the scratch directory could not be deleted.
  if (fs::exists("imm/fgroups.ctl")) {
    Chattr("-i", "imm/fgroups.ctl");
    EXPECT_EQ(ReadFile("imm/fgroups.ctl"), "old\r\n");
  }
  EXPECT_EQ(fs::status("fifo/fgroups.ctl").type(), fs::file_type::fifo) << "the FIFO stays a FIFO";
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character) << "and the device a device";
}

TEST_F(GroupFormTest, TheKeyThatDismissesTheBoxIsTheMenusNextKey) {
  ControlDir = "nowhere/";
  // Menu item 2, three fields, "y", then Enter dismisses the box and opens item 1.
  Keys("P\rn\rt\rs\ry\r");
  RunUntilKeysRunOut(MainMenu);
  EXPECT_EQ(RowText(2, 20, 55), "[ Бланк создания файловых областей ]");

  // The first run was broken off inside a form, so the program is started afresh. A single Esc
  // must then serve both the box and the menu; if the box used it up, MainMenu would throw
  // NoMoreKeys.
  StartUp();
  ControlDir = "nowhere/";
  Keys("P\rn\rt\rs\ry\x1b");
  MainMenu();  // Esc dismisses the box and then ends the program
  EXPECT_EQ(RowText(2, 0, 21), "Have a nice kestrel...");
}

TEST_F(GroupFormTest, FullDiskLeavesTheFileAsItWasAndReports101) {
  // The last page of the file nearly full: the section needs a page the disk lacks.
  const std::string before = std::string(4040, 'o') + "\r\n\x1a" "tail";
  // The disk stays mounted until this object goes at the end of the test, so both saves below meet
  // it full.
  const FullDisk disk("fgroups.ctl", before);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  ControlDir = "small/";
  Keys(std::string(40, 'N') + "\r" + std::string(40, 'T') + "\r999999\ry");
  try {
    FileGroupForm();
    ADD_FAILURE() << "expected the I/O error stop";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(stop.code, 101);
    // The first 22 characters are compared, which leaves the rest of the address after "at 0"
    // open.
    EXPECT_EQ(IoErrorReport(stop).substr(0, 22), "Runtime error 101 at 0");
  }
  EXPECT_EQ(ReadFile("small/fgroups.ctl"), before) << "its Ctrl-Z tail included";

  // A file the save created is removed again.
  ControlDir = "small/sub";
  fs::create_directory("small/sub");
  ResetKeyboard();
  Keys(std::string(40, 'N') + "\r\r\ry");
  EXPECT_THROW(FileGroupForm(), IoErrorStop);
  EXPECT_FALSE(fs::exists("small/subfgroups.ctl"));
}

TEST_F(GroupFormTest, TwoCopiesSavingAtOnceGiveWholeSections) {
  constexpr int kEach = 200;
  auto saver = [](char who) {
    for (int i = 0; i < kEach; ++i) {
      ResetKeyboard();
      PushKeyBytes(std::string(1, who) + std::to_string(i) + "\r" + std::string(30, who) + "\r" + std::to_string(i) + "\ry");
      FileGroupForm();
    }
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    saver('A');
    // _exit leaves without running destructors, so the child does not delete the scratch directory
    // the parent is still using.
    _exit(0);
  }
  saver('B');
  int status = 0;
  // The file may be read only once the child has finished, or its last sections could be absent.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string all = ReadFile("fgroups.ctl");
  std::string expected;
  std::size_t at = 0;
  int count[2] = {0, 0};
  while (at < all.size()) {
    // The first letter of the name, 32 bytes into a section, tells who wrote it. The two writers
    // may alternate in whatever order, but each one's numbers must rise from 0 without a gap:
    // after A0 the next A section has to be A1.
    const char who = all[at + std::string(";\r\n[FileGroup]\r\nName           \"").size()];
    ASSERT_TRUE(who == 'A' || who == 'B') << "at byte " << at;
    const int i = count[who - 'A']++;
    const std::string section =
        GroupSection("[FileGroup]", std::string(1, who) + std::to_string(i), std::string(30, who), std::to_string(i));
    // ASSERT rather than EXPECT, since after one mismatch the start of the next section is
    // unknown.
    ASSERT_EQ(all.substr(at, section.size()), section) << "at byte " << at;
    at += section.size();
  }
  // Whole sections alone would not reveal a lost save; the counts do, 200 for each writer.
  EXPECT_EQ(count[0], kEach);
  EXPECT_EQ(count[1], kEach);
}
