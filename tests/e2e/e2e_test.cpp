// The real program inside tmux at 80 x 25, driven as a person would: keys
// sent as a terminal sends them, the pane read back with its colours, and
// the files it wrote read byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless_screen.h"
#include "pty_session.h"
#include "scratch_dir.h"
#include "terminal_view.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/main_menu.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Drives the real binary inside tmux servers of its own and checks the pane's text, its colours
// and the bytes of the files saved. Pane starts a server, sends keys and captures the screen;
// ParsePane turns a coloured capture into cells; JobShell puts an interactive bash in between, for
// stops and crashes. Every tmux command goes through Shell, which returns what the command
// printed, or an empty string if popen fails. The program answers keys in its own time, so a test
// waits for a text on the pane before it sends keys that depend on it or reads a file.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'. The result can be quoted once more, as Pane
  // does for a script within a command.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// CP866 bytes of a UTF-8 text, for comparing files (iconv keeps us honest).
std::string Cp866(const std::string& utf8) {
  // The text is an argument of %s, not the format, so a percent sign or backslash in it stays as
  // it is, and no line end is added.
  return Shell("printf %s " + Quote(utf8) + " | iconv -f UTF-8 -t CP866");
}

// One cell of the pane as tmux holds it: its text and its colours.
struct Cell {
  std::string glyph;
  int fg = -1, bg = -1;  // ANSI numbers 0-15, -1 for the default
  bool bold = false, blink = false;
};

// The pane from capture-pane -e, read by a real terminal emulator: tmux
// writes each row with the SGR it needs, one row a line.
std::vector<std::vector<Cell>> ParsePane(const std::string& capture, int cols = 200, int rows = 60) {
  // Swaps the red and blue bits between the two numberings: 1 becomes 4 and 6 becomes 3, while 0,
  // 2, 5 and 7 stay.
  constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string lines;
  int count = 0;
  for (char c : capture) {
    // The capture ends a row with a bare line feed, which moves an emulator down but not back to
    // the left edge; hence the added carriage return.
    if (c == '\n') {
      lines += "\r\n";  // the colours go on into the next row, as tmux writes them
      ++count;
    } else {
      lines += c;
    }
  }
  // The last row ends in a line feed too, so the cursor comes to rest one row below it. With only
  // count rows the screen would scroll then and row 0 would be lost. The default 200 columns are
  // wider than the panes used here, so that no row wraps.
  VtermScreen term(cols, std::max(rows, count + 1));
  term.Feed(lines);
  std::vector<std::vector<Cell>> out(static_cast<std::size_t>(count));
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < cols; ++x) {
      const VtermScreen::Cell c = term.At(x, y);
      // A negative colour, the default, passes unchanged. Bright ones are looked up by their dark
      // partner and raised again: 14 gives entry 6, which is 3, plus 8, so 11, the yellow of the
      // highlight.
      auto ansi = [&](int pc) { return pc < 0 ? pc : pc < 8 ? kPcToAnsi[pc] : kPcToAnsi[pc - 8] + 8; };
      out[static_cast<std::size_t>(y)].push_back({Utf8Of(c.ch), ansi(c.fg), ansi(c.bg), c.bold, c.blink});
    }
  return out;
}

class Pane {
 public:
  // Process id and counter make the socket name, so neither two test processes running at once nor
  // two panes of one process share a server. The constructor does not wait for the program to
  // draw: wait for a text before sending keys.
  Pane(const fs::path& dir, const std::string& term = "xterm-256color", int cols = 80, int rows = 25)
      : socket_("kestrel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)), dir_(dir) {
    // The shell records the terminal modes before and after, and the exit code.
    // It catches Ctrl-C itself so that it lives on to record the outcome.
    const std::string script = "trap true INT; stty -g > .stty-before; " + std::string(KESTREL_BINARY) +
                               "; echo $? > .rc; stty -g > .stty-after; exec sleep 600";
    // An empty configuration keeps the user's tmux settings out. The script ends in a long sleep
    // because the pane has to outlive the program: its last text and its terminal flags are read
    // after the exit.
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -c " +
         Quote(dir.string()) + " " + Quote("env TERM=" + term + " sh -c " + Quote(script)));
    // The status line would take one of the rows the program needs.
    Tmux("set-option -g status off");
  }
  ~Pane() { Tmux("kill-server"); }

  std::string Tmux(const std::string& args) const { return Shell("tmux -L " + socket_ + " " + args + " 2>&1"); }
  void Keys(const std::string& names) const { Tmux("send-keys " + names); }
  // -l sends the text as characters. Without it tmux would look for key names, and a text such as
  // Enter would press the key.
  void Type(const std::string& text) const { Tmux("send-keys -l " + Quote(text)); }
  // Each value typed into the next line input, ended by Enter.
  void Fields(std::initializer_list<const char*> values) const {
    for (const char* v : values) {
      Type(v);
      Keys("Enter");
    }
  }
  std::string Text() const { return Tmux("capture-pane -p"); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::stringstream s(Text());
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  }
  std::vector<std::vector<Cell>> Cells() const { return ParsePane(Tmux("capture-pane -p -e")); }
  // The pane as a person sees it: a tmux client on a terminal of its own,
  // read by a real terminal emulator.
  std::string ClientView() const {
    // Attached read-only, so the extra client cannot send keys to the program under test.
    PtySession client(std::vector<std::string>{"tmux", "-L", socket_, "attach", "-r"}, dir_.string(), 80, 25);
    // The first escape sequence shows that the client has begun to draw, the quiet spell after it
    // that the picture is complete.
    client.WaitFor("\x1b[", 0, 3s);
    client.WaitQuiet(200ms);
    return client.Output();
  }
  std::string Format(const std::string& f) const { return Tmux("display-message -p " + Quote(f)); }

  // Waits until the pane shows text (anywhere), up to five seconds.
  bool WaitFor(const std::string& text) const {
    return WaitUntil([&] { return Text().find(text) != std::string::npos; });
  }
  bool WaitUntil(const std::function<bool()>& ok) const {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      if (ok()) return true;
      std::this_thread::sleep_for(20ms);
    }
    // One last look after the deadline, so that a state reached during the final sleep still
    // counts.
    return ok();
  }
  // The exit code once the program has ended, -1 if it has not within five seconds.
  int ExitCode() const {
    const fs::path rc = dir_ / ".rc";
    // The shell creates .rc empty before echo fills it, so its existence alone does not mean that
    // the code is there.
    WaitUntil([&] { return fs::exists(rc) && fs::file_size(rc) > 0; });
    if (!fs::exists(rc)) return -1;
    return std::stoi("0" + FileBytes(rc));
  }
  bool TerminalRestored() const {
    // The shell writes this file after .rc, so a known exit code does not mean it is ready; it
    // needs a wait of its own.
    WaitUntil([&] { return fs::exists(dir_ / ".stty-after") && fs::file_size(dir_ / ".stty-after") > 0; });
    // Restored means four things: the same stty modes as before the start, the main screen, a
    // visible cursor and no mouse reporting. tmux ends its answer with a line feed, hence "0\n".
    return FileBytes(dir_ / ".stty-before") == FileBytes(dir_ / ".stty-after") && Format("#{alternate_on}") == "0\n" &&
           Format("#{cursor_flag}") == "1\n" && Format("#{mouse_standard_flag}#{mouse_sgr_flag}") == "00\n";
  }
  // -P limits the search to children of this pane's own process, so a signal cannot hit another
  // test's program. The line feed at the end of the answer does no harm at the end of a kill
  // command.
  std::string Pid() const { return Shell("pgrep -f -n -P $(tmux -L " + socket_ + " display -p '#{pane_pid}') kestrel-util"); }

 private:
  static inline int count_ = 0;
  std::string socket_;
  fs::path dir_;
};

// The screen memory the same keys give headless: what the pane must show.
CellMemory ScreenAfter(const std::string& keys) {
  // A directory of its own, so that the headless run neither reads nor changes the files of the
  // pane it is compared with.
  const ScratchDir dir("headless");
  // The leading :: is needed: inside this namespace the plain name finds the one-argument function
  // here and hides the global one.
  return ::ScreenAfter(dir.path(), keys);
}

class EndToEnd : public ::testing::Test {
 protected:
  // Must stay before dir_, which is bound to its path: members are initialised in the order of
  // their declaration.
  ScratchDir scratch_{"e2e"};
  const fs::path& dir_ = scratch_.path();
};

// Also waited for after a save: with the menu back, the file can be read.
const std::string kMenuReady = "Каталог:";

}  // namespace

TEST_F(EndToEnd, FirstScreenAsAPersonSeesItThenEscToTheFarewell) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor("Каталог:Текущий каталог")) << pane.Text();
  auto lines = pane.Lines();
  ASSERT_GE(lines.size(), 24u);
  // These 38 characters are ASCII, so bytes and columns agree here; further on, box lines and
  // Cyrillic take several bytes a column.
  EXPECT_EQ(lines[0].substr(0, 38), "        Kestrel utilit version 2.8beta");
  EXPECT_EQ(lines[23], lines[0]);
  EXPECT_NE(lines[9].find("║    Файловая область    ║"), std::string::npos) << lines[9];
  EXPECT_NE(lines[16].find("Выход"), std::string::npos);

  auto cells = pane.Cells();
  // Cells are addressed row first, then column, and hold ANSI numbers: 1 is red, 4 blue, 7 light
  // grey.
  EXPECT_EQ(cells[0][0].fg, 1) << "title: red";
  EXPECT_EQ(cells[0][0].bg, 7) << "on light grey";
  EXPECT_EQ(cells[9][30].glyph, "Ф");
  EXPECT_EQ(cells[9][30].fg, 11) << "the highlight: yellow";
  EXPECT_EQ(cells[9][30].bg, 4) << "on blue";
  EXPECT_EQ(cells[10][30].fg, 9) << "items: light red";
  EXPECT_EQ(cells[10][30].bg, 6) << "on cyan";
  EXPECT_EQ(cells[4][7].fg, 11);
  EXPECT_EQ(cells[4][7].bg, 1) << "the directory line: yellow on red";
  EXPECT_EQ(cells[19][40].bg, 0) << "the menu's shadow";

  pane.Keys("Down");
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Cells()[10][30].fg == 11; }));
  EXPECT_EQ(pane.Cells()[9][30].fg, 9);
  // The bar is on item 2, so the first Up goes to item 1 and the second wraps to the last item, on
  // row 16.
  pane.Keys("Up Up");
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Cells()[16][35].fg == 11; })) << "Up from item 1 wraps to Exit";

  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
  EXPECT_TRUE(pane.TerminalRestored());
  const std::string text = pane.Text();
  EXPECT_NE(text.find("Have a nice kestrel..."), std::string::npos) << text;
  EXPECT_EQ(text.find("░"), std::string::npos) << "the main screen is back";
}

TEST_F(EndToEnd, MenuAndAFormCellForCellInTmuxWithXtermTerminfo) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor("Каталог:Текущий каталог"));
  // WaitFor has seen one text only; the pause lets the rest of the picture arrive before it is
  // compared cell by cell.
  std::this_thread::sleep_for(150ms);
  VtermScreen menu;
  menu.Feed(pane.ClientView());
  EXPECT_EQ(ExpectTerminalShows(menu, ScreenAfter(""), {}, "menu"), 0);
  pane.Keys("Down Down Enter");
  ASSERT_TRUE(pane.WaitFor("Бланк создания почтовых областей"));
  pane.Type("Local");
  ASSERT_TRUE(pane.WaitFor("Local"));
  std::this_thread::sleep_for(150ms);
  VtermScreen form;
  form.Feed(pane.ClientView());
  // The length is given because the keys hold zero bytes, at the first of which a plain literal
  // would end. Each zero with its P stands for one Down, so these are the same keys as sent to the
  // pane: Down, Down, Enter, Local.
  EXPECT_EQ(ExpectTerminalShows(form, ScreenAfter(std::string("\0P\0P\rLocal", 10)), {}, "message-area form"), 0);
  pane.Keys("Escape");
}

TEST_F(EndToEnd, EnterOnExit) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys("Up Enter");
  EXPECT_EQ(pane.ExitCode(), 0);
  EXPECT_TRUE(pane.TerminalRestored());
}

TEST_F(EndToEnd, FileGroupThroughTheTerminal) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys("Down Enter");
  ASSERT_TRUE(pane.WaitFor("Бланк создания файловых групп"));
  pane.Type("Архивы \"new\"");
  pane.Keys("Enter");
  // One letter too many, taken back by the backspace: the file must say ARC.
  pane.Type("ARCX");
  pane.Keys("BSpace Enter");
  pane.Type("100");
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Сохранить настройки?(Y/N)"));
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // Quotes inside the name are written as typed, not escaped, so the line ends in two of them.
  EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"),
            ";\r\n[FileGroup]\r\nName           \"" + Cp866("Архивы") + " \"new\"\"\r\nGroup_Tag      ARC\r\nShow_Security  100\r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(EndToEnd, ChangeTheDirectoryAndSaveIntoIt) {
  fs::create_directory(dir_ / "ctl");
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // Up from item 1 wraps to item 8, the exit, and the second Up reaches item 7, the change of
  // directory.
  pane.Keys("Up Up Enter");
  ASSERT_TRUE(pane.WaitFor("Сменить каталог:"));
  pane.Type("ctl/");
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Каталог:ctl/ "));
  // The choice is stored at once, before any save, and in the directory the program was started
  // in, not in the new one.
  EXPECT_EQ(FileBytes(dir_ / "util.cfg"), "ctl/\r\n");
  // Message group into the new directory.
  pane.Keys("Down Down Down Enter");
  ASSERT_TRUE(pane.WaitFor("Бланк создания почтовых групп"));
  pane.Type("Mail");
  // The first Enter ends the name, the other two leave tag and security empty. Their keys are
  // still written, with the padding and no value.
  pane.Keys("Enter Enter Enter");
  ASSERT_TRUE(pane.WaitFor("Сохранить"));
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  EXPECT_EQ(FileBytes(dir_ / "ctl/mgroups.ctl"), ";\r\n[MsgGroup]\r\nName           \"Mail\"\r\nGroup_Tag      \r\nShow_Security  \r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(EndToEnd, FileAreaThroughTheTerminal) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Бланк создания файловых областей"));
  pane.Fields({"Утилиты", "/files/util/", "/files/util/files.bbs", "/upload/", "10", "20"});
  ASSERT_TRUE(pane.WaitFor("False(Нет)"));
  pane.Keys("Down Enter");
  ASSERT_TRUE(pane.WaitFor("Сохранить"));
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // The yes-or-no choice is made last, yet its Scan_NewFiles line stands before the two
  // securities: the file has an order of its own. Unlike the group files, this one opens with an
  // empty line and no semicolon.
  EXPECT_EQ(FileBytes(dir_ / "filearea.ctl"),
            "\r\n[FileArea]\r\nName           \"" + Cp866("Утилиты") +
                "\"\r\nDLPath         /files/util/\r\nFileList       /files/util/files.bbs\r\nULPath         "
                "/upload/\r\nScan_NewFiles  NO\r\nDl_Security    10\r\nList_Security  20\r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(EndToEnd, MessageAreaThroughTheTerminal) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys("Down Down Enter");
  ASSERT_TRUE(pane.WaitFor("Базовый тип:Hudson"));
  pane.Fields({"Local", "2:5020/1", "The board"});
  ASSERT_TRUE(pane.WaitFor("SQUISH"));
  pane.Keys("Up Enter");
  ASSERT_TRUE(pane.WaitFor("Базовый тип:Squish"));
  pane.Fields({"/msg/local", "7"});
  ASSERT_TRUE(pane.WaitFor("NO"));
  pane.Keys("Down Enter");
  pane.Fields({"10", "20", "90"});
  ASSERT_TRUE(pane.WaitFor("Сохранить"));
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // BoardNum is written for a Squish base too, and NO has a blank after it here, which the file
  // area's Scan_NewFiles line lacks. The comparison is exact, so both count.
  EXPECT_EQ(FileBytes(dir_ / "msgarea.ctl"),
            "\r\n[MsgArea]\r\nName           \"Local\"\r\nUseAddress     2:5020/1\r\nOrigin         \"The board\"\r\n"
            "BaseType       Squish\r\nBasePath       /msg/local\r\nBoardNum       7\r\nScan_PrivMail  NO \r\n"
            "Read_Security  10\r\nWrite_Security 20\r\nSysOp_Security 90\r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(EndToEnd, AccessLevelThroughTheTerminal) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys("Down Down Down Down Enter");
  ASSERT_TRUE(pane.WaitFor("Время в минутах,если 0-то не используется!"));
  pane.Fields({"20", "60", "1024", "08:00-23:00", "0"});
  ASSERT_TRUE(pane.WaitFor("Сохранить"));
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // A zero is written like other values; it does not make the line go away.
  EXPECT_EQ(FileBytes(dir_ / "limits.ctl"),
            ";\r\n[Limit]\r\nLevel         20\r\nTimeLimit     60\r\nKBLimit       1024\r\nLogin_Time    08:00-23:00\r\n"
            "Max_Session   0\r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(EndToEnd, UpgradeConditionWithAValueBoxThroughTheTerminal) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // Up wraps from item 1 to 8, then 7 and 6, the upgrade form.
  pane.Keys("Up Up Up Enter");
  ASSERT_TRUE(pane.WaitFor("Условие"));
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Количество звонков:"));
  pane.Fields({"50"});
  ASSERT_TRUE(pane.WaitFor("[ Вывод ]"));
  pane.Keys("Enter");
  pane.Fields({"upgrade.txt"});
  ASSERT_TRUE(pane.WaitFor("Today"));
  pane.Keys("Down Enter");
  pane.Fields({"10", "20"});
  ASSERT_TRUE(pane.WaitFor("Сохранить"));
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  // The 50 typed into the value box is joined to the chosen condition in parentheses, Call (50),
  // instead of getting a line of its own.
  EXPECT_EQ(FileBytes(dir_ / "upgrader.ctl"),
            ";\r\n[Upgrade]\r\nReason         Call (50)\r\nInform_Via     Display\r\nFileName       upgrade.txt\r\n"
            "Security       +10\r\nCheck          20\r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(EndToEnd, IoErrorReportOnTheRestoredTerminal) {
  std::ofstream(dir_ / "util.cfg", std::ios::binary) << "old/\r\n";
  // A util.cfg the user may not write: read-only, or for root immutable.
  fs::permissions(dir_ / "util.cfg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Permission bits do not stop root, so only the immutable flag makes the write fail there. Any
  // output other than a lone 0, an error text included, means that the flag could not be set.
  if (geteuid() == 0 && Shell("chattr +i " + Quote((dir_ / "util.cfg").string()) + " 2>&1; echo $?") != "0\n")
    GTEST_SKIP() << "as root only an immutable file refuses, and chattr is not available here";
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor("Каталог:old/"));
  pane.Keys("Up Up Enter");
  ASSERT_TRUE(pane.WaitFor("Сменить каталог:"));
  pane.Type("new/");
  pane.Keys("Enter");
  // The exit status is the number in the report: error 005 gives 5.
  EXPECT_EQ(pane.ExitCode(), 5);
  EXPECT_TRUE(pane.TerminalRestored());
  EXPECT_NE(pane.Text().find("Runtime error 005 at 0002:0001."), std::string::npos) << pane.Text();
  // The refused write must not have emptied the file either.
  EXPECT_EQ(FileBytes(dir_ / "util.cfg"), "old/\r\n");
}

TEST_F(EndToEnd, SignalsEndTheProgramAndRestoreTheTerminal) {
  struct Case {
    const char* how;
    int code;
  };
  // The codes are 128 plus the signal's number: INT 2, TERM 15, HUP 1, QUIT 3. C-c goes in as a
  // key press, the others through kill.
  for (const Case c : {Case{"C-c", 130}, Case{"TERM", 143}, Case{"HUP", 129}, Case{"QUIT", 131}}) {
    // The rounds share one directory. A file left from the round before would satisfy the waits at
    // once and report the old outcome, so both go before the new pane starts.
    fs::remove(dir_ / ".rc");
    fs::remove(dir_ / ".stty-after");
    Pane pane(dir_);
    ASSERT_TRUE(pane.WaitFor(kMenuReady));
    pane.Keys("Enter");  // inside a form, at a line input
    ASSERT_TRUE(pane.WaitFor("Название области:"));
    if (std::string(c.how) == "C-c") pane.Keys("C-c");
    else Shell("kill -" + std::string(c.how) + " " + pane.Pid());
    EXPECT_EQ(pane.ExitCode(), c.code) << c.how;
    EXPECT_TRUE(pane.TerminalRestored()) << c.how;
  }
}

TEST_F(EndToEnd, TooSmallATerminalAsksForMoreAndTheScreenComesBack) {
  Pane pane(dir_);
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys("Down");
  pane.Tmux("resize-window -x 70 -y 20");
  ASSERT_TRUE(pane.WaitFor("this one is 70 x 20.")) << pane.Text();
  pane.Keys("Down Down");  // no key reaches the program meanwhile
  // Gives the keys time to arrive while the window is still too small; otherwise they could come
  // in after it has grown and move the bar.
  std::this_thread::sleep_for(200ms);
  pane.Tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(pane.WaitFor(kMenuReady)) << pane.Text();
  // The picture stands centred, (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows in.
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Cells()[12][40].fg == 11; })) << "item 2 still highlighted";
  const auto lines = pane.Lines();
  ASSERT_GE(lines.size(), 28u);
  EXPECT_EQ(lines[2].substr(10, 38), "        Kestrel utilit version 2.8beta");
  for (int y : {0, 1, 27, 28, 29})
    if (static_cast<std::size_t>(y) < lines.size())
      EXPECT_EQ(lines[static_cast<std::size_t>(y)].find_first_not_of(' '), std::string::npos) << y;
  EXPECT_EQ(lines[12].substr(0, 10), std::string(10, ' '));
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0);
}

TEST(WithoutATerminal, SaysSoAndExitsWithOne) {
  // The order of the redirections matters: standard error goes to the pipe first, then standard
  // output is thrown away, so apart from the rc line only the error text is read.
  const std::string out = Shell(std::string(KESTREL_BINARY) + " </dev/null 2>&1 >/dev/null; echo rc=$?");
  EXPECT_NE(out.find("must be a terminal"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
}

// The menu and one form under the terminal types a sysop meets; on an
// 8-colour terminal the bright colours come through bold.
class TerminalTypes : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalTypes, MenuAndAFormWork) {
  const std::string term = GetParam();
  Pane pane(dir_, term);
  ASSERT_TRUE(pane.WaitFor(kMenuReady)) << term << "\n" << pane.Text();
  const Cell highlight = pane.Cells()[9][30];
  // Under these two the highlight's 11 arrives as 3 with bold, since 11 is 3 + 8; under the other
  // two it arrives as 11 itself.
  const bool eight = term == "screen" || term == "linux";
  if (eight) {
    EXPECT_EQ(highlight.fg, 3) << term;
    EXPECT_TRUE(highlight.bold) << term << ": yellow is brown made bright";
  } else {
    EXPECT_EQ(highlight.fg, 11) << term;
  }
  EXPECT_EQ(highlight.bg, 4) << term;
  pane.Keys("Down Down Down Enter");
  ASSERT_TRUE(pane.WaitFor("Бланк создания почтовых групп")) << term;
  pane.Fields({"Net", "NET", "5"});
  ASSERT_TRUE(pane.WaitFor("Сохранить")) << term;
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kMenuReady)) << term;
  EXPECT_EQ(FileBytes(dir_ / "mgroups.ctl"), ";\r\n[MsgGroup]\r\nName           \"Net\"\r\nGroup_Tag      NET\r\nShow_Security  5\r\n");
  pane.Keys("Escape");
  EXPECT_EQ(pane.ExitCode(), 0) << term;
  EXPECT_TRUE(pane.TerminalRestored()) << term;
  EXPECT_NE(pane.Text().find("Have a nice kestrel..."), std::string::npos) << term;
}

INSTANTIATE_TEST_SUITE_P(Matrix, TerminalTypes,
                         ::testing::Values("tmux-256color", "xterm-256color", "screen", "linux"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in the name,
                           // so xterm-256color becomes xterm_256color.
                           std::string n = info.param;
                           for (char& c : n) if (c == '-') c = '_';
                           return n;
                         });

TEST_F(EndToEnd, CtrlZSuspendsToTheShellAndFgBringsTheScreenBack) {
  const std::string socket = "kestrel-e2e-job-" + std::to_string(getpid());
  auto tmux = [&](const std::string& args) { return Shell("tmux -L " + socket + " " + args + " 2>&1"); };
  // Suspending needs a shell with job control, which an interactive bash has and the script run by
  // Pane does not. Its start-up files are left out, so that the user's settings play no part.
  tmux("-f /dev/null new-session -d -x 80 -y 25 -c " + Quote(dir_.string()) + " 'bash --norc --noprofile -i'");
  auto waitFor = [&](const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      if (tmux("capture-pane -p").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  tmux("send-keys " + Quote(std::string(KESTREL_BINARY)) + " Enter");
  ASSERT_TRUE(waitFor(kMenuReady));
  tmux("send-keys C-z");
  ASSERT_TRUE(waitFor("Stopped"));
  EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag} #{mouse_standard_flag}#{mouse_sgr_flag}'"), "0 1 00\n")
      << "the shell's screen, cursor shown, no mouse reporting";
  tmux("send-keys fg Enter");
  ASSERT_TRUE(waitFor(kMenuReady));
  EXPECT_EQ(tmux("display -p '#{alternate_on} #{mouse_standard_flag}'"), "1 1\n") << "the mouse reported again";
  tmux("send-keys Escape");
  EXPECT_TRUE(waitFor("Have a nice kestrel..."));
  tmux("kill-server");
}

// A job-control shell in tmux, for what only a real terminal and a real
// shell show: stopping from outside and fg, and a crash.
class JobShell : public EndToEnd {
 protected:
  JobShell() : socket_("kestrel-e2e-job2-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -c " + Quote(dir_.string()) + " 'bash --norc --noprofile -i'");
    // Taken by the shell before the program first runs; the crash test compares against it.
    Tmux("send-keys 'stty -g > .stty-before' Enter");
  }
  ~JobShell() override { Tmux("kill-server"); }
  std::string Tmux(const std::string& args) const { return Shell("tmux -L " + socket_ + " " + args + " 2>&1"); }
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 250; ++i) {
      if (Tmux("capture-pane -p").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The program this shell runs, and no other test's.
  std::string Pid() const {
    std::string pid = Shell("pgrep -n -P $(tmux -L " + socket_ + " display -p '#{pane_pid}') -f kestrel-util");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
  }
  std::string socket_;
  static inline int count_ = 0;
};

TEST_F(JobShell, StoppedFromOutsideThenFgTheKeysAreRawAgain) {
  Tmux("send-keys " + Quote(std::string(KESTREL_BINARY)) + " Enter");
  ASSERT_TRUE(WaitFor(kMenuReady));
  const std::string pid = Pid();
  ASSERT_FALSE(pid.empty());
  // SIGSTOP cannot be caught, so the program gets no chance to give the terminal back, unlike with
  // Ctrl-Z. It has to set its modes again once it is continued.
  Shell("kill -STOP " + pid);
  ASSERT_TRUE(WaitFor("Stopped"));
  Tmux("send-keys fg Enter");
  ASSERT_TRUE(WaitFor(kMenuReady));
  // One Down, no Enter: in raw mode it moves the bar at once and shows nothing.
  Tmux("send-keys Down");
  bool moved = false;
  // Up to a hundred looks, 20 ms apart: the bar has two seconds to move.
  for (int i = 0; i < 100 && !moved; ++i) {
    std::this_thread::sleep_for(20ms);
    moved = ParsePane(Tmux("capture-pane -p -e"))[10][30].fg == 11;
  }
  EXPECT_TRUE(moved) << Tmux("capture-pane -p");
  Tmux("send-keys Escape");
  EXPECT_TRUE(WaitFor("Have a nice kestrel..."));
}

TEST_F(JobShell, ACrashLeavesTheTerminalAsItWasFound) {
  // Typed as one line, so the shell, which outlives the crash, goes on to print the status and
  // record the modes by itself.
  Tmux("send-keys " + Quote(std::string(KESTREL_BINARY) + "; echo rc=$?; stty -g > .stty-after") + " Enter");
  ASSERT_TRUE(WaitFor(kMenuReady));
  const std::string pid = Pid();
  ASSERT_FALSE(pid.empty());
  Shell("kill -SEGV " + pid);
  // 139 is 128 + 11, SIGSEGV: the shell still sees a death by that signal, not an ordinary exit
  // after the clean-up.
  ASSERT_TRUE(WaitFor("rc=139"));
  // The redirection creates the file empty before stty writes to it, so the loop waits for content
  // as well.
  for (int i = 0; i < 100 && !(fs::exists(dir_ / ".stty-after") && fs::file_size(dir_ / ".stty-after") > 0); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(FileBytes(dir_ / ".stty-after"), FileBytes(dir_ / ".stty-before")) << "modes restored";
  EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag} #{mouse_standard_flag}#{mouse_sgr_flag}'"), "0 1 00\n")
      << "the main screen, the cursor shown, no mouse reporting";
}
