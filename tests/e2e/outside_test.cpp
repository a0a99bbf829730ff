// What a hostile world does to the real program from outside its file
// calls: signals nobody expects, a terminal that stops reading, a file-size
// limit. After each, the terminal is as it was found and every file either
// as it was or with whole sections.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pty_session.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every file of a directory with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = FileBytes(e.path());
  return files;
}

const std::string kCursorShown = "\x1b[?25h";  // the last bytes of the menu's first screen
const std::string kGroupSave = "\x1b[B\rgroup 1\rTAG\r1\ry";

// The program started through prefix (a resource limit, say), its menu up.
std::unique_ptr<PtySession> AtTheMenu(const fs::path& dir, std::vector<std::string> prefix = {}) {
  prefix.push_back(KESTREL_BINARY);
  auto p = std::make_unique<PtySession>(prefix, dir.string());
  EXPECT_TRUE(p->WaitFor(kCursorShown)) << "the menu came up";
  p->WaitQuiet(20ms);
  return p;
}

// Whether the terminal is as the program found it: its modes read back from
// the pty, and the emulator off the alternate screen, the cursor shown, the
// cursor keys in their normal mode. Only once the program has ended.
void ExpectTerminalAsFound(PtySession& p, const std::string& what) {
  const termios now = p.Modes(), then = p.StartModes();
  EXPECT_EQ(now.c_iflag, then.c_iflag) << what;
  EXPECT_EQ(now.c_oflag, then.c_oflag) << what;
  EXPECT_EQ(now.c_lflag, then.c_lflag) << what;
  EXPECT_EQ(now.c_cflag, then.c_cflag) << what;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.c_cc), NCCS),
            std::string(reinterpret_cast<const char*>(then.c_cc), NCCS))
      << what;
  EXPECT_FALSE(p.Emulator().AltScreen()) << what << ": the main screen";
  EXPECT_TRUE(p.Emulator().CursorVisible()) << what << ": the cursor";
  EXPECT_FALSE(p.Emulator().CursorKeysApplication()) << what << ": keypad mode off";
}

class FromOutside : public ::testing::Test {
 protected:
  ScratchDir scratch_{"outside"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

// Every signal whose default is to end the process and that can be caught,
// as signal(7) lists them, sent at the menu.
TEST_F(FromOutside, EverySignalThatEndsTheProgramGivesTheTerminalBackFirst) {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  // A broken pipe and a file grown past its limit show as failed writes.
  const std::vector<int> ignored = {SIGPIPE, SIGXFSZ};
  std::ofstream(dir_ / "util.cfg", std::ios::binary) << "ctl/\r\n";
  for (const int sig : signals) {
    auto p = AtTheMenu(dir_, {"prlimit", "--core=0"});
    p->Signal(sig);
    const bool goesOn = std::find(ignored.begin(), ignored.end(), sig) != ignored.end();
    if (goesOn) {
      EXPECT_FALSE(p->ExitWithin(100ms)) << strsignal(sig) << " is ignored";
      p->Send("\x1b");
    }
    const int code = p->ExitCode();
    std::printf("%-26s -> exit %d\n", strsignal(sig), code);
    EXPECT_EQ(code, goesOn ? 0 : 128 + sig) << strsignal(sig);
    ExpectTerminalAsFound(*p, strsignal(sig));
    EXPECT_EQ(Files(dir_), (std::map<std::string, std::string>{{"util.cfg", "ctl/\r\n"}})) << strsignal(sig);
    if (HasFailure()) return;
  }
}

// A terminal that stops reading (a stalled ssh link) fills up and holds the
// program in its wait for the terminal; a stop must still end it: a signal,
// and the terminal's Ctrl-C, which reaches the program as a key (the line
// makes no signal of it), in the legacy byte and the keyboard protocol's form.
TEST_F(FromOutside, AStopEndsAProgramBlockedOnATerminalThatStoppedReading) {
  const StopWay cases[] = {kStopBySigterm, kStopByCtrlC, kStopByCtrlCInProtocol};
  std::ofstream(dir_ / "fgroups.ctl", std::ios::binary) << ";\r\n[FileGroup]\r\n";
  const auto before = Files(dir_);
  for (const StopWay& c : cases) {
    PtySession p(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", {}, true, c.protocol);
    ASSERT_TRUE(p.WaitFor(kCursorShown)) << c.what << ": the menu came up";
    p.WaitQuiet(20ms);
    // Each Down redraws two items; keys go in until the output no longer fits.
    ASSERT_TRUE(HeldInAWrite(p, "\x1b[B")) << c.what << ": the program waits for the terminal to read";
    const auto sent = std::chrono::steady_clock::now();
    SendStop(p, c);
    const auto code = p.ExitWithin(5s);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(code) << c.what << ": ended while the terminal still does not read";
    std::printf("%s to the end on a terminal that does not read: %.1f ms\n", c.what, ms);
    EXPECT_EQ(*code, c.code) << c.what;
    p.ReadAgain();
    p.Wait();
    EXPECT_EQ(Files(dir_), before) << c.what << ": the files untouched";
    const termios now = p.Modes(), then = p.StartModes();
    EXPECT_EQ(now.c_lflag, then.c_lflag) << c.what << ": the modes given back, though the rest of the output was not taken";
    EXPECT_EQ(now.c_iflag, then.c_iflag) << c.what;
    EXPECT_EQ(now.c_oflag, then.c_oflag) << c.what;
    if (c.signal != 0) continue;
    // As the line drops what the terminal has not shown when it makes a
    // signal of the key, the program does: so its way out is not held up
    // behind the frame, and reaches the terminal once it reads again.
    EXPECT_FALSE(p.Emulator().AltScreen()) << c.what << ": the main screen back";
    EXPECT_EQ(p.Emulator().MouseMode(), 0) << c.what << ": the mouse off";
  }
}

// Stopped and continued from outside (kill -STOP, kill -CONT, as a shell's
// fg after it): the terminal's modes are raw again, without the line's
// signals, the input modes are sent again, one keyboard level pushed, and
// the picture drawn anew.
TEST_F(FromOutside, StoppedAndContinuedFromOutsideTheModesAndThePictureComeBack) {
  PtySession p(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", {}, true,
               /*keyboardProtocol=*/true);
  ASSERT_TRUE(p.WaitFor(kCursorShown));
  p.WaitQuiet(50ms);
  EXPECT_EQ(p.Modes().c_lflag & ISIG, 0u) << "the line makes no signals while the program runs";
  p.Signal(SIGSTOP);
  for (int i = 0; i < 5000 && ProcessState(p.Pid()) != 'T'; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(ProcessState(p.Pid()), 'T');
  const std::size_t from = p.OutputSize();
  p.Signal(SIGCONT);
  const std::string modes = "\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b[>1u";
  ASSERT_TRUE(p.WaitFor(modes, from)) << "the mouse, bracketed paste and the keyboard level on again";
  ASSERT_TRUE(p.WaitFor(kCursorShown, from)) << "and the picture drawn anew";
  p.WaitQuiet(50ms);
  EXPECT_EQ(p.KeyboardLevels(), 1) << "one level pushed, not two";
  EXPECT_EQ(p.Modes().c_lflag & (ISIG | ICANON | ECHO), 0u) << "raw again";
  VtermScreen redrawn;
  redrawn.Feed(p.Output().substr(from));
  EXPECT_EQ(redrawn.RowText(4, 7, 14), "Каталог:");
  p.Send("\x1b[27u");
  EXPECT_EQ(p.ExitCode(), 0);
  ExpectTerminalAsFound(p, "after the stop");
}

// The peak resident memory of a running process, in kB (VmHWM).
long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A flood of keys from the start, while the program waits for the answers
// of a terminal that never gives them, costs no more memory than its input
// queue holds: what comes beyond it is dropped.
TEST_F(FromOutside, AFloodOfKeysAtTheStartCostsNoMoreMemoryThanTheQueueHolds) {
  auto peakAfter = [&](std::size_t flood) {
    PtySession p(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", {}, /*answers=*/false);
    p.Send(std::string(flood, 'x'));  // returns once the program has read it all
    EXPECT_TRUE(p.WaitFor(kCursorShown)) << flood;
    p.WaitQuiet(100ms);
    const long kb = PeakKb(p.Pid());
    p.Send("\x1b");
    EXPECT_EQ(p.ExitCode(), 0) << flood;
    return kb;
  };
  const long idle = peakAfter(0), flooded = peakAfter(std::size_t{5} << 20);
  std::printf("peak memory: idle %ld kB, after 5 MB of keys at the start %ld kB\n", idle, flooded);
  ASSERT_GT(idle, 0);
  EXPECT_LT(flooded - idle, 2048) << "a flood costs at most the queue's bound, about 1 MB";
}

// A file-size limit (ulimit -f) just below what a save needs: the write
// past it fails as a full disk does, and is undone.
TEST_F(FromOutside, AFileSizeLimitIsAFailedWriteAndTheFileStaysAsItWas) {
  // What the save and the rewrite add, from a run without a limit.
  std::string sectionBytes;
  {
    const ScratchDir clean("outside-clean");
    auto p = AtTheMenu(clean.path());
    p->Send(kGroupSave + "\x1b");
    EXPECT_EQ(p->ExitCode(), 0);
    sectionBytes = FileBytes(clean.path() / "fgroups.ctl");
    ASSERT_GT(sectionBytes.size(), 40u);
  }
  const std::string typedDir = "/a/new/directory/";
  std::string oldCtl(2000, 'x');
  for (std::size_t i = 70; i < oldCtl.size(); i += 72) oldCtl.replace(i, 2, "\r\n");
  const std::string withMark = oldCtl.substr(0, 1999) + "\x1a";
  struct Case {
    const char* name;
    const char* file;
    std::string old;
    long long limit;   // bytes
    std::string keys;
    const char* report;
  };
  const Case cases[] = {
      {"a section into a 2000-byte file", "fgroups.ctl", oldCtl,
       static_cast<long long>(oldCtl.size() + sectionBytes.size()) - 1, kGroupSave, "Runtime error 101 at 0003:0003."},
      {"a section over the Ctrl-Z of a 2000-byte file", "fgroups.ctl", withMark,
       static_cast<long long>(withMark.size() - 1 + sectionBytes.size()) - 1, kGroupSave,
       "Runtime error 101 at 0003:0003."},
      {"the rewrite of util.cfg", "util.cfg", "/old/\r\n", static_cast<long long>(typedDir.size() + 2) - 1,
       "\x1b[A\x1b[A\r" + typedDir + "\r", "Runtime error 101 at 0002:0002."},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    std::ofstream(dir_ / c.file, std::ios::binary) << c.old;
    auto p = AtTheMenu(dir_, {"prlimit", "--fsize=" + std::to_string(c.limit)});
    p->Send(c.keys);
    EXPECT_EQ(p->ExitCode(), 101) << c.name;
    const std::string out = p->Output();
    EXPECT_NE(out.find(c.report), std::string::npos) << c.name << ": " << out.substr(out.size() > 200 ? out.size() - 200 : 0);
    EXPECT_TRUE(FileBytes(dir_ / c.file) == c.old) << c.name << ": the file as it was, byte for byte";
    EXPECT_EQ(Files(dir_).size(), 1u) << c.name << ": nothing left beside it";
    ExpectTerminalAsFound(*p, c.name);
  }
}

// Memory that runs out in the menu, outside any file operation: a limit on
// the address space a megabyte above what the menu holds, met by a terminal
// grown to 3000 x 1000, whose surround a terminal without background-colour
// erase (screen) gets written out blank by blank. The terminal is given
// back first, then DOS's 8 is reported as an I/O error is, at 0000:0000,
// and no file is touched.
TEST_F(FromOutside, MemoryThatRunsOutInTheMenuGivesTheTerminalBackAndEndsWithEight) {
  std::ofstream(dir_ / "util.cfg", std::ios::binary) << "ctl/\r\n";
  const auto before = Files(dir_);
  PtySession p(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "screen");
  ASSERT_TRUE(p.WaitFor(kCursorShown)) << "the menu came up";
  ASSERT_TRUE(p.WaitUntilIdle(0));
  long heldKb = 0;
  std::ifstream status("/proc/" + std::to_string(p.Pid()) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) heldKb = std::stol(line.substr(7));
  ASSERT_GT(heldKb, 0);
  const rlim_t most = static_cast<rlim_t>(heldKb + 1024) * 1024;
  const rlimit limit{most, most};
  ASSERT_EQ(prlimit(p.Pid(), RLIMIT_AS, &limit, nullptr), 0);
  p.Resize(3000, 1000);
  const auto code = p.ExitWithin(10s);
  ASSERT_TRUE(code) << "still running: the surround found memory";
  EXPECT_EQ(*code, 8);
  p.Wait();
  const std::string out = p.Output();
  const std::string leave = "\x1b[?1049l";  // screen's rmcup: the user's own screen back
  ASSERT_NE(out.rfind(leave), std::string::npos);
  EXPECT_EQ(out.substr(out.rfind(leave) + leave.size()), "Runtime error 008 at 0000:0000.\r\n") << "the report after the giving back";
  ExpectTerminalAsFound(p, "memory run out");
  EXPECT_EQ(Files(dir_), before);
}
