// Terminal input to the PC's key bytes: a character as its CP866 byte, a key
// without a character as 0 followed by its scan code (key_codes.h names
// them). The sequences terminals send are read here (keys.cpp); the one
// table of the PC's keys and their scan codes is in scan_codes.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/key_codes.h"

enum class KeyStep { Done, Incomplete };

// One key at the start of in: its bytes appended to out, used set to the
// input bytes it took; Incomplete when more input may complete it.
KeyStep DecodeKey(std::string_view in, bool final, std::size_t& used, std::string& out);

// One character of the terminal's charset at the start of in (not ESC), as
// the key it is: its CP866 byte, Enter or Backspace for the line ends and
// DEL, nothing when the code page lacks it.
KeyStep DecodeCharacter(std::string_view in, bool final, std::size_t& used, std::string& out);

// Keeps what waits for the rest of a sequence small: past the longest
// sequence read (kLongestSequence), it is cut to that length, since it can
// only be dropped whole once its final byte comes; so an endless sequence
// cannot make us hold it all.
void BoundPending(std::string& pending);
