#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <curses.h>
#include <term.h>

#include "platform/keys.h"
#include "platform/render.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace {

// Everything the terminal layer keeps, in one record.
struct TerminalState {
  bool active = false;
  termios saved{};          // the modes we found
  TerminalCaps caps;
  ShownScreen shown;
  std::string enter, leave;  // capability strings for taking over and giving back
  std::string pending;       // input bytes that began a sequence not yet complete
  bool tooSmall = false;
  bool hasAltScreen = true;
  int wakeRead = -1, wakeWrite = -1;  // self-pipe: signal handlers wake the key wait
};
TerminalState T;

// Set by the signal handlers, acted on in the key wait.
volatile sig_atomic_t StopSignal = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t SuspendAsked = 0;
volatile sig_atomic_t Continued = 0;

// What a crash handler writes: prepared before anything can crash.
char CrashRestore[256];
std::size_t CrashRestoreSize = 0;

std::string Cap(const char* name, const char* fallback) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return fallback;
  return s;
}

void WriteOut(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;  // the terminal is gone; SIGHUP or end of input will tell
    }
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Wake() {
  const char b = 1;
  [[maybe_unused]] ssize_t n = write(T.wakeWrite, &b, 1);
}

void OnStop(int sig) {
  if (StopSignal == 0) StopSignal = sig;
  Wake();
}
void OnResize(int) { Resized = 1; Wake(); }
void OnSuspend(int) { SuspendAsked = 1; Wake(); }
void OnContinue(int) { Continued = 1; Wake(); }

void OnCrash(int sig) {
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, CrashRestore, CrashRestoreSize);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &T.saved);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void RawMode() {
  termios raw = T.saved;
  // Signals stay on: Ctrl-C, Ctrl-Z and Ctrl-\ act as the shell expects.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

constexpr std::string_view kClear = "\x1b[H\x1b[2J";  // cursor home, screen erased
constexpr std::string_view kTooSmall = "kestrel-util needs a terminal of at least 80 x 25.";

// Starts the picture afresh: blank terminal, nothing of it trusted.
void Repaint() {
  winsize ws{};
  const bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0;
  T.tooSmall = known && (ws.ws_col < kScreenWidth || ws.ws_row < kScreenHeight);
  std::string out = "\x1b[0m" + std::string(kClear);
  T.shown.Forget();
  if (T.tooSmall) {
    out += kTooSmall;
    out += T.caps.hideCursor;
  }
  WriteOut(out);
}

void Enter() {
  RawMode();
  WriteOut(T.enter);
  Repaint();
}

void Leave() {
  // Without an alternate screen (the Linux console) the program's screen is
  // cleared, so that what follows stands on a blank one as on the PC.
  WriteOut("\x1b[0m" + std::string(T.hasAltScreen ? "" : kClear) + T.caps.showCursor + T.leave);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &T.saved);
}

void Suspend() {
  Leave();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until the shell continues us
  Handle(SIGTSTP, OnSuspend);
  tcgetattr(STDIN_FILENO, &T.saved);
  Enter();
}

// Acts on what the signal handlers noted.
void TakeSignals() {
  if (StopSignal != 0) throw SignalStop{StopSignal};
  if (SuspendAsked) {
    SuspendAsked = 0;
    Continued = 0;
    Suspend();
  }
  if (Continued) {  // stopped and continued by someone else: take the modes back
    Continued = 0;
    RawMode();
    Repaint();
  }
  if (Resized) {
    Resized = 0;
    Repaint();
  }
}

void DrainWake() {
  char buf[64];
  while (read(T.wakeRead, buf, sizeof buf) > 0) {
  }
}

// Decodes what is pending; keys typed while the terminal is too small to
// show the screen never reach the program.
void Decode(bool final) {
  std::string keys;
  const std::size_t used = DecodeKeys(T.pending, final, keys);
  T.pending.erase(0, used);
  BoundPending(T.pending);
  if (!T.tooSmall) PushKeyBytes(keys);
}

constexpr int kEscWaitMs = 25;

}  // namespace

bool TerminalStart() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &T.saved) != 0) return false;

  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == 0) {
    T.caps.colors16 = tigetnum(const_cast<char*>("colors")) >= 16;
    T.caps.blink = Cap("blink", "").size() > 0;
    T.caps.showCursor = Cap("cnorm", "\x1b[?25h");
    T.caps.hideCursor = Cap("civis", "\x1b[?25l");
    const std::string altScreen = Cap("smcup", "");
    T.hasAltScreen = !altScreen.empty();
    T.enter = altScreen + Cap("smkx", "");
    T.leave = Cap("rmkx", "") + Cap("rmcup", "");
  } else {
    T.enter = "\x1b[?1049h";
    T.leave = "\x1b[?1049l";
  }
  const std::string restore = "\x1b[0m" + T.caps.showCursor + T.leave;
  CrashRestoreSize = std::min(restore.size(), sizeof CrashRestore);
  std::memcpy(CrashRestore, restore.data(), CrashRestoreSize);

  int pipefd[2];
  if (pipe2(pipefd, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  T.wakeRead = pipefd[0];
  T.wakeWrite = pipefd[1];

  Handle(SIGINT, OnStop);
  Handle(SIGTERM, OnStop);
  Handle(SIGHUP, OnStop);
  Handle(SIGQUIT, OnStop);
  Handle(SIGWINCH, OnResize);
  Handle(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnCrash);
  signal(SIGPIPE, SIG_IGN);

  T.active = true;
  Enter();
  return true;
}

void TerminalStop() {
  if (!T.active) return;
  T.active = false;
  Leave();
}

bool TerminalActive() { return T.active; }

void TerminalTakeSignals() {
  if (T.active) TakeSignals();
}

void TerminalShow() {
  if (!T.active || T.tooSmall) return;
  std::string out;
  RenderScreen(ScreenMemory, Cursor, T.caps, T.shown, out);
  WriteOut(out);
}

void TerminalReadKeys(bool block) {
  const std::size_t before = KeysQueued();
  for (;;) {
    TakeSignals();
    const bool waitingForRest = !T.pending.empty();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {T.wakeRead, POLLIN, 0}};
    const int timeout = waitingForRest ? kEscWaitMs : (block ? -1 : 0);
    const int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) throw SignalStop{SIGHUP};
    if (fds[1].revents & POLLIN) DrainWake();
    if (n == 0) {
      if (waitingForRest) Decode(/*final=*/true);
    } else if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) throw SignalStop{SIGHUP};
      if (got > 0) {
        T.pending.append(buf, static_cast<std::size_t>(got));
        Decode(/*final=*/false);
      }
    }
    TakeSignals();
    if (T.tooSmall) {
      if (!block) return;
      continue;  // no key counts until the terminal is large enough again
    }
    if (KeysQueued() > before) return;
    if (!block && T.pending.empty()) return;
    TerminalShow();  // after a repaint the screen comes back at once
  }
}
