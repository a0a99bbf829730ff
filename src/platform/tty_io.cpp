/*
 * Puts the terminal on standard input and output into raw mode, moves bytes both ways and turns
 * signals into flags. Take saves the modes it finds, opens a self-pipe and installs the handlers.
 * A handler sets a flag and writes to the pipe, which ends the poll in Read, and the caller then
 * collects the flags with TakeSignals. All state is file-wide because signal handlers cannot reach
 * an object.
 */
#include "platform/tty_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/stop.h"

namespace {

termios Saved{};                  // the modes we found
int WakeRead = -1, WakeWrite = -1;  // self-pipe: the signal handlers wake the key wait

// Set by the signal handlers, acted on in the key wait.
volatile sig_atomic_t StopSignal = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t SuspendAsked = 0;
volatile sig_atomic_t Continued = 0;

// What a crash handler writes: prepared before anything can crash.
char CrashRestore[256];
// Stays 0 until SetCrashRestore, so an earlier crash writes no bytes.
std::size_t CrashRestoreSize = 0;

// The handlers only note the signal and wake the key wait; errno is the
// interrupted code's and is kept.
void Wake() {
  const int saved = errno;
  const char b = 1;
  // The pipe does not block: when it is full the write fails, which loses nothing, as bytes
  // already wait to wake the poll.
  [[maybe_unused]] ssize_t n = write(WakeWrite, &b, 1);
  errno = saved;
}

void OnStop(int sig) {
  // The first stop signal is kept: SIGINT followed by SIGTERM still reports SIGINT.
  if (StopSignal == 0) StopSignal = sig;
  Wake();
}
void OnResize(int) { Resized = 1; Wake(); }
void OnSuspend(int) { SuspendAsked = 1; Wake(); }
void OnContinue(int) { Continued = 1; Wake(); }

// Puts the screen and modes back, then raises the signal again under its default action, so the
// process still dies of the original signal.
void OnCrash(int sig) {
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, CrashRestore, CrashRestoreSize);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Starts from Saved, not from the current modes, so repeated calls give the same result.
void RawMode() {
  termios raw = Saved;
  // Signals stay on: Ctrl-C, Ctrl-Z and Ctrl-\ act as the shell expects.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

void DrainWake() {
  char buf[64];
  // Ends when the empty pipe returns an error; on a blocking pipe this would hang.
  while (read(WakeRead, buf, sizeof buf) > 0) {
  }
}

}  // namespace

int PendingStopSignal() { return StopSignal; }

bool TtyIo::Take(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "kestrel-util: standard input and output must be a terminal";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &Saved) != 0) {
    why = "kestrel-util: cannot read the terminal's modes";
    return false;
  }
  int pipefd[2];
  if (pipe2(pipefd, O_NONBLOCK | O_CLOEXEC) != 0) {
    why = "kestrel-util: cannot wait for keys and signals";
    return false;
  }
  // Set before the handlers go in, since a signal may call Wake at once.
  WakeRead = pipefd[0];
  WakeWrite = pipefd[1];
  Handle(SIGINT, OnStop);
  Handle(SIGTERM, OnStop);
  Handle(SIGHUP, OnStop);
  Handle(SIGQUIT, OnStop);
  Handle(SIGWINCH, OnResize);
  Handle(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnCrash);
  signal(SIGPIPE, SIG_IGN);
  RawMode();
  return true;
}

void TtyIo::GiveBack() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved); }

void TtyIo::SetCrashRestore(std::string_view bytes) {
  CrashRestoreSize = std::min(bytes.size(), sizeof CrashRestore);
  std::memcpy(CrashRestore, bytes.data(), CrashRestoreSize);
}

void TtyIo::Suspend() {
  GiveBack();
  // With OnSuspend still installed, raise would set a flag and not stop the process.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until the shell continues us
  Handle(SIGTSTP, OnSuspend);
  // The modes may have changed while stopped; GiveBack must restore the current ones.
  tcgetattr(STDIN_FILENO, &Saved);
  // The SIGCONT that woke us is dealt with here, so TakeSignals need not report it.
  Continued = 0;
  RawMode();
}

void TtyIo::RawAgain() { RawMode(); }

IoRead TtyIo::Read(std::string& into, int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeRead, POLLIN, 0}};
  const int n = poll(fds, 2, timeoutMs);
  if (n < 0) return errno == EINTR ? IoRead::Interrupted : IoRead::Gone;
  // A wake without key bytes falls through to Interrupted, which sends the caller to the flags.
  if (fds[1].revents & POLLIN) DrainWake();
  if (n == 0) return IoRead::TimedOut;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    // Zero bytes means end of input.
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return IoRead::Gone;
    if (got > 0) {
      into.append(buf, static_cast<std::size_t>(got));
      return IoRead::Bytes;
    }
  }
  return IoRead::Interrupted;
}

void TtyIo::Write(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;  // the terminal is gone; SIGHUP or end of input will tell
    }
    // A write may take part of the bytes; the loop sends the rest.
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

int64_t TtyIo::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TtyIo::Size(int& cols, int& rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

IoSignals TtyIo::TakeSignals() {
  IoSignals s;
  // Unlike the other flags, stop is not cleared, so later calls and PendingStopSignal still see
  // it.
  s.stop = StopSignal;
  s.resized = Resized != 0;
  s.suspend = SuspendAsked != 0;
  s.continued = Continued != 0;
  Resized = SuspendAsked = Continued = 0;
  return s;
}

int TtyIo::SignalOfKey(uint8_t byte) {
  // Judged by the saved modes: if VINTR was 3, byte 3 gives SIGINT.
  if ((Saved.c_lflag & ISIG) == 0 || byte == _POSIX_VDISABLE) return 0;
  if (byte == Saved.c_cc[VINTR]) return SIGINT;
  if (byte == Saved.c_cc[VQUIT]) return SIGQUIT;
  if (byte == Saved.c_cc[VSUSP]) return SIGTSTP;
  return 0;
}
