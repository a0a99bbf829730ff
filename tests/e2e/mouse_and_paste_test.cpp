// The real binary on a pseudo-terminal, used with the mouse and pastes
// through a real terminal emulator (libvterm), which reports clicks, the
// wheel and pastes in the forms the program asked for: every item of every
// list clicked writes the files the keys write, what must be ignored is,
// pastes go into fields as typed, and every mode is off again after every
// way out.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "headless_screen.h"
#include "pty_session.h"
#include "scratch_dir.h"
#include "screen/pick_list.h"
#include "terminal_view.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every file a run leaves, by name.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = FileBytes(e.path());
  return files;
}

std::unique_ptr<PtySession> Start(const fs::path& dir, const char* term = "xterm-256color", int cols = 80,
                                  int rows = 25, const std::vector<std::string>& args = {}, bool keyboardProtocol = false) {
  std::vector<std::string> argv{KESTREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  auto p = std::make_unique<PtySession>(argv, dir.string(), cols, rows, term, std::vector<std::string>{}, true,
                                        keyboardProtocol);
  p->WaitFor("Каталог:", 0, 5s);
  p->WaitUntilIdle(0);
  return p;
}

// One thing the user does, and the same thing with the keys.
struct Step {
  std::string keys;   // typed (and what the headless run gets for a click)
  int x = -1, y = -1;  // a left click there instead, when set
  std::string sent;   // or these bytes, as the terminal sends them in one go
};
Step Type(const std::string& keys) { return {keys}; }
// Bytes in one write, keys and clicks together, and the keys they must
// amount to.
Step Sent(const std::string& bytes, const std::string& meaning) { return {.keys = meaning, .sent = bytes}; }
// A left click at the cell as the terminal reports it in the SGR form: the
// press and the release.
std::string SgrClick(int x, int y) {
  const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}
// Item i of a pick list: a click on its first cell, or its last for even
// items; the keys are Down to it and Enter.
Step Pick(const PickListLayout& list, int i) {
  std::string keys;
  for (int k = 1; k < i; ++k) keys += std::string(1, '\0') + "P";
  const int width = static_cast<int>(list.items[static_cast<std::size_t>(i - 1)].size());
  return {keys + "\r", list.x + (i % 2 == 0 ? width - 1 : 0), list.y0 + i};
}
// The main menu's items, as its table has them.
constexpr TextView kMenuItems[] = {"Файловая область"_cp, "Файловая группа"_cp, "Почтовая область"_cp,
                                   "Почтовая группа"_cp,  "Уровень доступа"_cp, "Условия UPGRADER"_cp,
                                   "Сменить  каталог"_cp, "     Выход     "_cp};
constexpr PickListLayout kMenu{.items = kMenuItems, .x = 30, .y0 = 8, .normal = {12, 3}, .highlight = {14, 1}};
Step Menu(int i) { return Pick(kMenu, i); }

int Ended(PtySession& p);

// Whether the terminal comes to show text in cells x1..x2 of row y, within a few seconds.
bool ComesToShow(PtySession& p, int y, int x1, int x2, const std::string& text) {
  for (int i = 0; i < 250; ++i) {
    VtermScreen term;
    term.Feed(p.Output());
    if (term.RowText(y, x1, x2) == text) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Whether process pid comes to rest in a wait (not stopped, not ended) within a few seconds.
bool ComesToRest(pid_t pid) {
  for (int i = 0; i < 5000; ++i) {
    const char state = ProcessState(pid);
    if (state == 'S') return true;
    if (state == 'T' || state == 0) return false;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Runs the steps in the real program (clicks through the emulator) and the
// same keys headless in a directory of its own; both must leave the same files.
void ExpectSameFilesAsTheKeys(const std::vector<Step>& steps, const std::string& what) {
  const ScratchDir real("mouse"), headless("mouse-keys");
  for (const ScratchDir* d : {&real, &headless}) fs::create_directory(d->path() / "ctl");
  auto p = Start(real.path());
  std::string keys;
  for (const Step& s : steps) {
    keys += s.keys;
    const std::size_t from = p->OutputSize();
    if (!s.sent.empty()) p->Send(s.sent);
    else if (s.x >= 0) p->Click(s.x, s.y);
    else p->Send(s.keys);
    p->WaitUntilIdle(from);  // the next click is aimed at what this step shows
  }
  EXPECT_EQ(Ended(*p), 0) << what;
  ScreenAfter(headless.path(), keys);
  const auto files = FilesIn(real.path());
  EXPECT_FALSE(files.empty()) << what;
  EXPECT_EQ(files, FilesIn(headless.path())) << what;
}

// The exit code once the program has said farewell; it is killed if it
// has not within a few seconds.
int Ended(PtySession& p) {
  if (!p.WaitFor("Have a nice kestrel...", 0, 5s)) {
    ADD_FAILURE() << "no farewell";
    p.Signal(SIGKILL);
  }
  return p.ExitCode();
}

class MouseAndPaste : public ::testing::Test {
 protected:
  ScratchDir scratch_{"mouse"}, headless_{"headless"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

TEST_F(MouseAndPaste, EveryItemOfTheMenuAndOfTheFormsListsClickedWritesWhatTheKeysWrite) {
  ExpectSameFilesAsTheKeys({Menu(1), Type("Area1\r/d/\r/f\r/u/\r1\r2\r"), Pick(ScanNewFilesPick, 1), Type("y"),
                            Menu(1), Type("Area2\r/d/\r/f\r/u/\r3\r4\r"), Pick(ScanNewFilesPick, 2), Type("y"),
                            Menu(2), Type("FG\rTAG\r5\ry"), Menu(4), Type("MG\rTAG\r6\ry"),
                            Menu(5), Type("20\r60\r1024\r08-20\r0\ry"), Menu(8)},
                           "file areas, groups, an access level");
  std::vector<Step> areas;
  for (int k = 1; k <= 4; ++k) {
    const std::string n = std::to_string(k);
    for (const Step& s : {Menu(3), Type("Area" + n + "\r2:5020/" + n + "\rOrigin\r"), Pick(BaseTypePick, k),
                          Type("/msg/" + n + "\r" + n + "\r"), Pick(PrivMailPick, k % 2 + 1), Type("10\r20\r90\ry")})
      areas.push_back(s);
  }
  areas.push_back(Menu(8));
  ExpectSameFilesAsTheKeys(areas, "message areas");
  ExpectSameFilesAsTheKeys(
      {Menu(6), Pick(ConditionPick, 1), Type("50\r"), Pick(OutputPick, 1), Type("up1.txt\r"), Pick(DurationPick, 1),
       Type("10\r20\ry"), Menu(6), Pick(ConditionPick, 2), Pick(OutputPick, 2), Type("7\r"), Type("up2.txt\r"),
       Pick(DurationPick, 2), Type("11\r21\ry"), Menu(6), Pick(ConditionPick, 3), Type("01-01-26\r"),
       Pick(OutputPick, 1), Type("up3\r"), Pick(DurationPick, 1), Type("12\r22\ry"), Menu(7), Type("ctl/\r"),
       Menu(2), Type("InCtl\rT\r1\ry"), Menu(8)},
      "upgrade conditions, the directory changed");
}

// A click belongs to the picture it was aimed at: one that comes before the
// picture it would act on was shown (behind a click that ended a list,
// behind keys that opened another) does nothing. Each run must write what
// its keys alone write.
TEST_F(MouseAndPaste, AClickQueuedBehindWhatChangedThePictureDoesNothing) {
  // A double click on "BirthDay": the second lands where "Message:" of the
  // output list is drawn next.
  ExpectSameFilesAsTheKeys({Menu(6), Sent(SgrClick(16, 5) + SgrClick(16, 5), std::string("\0P\r", 3)),
                            Type("\rup.txt\r\r10\r20\ry"), Menu(8)},
                           "a double click on the condition list");
  // The last level and a click on "False(Нет)" of the list not yet shown.
  ExpectSameFilesAsTheKeys({Menu(1), Type("Area\r/d/\r/f\r/u/\r1\r"), Sent("2\r" + SgrClick(31, 11), "2\r"),
                            Type("\ry"), Menu(8)},
                           "a click behind the file area's last input");
  // "y" and a click on Exit of the menu not yet drawn again.
  ExpectSameFilesAsTheKeys({Menu(2), Type("One\rT\r1\r"), Sent("y" + SgrClick(31, 16), "y"), Menu(2),
                            Type("Two\rT\r2\ry"), Menu(8)},
                           "a click behind the save question's answer");
}

// A click that comes after a resize and before the picture is shown again
// was aimed at the old one. The program is stopped meanwhile, so that the
// resize and the click both wait for it, whatever the machine's speed.
TEST_F(MouseAndPaste, AClickBeforeTheRepaintAfterAResizeDoesNothing) {
  auto p = Start(dir_, "xterm-256color", 120, 40);  // the picture 20 columns and 7 rows in
  p->Signal(SIGSTOP);
  for (int i = 0; i < 5000 && ProcessState(p->Pid()) != 'T'; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(ProcessState(p->Pid()), 'T');
  p->Resize(100, 30);  // now 10 and 2 in: the cell of item 2 becomes item 7's
  p->Send(SgrClick(50, 17));
  const std::size_t from = p->OutputSize();
  p->Signal(SIGCONT);
  ASSERT_TRUE(p->WaitUntilIdle(from));
  VtermScreen term(100, 30);
  term.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), ""), {.ox = 10, .oy = 2}, "the menu, nothing opened"),
            0);
  p->Click(40, 12);  // item 2 where it stands now
  EXPECT_TRUE(p->WaitFor("Бланк создания файловых групп", 0, 3s)) << "a click on the new picture counts";
  p->Signal(SIGKILL);
}

// A paste whose end marker never comes ends once the terminal has been
// quiet a while: Esc then leaves the file-area form.
TEST_F(MouseAndPaste, APasteThatLostItsEndEndsAfterAQuietWhile) {
  auto p = Start(dir_);
  p->Send("\r");  // the file area
  ASSERT_TRUE(p->WaitFor("Бланк создания файловых областей", 0, 3s));
  p->WaitQuiet(50ms);
  p->Send("\x1b[200~Archives");
  std::this_thread::sleep_for(600ms);  // the quiet itself
  const std::size_t from = p->OutputSize();
  p->Send("\x1b");
  EXPECT_TRUE(p->WaitFor("Каталог:", from, 3s)) << "Esc left the form";
  p->WaitQuiet(50ms);
  p->Send("\x1b");
  EXPECT_EQ(Ended(*p), 0);
  EXPECT_FALSE(fs::exists(dir_ / "filearea.ctl"));
}

// Run as a job of an interactive shell, as a sysop runs it: a paste that
// holds Ctrl-Z, Ctrl-C and Ctrl-\ neither stops nor ends it, its text goes
// into the field without them, and nothing of it answers the save question.
// Stopped from outside and brought back with fg (readline turns bracketed
// paste off meanwhile), it turns the modes on again: the next paste is a
// paste too.
TEST_F(MouseAndPaste, UnderAShellAPasteIsNeverASignalAndOutlastsAStopFromOutside) {
  if (std::system("command -v bash >/dev/null") != 0) GTEST_SKIP() << "no bash";
  PtySession shell(std::vector<std::string>{"bash", "--norc", "--noprofile", "-i"}, dir_.string(), 80, 25,
                   "xterm-256color", {"PS1=$ ", "HISTFILE=/dev/null"});
  ASSERT_TRUE(shell.WaitFor("$ ", 0, 5s));
  shell.Send(std::string(KESTREL_BINARY) + "\r");
  ASSERT_TRUE(shell.WaitFor("Каталог:", 0, 5s));
  shell.WaitQuiet(100ms);
  const std::vector<pid_t> family = shell.Family();
  ASSERT_EQ(family.size(), 2u) << "the program, a job of the shell";
  const pid_t program = family[1];
  shell.Send("\x1b[B\r");  // the file group
  ASSERT_TRUE(shell.WaitFor("Бланк создания файловых групп", 0, 3s));
  shell.WaitQuiet(100ms);
  shell.Send("\x1b[200~Name\x1a" "Archives\x03\x1c\rARC\r100\ry\x1b[201~");
  EXPECT_TRUE(ComesToShow(shell, 4, 16, 35, "NameArchivesARC100yo")) << "the paste's text, the marker behind it";
  EXPECT_TRUE(ComesToRest(program)) << "neither stopped nor ended: waiting for the next key";
  EXPECT_FALSE(fs::exists(dir_ / "fgroups.ctl"));

  kill(program, SIGSTOP);
  ASSERT_TRUE(shell.WaitFor("Stopped", 0, 5s)) << "the shell has the terminal";
  shell.WaitQuiet(100ms);
  const std::size_t fg = shell.OutputSize();
  shell.Send("fg\r");
  ASSERT_TRUE(shell.WaitFor("\x1b[?2004h", fg + 1, 5s)) << "bracketed paste on again";
  shell.WaitQuiet(150ms);
  shell.Paste("\rMORE\r1\ry");
  EXPECT_TRUE(ComesToShow(shell, 4, 16, 41, "NameArchivesARC100yMORE1yo")) << "the second paste's text in the same field";
  EXPECT_TRUE(ComesToRest(program));
  EXPECT_FALSE(fs::exists(dir_ / "fgroups.ctl")) << "no paste answered anything";
  shell.Send("\x1b\x1b\x1b\x1b\x1b");  // the three fields, the save question, the menu
  ASSERT_TRUE(shell.WaitFor("Have a nice kestrel...", fg, 5s));
  shell.Send("exit\r");
  EXPECT_EQ(shell.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "fgroups.ctl"));
}

TEST_F(MouseAndPaste, BothReportFormsOnTheCentredPictureAndTheWheel) {
  struct Case {
    const char* term;
    int cols, rows, ox, oy;
  };
  for (const Case c : {Case{"xterm-256color", 80, 25, 0, 0}, Case{"tmux-256color", 80, 25, 0, 0},
                       Case{"xterm-256color", 120, 40, 20, 7}, Case{"linux", 100, 30, 10, 2}}) {
    const std::string what = std::string(c.term) + " " + std::to_string(c.cols) + "x" + std::to_string(c.rows);
    auto p = Start(dir_, c.term, c.cols, c.rows);
    p->Click(c.ox + 30, c.oy + 11, 5);  // the wheel down twice, up once: item 2
    p->Click(c.ox + 30, c.oy + 11, 5);
    p->Click(c.ox + 30, c.oy + 11, 4);
    p->WaitQuiet(100ms);
    VtermScreen term(c.cols, c.rows);
    term.Feed(p->Output());
    EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), std::string("\0P", 2)),
                                  {.ox = c.ox, .oy = c.oy, .colors16 = c.cols != 100, .lineDrawingAllowed = true}, what),
              0);
    p->Click(c.ox + 44, c.oy + 10);  // the last cell of item 2
    ASSERT_TRUE(p->WaitFor("Бланк создания файловых групп", 0, 3s)) << what;
    const std::size_t from = p->OutputSize();
    p->Send("\x1b\x1b\x1b\x1b");  // the three fields and the save question
    p->WaitUntilIdle(from);
    p->Click(c.ox + 30, c.oy + 16);  // Exit
    EXPECT_EQ(Ended(*p), 0) << what;
  }
}

TEST_F(MouseAndPaste, ClicksThatMustBeIgnoredChangeNothing) {
  auto p = Start(dir_);
  // In the menu: the right and middle buttons on item 2, the left one beside
  // item 2, above item 1 and on the directory line.
  p->Click(30, 10, 3);
  p->Click(31, 10, 2);
  p->Click(29, 10);
  p->Click(45, 10);
  p->Click(30, 8);
  p->Click(10, 4);
  p->WaitQuiet(100ms);
  VtermScreen menu;
  menu.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(menu, ScreenAfter(headless_.path(), ""), {}, "menu"), 0);
  // In the file-group form's fields, and at its save question.
  p->Send("\x1b[B\r");
  p->WaitQuiet(100ms);
  p->Click(16, 4);
  p->Click(30, 9);
  p->Send("a\r");
  p->Click(11, 6);
  p->Send("b\rc\r");
  p->WaitQuiet(100ms);
  p->Click(30, 11);
  p->Click(45, 11);
  p->WaitQuiet(100ms);
  VtermScreen asked;
  asked.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(asked, ScreenAfter(headless_.path(), std::string("\0P\ra\rb\rc\r", 10)), {}, "the save question"), 0);
  p->Send("n");
  p->WaitQuiet(100ms);
  EXPECT_FALSE(fs::exists(dir_ / "fgroups.ctl"));
  p->Send("\x1b");
  EXPECT_EQ(Ended(*p), 0);
}

TEST_F(MouseAndPaste, APasteGoesIntoFieldsAsTypedAndNeverAnswersTheSaveQuestion) {
  auto p = Start(dir_);
  p->Send("\x1b[B\r");  // the file group
  p->WaitQuiet(100ms);
  p->Paste("Two\r\nlines\r\n");
  p->Send("\r");
  p->Paste("T\tA\x1b" "G");
  p->Send("\r");
  p->Paste(std::string(10240, '7'));  // 10 kB into the 6-character level
  p->Send("\r");
  p->WaitQuiet(150ms);
  p->Paste("\ny\r\ny");
  p->WaitQuiet(150ms);
  VtermScreen term;
  term.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), std::string("\0P\rTwolines\rTAG\r777777\r", 24)), {},
                                "at the save question"),
            0);
  EXPECT_FALSE(fs::exists(dir_ / "fgroups.ctl")) << "nothing saved";
  p->Send("y");
  p->WaitQuiet(150ms);
  EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"),
            ";\r\n[FileGroup]\r\nName           \"Twolines\"\r\nGroup_Tag      TAG\r\nShow_Security  777777\r\n");
  p->Paste("\x1b");  // in the menu: ignored, no Esc
  p->WaitQuiet(100ms);
  EXPECT_TRUE(p->WaitFor("Каталог:", 0, 1s));
  p->Send("\x1b");
  EXPECT_EQ(Ended(*p), 0);
}

TEST_F(MouseAndPaste, NoMouseLeavesItToTheTerminalAndIgnoresReportsThatComeAnyway) {
  auto p = Start(dir_, "xterm-256color", 80, 25, {"--no-mouse"});
  EXPECT_EQ(p->MouseMode(), 0) << "no mouse reporting asked for";
  EXPECT_TRUE(p->BracketsPastes());
  p->Send("\x1b[<0;31;11M\x1b[M ?+");  // item 2 clicked, as a terminal left reporting would send it
  p->WaitQuiet(100ms);
  VtermScreen term;
  term.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), ""), {}, "--no-mouse"), 0);
  p->Send("\x1b");
  EXPECT_EQ(Ended(*p), 0);
}

TEST_F(MouseAndPaste, EveryModeIsOffAfterEveryWayOut) {
  std::ofstream(dir_ / "util.cfg", std::ios::binary) << "old/\r\n";
  const bool immutable = std::system(("chattr +i '" + (dir_ / "util.cfg").string() + "' 2>/dev/null").c_str()) == 0;
  struct Case {
    const char* way;
    std::function<void(PtySession&)> act;
    int code;
  };
  const Case cases[] = {
      {"the farewell, Esc in the protocol's form", [](PtySession& p) { p.Send("\x1b[27u"); }, 0},
      {"the farewell, Exit clicked", [](PtySession& p) { p.Click(30, 16); }, 0},
      {"Ctrl-C in the protocol's form", [](PtySession& p) { p.Send("\x1b[99;5u"); }, 130},
      {"Ctrl-C from the line", [](PtySession& p) { p.Send("\x03"); }, 130},
      {"Ctrl-\\ in the protocol's form", [](PtySession& p) { p.Send("\x1b[92;5u"); }, 131},
      {"SIGTERM", [](PtySession& p) { p.Signal(SIGTERM); }, 143},
      {"SIGHUP", [](PtySession& p) { p.Signal(SIGHUP); }, 129},
      {"SIGQUIT", [](PtySession& p) { p.Signal(SIGQUIT); }, 131},
      {"a crash", [](PtySession& p) { p.Signal(SIGSEGV); }, 139},
      {"the I/O error report", [](PtySession& p) { p.Send("\x1b[A\x1b[A\rnew/\r"); }, 5},
  };
  for (const Case& c : cases) {
    if (c.code == 5 && !immutable) continue;
    auto p = Start(dir_, "xterm-256color", 80, 25, {}, /*keyboardProtocol=*/true);
    EXPECT_NE(p->MouseMode(), 0) << c.way << ": on while it runs";
    EXPECT_TRUE(p->BracketsPastes()) << c.way;
    EXPECT_EQ(p->KeyboardLevels(), 1) << c.way;
    c.act(*p);
    EXPECT_EQ(p->ExitCode(), c.code) << c.way;
    EXPECT_EQ(p->MouseMode(), 0) << c.way << ": the mouse is off";
    EXPECT_FALSE(p->BracketsPastes()) << c.way << ": pastes are plain again";
    EXPECT_EQ(p->KeyboardLevels(), 0) << c.way << ": the keyboard level is popped";
  }
  if (immutable) std::system(("chattr -i '" + (dir_ / "util.cfg").string() + "'").c_str());
}

TEST_F(MouseAndPaste, CtrlZGivesTheModesBackAndTheyComeBackAfterIt) {
  for (const char* ctrlZ : {"\x1a", "\x1b[122;5u"}) {
    const std::string what = ctrlZ[0] == '\x1a' ? "from the line" : "in the protocol's form";
    auto p = Start(dir_, "xterm-256color", 80, 25, {}, /*keyboardProtocol=*/true);
    const std::size_t from = p->OutputSize();
    p->Send(ctrlZ);
    // Its own process group has no shell to stop it for, so it goes on at once.
    ASSERT_TRUE(p->WaitFor("\x1b[?1049h", from, 3s)) << what << ": back on the alternate screen";
    p->WaitQuiet(100ms);
    const std::string out = p->Output();
    VtermScreen stopped;
    stopped.SpeakKeyboardProtocol();
    stopped.Feed(out.substr(0, out.find("\x1b[?1049l", from) + 8));
    EXPECT_EQ(stopped.MouseMode(), 0) << what << ": off while the shell has the terminal";
    EXPECT_FALSE(stopped.BracketsPastes()) << what;
    EXPECT_EQ(stopped.KeyboardLevels(), 0) << what;
    EXPECT_NE(p->MouseMode(), 0) << what << ": on again after it";
    EXPECT_TRUE(p->BracketsPastes()) << what;
    EXPECT_EQ(p->KeyboardLevels(), 1) << what;
    p->Send("\x1b[27u");
    EXPECT_EQ(Ended(*p), 0) << what;
    EXPECT_EQ(p->KeyboardLevels(), 0) << what;
  }
}
