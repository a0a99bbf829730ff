// The PC keyboard's keys without a character, and the scan codes each
// gives alone and with Shift, Ctrl and Alt: the one table of them, which
// the key decoder (keys.cpp) looks up. Only terminal/ includes this; the
// rest of the program has the names of key_codes.h.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/key_codes.h"

// The modifier a key is pressed with, as far as the PC tells them apart.
enum Mod { kPlain, kShift, kCtrl, kAlt };

enum Key {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kKeyCount
};

// kScanPrefix and code appended to out; nothing for code 0 (no such key).
void AppendScan(uint8_t code, std::string& out);
// The key with the modifier, as the PC gives it: its scan code, or nothing
// where the PC has no such combination.
void AppendKey(Key key, Mod mod, std::string& out);
// Alt with a character key: the scan code of that key, 0 for none.
uint8_t AltScan(unsigned char c);
