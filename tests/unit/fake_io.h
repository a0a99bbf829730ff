// A scripted terminal for the terminal layer: bytes that arrive at given
// moments of a clock of its own, everything written kept, and answers to
// what the program asks (the cursor position) where a test gives them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/io.h"

class FakeIo final : public Io {
 public:
  struct Arrival {
    int64_t atMs;
    std::string bytes;
  };
  std::vector<Arrival> input;  // in order of time
  std::string output;
  int64_t now = 0;
  int cols = 80, rows = 25;
  // Called with each write; may add arrivals (a terminal's answer).
  std::function<void(FakeIo&, std::string_view)> onWrite;

  bool Take(std::string&) override { return true; }
  void GiveBack() override {}
  void SetCrashRestore(std::string_view) override {}
  void Suspend() override {}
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
    return IoRead::Bytes;
  }
  void Write(std::string_view bytes) override {
    output += bytes;
    if (onWrite) onWrite(*this, bytes);
  }
  int64_t NowMs() override { return now; }
  bool Size(int& c, int& r) override {
    c = cols;
    r = rows;
    return true;
  }
  IoSignals TakeSignals() override { return {}; }
  // The first arrival not yet read.
  std::size_t Next() const { return next_; }
  int SignalOfKey(uint8_t) override { return 0; }

 private:
  std::size_t next_ = 0;
};
