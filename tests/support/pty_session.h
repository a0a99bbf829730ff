// The real program on a pseudo-terminal of our own: keys written as a
// terminal writes them, everything it sends collected, signals sent to it.
// A real terminal emulator (libvterm) reads the output alongside and
// answers what a terminal answers (the cursor position), unless told not to;
// through it the test clicks and pastes as a user at that terminal would.
#pragma once

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "vterm_screen.h"

class PtySession {
 public:
  PtySession(const std::string& binary, const std::string& dir, int cols = 80, int rows = 25,
             const char* term = "xterm-256color")
      : PtySession(std::vector<std::string>{binary}, dir, cols, rows, term) {}

  // argv[0] is the program to run; env adds NAME=value settings. With
  // keyboardProtocol the emulator speaks the progressive keyboard protocol.
  PtySession(const std::vector<std::string>& argv, const std::string& dir, int cols = 80, int rows = 25,
             const char* term = "xterm-256color", const std::vector<std::string>& env = {}, bool answers = true,
             bool keyboardProtocol = false)
      : emulator_(cols, rows) {
    if (keyboardProtocol) emulator_.SpeakKeyboardProtocol();
    started_ = std::chrono::steady_clock::now();
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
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
  // When the program was started, and when its latest output arrived.
  std::chrono::steady_clock::time_point Started() const { return started_; }
  std::chrono::steady_clock::time_point LastOutput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastOutput_;
  }
  // The wait status of the ended program.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    if (reader_.joinable()) reader_.join();  // all it wrote is read once the terminal closes
    return status;
  }
  // The exit code as a shell reports it: 128 + the signal that ended it.
  int ExitCode() {
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  template <typename F>
  std::invoke_result_t<F, VtermScreen&> WithEmulator(F f) {
    std::lock_guard<std::mutex> lock(emulatorMutex_);
    return f(emulator_);
  }
  VtermScreen emulator_;
  std::mutex emulatorMutex_;  // the reader feeds it while the test clicks
  pid_t pid_ = -1;
  int master_ = -1;
  bool waited_ = false;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
  std::chrono::steady_clock::time_point started_, lastOutput_;
};
