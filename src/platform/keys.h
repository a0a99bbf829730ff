// Terminal input to the PC's key bytes: a character as its CP866 byte, a key
// without a character as 0 followed by its scan code. The one table of the
// program's keys lives in keys.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes input into key bytes appended to out and returns how many input
// bytes were used. Bytes left over begin a sequence that more input may
// complete; with final set (no more input came within the Esc wait) they are
// decoded as they stand: a lone Esc is the Esc key, a cut sequence is dropped.
// Input that names no key is dropped, never taken for another key.
std::size_t DecodeKeys(std::string_view input, bool final, std::string& out);

// Keeps what waits for the rest of a sequence small: an escape sequence too
// long to be a key is replaced by a short one that is dropped like it when
// its final byte comes, so an endless sequence cannot make us hold it all.
void BoundPending(std::string& pending);

// True when code is a scan code that DecodeKeys can put after a 0.
bool KnownScanCode(unsigned char code);
