// The real terminal on standard input and output.
#pragma once

#include "platform/io.h"

// Take comes first: the other calls rely on the modes and pipe it sets up. That state is shared by
// all instances, so use one at a time.
class TtyIo final : public Io {
 public:
  bool Take(std::string& why) override;
  void GiveBack() override;
  void SetCrashRestore(std::string_view bytes) override;
  void Suspend() override;
  void RawAgain() override;
  IoRead Read(std::string& into, int timeoutMs) override;
  void Write(std::string_view bytes) override;
  int64_t NowMs() override;
  bool Size(int& cols, int& rows) override;
  IoSignals Signals() override;
  int SignalOfKey(uint8_t byte) override;
};
