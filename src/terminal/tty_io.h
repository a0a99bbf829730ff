// The real terminal: standard input and output, or the descriptors given.
#pragma once

#include <unistd.h>

#include "terminal/io.h"

class TtyIo final : public Io {
 public:
  // One terminal at a time: its signal handlers and the crash's restore
  // reach the descriptors of the last one made.
  explicit TtyIo(int in = STDIN_FILENO, int out = STDOUT_FILENO);
  bool Take(std::string& why) override;
  void GiveBack() override;
  void SetCrashRestore(std::string_view bytes) override;
  void Suspend() override;
  void RawAgain() override;
  IoRead Read(std::string& into, int timeoutMs) override;
  std::size_t Write(std::string_view bytes) override;
  int64_t NowMs() override;
  bool Size(int& cols, int& rows) override;
  int Descriptor() override;
  IoSignals Signals() override;
  int SignalOfKey(uint8_t byte) override;
  void SignalKey(int sig) override;
};
