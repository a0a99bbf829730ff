// One line of free text typed at a fixed place on the screen.
#pragma once

#include <cstdint>

#include "screen/text.h"

// True when Esc ended the last InputLine.
extern bool EscPressed;

// Reads up to maxLen (1-100) characters at (x, y); the caller has drawn the
// field's slot. Enter or Esc ends it; Backspace is the only editing key.
Text InputLine(uint8_t x, uint8_t y, uint8_t maxLen);
