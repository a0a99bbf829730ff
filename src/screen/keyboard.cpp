#include "screen/keyboard.h"

#include <deque>

#include "terminal/input.h"
#include "terminal/terminal.h"
#include "screen/screen.h"

static std::deque<Input> TypeAhead;

static bool Wanted(const Input& in, InputWanted wanted) {
  switch (in.kind) {
    case Input::Kind::Key: return true;
    case Input::Kind::Pointer: return (wanted & kPointerToo) != 0;
    case Input::Kind::Paste: return (wanted & kPasteToo) != 0;
  }
  return false;
}

// What the terminal brought, in its order: the key bytes with the records
// between them where they came.
static void PushFromTerminal(const std::string& keys, const std::vector<InputRecord>& records) {
  std::size_t next = 0;
  for (const InputRecord& r : records) {
    PushKeyBytes(std::string_view(keys).substr(next, r.at - next));
    next = r.at;
    if (r.kind == InputRecord::Kind::Paste) {
      PushPaste(r.text);
      continue;
    }
    const auto kind = r.kind == InputRecord::Kind::Click     ? PointerEvent::Kind::Click
                      : r.kind == InputRecord::Kind::WheelUp ? PointerEvent::Kind::WheelUp
                                                             : PointerEvent::Kind::WheelDown;
    PushPointer({kind, static_cast<uint8_t>(r.x), static_cast<uint8_t>(r.y)});
  }
  PushKeyBytes(std::string_view(keys).substr(next));
}

// The one test of the queue: true when a key byte, or a record the reader
// wants, is ready; records it does not want are dropped on the way. Stop
// signals are acted on first, even with keys queued. Until something is
// ready the screen is shown, as a video adapter would have had it all
// along, and the terminal waited on.
static void WaitUntilReady(InputWanted wanted) {
  TerminalTakeSignals();
  for (;;) {
    while (!TypeAhead.empty() && !Wanted(TypeAhead.front(), wanted)) TypeAhead.pop_front();
    if (!TypeAhead.empty()) return;
    if (!TerminalActive()) throw NoMoreKeys{};
    TerminalShow(ScreenMemory, Cursor, Focus);
    std::string keys;
    std::vector<InputRecord> records;
    TerminalReadInput(/*block=*/true, keys, records);
    PushFromTerminal(keys, records);
  }
}

static bool AKeyIsQueued() {
  for (const Input& in : TypeAhead)
    if (in.kind == Input::Kind::Key) return true;
  return false;
}

bool KeyWaiting() {
  TerminalTakeSignals();
  if (AKeyIsQueued()) return true;
  if (!TerminalActive()) return false;
  TerminalShow(ScreenMemory, Cursor, Focus);
  std::string keys;
  std::vector<InputRecord> records;
  TerminalReadInput(/*block=*/false, keys, records);
  PushFromTerminal(keys, records);
  return AKeyIsQueued();
}

Input GetInput(InputWanted wanted) {
  WaitUntilReady(wanted);
  Input in = std::move(TypeAhead.front());
  TypeAhead.pop_front();
  return in;
}

uint8_t GetKey() { return GetInput(kKeysOnly).key; }

void WaitForKey() { WaitUntilReady(kKeysOnly); }

void PushKeyBytes(std::string_view bytes) {
  for (char c : bytes) PushKeyByte(static_cast<uint8_t>(c));
}
void PushKeyByte(uint8_t byte) { TypeAhead.push_back({.kind = Input::Kind::Key, .key = byte, .pointer = {}, .paste = {}}); }
void PushPointer(PointerEvent event) {
  TypeAhead.push_back({.kind = Input::Kind::Pointer, .key = 0, .pointer = event, .paste = {}});
}
void PushPaste(TextView text) {
  TypeAhead.push_back({.kind = Input::Kind::Paste, .key = 0, .pointer = {}, .paste = Text(text)});
}
std::size_t KeysQueued() { return TypeAhead.size(); }

void ResetKeyboard() { TypeAhead.clear(); }
