// A scripted terminal for the terminal layer: bytes that arrive at given
// moments of a clock of its own, everything written kept, and answers to
// what the program asks (the cursor position) where a test gives them.
#pragma once

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "terminal/io.h"

class FakeIo final : public Io {
 public:
  struct Arrival {
    int64_t atMs;
    std::string bytes;
    std::function<void(FakeIo&)> also = {};  // what else happens at that moment (a signal, a resize)
  };
  std::vector<Arrival> input;  // in order of time
  std::string output;
  int64_t now = 0;
  int cols = 80, rows = 25;
  // Called with each write; may add arrivals (a terminal's answer).
  std::function<void(FakeIo&, std::string_view)> onWrite;
  // Called each time the size has been told; may change it again.
  std::function<void(FakeIo&)> onSize;
  // The signal the line makes of a typed byte (its intr, quit, susp).
  std::map<uint8_t, int> signalKeys;
  std::string crashRestore;              // the bytes a crash would write now
  std::vector<std::size_t> suspendedAt;  // how much had been written at each suspension

  bool Take(std::string&) override { return true; }
  void GiveBack() override {}
  void SetCrashRestore(std::string_view bytes) override { crashRestore = bytes; }
  void Suspend() override { suspendedAt.push_back(output.size()); }
  void RawAgain() override {}
  IoRead Read(std::string& into, int timeoutMs) override {
    if (next_ >= input.size()) {
      if (timeoutMs < 0) return IoRead::Gone;  // the script has ended: the terminal goes away
      now += timeoutMs;
      return IoRead::TimedOut;
    }
    const Arrival& a = input[next_];
    if (a.atMs > now && timeoutMs >= 0 && a.atMs > now + timeoutMs) {
      now += timeoutMs;
      return IoRead::TimedOut;
    }
    now = std::max(now, a.atMs);
    into += a.bytes;
    ++next_;
    if (a.also) a.also(*this);
    return IoRead::Bytes;
  }
  std::size_t Write(std::string_view bytes) override {
    output += bytes;
    if (onWrite) onWrite(*this, bytes);
    return bytes.size();
  }
  int64_t NowMs() override { return now; }
  bool Size(int& c, int& r) override {
    c = cols;
    r = rows;
    if (onSize) onSize(*this);
    return true;
  }
  int Descriptor() override { return -1; }  // none: terminfo is read by the name alone
  IoSignals Signals() override { return signals; }
  IoSignals signals;  // what the handlers have counted: a test raises the counts
  int SignalOfKey(uint8_t byte) override { return signalKeys.count(byte) ? signalKeys.at(byte) : 0; }
  void SignalKey(int sig) override {
    if (sig != SIGTSTP && signals.stop == 0) signals.stop = sig;
  }
  // The first arrival not yet read.
  std::size_t Next() const { return next_; }

 private:
  std::size_t next_ = 0;
};
