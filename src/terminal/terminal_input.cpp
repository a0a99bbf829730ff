// What the terminal sends, read: the key bytes and records that
// terminal/input.cpp and terminal/keys.cpp decode, kept in a queue of the
// terminal layer's own until the keyboard takes them.
//
// It promises that the terminal's signal keys (Ctrl-C, Ctrl-\, Ctrl-Z, as
// the legacy bytes and in the keyboard protocol's forms alike) are acted on
// the moment they are read, wherever the program is: waiting for a key,
// working through typed-ahead ones, waiting for a lock or for a terminal
// that has stopped reading; that nothing inside a paste is a key or a
// signal, and that a paste ends, by its end marker, after a quiet while or
// after a length; that what is queued is bounded, whatever comes; and that a
// click carries the picture it came in.
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "terminal/input.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"
#include "terminal/terminal_state.h"

namespace {

// What the queue holds at most. A flood beyond it is dropped, as a full PC
// keyboard buffer drops a key: 64 Ki key bytes are some two thousand forms
// typed ahead, and at a byte each, with at most a thousand records of at
// most a text each, the whole costs a few hundred kB.
constexpr std::size_t kQueuedKeys = 65536, kQueuedRecords = 1024;
// What one hand-up gives the keyboard, whose queue costs more per key.
constexpr std::size_t kHandedUpKeys = 4096;
// A paste whose end marker does not come ends after this long without
// input: a terminal sends a paste in one stream, a user's next key comes later.
constexpr int64_t kPasteQuietMs = 500;
// Under the keyboard protocol a bare Esc is never the Esc key, so the rest
// of a sequence that a slow link has split may take this long.
constexpr int kProtocolRestWaitMs = 1000;
// One look at what has come reads at most this often, so that a flood
// cannot hold the program in it.
constexpr int kReadsPerLook = 16;

void QueueKey(std::string_view key) {
  if (Terminal.queuedKeys.size() + key.size() <= kQueuedKeys) Terminal.queuedKeys += key;
}

void QueueRecord(InputRecord&& r) {
  if (Terminal.queuedRecords.size() >= kQueuedRecords) return;
  r.at = Terminal.queuedKeys.size();
  Terminal.queuedRecords.push_back(std::move(r));
}

// Ctrl-Z suspends; Ctrl-C and Ctrl-\ end the program, noted as their
// signals would be, so that what is written on the way out does not wait.
// On the way out already, a stop only keeps it from waiting.
void ActOnSignalKey(int sig) {
  if (!Terminal.active && sig == SIGTSTP) return;
  Terminal.io->SignalKey(sig);
  if (!Terminal.active) return;
  if (sig == SIGTSTP) return SuspendAsAsked();
  throw SignalStop{sig};
}

// Decoded keys and the records among them into the queue, in their order; a
// signal key is acted on where it stands, after what came before it is
// queued. What comes while the terminal is too small to show the picture,
// or on the way out, never reaches the program; a signal key still counts.
void Queue(const std::string& keys, std::vector<InputRecord>& records) {
  std::size_t r = 0;
  for (std::size_t i = 0;;) {
    const bool kept = Terminal.active && !Terminal.tooSmall;
    for (; r < records.size() && records[r].at <= i; ++r)
      if (kept) QueueRecord(std::move(records[r]));
    if (i == keys.size()) return;
    // The prefix and its scan code are one key, never a signal.
    const std::size_t length = keys[i] == static_cast<char>(kScanPrefix) ? 2 : 1;
    const int sig = length == 1 ? Terminal.io->SignalOfKey(static_cast<uint8_t>(keys[i])) : 0;
    if (sig != 0) ActOnSignalKey(sig);
    else if (kept) QueueKey(std::string_view(keys).substr(i, length));
    i += length;
  }
}

// Decodes what is pending into the queue. A click or turn of the wheel
// counts only where the program asked for the mouse, and only on the
// picture: its cell becomes the screen's, and it carries the picture shown.
void Decode(bool final) {
  std::string keys;
  std::vector<InputRecord> found;
  std::size_t used = DecodeInput(Terminal.pending, false, Terminal.decoding, keys, found);
  // What is left is cut short; inside a paste it is the start of the end
  // marker, which waits for the rest until the paste goes quiet.
  if (final && !Terminal.decoding.inPaste)
    used += DecodeInput(std::string_view(Terminal.pending).substr(used), true, Terminal.decoding, keys, found);
  Terminal.pending.erase(0, used);
  BoundPending(Terminal.pending);
  std::vector<InputRecord> records;
  for (InputRecord& r : found) {
    if (r.kind != InputRecord::Kind::Paste) {
      if (Terminal.modes.mouseOn.empty()) continue;
      r.x -= Terminal.shown.ox;
      r.y -= Terminal.shown.oy;
      if (r.x < 0 || r.x >= kScreenWidth || r.y < 0 || r.y >= kScreenHeight) continue;
      r.picture = Terminal.picture;
    }
    records.push_back(std::move(r));
  }
  Queue(keys, records);
}

// A paste that has lost its end marker ends once no input has come for a
// while; keys are keys again.
bool EndPasteIfQuiet() {
  if (!Terminal.decoding.inPaste || Terminal.io->NowMs() - Terminal.lastInputMs < kPasteQuietMs) return false;
  Terminal.decoding = DecodeState{};
  Terminal.pending.clear();  // the start of an end marker that never came
  return true;
}

// Moves what is queued to keys and records, a slice at a time; false when
// nothing is queued.
bool HandUp(std::string& keys, std::vector<InputRecord>& records) {
  if (Terminal.queuedKeys.empty() && Terminal.queuedRecords.empty()) return false;
  const std::size_t n = std::min(Terminal.queuedKeys.size(), kHandedUpKeys);
  std::vector<InputRecord>& queued = Terminal.queuedRecords;
  std::size_t r = 0;
  for (; r < queued.size() && queued[r].at <= n; ++r) {
    queued[r].at += keys.size();
    records.push_back(std::move(queued[r]));
  }
  queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(r));
  for (InputRecord& later : queued) later.at -= n;
  keys.append(Terminal.queuedKeys, 0, n);
  Terminal.queuedKeys.erase(0, n);
  return true;
}

// How long a read waits: for the rest of a sequence begun, for the paste
// to go on, or for whatever comes (-1) or nothing (0).
int ReadWaitMs(bool block) {
  if (!Terminal.pending.empty() && !Terminal.decoding.inPaste)
    return Terminal.modes.keyboardLevel ? std::max(kProtocolRestWaitMs, Terminal.escWaitMs) : Terminal.escWaitMs;
  if (Terminal.decoding.inPaste && block)
    return static_cast<int>(std::max<int64_t>(0, Terminal.lastInputMs + kPasteQuietMs - Terminal.io->NowMs()));
  return block ? -1 : 0;
}

}  // namespace

void InputArrived(std::string_view bytes) {
  EndPasteIfQuiet();  // went quiet before these came: they are keys
  Terminal.lastInputMs = Terminal.io->NowMs();
  Terminal.pending += bytes;
  if (Terminal.lateReports > 0)
    Terminal.lateReports -= std::min(Terminal.lateReports, TakeCursorReports(Terminal.pending).size());
  Decode(/*final=*/false);
}

void TakeWhatHasCome() {
  for (int i = 0; i < kReadsPerLook; ++i) {
    std::string got;
    const IoRead r = Terminal.io->Read(got, 0);
    if (r == IoRead::Gone && Terminal.active) throw SignalStop{SIGHUP};
    if (r != IoRead::Bytes) return;
    InputArrived(got);
  }
}

int EscWaitMs(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return 25;
  char* end = nullptr;
  const long ms = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || ms < 0) return 25;
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

void TerminalReadInput(bool block, std::string& keys, std::vector<InputRecord>& records) {
  for (;;) {
    TakeSignals();
    if (HandUp(keys, records)) return;
    std::string got;
    const IoRead r = Terminal.io->Read(got, ReadWaitMs(block));
    if (r == IoRead::Gone) throw SignalStop{SIGHUP};
    if (r == IoRead::Bytes) {
      InputArrived(got);
    } else if (r == IoRead::TimedOut && !EndPasteIfQuiet() && !Terminal.pending.empty()) {
      Decode(/*final=*/true);
    }
    TakeSignals();
    if (HandUp(keys, records)) return;
    if (Terminal.tooSmall) {
      if (!block) return;
      continue;  // no key counts until the terminal is large enough again
    }
    if (!block && (Terminal.pending.empty() || Terminal.decoding.inPaste)) return;
    if (Terminal.screen != nullptr)
      TerminalShow(*Terminal.screen, *Terminal.cursor, *Terminal.focus);  // after a repaint the screen comes back at once
  }
}
