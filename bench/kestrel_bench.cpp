// The program's figures, measured on the real binary through a pseudo-
// terminal at 80 x 25 (TERM=xterm-256color), printed as one table with the
// targets. Where dialog is installed its figures are taken in the same run,
// alternating with ours, and shown as ratios. The program's own frames are
// drawn by an ncurses peer too and set beside ours (ncurses_frames.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "floor.h"
#include "headless_screen.h"
#include "ncurses_frames.h"
#include "files/files.h"
#include "terminal/input_modes.h"
#include "render/render.h"
#include "terminal/terminal.h"
#include "pty_session.h"
#include "scratch_dir.h"
#include "script/script.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
// terminfo last: its macros (tab, clear, lines) would shadow the names above.
#include <curses.h>
#include <term.h>
#undef clear
#undef lines
#undef columns

namespace fs = std::filesystem;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::string Binary;
fs::path Scratch;
const std::string kCursorShown = "\x1b[?25h";  // our last byte of a screen with the cursor on
const std::string kDown = "\x1b[B";             // xterm's Down in normal cursor mode
const std::string kDownApp = "\x1bOB";          // and in application mode (after smkx)

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fs::path FreshDir(const std::string& name) {
  const fs::path d = Scratch / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

using Screen = std::array<uint8_t, kScreenBytes>;

// The drawing and motion capabilities of TERM=xterm-256color, with the
// repeat the bench's terminal (libvterm) was seen to do.
const FloorTerminal& Xterm() {
  static const FloorTerminal t = FloorTerminalOf("xterm-256color");
  return t;
}

// The cursor where it is shown, or hidden on the focus (anywhere without one).
FloorGoal GoalOf(const HardwareCursor& c, const FocusCell& focus) {
  const bool onFocus = c.Hidden() && focus.Set();
  return {onFocus ? focus.x : c.x, onFocus ? focus.y : c.y, !c.Hidden(), onFocus};
}

// After a picture: the cursor where it was left, shown or on the focus
// (anywhere while hidden without one), the colours whatever the last cell
// drawn left.
FloorStart StartAfter(const HardwareCursor& c, const FocusCell& focus) {
  const FloorGoal was = GoalOf(c, focus);
  FloorStart s;
  s.x = was.AtCell() ? was.x : FloorStart::kAny;
  s.y = was.AtCell() ? was.y : FloorStart::kAny;
  s.attr = FloorStart::kAny;
  s.cursorShown = c.Hidden() ? 0 : 1;
  return s;
}

// What every start sends before its first picture on this terminal: the
// alternate screen, the keypad's mode, the probe of the widths (a Cyrillic
// letter and the frames' line, each alone and followed by the cursor's
// report) and of the repeat (a multibyte glyph and an ASCII one, each
// repeated, each followed by the cursor's report) with the keyboard
// protocol's query, and the input modes (the mouse, bracketed paste;
// libvterm does not answer the query).
std::size_t StartUpBytes() {
  const FloorTerminal& t = Xterm();  // terminfo's entry read first
  std::string setup;
  auto cap = [](const char* name) {
    const char* v = tigetstr(const_cast<char*>(name));
    return v != nullptr && v != reinterpret_cast<char*>(-1) ? std::string(v) : std::string();
  };
  setup += cap("smcup") + cap("smkx");
  setup += WidthProbe(cap("u7"), ActiveCharset()) + RepeatProbe(t.caps, cap("u7"), true);
  const InputModes modes = ReadInputModes("xterm-256color", true);
  setup += modes.keyboardQuery + modes.On();
  return setup.size();
}

// Sends keys and waits until the program has answered and gone quiet; the
// bytes it sent for them.
std::string Exchange(PtySession& p, const std::string& keys, std::chrono::milliseconds quiet = 15ms) {
  const std::size_t from = p.OutputSize();
  p.Send(keys);
  p.WaitFor("", from, 2s);  // any answer at all
  p.WaitQuiet(quiet);
  return p.Output().substr(from);
}

long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Row {
  std::string figure, measured, target;
  std::optional<bool> holds;  // nullopt: no target, a figure only
};
std::vector<Row> Rows;
void Add(const std::string& figure, const std::string& measured, const std::string& target = "",
         std::optional<bool> holds = std::nullopt) {
  Rows.push_back({figure, measured, target, holds});
}
std::string Num(double v, int decimals = 0) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}


// ---- the figures ---------------------------------------------------------

// Our bytes against their floors; "floor" is always a true lower bound.
std::string AgainstFloor(std::size_t measured, std::size_t floor) {
  return Num(double(measured)) + " (floor " + Num(double(floor)) + ", " + Num(double(measured) / double(floor), 2) + " x)";
}

bool Have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }
bool HaveDialog() { return Have("dialog"); }

// A peer's eight-item menu: the bytes of its first screen, or nothing when it is not installed.
std::optional<std::size_t> PeerMenu(const char* program, const fs::path& dir) {
  if (!Have(program)) return std::nullopt;
  std::vector<std::string> argv = {program, "--menu", "Menu", "18", "40", "8"};
  for (int i = 1; i <= 8; ++i) {
    argv.push_back(std::to_string(i));
    argv.push_back("item " + std::to_string(i));
  }
  PtySession p(argv, dir.string());
  p.WaitFor("item 8", 0, 3s);
  p.WaitQuiet(100ms);
  const std::size_t first = p.OutputSize();
  p.Send("\x1b");
  p.Wait();
  return first;
}

// The screen memory, the cursor and the focus the program leaves after keys.
struct Shot {
  Screen cells;
  HardwareCursor cursor;
  FocusCell focus;
};
Shot ShotAfter(const fs::path& dir, const std::string& keys) {
  Shot shot{ScreenAfter(dir, keys), {}, {}};
  shot.cursor = Cursor;
  shot.focus = Focus;
  return shot;
}
std::size_t FloorBetween(const Shot& before, const Shot& after) {
  return DrawFloor(&before.cells, after.cells, Xterm(), StartAfter(before.cursor, before.focus),
                   GoalOf(after.cursor, after.focus));
}

void Bytes() {
  const fs::path dir = FreshDir("bytes");
  const Shot menu = ShotAfter(dir, "");
  const std::size_t menuFloor = StartUpBytes() + FreshFloor(menu.cells, Xterm(), GoalOf(menu.cursor, menu.focus));

  PtySession p(Binary, dir.string());
  p.WaitFor(kCursorShown);
  p.WaitQuiet(30ms);
  const std::size_t first = p.OutputSize();
  const auto whiptail = PeerMenu("whiptail", dir), dialog = PeerMenu("dialog", dir);
  Add("first screen, bytes", AgainstFloor(first, menuFloor));
  Add("whiptail --menu of eight items: first screen, bytes", whiptail ? Num(double(*whiptail)) : "not measured",
      whiptail ? "more than ours" : "", whiptail ? std::optional<bool>(first < *whiptail) : std::nullopt);
  Add("dialog --menu of eight items: first screen, bytes", dialog ? Num(double(*dialog)) : "not measured");

  // One Down in the menu, against the cells it changed.
  const Shot moved = ShotAfter(dir, std::string(1, '\0') + "P");
  const std::size_t down = Exchange(p, kDownApp).size();
  Add("bytes per Down in the menu", AgainstFloor(down, FloorBetween(menu, moved)), "<= 79", down <= 79);
  Exchange(p, "\x1bOA");

  // The file-area form over the menu; a typed character in its first field.
  const Shot form = ShotAfter(dir, "\r");
  const std::size_t toForm = Exchange(p, "\r", 30ms).size();
  const std::size_t formFloor = FloorBetween(menu, form);
  Add("bytes to draw the file-area form over the menu", AgainstFloor(toForm, formFloor));
  for (int script = 0; script < 2; ++script) {
    std::size_t total = 0, floors = 0;
    std::string typed;
    Shot before = form;
    for (int i = 0; i < 40; ++i) {
      const std::string key = script == 0 ? std::string(1, char('a' + i % 26)) : std::string("ж");
      typed += script == 0 ? key : std::string("\xa6");  // ж in CP866
      const Shot after = ShotAfter(dir, "\r" + typed);
      const std::size_t n = Exchange(p, key, 5ms).size();
      if (i >= 2) {  // sustained: past the first colour changes
        total += n;
        floors += FloorBetween(before, after);
      }
      before = after;
    }
    const double perKey = double(total) / 38.0, floor = double(floors) / 38.0;
    const double today = script == 0 ? 14.5 : 15.5;  // one byte each over before the focus: the hidden cursor back onto the marker
    Add(std::string("bytes per typed character, ") + (script ? "Cyrillic" : "ASCII"),
        Num(perKey, 1) + " (floor " + Num(floor, 1) + ")", "<= " + Num(today, 1), perKey <= today);
    for (int i = 0; i < 40; ++i) Exchange(p, "\x7f", 5ms);
  }
  // Through the other inputs to the pick list; one Down there.
  for (int i = 0; i < 6; ++i) Exchange(p, "\r", 5ms);
  const Shot listOpen = ShotAfter(dir, "\r\r\r\r\r\r\r");
  const Shot listMoved = ShotAfter(dir, "\r\r\r\r\r\r\r\0P"s);
  const std::size_t listDown = Exchange(p, kDownApp).size();
  Add("bytes per Down in a form's pick list", AgainstFloor(listDown, FloorBetween(listOpen, listMoved)), "<= 49",
      listDown <= 49);
  // Enter on the list, "n" at the save question: the menu again.
  const Shot asked = ShotAfter(dir, "\r\r\r\r\r\r\r\0P\r"s);
  Exchange(p, "\r", 30ms);
  const std::size_t back = Exchange(p, "n", 30ms).size();
  const std::size_t backFloor = FloorBetween(asked, menu);
  Add("bytes for the menu drawn again after the form", AgainstFloor(back, backFloor));
  p.Send("\x1b");
  p.Wait();
}

const std::vector<std::string> kDialogInput = {"dialog", "--inputbox", "Name", "10", "40"};

// One start of dialog: spawn -> first screen (it has gone quiet) and Esc -> exit.
void DialogRound(const fs::path& dir, std::vector<double>& spawn, std::vector<double>& esc) {
  PtySession p(kDialogInput, dir.string());
  p.WaitQuiet(50ms);
  spawn.push_back(Ms(p.LastOutput() - p.Started()));
  const auto sent = Clock::now();
  p.Send("\x1b");
  p.Wait();
  esc.push_back(Ms(Clock::now() - sent));
}

// Our waits, alternating run by run with dialog's where it is installed.
void Waiting() {
  const fs::path dir = FreshDir("waiting");
  const bool dialog = HaveDialog();
  std::vector<double> spawn, esc, key, dialogSpawn, dialogEsc;
  for (int run = 0; run < 15; ++run) {
    PtySession p(Binary, dir.string());
    p.WaitFor(kCursorShown);
    spawn.push_back(Ms(p.LastOutput() - p.Started()));
    p.WaitQuiet(10ms);
    p.Send("\x1b[B\r");
    p.WaitQuiet(20ms);
    for (int i = 0; i < 5; ++i) {
      const std::size_t from = p.OutputSize();
      const auto sent = Clock::now();
      p.Send("k");
      p.WaitFor("o", from, 1s);  // the marker moved: the character is shown
      p.WaitQuiet(5ms);
      key.push_back(Ms(p.LastOutput() - sent));
    }
    p.Send("\r\r\rn");
    p.WaitQuiet(20ms);
    const auto sent = Clock::now();
    p.Send("\x1b");
    p.Wait();
    esc.push_back(Ms(Clock::now() - sent));
    if (dialog) DialogRound(dir, dialogSpawn, dialogEsc);
  }
  const double ourSpawn = Median(spawn), ourEsc = Median(esc);
  if (dialog) {
    const double theirSpawn = Median(dialogSpawn), theirEsc = Median(dialogEsc);
    Add("spawn -> first screen complete, ms", Num(ourSpawn, 2) + " (dialog " + Num(theirSpawn, 2) + ", ratio " +
        Num(ourSpawn / theirSpawn, 2) + ")", "<= dialog's", ourSpawn <= theirSpawn);
    Add("Esc -> exit, ms", Num(ourEsc, 1) + " (dialog " + Num(theirEsc, 1) + ", ratio " + Num(ourEsc / theirEsc, 3) + ")",
        "<= 30", ourEsc <= 30);
  } else {
    Add("spawn -> first screen complete, ms", Num(ourSpawn, 2), "<= dialog's (not installed: not compared)");
    Add("Esc -> exit, ms", Num(ourEsc, 1), "<= 30", ourEsc <= 30);
  }
  Add("key -> screen complete, typed character, ms", Num(Median(key), 2));
}

// Esc -> exit where the terminal speaks the keyboard protocol (the bench's
// terminal answers its query), against a plain Esc, which waits for the
// rest of a key; the two take turns.
void EscWithKeyboardProtocol() {
  const fs::path dir = FreshDir("protocol");
  std::vector<double> with, without;
  for (int run = 0; run < 15; ++run)
    for (const bool protocol : {true, false}) {
      PtySession p({Binary}, dir.string(), 80, 25, "xterm-256color", {}, true, protocol);
      p.WaitFor(kCursorShown);
      p.WaitQuiet(10ms);
      const auto sent = Clock::now();
      p.Send(protocol ? "\x1b[27u" : "\x1b");
      p.Wait();
      (protocol ? with : without).push_back(Ms(Clock::now() - sent));
    }
  Add("Esc -> exit with the keyboard protocol, ms", Num(Median(with), 2) + " (without it " + Num(Median(without), 1) + ")",
      "<= 2", Median(with) <= 2);
}

// The bytes the input modes add on xterm-256color: at start the keyboard
// protocol's query and the mouse and paste modes turned on (the level pushed
// too where the terminal answers), on the way out all of them off again.
void InputModeBytes() {
  Xterm();  // its terminfo entry read
  InputModes modes = ReadInputModes("xterm-256color", true);
  const std::size_t start = modes.keyboardQuery.size() + modes.On().size(), out = modes.Off().size();
  modes.keyboardLevel = true;
  Add("bytes of the input modes at start; on the way out",
      Num(double(start)) + " (" + Num(double(modes.keyboardQuery.size() + modes.On().size())) +
          " with the keyboard protocol); " + Num(double(out)) + " (" + Num(double(modes.Off().size())) + ")");
}

// Instructions of one run of argv through the steps, counted by callgrind.
long Callgrind(const fs::path& dir, const std::vector<std::string>& steps,
               const std::vector<std::string>& argv = {}) {
  const fs::path out = dir / "callgrind.out";
  fs::remove(out);
  std::vector<std::string> command = {"valgrind", "-q", "--log-file=" + (dir / "valgrind.log").string(),
                                      "--tool=callgrind", "--callgrind-out-file=" + out.string()};
  for (const std::string& a : argv.empty() ? std::vector<std::string>{Binary} : argv) command.push_back(a);
  PtySession p(command, dir.string());
  // The first screen complete: ours ends it by showing the cursor; dialog's has its prompt.
  p.WaitFor(argv.empty() ? kCursorShown : "Name", 0, 30s);
  p.WaitQuiet(300ms, 30s);
  for (const std::string& keys : steps) Exchange(p, keys, 60ms);
  p.Wait();
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

void Instructions() {
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
    Add("instructions", "valgrind not installed");
    return;
  }
  const fs::path dir = FreshDir("callgrind");
  const long startToExit = Callgrind(dir, {"\x1b"});
  // dialog's count in this run where it is installed; nothing stands in for it.
  if (HaveDialog()) {
    const long theirs = Callgrind(dir, {"\x1b"}, kDialogInput);
    Add("instructions, start -> first screen -> Esc -> exit",
        Num(double(startToExit) / 1e6, 2) + " M (dialog " + Num(double(theirs) / 1e6, 2) + " M)", "<= 0.9 x dialog's",
        double(startToExit) <= 0.9 * double(theirs));
  } else {
    Add("instructions, start -> first screen -> Esc -> exit", Num(double(startToExit) / 1e6, 2) + " M (dialog not measured)");
  }
  std::vector<std::string> plain = {"\x1b[B\r"}, typed = {"\x1b[B\r"};
  for (int i = 0; i < 40; ++i) typed.push_back(std::string(1, char('a' + i % 26)));
  for (auto* steps : {&plain, &typed}) {
    steps->push_back("\r\r\rn");
    steps->push_back("\x1b");
  }
  const long a = Callgrind(dir, plain), b = Callgrind(dir, typed);
  Add("instructions per typed character", Num(double(b - a) / 40.0));
}

// CPU ticks the program uses in ten seconds of waiting after keys.
void IdleTicks(const fs::path& dir, const std::string& where, const std::string& keys) {
  PtySession p(Binary, dir.string());
  p.WaitFor(kCursorShown);
  p.WaitQuiet(30ms);
  if (!keys.empty()) Exchange(p, keys, 50ms);
  const long before = CpuTicks(p.Pid());
  std::this_thread::sleep_for(10s);
  const long ticks = CpuTicks(p.Pid()) - before;
  Add("CPU ticks idle 10 s " + where, Num(double(ticks)), "0", ticks == 0);
  p.Send("\x1b\x1b\x1b");
  p.Send("\x1b");
  p.Wait();
}

void Idle() {
  const fs::path dir = FreshDir("idle");
  IdleTicks(dir, "at the menu", "");
  IdleTicks(dir, "in a line input", "\r");
  IdleTicks(dir, "in a pick list", "\r\r\r\r\r\r\r");
}

// Bytes the process has read so far, from the kernel's count.
long long BytesRead() {
  std::ifstream in("/proc/self/io");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// An existing file of size bytes, its last byte a line feed (sparse before it).
void ExistingFile(const fs::path& f, long long size) {
  const int fd = open(f.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, size) != 0 || pwrite(fd, "\n", 1, size - 1) != 1) std::abort();
  fsync(fd);
  close(fd);
}

// The same operation on an existing 1-byte file and on an existing 1 GB one
// (sparse), taking turns, so that whatever the machine does meanwhile falls on
// both alike: each one's median time and the bytes it read, as rows, and the
// ratio of the two times. A GB is 10^9 bytes: 2^30 ends on a block boundary,
// and the filesystem would then allocate a block for what is appended there
// that the 1-byte file does not need.
void OnSmallAndHugeFile(const std::string& what, const fs::path& file, int runs, const std::function<void()>& operation) {
  struct Case {
    std::string name;
    long long size;
    std::vector<double> times;
    long long read = 0;
  };
  std::vector<Case> cases = {{"1-byte file", 1, {}}, {"1 GB file", 1000000000LL, {}}};
  for (int run = 0; run < runs; ++run)
    for (Case& c : cases) {
      ExistingFile(file, c.size);
      // What reading the kernel's count itself reads is taken off.
      const long long r0 = BytesRead(), itself = BytesRead() - r0, r1 = BytesRead();
      const auto t0 = Clock::now();
      operation();
      c.times.push_back(Ms(Clock::now() - t0));
      c.read = BytesRead() - r1 - itself;
    }
  for (const Case& c : cases)
    Add(what + " an existing " + c.name + ", ms; bytes read", Num(Median(c.times), 3) + "; " + Num(double(c.read)));
  const double ratio = Median(cases[1].times) / Median(cases[0].times);
  Add("1 GB file / 1-byte file, time of the same " + what.substr(0, what.find(' ')), Num(ratio, 2), "<= 1.2", ratio <= 1.2);
}

// One section appended by the save itself.
void AppendCost() {
  const fs::path f = FreshDir("append") / "f.ctl";
  const std::string section = ";\r\n[FileGroup]\r\nName           \"Bench\"\r\nGroup_Tag      B\r\nShow_Security  1\r\n";
  OnSmallAndHugeFile("append one section to", f, 41, [&] {
    SaveIntoFile(f.string(), [&](int) -> std::string_view { return section; });
  });
}

void Memory() {
  const fs::path dir = FreshDir("memory");
  PtySession p(Binary, dir.string());
  p.WaitFor(kCursorShown);
  p.WaitQuiet(30ms);
  const char* visits[] = {
      "\r\r\r\r\r\r\r\r\rn",                             // file area: six inputs, the list, n
      "\x1b[B\r\r\r\rn",                                 // file group
      "\x1b[B\x1b[B\r\r\r\r\r\r\r\r\r\r\rn",             // message area
      "\x1b[B\x1b[B\x1b[B\r\r\r\rn",                     // message group
      "\x1b[B\x1b[B\x1b[B\x1b[B\r\r\r\r\r\rn",           // access level
      "\x1bOA\x1bOA\x1bOA\r\r\r\r\r\r\r\r\rn",           // upgrade: calls box, output, duration
      "\x1bOA\x1bOA\r\r",                                 // change directory
  };
  for (const char* keys : visits) Exchange(p, keys, 30ms);
  const long kb = PeakKb(p.Pid());
  if (HaveDialog()) {
    PtySession d(kDialogInput, dir.string());
    d.WaitFor("Name");
    d.WaitQuiet(50ms);
    for (int i = 0; i < 10; ++i) Exchange(d, "x", 10ms);
    const long theirs = PeakKb(d.Pid());
    d.Send("\x1b");
    d.Wait();
    Add("peak memory through the menu and every form, kB", Num(double(kb)) + " (dialog --inputbox " + Num(double(theirs)) + ")",
        "<= dialog's", kb <= theirs);
  } else {
    Add("peak memory through the menu and every form, kB", Num(double(kb)) + " (dialog not measured)");
  }
  p.Send("\x1b");
  p.Wait();
}

// SIGTERM to a program held in a write by a terminal that stopped reading
// (a stalled link): how long until it has ended, the median of 11 runs.
void StalledStop() {
  const fs::path dir = FreshDir("stalled");
  std::vector<double> times;
  for (int run = 0; run < 11; ++run) {
    PtySession p(Binary, dir.string());
    p.WaitFor(kCursorShown);
    p.WaitQuiet(30ms);
    if (!HeldInAWrite(p, kDown)) continue;
    const auto t0 = Clock::now();
    p.Signal(SIGTERM);
    if (p.ExitWithin(5s) == 143) times.push_back(Ms(Clock::now() - t0));
  }
  if (times.size() < 11) {
    Add("SIGTERM -> exit on a terminal that stopped reading, ms", "only " + Num(double(times.size())) + " of 11 runs ended");
    return;
  }
  const double ms = Median(times);
  Add("SIGTERM -> exit on a terminal that stopped reading, ms", Num(ms, 1), "<= 100", ms <= 100);
}

// The figure of how long Ctrl-C took to end the program: the median of 11
// runs, or, where fewer of them ended as they should (ended says what more
// that was), how many did.
void AddCtrlCFigure(bool protocol, const char* from, const char* ended, const std::vector<double>& times) {
  const std::string figure = std::string("Ctrl-C ") + (protocol ? "(the keyboard protocol's form)" : "(its byte)") +
                             " -> exit " + from + ", ms";
  if (times.size() < 11) {
    Add(figure, "only " + Num(double(times.size())) + " of 11 runs ended" + ended);
    return;
  }
  Add(figure, Num(Median(times), 1), "<= 100", Median(times) <= 100);
}

// Ctrl-C as a key, in its byte and in the keyboard protocol's form, to a
// program held in a write by a terminal that stopped reading: how long until
// it has ended, the median of 11 runs each.
void StalledCtrlC() {
  const fs::path dir = FreshDir("stalled-key");
  for (const bool protocol : {false, true}) {
    std::vector<double> times;
    for (int run = 0; run < 11; ++run) {
      PtySession p({Binary}, dir.string(), 80, 25, "xterm-256color", {}, true, protocol);
      p.WaitFor(kCursorShown);
      p.WaitQuiet(30ms);
      if (!HeldInAWrite(p, kDown)) continue;
      const auto t0 = Clock::now();
      p.Send(protocol ? kCtrlCInProtocol : kCtrlCByte);
      if (p.ExitWithin(5s) == 130) times.push_back(Ms(Clock::now() - t0));
    }
    AddCtrlCFigure(protocol, "on a terminal that stopped reading", "", times);
  }
}

// Ctrl-C as a key while a save waits for the lock another copy holds: how
// long until the program has ended (the file untouched), the median of 11
// runs each.
void LockWaitCtrlC() {
  const fs::path dir = FreshDir("lock-key");
  for (const bool protocol : {false, true}) {
    std::vector<double> times;
    for (int run = 0; run < 11; ++run) {
      std::ofstream(dir / "fgroups.ctl", std::ios::binary | std::ios::trunc) << "old\r\n";
      const int held = open((dir / "fgroups.ctl").c_str(), O_RDWR | O_CLOEXEC);
      flock(held, LOCK_EX);
      PtySession p({Binary}, dir.string(), 80, 25, "xterm-256color", {}, true, protocol);
      p.WaitFor(kCursorShown);
      p.WaitQuiet(10ms);
      p.Send(kDown + "\rgroup\rTAG\r1\ry");
      const bool waiting = p.WaitUntilWaitingForALock();
      const auto t0 = Clock::now();
      p.Send(protocol ? kCtrlCInProtocol : kCtrlCByte);
      const auto code = p.ExitWithin(5s);
      const double ms = Ms(Clock::now() - t0);
      close(held);
      if (waiting && code == 130 && FileBytes(dir / "fgroups.ctl") == "old\r\n") times.push_back(ms);
    }
    AddCtrlCFigure(protocol, "from a wait for another copy's lock", " with the file untouched", times);
  }
}

// The first screen on terminals that never answer: one whose entry has no
// rep or no u7 (vt52, sun, vt100, linux) is asked nothing, neither the
// widths nor the keyboard protocol, and waits for nothing; one with both
// (xterm-256color) waits out the probe of the repeat. The median of 15 runs.
void SilentTerminals() {
  const fs::path dir = FreshDir("silent");
  for (const char* term : {"vt52", "sun", "vt100", "linux", "xterm-256color"}) {
    std::vector<double> spawn;
    for (int run = 0; run < 15; ++run) {
      PtySession p({Binary}, dir.string(), 80, 25, term, {}, /*answers=*/false);
      p.WaitFor("\xd0\x9a\xd0\xb0\xd1\x82", 0, 3s);  // "Кат" of the directory line
      p.WaitQuiet(40ms);
      spawn.push_back(Ms(p.LastOutput() - p.Started()));
      p.Send("\x1b");
      p.Wait();
    }
    TERMINAL* const before = cur_term;
    setupterm(term, -1, nullptr);
    auto has = [](const char* cap) {
      const char* s = tigetstr(const_cast<char*>(cap));
      return s != nullptr && s != reinterpret_cast<char*>(-1);
    };
    const bool probed = has("u7") && has("rep");
    del_curterm(cur_term);
    set_curterm(before);
    Add(std::string("spawn -> first screen, a terminal that never answers, TERM=") + term + ", ms",
        Num(Median(spawn), 2) + (probed ? " (the probe's wait)" : ""), probed ? "" : "<= 20",
        probed ? std::nullopt : std::optional<bool>(Median(spawn) <= 20));
  }
}

// A flood of keys from the start, while the probe waits for a terminal that
// never answers: the peak resident memory against an idle start's.
void FloodMemory() {
  const fs::path dir = FreshDir("flood");
  auto peak = [&](std::size_t flood) {
    PtySession p({Binary}, dir.string(), 80, 25, "xterm-256color", {}, /*answers=*/false);
    p.Send(std::string(flood, 'x'));
    p.WaitFor(kCursorShown);
    p.WaitQuiet(100ms);
    const long kb = PeakKb(p.Pid());
    p.Send("\x1b");
    p.Wait();
    return kb;
  };
  const long idle = peak(0), flooded = peak(std::size_t{5} << 20);
  Add("peak memory after 5 MB of keys at the start, kB", Num(double(flooded)) + " (idle " + Num(double(idle)) + ", " +
      Num(double(flooded - idle)) + " more)", "<= idle + 1024", flooded - idle <= 1024);
}

// ---- import -----------------------------------------------------------------

// A spreadsheet's file areas: 10,000 rows of the paths and levels a board
// has, a quoted name in every row; from first on, each its own area.
std::string AreaRows(int rows, int first = 0) {
  std::string csv = "Name,DLPath,FileList,ULPath,Scan_NewFiles,Dl_Security,List_Security\r\n";
  for (int i = first; i < first + rows; ++i) {
    const std::string n = std::to_string(i);
    csv += "\"Area " + n + ", files\",/bbs/files/area" + n + "/,/bbs/lists/area" + n + ".lst,/bbs/upload/area" + n +
           "/," + (i % 3 ? "YES" : "NO") + "," + std::to_string(i % 200) + ",10\r\n";
  }
  return csv;
}

// One run of a program (argv[0] on PATH or a path) in dir, its output to
// /dev/null, waited for: its wall time in ms and its wait status; -1 ms
// where it could not be started.
double TimedRun(const fs::path& dir, std::vector<std::string> argv, int& status) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  if (started) waitpid(pid, &status, 0);
  const double ms = Ms(Clock::now() - t0);
  posix_spawn_file_actions_destroy(&actions);
  return started ? ms : -1;
}

// The real binary run to its end: the wall time in ms, -1 when it failed.
double RunBinary(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {Binary};
  all.insert(all.end(), args.begin(), args.end());
  int status = 0;
  const double ms = TimedRun(dir, all, status);
  return ms >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The peak resident memory of one run of the binary, read where it exits:
// stopped there by the bench as its tracer, so that the figure is of its own
// pages, not of the bench's that it was forked from.
long PeakOfRun(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<std::string> all = {Binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(Binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long kb = -1;
  for (;;) {
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) kb = PeakKb(pid);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kb : -1;
}


// Importing 10,000 rows with the real binary, start to exit, into a fresh
// 1-byte file; and the peak memory it takes against the CSV's size.
void ImportRows() {
  const fs::path dir = FreshDir("import");
  const std::string csv = AreaRows(10000);
  std::ofstream(dir / "areas.csv", std::ios::binary) << csv;
  const std::vector<std::string> args = {"import", "filearea", "areas.csv", "--dir", "."};
  std::vector<double> times;
  for (int run = 0; run < 21; ++run) {
    ExistingFile(dir / "filearea.ctl", 1);
    const double ms = RunBinary(dir, args);
    if (ms < 0) return Add("import of 10,000 rows, ms", "failed");
    times.push_back(ms);
  }
  ExistingFile(dir / "filearea.ctl", 1);
  const long peak = PeakOfRun(dir, args);
  const double median = Median(times);
  const long long written = static_cast<long long>(fs::file_size(dir / "filearea.ctl")) - 1;
  Add("import of 10,000 rows (CSV " + Num(double(csv.size()) / 1e6, 2) + " MB, sections " + Num(double(written) / 1e6, 2) +
          " MB) into a 1-byte file, ms",
      Num(median, 1), "<= 50", median <= 50);
  const double budget = 2.0 * double(csv.size()) / 1024 + 4096;
  Add("peak memory of that import, kB", Num(double(peak)) + " (budget " + Num(budget) + ")", "<= 2 x CSV + 4 MB",
      double(peak) <= budget);
}

// The same import's save into the two files, in this process: with the
// duplicate check off, which reads the whole file (its own rows below).
void ImportScale() {
  const fs::path dir = FreshDir("import-scale");
  std::ofstream(dir / "areas.csv", std::ios::binary) << AreaRows(10000);
  FILE* quiet = std::fopen("/dev/null", "w");
  const std::vector<std::string> args = {"import", "filearea", (dir / "areas.csv").string(), "--dir", dir.string(),
                                         "--allow-duplicates"};
  OnSmallAndHugeFile("import --allow-duplicates of 10,000 rows into", dir / "filearea.ctl", 21, [&] {
    if (RunScript(args, {.out = quiet, .err = quiet}) != 0) std::abort();
  });
  std::fclose(quiet);
}

// ---- the read side ---------------------------------------------------------

// A control file of n file areas as the program writes them, kept aside
// in file, to be copied where a run needs it.
void AreaFile(const fs::path& file, int n) {
  const fs::path dir = file.parent_path() / ("made-" + std::to_string(n));
  fs::create_directories(dir);
  std::ofstream(dir / "areas.csv", std::ios::binary) << AreaRows(n);
  FILE* quiet = std::fopen("/dev/null", "w");
  if (RunScript({"import", "filearea", (dir / "areas.csv").string(), "--dir", dir.string()}, {.out = quiet, .err = quiet}) != 0)
    std::abort();
  std::fclose(quiet);
  fs::rename(dir / "filearea.ctl", file);
  fs::remove_all(dir);
}

// The wall times of runs of a program (argv[0] on PATH or a path) in dir,
// its output to /dev/null, ms, appended to times; before() runs ahead of
// each, untimed. False when a run failed.
bool TimeRuns(const fs::path& dir, const std::vector<std::string>& argv, int runs, std::vector<double>& times,
              const std::function<void()>& before = [] {}) {
  for (int run = 0; run < runs; ++run) {
    before();
    int status = 0;
    const double ms = TimedRun(dir, argv, status);
    if (ms < 0) return false;
    times.push_back(ms);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
  }
  return true;
}

// What a program's own work costs on a machine others share: the best of
// its runs (and their median, to be read beside it).
struct Timing {
  double best = 0, median = 0;
};
Timing Best(const std::vector<double>& times) {
  return {times.empty() ? 0 : *std::min_element(times.begin(), times.end()), Median(times)};
}
std::string Shown(const Timing& t) { return Num(t.best, 1) + " (median " + Num(t.median, 1) + ")"; }

// list --csv and check of a file of 100,000 sections against cat of it,
// taking turns; and their peak memory there and on a file four times the size.
void ReadSide() {
  const fs::path dir = FreshDir("read-side");
  AreaFile(dir / "filearea.ctl", 100000);
  const double mb = double(fs::file_size(dir / "filearea.ctl")) / 1e6;
  std::vector<double> cat, list, check;
  bool ran = true;
  for (int round = 0; round < 15; ++round) {  // taking turns, so that the machine's moods fall on all alike
    ran = ran && TimeRuns(dir, {"cat", "filearea.ctl"}, 3, cat);
    ran = ran && TimeRuns(dir, {Binary, "list", "filearea", "--csv", "--dir", "."}, 3, list);
    ran = ran && TimeRuns(dir, {Binary, "check", "filearea", "--dir", "."}, 3, check);
  }
  if (!ran) return Add("list --csv and check of 100,000 sections", "failed");
  const Timing c = Best(cat), l = Best(list), k = Best(check);
  const double budget = 2 * c.best + 50;
  Add("cat of a file of 100,000 file areas (" + Num(mb, 1) + " MB) > /dev/null, ms", Shown(c));
  Add("list --csv of it, ms", Shown(l) + ", budget " + Num(budget, 1), "<= 2 x cat + 50 ms", l.best <= budget);
  Add("check of it, ms", Shown(k) + ", budget " + Num(budget, 1), "<= 2 x cat + 50 ms", k.best <= budget);
  const fs::path big = FreshDir("read-side-big");
  AreaFile(big / "filearea.ctl", 400000);
  for (const char* what : {"list --csv", "check"}) {
    const std::vector<std::string> args = what == std::string("check") ? std::vector<std::string>{"check", "filearea", "--dir", "."}
                                                                      : std::vector<std::string>{"list", "filearea", "--csv", "--dir", "."};
    const long small = PeakOfRun(dir, args), large = PeakOfRun(big, args);
    Add(std::string("peak memory of ") + what + ", 100,000 / 400,000 sections, kB", Num(double(small)) + " / " + Num(double(large)),
        "<= 8192", small > 0 && large > 0 && small <= 8192 && large <= 8192);
  }
  fs::remove_all(big);
}

// The duplicate check: 10,000 new rows imported into files of 50,000,
// 100,000 and 200,000 sections against the same import into an empty file,
// each from a fresh copy of its file (untimed), taking turns.
void DuplicateCheck() {
  const fs::path dir = FreshDir("duplicates");
  std::ofstream(dir / "new.csv", std::ios::binary) << AreaRows(10000, 1000000);
  std::ofstream(dir / "few.csv", std::ios::binary) << AreaRows(1000, 1000000);
  const int sizes[] = {50000, 100000, 200000};
  for (const int n : sizes) AreaFile(dir / ("kept-" + std::to_string(n)), n);
  bool ran = true;
  auto into = [&](const std::string& kept, const char* rows, std::vector<double>& times) {
    ran = ran && TimeRuns(dir, {Binary, "import", "filearea", rows, "--dir", "."}, 3, times, [&] {
            if (kept.empty()) ExistingFile(dir / "filearea.ctl", 1);
            else fs::copy_file(dir / kept, dir / "filearea.ctl", fs::copy_options::overwrite_existing);
          });
  };
  std::vector<double> empty, emptyFew, few;
  std::vector<std::vector<double>> full(std::size(sizes));
  for (int round = 0; round < 7; ++round) {
    into("", "new.csv", empty);
    for (std::size_t i = 0; i < std::size(sizes); ++i) into("kept-" + std::to_string(sizes[i]), "new.csv", full[i]);
    into("kept-100000", "few.csv", few);
    into("", "few.csv", emptyFew);
  }
  if (!ran) return Add("import of 10,000 rows with the duplicate check", "failed");
  const Timing e = Best(empty), hundred = Best(full[1]);
  Add("import of 10,000 rows into an empty file, ms", Shown(e));
  Add("the same into a file of 100,000 sections, the duplicate check on, ms",
      Shown(hundred) + ", " + Num(hundred.best / e.best, 2) + " x", "<= 3 x into an empty file", hundred.best <= 3 * e.best);
  std::string costs;
  std::vector<double> perSection;  // ns a section
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const double cost = Best(full[i]).best - e.best;
    perSection.push_back(cost / sizes[i] * 1e6);
    costs += (i ? " / " : "") + Num(cost, 1);
  }
  Add("the check's cost over the empty file's, 50,000 / 100,000 / 200,000 sections, ms", costs);
  const double spread = *std::max_element(perSection.begin(), perSection.end()) / *std::min_element(perSection.begin(), perSection.end());
  Add("the check's cost a section, the largest of the three / the smallest", Num(spread, 2), "<= 1.5 (linear)", spread <= 1.5);
  const double rowsRatio = (hundred.best - e.best) / std::max(0.1, Best(few).best - Best(emptyFew).best);
  Add("the check's cost, 10,000 rows / 1,000 rows into 100,000 sections", Num(rowsRatio, 2), "<= 2 (not rows x sections)",
      rowsRatio <= 2);
}

// ---- echo lists ---------------------------------------------------------------

// A network's echo list of n areas from first on, as backbone lists lay them
// out, and the same areas as a spreadsheet's rows of what its templates make.
std::string EchoAreas(int n, int first) {
  std::string list = "; the backbone's echoes\r\n;\r\n";
  for (int i = first; i < first + n; ++i) {
    std::string tag = "RU.ECHO." + std::to_string(i);
    list += tag + std::string(24 - tag.size(), ' ') + "The talk of echo number " + std::to_string(i) + "\r\n";
  }
  return list;
}
std::string EchoRows(int n, int first) {
  std::string csv = "Name,UseAddress,Origin,BaseType,BasePath,Read_Security\r\n";
  for (int i = first; i < first + n; ++i)
    csv += "The talk of echo number " + std::to_string(i) + ",2:5020/1,The Kestrel board,JAM,/bbs/msg/ru.echo." +
           std::to_string(i) + ",10\r\n";
  return csv;
}
const std::vector<std::string> kEchoTemplates = {"BaseType=JAM", "BasePath=/bbs/msg/{tag_lower}", "UseAddress=2:5020/1",
                                                 "Origin=The Kestrel board", "Read_Security=10"};

// An echo list of 5,000 areas into a file that holds 5,000 others, against
// an import of the same 5,000 as CSV rows into an empty file; and the list
// run again, every area already there. Each from a fresh copy of its file,
// taking turns.
void EchoListImport() {
  const fs::path dir = FreshDir("echo-list");
  std::ofstream(dir / "new.na", std::ios::binary) << EchoAreas(5000, 0);
  std::ofstream(dir / "new.csv", std::ios::binary) << EchoRows(5000, 0);
  std::ofstream(dir / "others.csv", std::ios::binary) << EchoRows(5000, 100000);
  FILE* quiet = std::fopen("/dev/null", "w");
  const auto made = [&](const char* csv, const char* kept) {
    fs::remove(dir / "msgarea.ctl");
    if (RunScript({"import", "msgarea", (dir / csv).string(), "--dir", dir.string()}, {.out = quiet, .err = quiet}) != 0) std::abort();
    fs::rename(dir / "msgarea.ctl", dir / kept);
  };
  made("others.csv", "others.ctl");
  made("new.csv", "same.ctl");
  std::fclose(quiet);
  std::vector<std::string> list = {Binary, "import", "msgarea", "--echolist", "new.na", "--dir", "."};
  list.insert(list.end(), kEchoTemplates.begin(), kEchoTemplates.end());
  bool ran = true;
  auto into = [&](const char* kept, const std::vector<std::string>& argv, std::vector<double>& times) {
    ran = ran && TimeRuns(dir, argv, 3, times, [&] {
            if (kept == nullptr) ExistingFile(dir / "msgarea.ctl", 1);
            else fs::copy_file(dir / kept, dir / "msgarea.ctl", fs::copy_options::overwrite_existing);
          });
  };
  std::vector<double> csv, echo, again;
  for (int round = 0; round < 7; ++round) {
    into(nullptr, {Binary, "import", "msgarea", "new.csv", "--dir", "."}, csv);
    into("others.ctl", list, echo);
    into("same.ctl", list, again);
  }
  if (!ran) return Add("import of an echo list of 5,000 areas", "failed");
  const Timing c = Best(csv), e = Best(echo), a = Best(again);
  Add("import of 5,000 CSV rows of message areas into an empty file, ms", Shown(c));
  Add("an echo list of 5,000 areas into a file of 5,000 others, ms", Shown(e) + ", " + Num(e.best / c.best, 2) + " x",
      "<= 3 x the CSV rows'", e.best <= 3 * c.best);
  Add("the same list again, all 5,000 already there, ms", Shown(a) + ", " + Num(a.best / c.best, 2) + " x");
}

// dialog's bytes and memory in the same run, for comparison.
void Dialog() {
  if (!HaveDialog()) {
    Add("dialog --inputbox and --menu: bytes", "not measured");
    return;
  }
  const fs::path dir = FreshDir("dialog");
  {
    PtySession p(kDialogInput, dir.string());
    p.WaitQuiet(50ms);
    const std::size_t first = p.OutputSize();
    std::size_t total = 0;
    for (int i = 0; i < 10; ++i) total += Exchange(p, std::string(1, char('a' + i)), 20ms).size();
    Add("dialog --inputbox: first screen, bytes", Num(double(first)));
    Add("dialog --inputbox: bytes per typed letter", Num(double(total) / 10.0, 1));
    p.Send("\x1b");
    p.Wait();
  }
  PtySession p({"dialog", "--menu", "Menu", "15", "40", "8", "1", "one", "2", "two", "3", "three", "4", "four"},
               dir.string());
  p.WaitQuiet(50ms);
  const std::size_t first = p.OutputSize();
  const std::size_t down = Exchange(p, kDown, 30ms).size();
  Add("dialog --menu: first screen, bytes", Num(double(first)));
  Add("dialog --menu: bytes per Down", Num(double(down)));
  p.Send("\x1b");
  p.Wait();
}

}  // namespace

int main(int argc, char** argv) {
  Binary = fs::absolute(argc > 1 ? argv[1] : "build-release/kestrel-util").string();
  char tmpl[] = "/tmp/kestrel-bench-XXXXXX";
  Scratch = mkdtemp(tmpl);
  Bytes();
  // The ncurses peer is built beside the bench.
  const std::string peer = (fs::absolute(argv[0]).parent_path() / "kestrel_ncurses_peer").string();
  for (const char* term : {"xterm-256color", "linux"})
    for (const FrameRow& r : FramesBesideNcurses(Binary, peer, Scratch, term))
      Add(r.figure, r.measured, r.target, r.holds);
  Waiting();
  EscWithKeyboardProtocol();
  InputModeBytes();
  Instructions();
  Idle();
  AppendCost();
  ImportRows();
  ImportScale();
  ReadSide();
  DuplicateCheck();
  EchoListImport();
  Memory();
  FloodMemory();
  SilentTerminals();
  StalledStop();
  StalledCtrlC();
  LockWaitCtrlC();
  Dialog();
  fs::remove_all(Scratch);

  std::printf("| figure | measured | target | holds |\n|---|---|---|---|\n");
  for (const Row& r : Rows)
    std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(), r.target.c_str(),
                !r.holds ? "" : *r.holds ? "yes" : "NO");
  return 0;
}
