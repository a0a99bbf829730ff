// The keyboard as the PC's BIOS delivers it: one byte per read, a key
// without a character as 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

// Thrown by GetKey and WaitForKey when no key is queued and no terminal can
// bring more: the headless tests stop a procedure exactly there.
struct NoMoreKeys {};

// Waits for a key and returns its next byte.
uint8_t GetKey();
// True while a byte is ready for GetKey; waits for nothing.
bool KeyWaiting();
// Blocks until KeyWaiting would be true, without taking the key: it stays
// for whoever reads next. It blocks in the terminal, never polls.
void WaitForKey();

// The type-ahead: the terminal (and the tests) put key bytes here.
void PushKeyBytes(std::string_view bytes);
void PushKeyByte(uint8_t byte);
std::size_t KeysQueued();

void ResetKeyboard();
