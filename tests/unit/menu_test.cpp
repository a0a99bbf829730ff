// Start-up, the control directory from util.cfg, and the main menu.
#include "harness.h"
#include "forms/forms.h"
#include "config/control_dir.h"

#include <set>

// Runs the start-up and the main menu on queued keys and compares the globals and the text screen
// they leave. A case writes util.cfg first, since StartUp reads it into ControlDir and
// ControlDirShown, then queues its keys and enters MainMenu. RunUntilKeysRunOut stops the menu
// where it waits for a key that is not there, while a direct call to MainMenu has to return by
// itself. RowText takes the row, then the first and last column, both included; CellAttr takes the
// column before the row.
class MenuTest : public ProgramTest {};

TEST_F(MenuTest, LoadControlDirFromUtilCfgContents) {
  struct Case {
    const char* name;
    std::string content;
    std::string dir, shown;
  };
  const std::string forty3(43, 'd'), forty4(44, 'e'), hundred(100, 'f');
  // 43 bytes are shown whole; 44 become the first 40 and two dots on the screen, while ControlDir
  // keeps up to 80. The NUL case passes its length of 6, as a plain literal would end at the NUL.
  const Case cases[] = {
      {"one CR LF line", "C:\\BBS\\\r\n", "C:\\BBS\\", "C:\\BBS\\"},
      {"later lines ignored", "/bbs/ctl/\r\nsecond\r\n", "/bbs/ctl/", "/bbs/ctl/"},
      {"empty file", "", "", ""},
      {"empty first line", "\r\nlater", "", ""},
      {"no line end", "/x/", "/x/", "/x/"},
      {"ends at Ctrl-Z", "/a/\x1a/b/", "/a/", "/a/"},
      {"blanks kept", "  /d/  \r\n", "  /d/  ", "  /d/  "},
      {"43 shown whole", forty3, forty3, forty3},
      {"44 shortened on screen only", forty4, forty4, forty4.substr(0, 40) + ".."},
      {"only 80 taken", hundred + "\r\n", hundred.substr(0, 80), hundred.substr(0, 40) + ".."},
      {"NUL and escapes kept as bytes", std::string("a\0\x1b[2J", 6), std::string("a\0\x1b[2J", 6), std::string("a\0\x1b[2J", 6)},
  };
  for (const Case& c : cases) {
    WriteFile("util.cfg", c.content);
    StartUp();
    EXPECT_EQ(ControlDir, c.dir) << c.name;
    EXPECT_EQ(ControlDirShown, c.shown) << c.name;
  }
}

// However its first line ends, the same directory: the menu shows it as it
// stands and the next save goes into it, not into a name with a line end.
TEST_F(MenuTest, TheFirstLineEndsAtEveryKindOfLineEnd) {
  struct Case {
    const char* name;
    std::string content;
    std::string dir;    // ControlDir, and so what the menu shows after "Каталог:"
    std::string saved;  // the file the next save writes
  };
  const Case cases[] = {
      {"LF", "ctl/\nlater\n", "ctl/", "ctl/fgroups.ctl"},
      {"CR LF", "ctl/\r\nlater\r\n", "ctl/", "ctl/fgroups.ctl"},
      {"CR", "ctl/\rlater\r", "ctl/", "ctl/fgroups.ctl"},
      {"LF CR", "ctl/\n\rlater\n\r", "ctl/", "ctl/fgroups.ctl"},
      {"none", "ctl/", "ctl/", "ctl/fgroups.ctl"},
      {"LF after blanks, which stay", " ctl/ \n", " ctl/ ", " ctl/ fgroups.ctl"},
      {"LF at once: an empty line", "\nctl/\n", "", "fgroups.ctl"},
  };
  // In the blanks case " ctl/ " plus "fgroups.ctl" splits at the slash into the directory " ctl"
  // and the file " fgroups.ctl", hence the second directory.
  fs::create_directory("ctl");
  fs::create_directory(" ctl");
  const std::string section = ";\r\n[FileGroup]\r\nName           \"a\"\r\nGroup_Tag      b\r\nShow_Security  c\r\n";
  for (const Case& c : cases) {
    WriteFile("util.cfg", c.content);
    StartUp();
    EXPECT_EQ(ControlDir, c.dir) << c.name;
    RunUntilKeysRunOut(MainMenu);
    // Columns 7 to 74 are 68 cells, 8 for the label and 60 for the directory with its blanks, so a
    // line end left in the name would break the match.
    EXPECT_EQ(RowText(4, 7, 74), "Каталог:" + c.dir + std::string(60 - c.dir.size(), ' ')) << c.name;

    Keys("a\rb\rc\ry");
    FileGroupForm();
    EXPECT_EQ(ReadFile(c.saved), section) << c.name;
    std::set<std::string> files;
    // directory_iterator does not descend, so each directory is listed by itself; lexically_normal
    // turns "./util.cfg" into "util.cfg" to match the expected names.
    for (const char* dir : {".", "ctl", " ctl"})
      for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.insert(e.path().lexically_normal().string());
    EXPECT_EQ(files, (std::set<std::string>{c.saved, "util.cfg"})) << c.name << ": the section and util.cfg, nothing else";
    // Left in place, ctl/fgroups.ctl would turn up in the file set of the later case that saves
    // under " ctl".
    fs::remove(c.saved);
  }
}

TEST_F(MenuTest, MissingUtilCfgShowsTheCurrentDirectoryText) {
  for (bool asDirectory : {false, true}) {
    if (asDirectory) fs::create_directory("util.cfg");
    StartUp();
    EXPECT_EQ(ControlDir, "");
    // The 15 characters are padded with 27 blanks to 42, the width of a shortened directory's 40
    // and two dots.
    EXPECT_EQ(ControlDirShown, Cp("Текущий каталог") + std::string(27, ' '));
    // On the second pass util.cfg exists as a directory, so mere existence would be the wrong
    // question.
    EXPECT_FALSE(fs::is_regular_file("util.cfg")) << "no file is created";
  }
  EXPECT_EQ(MsgAreaValues[msgarea::BaseType], "Hudson ");
  EXPECT_EQ(MsgAreaValues[msgarea::ScanPrivMail], "YES");
}

TEST_F(MenuTest, UnreadableUtilCfgStopsWithTheReport) {
  // An ordinary file whose reading fails: the process's own memory at offset 0.
  fs::create_symlink("/proc/self/mem", "util.cfg");
  try {
    StartUp();
    FAIL() << "expected the I/O error stop";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(IoErrorReport(stop).substr(0, 18), "Runtime error 100 ") << IoErrorReport(stop);
    EXPECT_EQ(stop.code, 100);
  }
}

TEST_F(MenuTest, MenuScreenAsDrawn) {
  WriteFile("util.cfg", "/srv/bbs/\r\n");
  StartUp();
  RunUntilKeysRunOut(MainMenu);
  EXPECT_EQ(RowText(0), RowText(23)) << "the title on rows 0 and 23";
  EXPECT_EQ(RowText(0, 8, 37), "Kestrel utilit version 2.8beta");
  EXPECT_EQ(CellAttr(0, 0), 0x74);
  EXPECT_EQ(CellAttr(79, 23), 0x74);
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(CellAttr(0, 24), 0x07);
  EXPECT_EQ(RowText(1, 0, 2), "░░░");
  EXPECT_EQ(CellAttr(0, 1), 0x07);
  EXPECT_EQ(RowText(4, 7, 23), "Каталог:/srv/bbs/");
  EXPECT_EQ(CellAttr(7, 4), 0x4E);
  // Column 24 is the first after the 17 characters from column 7; in 0x44 foreground and
  // background are equal, so no character shows there.
  EXPECT_EQ(CellAttr(24, 4), 0x44);
  EXPECT_EQ(RowText(9, 30, 45), "Файловая область");
  EXPECT_EQ(CellAttr(30, 9), 0x1E) << "item 1 highlighted";
  EXPECT_EQ(CellAttr(45, 9), 0x1E);
  EXPECT_EQ(CellAttr(46, 9), 0x33) << "the highlight is as wide as the text";
  EXPECT_EQ(RowText(16, 30, 44), "     Выход     ");
  EXPECT_EQ(CellAttr(30, 16), 0x3C);
  EXPECT_EQ(CellAttr(51, 19), 0x00) << "the window's shadow";
  EXPECT_EQ(Cursor.x, 46) << "the cursor stands after the highlighted item";
  EXPECT_EQ(Cursor.y, 9);
  EXPECT_FALSE(Cursor.Hidden());
}

TEST_F(MenuTest, MovingTheHighlight) {
  struct Case {
    const char* name;
    std::string keys;
    int row;
  };
  // An arrow arrives as two bytes, NUL and then H or P. The NUL is built with a count because a
  // literal beginning with it would convert to an empty string.
  const std::string up = std::string(1, '\0') + "H", down = std::string(1, '\0') + "P";
  // PPPH without the NUL goes from row 9 to 12 and back to 11; lower-case h and p move nothing.
  for (const Case& c : {Case{"Up from item 1 to 8", up, 16}, Case{"Down from 8 to 1", up + down, 9},
                        Case{"H and P", "PPPH", 11}, Case{"other keys stay", "1hp\t" + std::string(1, '\0') + ";", 9}}) {
    StartUp();
    Keys(c.keys);
    RunUntilKeysRunOut(MainMenu);
    for (int row = 9; row <= 16; ++row)
      EXPECT_EQ(CellAttr(30, row), row == c.row ? 0x1E : 0x3C) << c.name << " row " << row;
  }
}

TEST_F(MenuTest, EscOrExitEndsWithTheFarewell) {
  // The third entry goes Up from item 1 to 8, which is Exit, and takes it with Enter.
  for (const std::string& keys : std::vector<std::string>{"\x1b", "PP\x1b", std::string(1, '\0') + "H\r"}) {
    StartUp();
    Keys(keys);
    MainMenu();
    EXPECT_EQ(KeysQueued(), 0u);
    EXPECT_EQ(RowText(0), std::string(80, ' '));
    EXPECT_EQ(RowText(1, 0, 6), "Kestrel");
    EXPECT_EQ(RowText(2, 0, 21), "Have a nice kestrel...");
    EXPECT_EQ(CellAttr(0, 2), 0x0F);
    EXPECT_EQ(CellAttr(30, 2), 0x07);
    EXPECT_EQ(Cursor.x, 0);
    EXPECT_EQ(Cursor.y, 3);
  }
}

TEST_F(MenuTest, EachItemRunsItsActionAndTheMenuComesBackOnItemOne) {
  // Item 2 is the file-group form: it asks its first field at (16, 4).
  Keys(std::string(1, '\0') + "P\r");
  RunUntilKeysRunOut(MainMenu);
  EXPECT_EQ(RowText(2, 23, 55), "[ Бланк создания файловых групп ]");
  EXPECT_EQ(CellAttr(16, 4), 0xAA) << "the marker of the first input";

  StartUp();
  Keys("P\r\r\r\rn");  // file group, three Enters, "n"
  RunUntilKeysRunOut(MainMenu);
  EXPECT_EQ(RowText(9, 30, 45), "Файловая область");
  EXPECT_EQ(CellAttr(30, 9), 0x1E);
  EXPECT_EQ(CellAttr(30, 10), 0x3C);
}
