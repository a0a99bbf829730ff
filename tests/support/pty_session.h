// The real program on a pseudo-terminal of our own: keys written as a
// terminal writes them, everything it sends collected, signals sent to it.
// A real terminal emulator (libvterm) reads the output alongside and
// answers what a terminal answers (the cursor position), unless told not to;
// through it the test clicks and pastes as a user at that terminal would.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "vterm_screen.h"

// A process's state as /proc tells it ('R', 'S', 'T' stopped …); 0 once it is gone.
inline char ProcessState(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  const std::string stat(buf, static_cast<std::size_t>(n));
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : 0;
}

// The system call a process waits in and its arguments, as
// /proc/PID/syscall tells: empty while it runs. A proof that a wait began.
inline std::vector<unsigned long long> SystemCallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string word;
  std::vector<unsigned long long> call;
  for (bool first = true; in >> word; first = false) {
    if (word == "running" || word == "-1") return {};
    call.push_back(std::stoull(word, nullptr, first ? 10 : 16));
    if (call.size() == 7) break;  // the number and six arguments
  }
  return call;
}

// Whether a process waits for a lock another holder keeps: in its try of
// the lock, or in the pause between two tries.
inline bool WaitsForALock(const std::vector<unsigned long long>& call) {
  return !call.empty() && (call[0] == SYS_flock || call[0] == SYS_clock_nanosleep || call[0] == SYS_nanosleep);
}

class PtySession {
 public:
  PtySession(const std::string& binary, const std::string& dir, int cols = 80, int rows = 25,
             const char* term = "xterm-256color")
      : PtySession(std::vector<std::string>{binary}, dir, cols, rows, term) {}

  // argv[0] is the program to run; env adds NAME=value settings. With
  // keyboardProtocol the emulator speaks the progressive keyboard protocol;
  // it takes the program's bytes in codeset, the charset of the locale env sets.
  PtySession(const std::vector<std::string>& argv, const std::string& dir, int cols = 80, int rows = 25,
             const char* term = "xterm-256color", const std::vector<std::string>& env = {}, bool answers = true,
             bool keyboardProtocol = false, const std::string& codeset = "UTF-8")
      : emulator_(cols, rows, codeset) {
    if (keyboardProtocol) emulator_.SpeakKeyboardProtocol();
    started_ = std::chrono::steady_clock::now();
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    startModes_ = FreshModes();
    pid_ = forkpty(&master_, nullptr, &startModes_, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      close_range(3, ~0U, 0);  // the program gets the terminal and nothing of ours
      setenv("TERM", term, 1);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    reader_ = std::thread([this, answers] {
      char buf[65536];
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          resumed_.wait(lock, [this] { return !paused_; });
        }
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        if (answers) {
          std::lock_guard<std::mutex> lock(emulatorMutex_);
          emulator_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
          Send(emulator_.TakeAnswers());
        }
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, static_cast<std::size_t>(n));
        lastOutput_ = std::chrono::steady_clock::now();
      }
    });
  }
  ~PtySession() {
    if (!waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    ReadAgain();
    close(master_);
    if (reader_.joinable()) reader_.join();
  }

  pid_t Pid() const { return pid_; }
  // Resizes the terminal, as a window manager would; the program gets SIGWINCH.
  void Resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void Send(const std::string& keys) const {
    for (std::size_t at = 0; at < keys.size();) {
      const ssize_t n = write(master_, keys.data() + at, keys.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  std::string Output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::size_t OutputSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.size();
  }
  // Waits until the output holds text after byte from, up to timeout.
  bool WaitFor(const std::string& text, std::size_t from = 0,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits until no output has come for quiet, up to timeout; true if it went quiet.
  bool WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::size_t last = OutputSize();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const std::size_t now = OutputSize();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= quiet) {
        return true;
      }
    }
    return false;
  }
  void Signal(int sig) const { kill(pid_, sig); }
  // The user at the emulator: a click or the wheel (VtermScreen::Click), a
  // paste; sent as the terminal reports them.
  void Click(int x, int y, int button = 1) {
    Send(WithEmulator([&](VtermScreen& e) {
      e.Click(x, y, button);
      return e.TakeAnswers();
    }));
  }
  void Paste(const std::string& text) {
    Send(WithEmulator([&](VtermScreen& e) {
      e.Paste(text);
      return e.TakeAnswers();
    }));
  }
  // The emulator's modes as the program has set them so far.
  int MouseMode() { return WithEmulator([](VtermScreen& e) { return e.MouseMode(); }); }
  bool BracketsPastes() { return WithEmulator([](VtermScreen& e) { return e.BracketsPastes(); }); }
  int KeyboardLevels() { return WithEmulator([](VtermScreen& e) { return e.KeyboardLevels(); }); }
  // The system call the program waits in and its arguments: empty while it runs.
  std::vector<unsigned long long> SystemCall() const { return SystemCallOf(pid_); }
  // Waits until the program waits in the system call number (with its
  // argument arg equal to value, where arg is given), up to timeout.
  bool WaitUntilIn(unsigned long long number, int arg = -1, unsigned long long value = 0,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      const auto call = SystemCall();
      if (!call.empty() && call[0] == number &&
          (arg < 0 || (static_cast<std::size_t>(arg) + 1 < call.size() && call[static_cast<std::size_t>(arg) + 1] == value)))
        return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }
  // Waits until the program has answered what was sent after output byte
  // from and waits for the next key with nothing left to do: its output has
  // grown past from, it rests in the key wait, and its output stays quiet
  // for quiet. So its picture is shown, and a click sent now is aimed at it.
  bool WaitUntilIdle(std::size_t from, std::chrono::milliseconds quiet = std::chrono::milliseconds(20),
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    if (!WaitFor("", from, timeout)) return false;  // any answer at all
    while (std::chrono::steady_clock::now() < end) {
      if (RestsInTheKeyWait() && WaitQuiet(quiet, quiet * 2) && RestsInTheKeyWait()) return true;
      const char state = ProcessState(pid_);
      if (state == 0 || state == 'Z') return false;  // it has ended
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // Waits until the program waits for a lock another holder keeps, up to timeout.
  bool WaitUntilWaitingForALock(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (WaitsForALock(SystemCall())) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }
  // Whether the program rests in the wait for a key: the poll of its keys
  // and its wake (two descriptors), without a deadline.
  bool RestsInTheKeyWait() const {
    const auto call = SystemCall();
    return call.size() > 3 && call[0] == SYS_poll && call[2] == 2 && static_cast<int>(call[3]) == -1;
  }
  // The program and the processes it started (a save's writer).
  std::vector<pid_t> Family() const {
    std::vector<pid_t> family{pid_};
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    for (pid_t child; in >> child;) family.push_back(child);
    return family;
  }
  // Whether the program, or one it started, is stopped (SIGSTOP, or a stop
  // it raised itself).
  bool Stopped() const {
    for (const pid_t p : Family())
      if (ProcessState(p) == 'T') return true;
    return false;
  }
  void SignalFamily(int sig) const {
    for (const pid_t p : Family()) kill(p, sig);
  }
  // The terminal stops reading, as a stalled link does: the program's
  // writes fill the pty and then wait. (What the reader had in hand when
  // told is still taken.)
  void StopReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
  }
  void ReadAgain() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paused_ = false;
    }
    resumed_.notify_all();
  }
  // The terminal's modes now, and as they were when the program started.
  termios Modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  const termios& StartModes() const { return startModes_; }
  // The emulator that read the output; only once the program has ended.
  VtermScreen& Emulator() { return emulator_; }
  // The exit code once the program ends within timeout (as ExitCode), or
  // nullopt; the reader goes on as it was.
  std::optional<int> ExitWithin(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = status;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // When the program was started, and when its latest output arrived.
  std::chrono::steady_clock::time_point Started() const { return started_; }
  std::chrono::steady_clock::time_point LastOutput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastOutput_;
  }
  // The wait status of the ended program.
  int Wait() {
    int status = exited_;
    if (exited_ < 0) waitpid(pid_, &status, 0);
    exited_ = status;
    waited_ = true;
    ReadAgain();
    if (reader_.joinable()) reader_.join();  // all it wrote is read once the terminal closes
    return status;
  }
  // The exit code as a shell reports it: 128 + the signal that ended it.
  int ExitCode() {
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // The modes a new pseudo-terminal has, as a terminal window's shell finds them.
  static termios FreshModes() {
    termios t{};
    int m = -1, sl = -1;
    if (openpty(&m, &sl, nullptr, nullptr, nullptr) == 0) {
      tcgetattr(sl, &t);
      close(sl);
      close(m);
    }
    return t;
  }
  template <typename F>
  std::invoke_result_t<F, VtermScreen&> WithEmulator(F f) {
    std::lock_guard<std::mutex> lock(emulatorMutex_);
    return f(emulator_);
  }
  VtermScreen emulator_;
  std::mutex emulatorMutex_;  // the reader feeds it while the test clicks
  termios startModes_{};
  pid_t pid_ = -1;
  int master_ = -1;
  bool waited_ = false;
  int exited_ = -1;
  bool paused_ = false;
  std::condition_variable resumed_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
  std::chrono::steady_clock::time_point started_, lastOutput_;
};

// Whether a process waits for its terminal to take its output: in a write,
// or in the poll of its output, its wake and its keys (three descriptors)
// that it waits in meanwhile. The wait for keys polls two.
inline bool WaitsForTheTerminalToRead(const std::vector<unsigned long long>& call) {
  return !call.empty() && (call[0] == SYS_write || (call[0] == SYS_poll && call.size() > 2 && call[2] == 3));
}

// Sends key to the program, over and over, until its output, which nobody
// reads, holds it in a wait for the terminal for good: it stays there while
// 20 more looks at it are taken. False when it never came to that.
inline bool HeldInAWrite(PtySession& p, const std::string& key) {
  p.StopReading();
  for (int i = 0; i < 5000; ++i) {
    p.Send(key);
    bool held = false;
    for (int look = 0; look < 10 && !held; ++look) {
      held = WaitsForTheTerminalToRead(p.SystemCall());
      if (!held) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (int look = 0; held && look < 20; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      held = WaitsForTheTerminalToRead(p.SystemCall());
    }
    if (held) return true;
  }
  return false;
}

// A way the user stops the program: a signal sent to it, or Ctrl-C typed,
// which the line makes no signal of (the program reads it as a key, in its
// byte or, where the keyboard protocol is spoken, in its CSI u form); and
// the status the program then ends with.
struct StopWay {
  const char* what;
  int signal;  // sent, or 0: the key is typed
  std::string key;
  bool protocol;  // the session speaks the keyboard protocol
  int code;
};
inline const std::string kCtrlCByte = "\x03", kCtrlCInProtocol = "\x1b[99;5u";
inline const StopWay kStopBySigterm = {"SIGTERM", SIGTERM, "", false, 143};
inline const StopWay kStopByCtrlC = {"Ctrl-C's byte", 0, kCtrlCByte, false, 130};
inline const StopWay kStopByCtrlCInProtocol = {"Ctrl-C in the keyboard protocol's form", 0, kCtrlCInProtocol, true, 130};

inline void SendStop(const PtySession& p, const StopWay& way) {
  if (way.signal != 0) p.Signal(way.signal);
  else p.Send(way.key);
}
