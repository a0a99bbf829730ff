#include "screen/keyboard.h"

#include <deque>

#include "platform/terminal.h"
#include "screen/screen.h"

static std::deque<uint8_t> TypeAhead;

// Brings keys from the terminal until one is queued. Showing the screen
// first is what a video adapter would have done all along.
static void FillTypeAhead() {
  TerminalTakeSignals();
  while (TypeAhead.empty()) {
    if (!TerminalActive()) throw NoMoreKeys{};
    TerminalShow(ScreenMemory, Cursor);
    std::string keys;
    TerminalReadKeys(/*block=*/true, keys);
    PushKeyBytes(keys);
  }
}

uint8_t GetKey() {
  FillTypeAhead();
  const uint8_t byte = TypeAhead.front();
  TypeAhead.pop_front();
  return byte;
}

bool KeyWaiting() {
  TerminalTakeSignals();
  if (TypeAhead.empty() && TerminalActive()) {
    TerminalShow(ScreenMemory, Cursor);
    std::string keys;
    TerminalReadKeys(/*block=*/false, keys);
    PushKeyBytes(keys);
  }
  return !TypeAhead.empty();
}

void WaitForKey() { FillTypeAhead(); }

void PushKeyBytes(std::string_view bytes) {
  for (char c : bytes) TypeAhead.push_back(static_cast<uint8_t>(c));
}
void PushKeyByte(uint8_t byte) { TypeAhead.push_back(byte); }
std::size_t KeysQueued() { return TypeAhead.size(); }

void ResetKeyboard() { TypeAhead.clear(); }
