#include "screen/keyboard.h"

#include <deque>

#include "platform/terminal.h"
#include "screen/screen.h"

static std::deque<uint8_t> TypeAhead;

// The one test of the queue: true when a byte is ready for GetKey. Stop
// signals are acted on first, even with keys queued. When the queue is
// empty the screen is shown, as a video adapter would have had it all
// along, and the terminal asked for keys: without wait only what has come,
// with wait blocking until a key comes.
static bool KeyReady(bool wait) {
  TerminalTakeSignals();
  if (!TypeAhead.empty()) return true;
  if (!TerminalActive()) {
    if (wait) throw NoMoreKeys{};
    return false;
  }
  TerminalShow(ScreenMemory, Cursor);
  do {
    std::string keys;
    TerminalReadKeys(wait, keys);
    PushKeyBytes(keys);
  } while (wait && TypeAhead.empty());
  return !TypeAhead.empty();
}

uint8_t GetKey() {
  KeyReady(/*wait=*/true);
  const uint8_t byte = TypeAhead.front();
  TypeAhead.pop_front();
  return byte;
}

bool KeyWaiting() { return KeyReady(/*wait=*/false); }

void WaitForKey() { KeyReady(/*wait=*/true); }

void PushKeyBytes(std::string_view bytes) {
  for (char c : bytes) TypeAhead.push_back(static_cast<uint8_t>(c));
}
void PushKeyByte(uint8_t byte) { TypeAhead.push_back(byte); }
std::size_t KeysQueued() { return TypeAhead.size(); }

void ResetKeyboard() { TypeAhead.clear(); }
