#include "terminal/tty_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "files/stop.h"

namespace {

// Everything the real terminal keeps, in one record: the signal handlers
// reach it, so there is one terminal at a time. What a handler writes is
// lock-free; what it reads is set before the handlers are installed, or
// (the crash's bytes) before it can matter.
struct TtyState {
  int in = STDIN_FILENO;    // the terminal's keys
  int out = STDOUT_FILENO;  // and its screen
  termios found{};          // the modes it had when taken, given back on every way out
  // The self-pipe: a signal handler writes a byte, which ends the key wait.
  int wakeRead = -1, wakeWrite = -1;
  // The terminal opened a second time without waiting, for what is written
  // once a stop has come (-1: it could not be opened again).
  int noWaitOut = -1;
  // Counted by the signal handlers, compared by the program in the key
  // wait. The stop signals are counted in files/stop.cpp, which wakes the
  // key wait too.
  std::atomic<unsigned> resizes{0}, suspends{0}, continues{0};
  // Whether the terminal is in our modes now (not given back, not
  // suspended): only then does a fatal signal have anything to restore.
  std::atomic<bool> holding{false};
  // What a fatal signal writes: prepared before anything can crash.
  char crashRestore[512] = {};
  std::size_t crashRestoreSize = 0;
};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

TtyState Tty;

// How long what is written after a stop may wait for a terminal that does
// not read: the modes go back as far as it takes them meanwhile.
constexpr int kLeaveWaitMs = 50;

int64_t MonotonicMs() {  // async-signal-safe, unlike the chrono clocks
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes what the terminal takes within waitMs and drops the rest; never
// blocks longer. Async-signal-safe: the fatal-signal handler uses it too.
void WriteWithin(const char* data, std::size_t size, int waitMs) {
  int fd = Tty.noWaitOut, oldFlags = -1;
  if (fd < 0) {  // the terminal's own handle made not to wait for as long as this takes
    fd = Tty.out;
    oldFlags = fcntl(fd, F_GETFL);
    if (oldFlags < 0 || fcntl(fd, F_SETFL, oldFlags | O_NONBLOCK) != 0) return;
  }
  const int64_t deadline = MonotonicMs() + waitMs;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int64_t left = deadline - MonotonicMs();
    if (n == 0 || errno != EAGAIN || left <= 0) break;
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, static_cast<int>(left));
  }
  if (oldFlags >= 0) fcntl(fd, F_SETFL, oldFlags);
}

// The modes as found, without waiting for the output to drain (a terminal
// that does not read would hold us there); keys typed and not yet read are
// dropped, so that they do not reach the shell.
void RestoreModes() {
  tcflush(Tty.in, TCIFLUSH);
  tcsetattr(Tty.in, TCSANOW, &Tty.found);
}

// The handlers only count the signal and wake the key wait; errno is the
// interrupted code's and is kept.
void Wake() {
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] ssize_t n = write(Tty.wakeWrite, &b, 1);
  errno = saved;
}

void OnResize(int) { ++Tty.resizes; Wake(); }
void OnSuspend(int) { ++Tty.suspends; Wake(); }
void OnContinue(int) { ++Tty.continues; Wake(); }

// A signal that ends the program at once (a crash, or one nobody expects of
// us): the terminal given back, then the signal's own end, core and all.
void OnFatal(int sig) {
  if (Tty.holding) {
    WriteWithin(Tty.crashRestore, Tty.crashRestoreSize, kLeaveWaitMs);
    RestoreModes();
  }
  signal(sig, SIG_DFL);
  raise(sig);  // taken as soon as this handler returns
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Signals whose default is not to end the process, or that cannot be caught.
bool EndsTheProcessByDefault(int sig) {
  switch (sig) {
    case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
    case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
      return false;
    default:
      return true;
  }
}

void HandleSignals() {
  CatchStopSignals();
  Handle(SIGWINCH, OnResize);
  Handle(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
  // A terminal that went away shows as a failed write, not as the end.
  signal(SIGPIPE, SIG_IGN);
  // Every other signal that would end us gives the terminal back first. One
  // the program ignores (a write past the file-size limit fails instead of
  // killing us) stays ignored.
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    struct sigaction now {};
    if (!EndsTheProcessByDefault(sig) || sigaction(sig, nullptr, &now) != 0) continue;
    if (now.sa_handler == SIG_DFL) Handle(sig, OnFatal);
  }
}

// With TCSAFLUSH what was typed before is dropped as the modes change.
void RawMode(int when = TCSAFLUSH) {
  termios raw = Tty.found;
  // The line makes no signals: Ctrl-C, Ctrl-Z and Ctrl-\ come as keys, which
  // the program acts on as the signals they stand for, so that none inside
  // a paste can become one behind its back.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(Tty.in, when, &raw);
  Tty.holding = true;
}

void DrainWake() {
  char buf[64];
  while (read(Tty.wakeRead, buf, sizeof buf) > 0) {
  }
}

std::string Why(const char* what) {
  const bool noneLeft = errno == EMFILE || errno == ENFILE;
  return std::string("kestrel-util: ") + what + ": " +
         (noneLeft ? "no file descriptor is left (too many open files)" : std::strerror(errno));
}

// The steps of taking the terminal over, in their order; each that can
// fail says why in one line for the user.
bool BothAreTerminals(std::string& why) {
  if (isatty(Tty.in) && isatty(Tty.out)) return true;
  why = "kestrel-util: standard input and output must be a terminal";
  return false;
}

bool KeepModesFound(std::string& why) {
  if (tcgetattr(Tty.in, &Tty.found) == 0) return true;
  why = Why("cannot read the terminal's modes");
  return false;
}

bool OpenWakePipe(std::string& why) {
  int pipefd[2];
  if (pipe2(pipefd, O_NONBLOCK | O_CLOEXEC) != 0) {
    why = Why("cannot wait for keys and signals");
    return false;
  }
  Tty.wakeRead = pipefd[0];
  Tty.wakeWrite = pipefd[1];
  return true;
}

// A handle of our own that does not wait, so that the shell's stays as it
// is; without one, what is written after a stop makes the shell's not wait
// for as long as it takes.
void OpenOutputThatNeverWaits() {
  if (const char* name = ttyname(Tty.out)) Tty.noWaitOut = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The stop signals wake the key wait too; every signal is caught.
void CatchSignals() {
  WakeOnStop(Tty.wakeWrite);
  HandleSignals();
}

}  // namespace

TtyIo::TtyIo(int in, int out) {
  Tty.in = in;
  Tty.out = out;
}

bool TtyIo::Take(std::string& why) {
  if (!BothAreTerminals(why) || !KeepModesFound(why) || !OpenWakePipe(why)) return false;
  OpenOutputThatNeverWaits();
  CatchSignals();
  RawMode();
  return true;
}

void TtyIo::GiveBack() {
  Tty.holding = false;
  RestoreModes();
}

void TtyIo::SetCrashRestore(std::string_view bytes) {
  Tty.crashRestoreSize = std::min(bytes.size(), sizeof Tty.crashRestore);
  std::memcpy(Tty.crashRestore, bytes.data(), Tty.crashRestoreSize);
}

void TtyIo::Suspend() {
  GiveBack();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until the shell continues us
  Handle(SIGTSTP, OnSuspend);
  tcgetattr(Tty.in, &Tty.found);
  RawMode();
}

// What was typed while we were stopped (a Ctrl-C among it) is ours still.
void TtyIo::RawAgain() { RawMode(TCSANOW); }

IoRead TtyIo::Read(std::string& into, int timeoutMs) {
  pollfd fds[2] = {{Tty.in, POLLIN, 0}, {Tty.wakeRead, POLLIN, 0}};
  const int n = poll(fds, 2, timeoutMs);
  if (n < 0) return errno == EINTR ? IoRead::Interrupted : IoRead::Gone;
  if (fds[1].revents & POLLIN) DrainWake();
  if (n == 0) return IoRead::TimedOut;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    const ssize_t got = read(Tty.in, buf, sizeof buf);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return IoRead::Gone;
    if (got > 0) {
      into.append(buf, static_cast<std::size_t>(got));
      return IoRead::Bytes;
    }
  }
  return IoRead::Interrupted;
}

std::size_t TtyIo::Write(std::string_view s) {
  const std::size_t size = s.size();
  if (PendingStopSignal() != 0) {
    WriteWithin(s.data(), s.size(), kLeaveWaitMs);
    return size;
  }
  // Through the handle that does not wait, where there is one, so that keys
  // that come while the terminal does not read are seen.
  const int fd = Tty.noWaitOut >= 0 ? Tty.noWaitOut : Tty.out;
  while (!s.empty()) {
    const ssize_t n = write(fd, s.data(), s.size());
    if (n >= 0) {
      s.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EAGAIN) {
      // While the modes are ours the keys are too: a wait for the terminal
      // ends when one comes, for the caller to look at.
      pollfd fds[3] = {{fd, POLLOUT, 0}, {Tty.wakeRead, POLLIN, 0}, {Tty.in, POLLIN, 0}};
      poll(fds, Tty.holding ? 3 : 2, -1);  // a signal ends the wait as it ends a write
      if (fds[1].revents & POLLIN) DrainWake();
      if (Tty.holding && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) return size - s.size();
    } else if (errno != EINTR) {
      return size;  // the terminal is gone; SIGHUP or end of input will tell
    }
    // A stop that came meanwhile gives up the rest of the frame: the
    // terminal may not be reading, and must not hold the stop back.
    if (PendingStopSignal() != 0) return size;
  }
  return size;
}

int64_t TtyIo::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TtyIo::Size(int& cols, int& rows) {
  winsize ws{};
  if (ioctl(Tty.out, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

int TtyIo::Descriptor() { return Tty.out; }

IoSignals TtyIo::Signals() { return {PendingStopSignal(), Tty.resizes, Tty.suspends, Tty.continues}; }

void TtyIo::SignalKey(int sig) {
  if ((Tty.found.c_lflag & NOFLSH) == 0) tcflush(Tty.out, TCOFLUSH);
  if (sig != SIGTSTP) NoteStopSignal(sig);
}

int TtyIo::SignalOfKey(uint8_t byte) {
  if ((Tty.found.c_lflag & ISIG) == 0 || byte == _POSIX_VDISABLE) return 0;
  if (byte == Tty.found.c_cc[VINTR]) return SIGINT;
  if (byte == Tty.found.c_cc[VQUIT]) return SIGQUIT;
  if (byte == Tty.found.c_cc[VSUSP]) return SIGTSTP;
  return 0;
}
