// The PC's key bytes by name, as GetKey delivers them: a key with a
// character is its CP866 byte (Enter, Esc and Backspace among them), a key
// without one is kScanPrefix followed by its scan code. The table that turns
// the terminal's keys into these is in scan_codes.cpp; everything above
// terminal/ compares against these names.
#pragma once

#include <cstdint>

inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEsc = 27;
// Bytes below it are control bytes: no character a line input takes.
inline constexpr uint8_t kFirstCharacter = 32;

// The byte before a scan code.
inline constexpr uint8_t kScanPrefix = 0;

// The scan codes of the keys without a character, pressed alone.
inline constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
inline constexpr uint8_t kScanHome = 71, kScanEnd = 79, kScanPgUp = 73, kScanPgDn = 81;
inline constexpr uint8_t kScanIns = 82, kScanDel = 83;
inline constexpr uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr uint8_t kScanF11 = 133, kScanF12 = 134;
// And two with a modifier that no table of modifiers gives.
inline constexpr uint8_t kScanShiftTab = 15, kScanCtrlAt = 3;

// True when code is a scan code that a key can put after kScanPrefix.
bool KnownScanCode(unsigned char code);
