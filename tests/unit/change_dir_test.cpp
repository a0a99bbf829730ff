// The change-directory dialog and the rewrite of util.cfg.
#include "harness.h"
#include "shell/change_dir_dialog.h"
#include "config/control_dir.h"

// Types keys into the change-directory dialog and checks what it leaves on the screen, in
// ControlDir and in util.cfg. Order matters: a test that depends on an old util.cfg writes it
// first, StartUp then loads it into memory, and Keys queues the input before the dialog or the
// menu runs. Tests that count directory entries do so to catch temporary files left behind, so an
// extra file made in the working directory changes the expected number.
class ChangeDirTest : public ProgramTest {};

TEST_F(ChangeDirTest, TypedPrefixGoesToMemoryAndUtilCfg) {
  struct Case {
    const char* name;
    std::string keys, dir, shown;
  };
  // Fifty characters is the most the field takes. The q typed after them is refused, and the shown
  // form is the first 40 and two dots, 42 characters in all.
  const std::string fifty(50, 'p');
  const Case cases[] = {
      {"a path", "/srv/bbs/\r", "/srv/bbs/", "/srv/bbs/"},
      {"Enter at once", "\r", "", ""},
      {"Esc keeps what was typed", "/a/b\x1b", "/a/b", "/a/b"},
      {"blanks and Cyrillic kept", Cp("  Каталог ") + "\r", Cp("  Каталог "), Cp("  Каталог ")},
      {"51st character refused", fifty + "q\r", fifty, fifty.substr(0, 40) + ".."},
  };
  for (const Case& c : cases) {
    WriteFile("util.cfg", "/old/\r\nsecond line\r\n");
    StartUp();
    Keys(c.keys);
    ChangeDirDialog();
    EXPECT_EQ(ControlDir, c.dir) << c.name;
    EXPECT_EQ(ControlDirShown, c.shown) << c.name;
    // An empty entry is written too: Enter at once leaves only CR LF, not the old /old/.
    EXPECT_EQ(ReadFile("util.cfg"), c.dir + "\r\n") << c.name << ": one line, later lines gone";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "no new file left beside it";
}

TEST_F(ChangeDirTest, DialogDrawsItsBoxAndPutsTheMenuBack) {
  RunUntilKeysRunOut(MainMenu);
  const auto menu = ScreenMemory;
  Keys("ab");
  RunUntilKeysRunOut(ChangeDirDialog);
  EXPECT_EQ(RowText(9, 7, 22), "Сменить каталог:");
  EXPECT_EQ(CellAttr(7, 9), 0x1E);
  EXPECT_EQ(RowText(9, 23, 25), "abo");
  EXPECT_EQ(CellAttr(73, 9), 0x70);
  EXPECT_EQ(CellAttr(74, 9), 0x11);
  EXPECT_EQ(CellAttr(77, 11), 0x00) << "the box's shadow";
  // The run above stopped with the box still open, so the menu is put back for the next dialog to
  // open over and restore.
  ScreenMemory = menu;
  Keys("\r");
  ChangeDirDialog();
  // A cell is two bytes, character then attribute, and a row 160: the attribute of x 5, y 8 is at
  // 10 + 1280 + 1 = 1291. The range takes in the shadow as well as the box.
  for (int x = 5; x <= 77; ++x)
    for (int y = 8; y <= 11; ++y) EXPECT_EQ(CellAttr(x, y), menu[2 * x + 160 * y + 1]) << x << "," << y;
}

TEST_F(ChangeDirTest, BackspaceTakesTheMarkerBackWithTheCharacter) {
  Keys("abc\b\b");
  RunUntilKeysRunOut(ChangeDirDialog);
  EXPECT_EQ(CellChar(23, 9), 'a');
  EXPECT_EQ(CellChar(24, 9), 'o') << "the marker on the character taken back";
  EXPECT_EQ(CellAttr(24, 9), 0xAA);
  // After abc the marker stood at 26 and c at 25; both cells must be background again.
  for (int x : {25, 26}) {
    EXPECT_EQ(CellChar(x, 9), 176) << "no marker left behind at " << x;
    EXPECT_EQ(CellAttr(x, 9), 0x70) << x;
  }
}

TEST_F(ChangeDirTest, MenuShowsTheNewDirectoryAndTheNextStartLoadsIt) {
  Keys("PPPPPP\r/new/dir/\r");
  RunUntilKeysRunOut(MainMenu);
  EXPECT_EQ(RowText(4, 7, 24), "Каталог:/new/dir/ ");
  EXPECT_EQ(CellAttr(30, 9), 0x1E) << "item 1 highlighted again";
  StartUp();
  EXPECT_EQ(ControlDir, "/new/dir/");
}

TEST_F(ChangeDirTest, FailedRewriteKeepsTheOldUtilCfgAndReports) {
  struct Case {
    const char* name;
    std::function<bool()> arrange;
    std::function<void()> undo;
    int code;
  };
  const Case cases[] = {
      {"immutable util.cfg",
       [] { WriteFile("util.cfg", "/old/\r\n"); return Chattr("+i", "util.cfg"); },
       [] { Chattr("-i", "util.cfg"); }, 5},
      {"a directory named util.cfg",
       [] { fs::create_directory("util.cfg"); return true; }, [] {}, 5},
  };
  for (const Case& c : cases) {
    // Clears what the case before left, be it a file or a directory.
    fs::remove_all("util.cfg");
    if (!c.arrange()) {
      c.undo();
      std::printf("skipped, chattr is not available here: %s\n", c.name);
      continue;
    }
    // The directory case has no contents to compare, so only a regular file is read before and
    // after.
    const bool wasFile = fs::is_regular_file("util.cfg");
    const std::string before = wasFile ? ReadFile("util.cfg") : "";
    StartUp();
    Keys("/new/\r");
    try {
      ChangeDirDialog();
      ADD_FAILURE() << c.name << ": expected the I/O error stop";
    } catch (const IoErrorStop& stop) {
      EXPECT_EQ(stop.code, c.code) << c.name;
      // The 26 characters are "Runtime error 005 at 0002:", a length that holds for one-digit
      // codes only.
      EXPECT_EQ(IoErrorReport(stop).substr(0, 26), "Runtime error 00" + std::to_string(c.code) + " at 0002:") << c.name;
    }
    if (wasFile) EXPECT_EQ(ReadFile("util.cfg"), before) << c.name;
    // The immutable flag must go before the next case, whose remove_all could not delete the file
    // otherwise.
    c.undo();
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << c.name << ": nothing left beside it";
  }
}

TEST_F(ChangeDirTest, RewriteKeepsModeOwnerAndLinkAndWorksWhereNoNewFileMayBe) {
  // A symbolic link is followed: its target is rewritten, the link stays.
  fs::create_directory("conf");
  WriteFile("conf/real.cfg", "/old/\r\n");
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("conf/real.cfg", mode, fs::perm_options::replace);
  fs::create_symlink("conf/real.cfg", "util.cfg");
  StartUp();
  Keys("/new/\r");
  ChangeDirDialog();
  EXPECT_TRUE(fs::is_symlink("util.cfg"));
  EXPECT_EQ(ReadFile("conf/real.cfg"), "/new/\r\n");
  EXPECT_EQ(fs::status("conf/real.cfg").permissions() & fs::perms::all, mode) << "0640 stays 0640";
  EXPECT_EQ(std::distance(fs::directory_iterator("conf"), fs::directory_iterator()), 1) << "nothing beside it";

  // A directory that takes no new file: util.cfg is rewritten in place.
  fs::remove("util.cfg");
  // The old text is longer than the new, so a rewrite in place that did not cut the file would
  // leave a tail.
  WriteFile("util.cfg", "/old/and/a/longer/line/\r\nsecond line\r\n");
  // An immutable directory refuses new, renamed and removed entries, but files already in it can
  // still be written.
  if (!Chattr("+i", ".")) GTEST_SKIP() << "chattr is not available here";
  StartUp();
  Keys("/in/place/\r");
  // A throw is recorded without ending the test, so the flag is still cleared below.
  EXPECT_NO_THROW(ChangeDirDialog());
  Chattr("-i", ".");
  EXPECT_EQ(ReadFile("util.cfg"), "/in/place/\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2) << "util.cfg and conf only";
}

TEST_F(ChangeDirTest, AStaleNewFileOfAGoneProgramIsRemovedAtStart) {
  WriteFile("util.cfg", "/old/\r\n");
  WriteFile("util.cfg.new~999999999", "/half");  // no such process can run
  WriteFile(("util.cfg.new~" + std::to_string(getpid())).c_str(), "/ours, running");
  StartUp();
  EXPECT_FALSE(fs::exists("util.cfg.new~999999999"));
  EXPECT_TRUE(fs::exists("util.cfg.new~" + std::to_string(getpid()))) << "a running program's is left alone";
  EXPECT_EQ(ControlDir, "/old/");
}

TEST_F(ChangeDirTest, FullDiskKeepsTheOldUtilCfg) {
  fs::create_directory("small");
  if (std::system("mount -t tmpfs -o size=8k tmpfs small 2>/dev/null") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Entered only after the mount: a working directory taken earlier would be the covered one, on
  // the big disk.
  fs::current_path("small");
  WriteFile("util.cfg", "/old/\r\n");
  WriteFile("filler", std::string(8192, 'x'));  // what the disk could take and a bit more
  StartUp();
  Keys(std::string(50, 'n') + "\r");
  try {
    ChangeDirDialog();
    ADD_FAILURE() << "expected the I/O error stop";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(stop.code, 101);
  }
  EXPECT_EQ(ReadFile("util.cfg"), "/old/\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
  // A file system that is some process's working directory is busy and cannot be unmounted, so the
  // test leaves it first.
  fs::current_path("..");
  std::system("umount small");
}

TEST_F(ChangeDirTest, ANewFileLeftByAnEarlierRunDoesNotBlockTheRewrite) {
  // The suffix is this process's own number, so the rewrite finds the name for its new file
  // already taken.
  const std::string stale = "util.cfg.new~" + std::to_string(getpid());
  WriteFile(stale, "half");
  Keys("/d/\r");
  ChangeDirDialog();
  EXPECT_EQ(ReadFile("util.cfg"), "/d/\r\n");
  EXPECT_FALSE(fs::exists(stale));
}
