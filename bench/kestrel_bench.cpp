// The program's figures, measured on the real binary through a pseudo-
// terminal at 80 x 25 (TERM=xterm-256color), printed as one table with the
// targets. Where dialog is installed its figures are taken in the same run,
// alternating with ours, and shown as ratios.
#include <fcntl.h>
#include <sys/stat.h>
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

#include "platform/files.h"
#include "platform/render.h"
#include "pty_session.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/main_menu.h"

namespace fs = std::filesystem;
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

// Bytes per glyph and per colour run: the least that shows cells at all.
std::size_t MinimumFor(const std::array<uint8_t, kScreenBytes>* before, const std::array<uint8_t, kScreenBytes>& after) {
  std::size_t bytes = 0;
  int attr = -1, lastIndex = -2;
  TerminalCaps caps;
  for (int i = 0; i < 2000; ++i) {
    const bool changed = !before || (*before)[2 * i] != after[2 * i] || (*before)[2 * i + 1] != after[2 * i + 1];
    if (!changed) continue;
    if (before && lastIndex != i - 1) bytes += 6;  // one move to the run: ESC [ r ; c H at its shortest
    const uint8_t a = after[2 * i + 1];
    if (a != attr) {
      std::string sgr;
      AppendSgr(attr, a, caps, sgr);
      bytes += sgr.size();
      attr = a;
    }
    bytes += GlyphUtf8(after[2 * i]).size();
    lastIndex = i;
  }
  return bytes;
}

// The screen memory after keys, run headless in dir: what the terminal should show.
std::array<uint8_t, kScreenBytes> ScreenAfter(const fs::path& dir, const std::string& keys) {
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  StartUp();
  PushKeyBytes(keys);
  try {
    MainMenu();
  } catch (const NoMoreKeys&) {
  }
  fs::current_path(old);
  return ScreenMemory;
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

bool HaveDialog() { return std::system("command -v dialog >/dev/null 2>&1") == 0; }

// ---- the figures ---------------------------------------------------------

void Bytes() {
  const fs::path dir = FreshDir("bytes");
  const auto menu = ScreenAfter(dir, "");
  const std::size_t menuMinimum = MinimumFor(nullptr, menu);

  PtySession p(Binary, dir.string());
  p.WaitFor(kCursorShown);
  p.WaitQuiet(30ms);
  const std::size_t first = p.OutputSize();
  Add("first screen, bytes", Num(double(first)) + " (minimum " + Num(double(menuMinimum)) + ")",
      "<= 1.3 x minimum", double(first) <= 1.3 * double(menuMinimum));

  // One Down in the menu, against the cells it changed.
  const auto moved = ScreenAfter(dir, std::string(1, '\0') + "P");
  const std::size_t down = Exchange(p, kDownApp).size();
  const std::size_t downMinimum = MinimumFor(&menu, moved);
  Add("bytes per Down in the menu", Num(double(down)) + " (minimum " + Num(double(downMinimum)) + ")",
      "<= 1.3 x minimum", double(down) <= 1.3 * double(downMinimum));

  // Into the file-group form; then a typed character, sustained over 40.
  const std::string toForm = Exchange(p, "\r", 30ms);
  double perKey[2] = {0, 0};
  std::size_t glyph[2] = {1, 2};
  for (int script = 0; script < 2; ++script) {
    std::size_t total = 0;
    for (int i = 0; i < 40; ++i) {
      const std::string key = script == 0 ? std::string(1, char('a' + i % 26)) : std::string("ж");
      const std::size_t n = Exchange(p, key, 5ms).size();
      if (i >= 2) total += n;  // sustained: past the first colour changes
    }
    perKey[script] = double(total) / 38.0;
    for (int i = 0; i < 40; ++i) Exchange(p, "\x7f", 5ms);
  }
  for (int script = 0; script < 2; ++script) {
    // Two glyphs, one colour change (the shorter one, 10 bytes) and one move (a backspace).
    const double minimum = double(glyph[script] + 1 + 10 + 1);
    Add(std::string("bytes per typed character, ") + (script ? "Cyrillic" : "ASCII"),
        Num(perKey[script], 1) + " (two-cell minimum " + Num(minimum) + ")", "<= 16 and <= 1.3 x minimum",
        perKey[script] <= 16 && perKey[script] <= 1.3 * minimum);
  }
  Add("bytes to draw the form over the menu", Num(double(toForm.size())));
  Exchange(p, "\r\r\rn", 30ms);
  Exchange(p, "\r", 30ms);  // the file-area form
  for (int i = 0; i < 6; ++i) Exchange(p, "\r", 5ms);
  const auto listOpen = ScreenAfter(dir, "\r\r\r\r\r\r\r");
  const auto listMoved = ScreenAfter(dir, "\r\r\r\r\r\r\rP");
  const std::size_t listDown = Exchange(p, kDownApp).size();
  const std::size_t listMinimum = MinimumFor(&listOpen, listMoved);
  Add("bytes per Down in a form's pick list", Num(double(listDown)) + " (minimum " + Num(double(listMinimum)) + ")",
      "<= 1.3 x minimum", double(listDown) <= 1.3 * double(listMinimum));
  const std::size_t back = Exchange(p, "\rn", 30ms).size();
  Add("bytes for the menu drawn again after a form", Num(double(back)));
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
  // dialog's count in this run where it is installed, the figure otherwise.
  const long theirs = HaveDialog() ? Callgrind(dir, {"\x1b"}, kDialogInput) : 4010000;
  Add("instructions, start -> first screen -> Esc -> exit",
      Num(double(startToExit) / 1e6, 2) + " M (dialog " + Num(double(theirs) / 1e6, 2) + " M)",
      "<= 0.9 x dialog's", double(startToExit) <= 0.9 * double(theirs));
  std::vector<std::string> plain = {"\x1b[B\r"}, typed = {"\x1b[B\r"};
  for (int i = 0; i < 40; ++i) typed.push_back(std::string(1, char('a' + i % 26)));
  for (auto* steps : {&plain, &typed}) {
    steps->push_back("\r\r\rn");
    steps->push_back("\x1b");
  }
  const long a = Callgrind(dir, plain), b = Callgrind(dir, typed);
  Add("instructions per typed character", Num(double(b - a) / 40.0));
}

// CPU ticks the program uses in two seconds of waiting after keys.
void IdleTicks(const fs::path& dir, const std::string& where, const std::string& keys, const std::string& shown) {
  PtySession p(Binary, dir.string());
  p.WaitFor(kCursorShown);
  p.WaitQuiet(30ms);
  if (!keys.empty()) {
    const std::size_t from = p.OutputSize();
    p.Send(keys);
    p.WaitFor(shown, from);
    p.WaitQuiet(30ms);
  }
  const long before = CpuTicks(p.Pid());
  std::this_thread::sleep_for(2s);
  const long ticks = CpuTicks(p.Pid()) - before;
  Add("CPU ticks idle 2 s " + where, Num(double(ticks)), "0", ticks == 0);
  p.Send("\x1b");
  p.Wait();
}

void Idle() {
  const fs::path dir = FreshDir("idle");
  IdleTicks(dir, "at the menu", "", "");
  std::ofstream(dir / "util.cfg") << "nowhere/\r\n";
  IdleTicks(dir, "in the error box", "\x1b[B\r\r\r\ry", "\xd0\x9f\xd1\x83\xd1\x82\xd1\x8c");  // "Путь"
}

void AppendCost() {
  const fs::path dir = FreshDir("append");
  const std::string section = ";\r\n[FileGroup]\r\nName           \"Bench\"\r\nGroup_Tag      B\r\nShow_Security  1\r\n";
  std::vector<std::pair<std::string, long long>> sizes = {{"0 bytes", 0}, {"1 MB", 1 << 20}, {"1 GB (sparse)", 1LL << 30}};
  std::vector<double> medians;
  for (const auto& [name, size] : sizes) {
    const fs::path f = dir / ("f" + std::to_string(size) + ".ctl");
    std::vector<double> times;
    for (int run = 0; run < 21; ++run) {
      {
        const int fd = open(f.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (ftruncate(fd, size) != 0) return;
        if (size > 0) pwrite(fd, "x\r\n", 3, size - 3);
        fsync(fd);
        close(fd);
      }
      if (size == 0) fs::remove(f);  // the save creates it
      const auto t0 = Clock::now();
      auto file = OpenForAppend(f.string());
      AppendAndClose(*file, section);
      times.push_back(Ms(Clock::now() - t0));
    }
    medians.push_back(Median(times));
    Add("one save into a file of " + name + ", ms", Num(medians.back(), 3));
  }
  const double ratio = medians[2] / medians[0];
  Add("1 GB save / empty-file save", Num(ratio, 2), "<= 1.2", ratio <= 1.2);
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
  long theirs = 3140;  // the figure where dialog is not installed
  if (HaveDialog()) {
    PtySession d(kDialogInput, dir.string());
    d.WaitFor("Name");
    d.WaitQuiet(50ms);
    for (int i = 0; i < 10; ++i) Exchange(d, "x", 10ms);
    theirs = PeakKb(d.Pid());
    d.Send("\x1b");
    d.Wait();
  }
  Add("peak memory through the menu and every form, kB", Num(double(kb)) + " (dialog --inputbox " + Num(double(theirs)) + ")",
      "<= dialog's", kb <= theirs);
  p.Send("\x1b");
  p.Wait();
}

// dialog's bytes and memory in the same run, for comparison.
void Dialog() {
  if (!HaveDialog()) {
    Add("dialog", "not installed: no comparison");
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
  Waiting();
  Instructions();
  Idle();
  AppendCost();
  Memory();
  Dialog();
  fs::remove_all(Scratch);

  std::printf("| figure | measured | target | holds |\n|---|---|---|---|\n");
  for (const Row& r : Rows)
    std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(), r.target.c_str(),
                !r.holds ? "" : *r.holds ? "yes" : "NO");
  return 0;
}
