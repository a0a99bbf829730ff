// The keyboard as the PC's BIOS delivers it: one byte per read, a key
// without a character as 0 followed by its scan code.
//
// Beside the key bytes, in the order they came, the queue holds what the
// terminal brings that is not a key: a click or a turn of the mouse's wheel
// on a cell of the screen, and pasted text. Only a reader that asks for them
// sees them (the pick lists the mouse, InputLine a paste); every other read
// passes over them, so they can never become a key.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "screen/text.h"

// Thrown by GetKey and WaitForKey when no key is queued and no terminal can
// bring more: the headless tests stop a procedure exactly there.
struct NoMoreKeys {};

struct PointerEvent {
  enum class Kind : uint8_t { Click, WheelUp, WheelDown };
  Kind kind;
  uint8_t x, y;  // the screen's cell
  unsigned picture = 0;  // the terminal's picture it came in (TerminalPicture)
};

// One read: a key byte, or a record of a kind the reader asked for.
struct Input {
  enum class Kind : uint8_t { Key, Pointer, Paste };
  Kind kind = Kind::Key;
  uint8_t key = 0;
  PointerEvent pointer{};
  Text paste;  // CP866 characters, as they were pasted
};

// What a reader takes besides keys.
enum InputWanted : uint8_t { kKeysOnly = 0, kPointerToo = 1, kPasteToo = 2 };

// Waits for the next key byte; clicks and pastes queued before it are
// dropped, so that none of them becomes a key.
uint8_t GetKey();
// Waits for the next key byte or record of a wanted kind; records of other
// kinds before it are dropped, and so is a click or turn of the wheel that
// came from the terminal before the picture it would act on was shown.
Input GetInput(InputWanted wanted);
// What is drawn now is a new picture for the mouse: a click or turn of the
// wheel counts only if it came once the terminal showed it, not while an
// earlier picture stood there (a click queued behind the keys that led
// here). The pick lists ask it once they are drawn.
void PointerFromThisPicture();
// True while a key byte is ready for GetKey; waits for nothing and takes
// nothing.
bool KeyWaiting();
// Blocks until a key byte is ready for GetKey, without taking it: it stays
// for whoever reads next. It blocks in the terminal, never polls.
void WaitForKey();

// The type-ahead: the terminal (and the tests) put key bytes and records here.
void PushKeyBytes(std::string_view bytes);
void PushKeyByte(uint8_t byte);
void PushPointer(PointerEvent event);
void PushPaste(TextView text);
// Key bytes and records not yet taken: 0 once a procedure has used every
// key a test pushed.
std::size_t KeysQueued();

void ResetKeyboard();
