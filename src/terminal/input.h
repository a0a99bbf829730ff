// Terminal input that is not a key: the mouse's reports and pasted text.
// They are taken out of the stream beside the key bytes, as records of their
// own, so that no click or paste can become a letter, an Enter, an Esc or a
// "y". Everything else is a key, decoded by terminal/keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct InputRecord {
  enum class Kind : uint8_t { Click, WheelUp, WheelDown, Paste };
  Kind kind = Kind::Click;
  // Click and wheel: the cell, 0-based; the decoder gives the terminal's
  // cell, the terminal layer the screen's.
  int x = 0, y = 0;
  std::string text;    // paste: its characters as CP866 bytes, each 32 or more
  std::size_t at = 0;  // how many key bytes came before it
  // Click and wheel: the picture the terminal showed when it came (the
  // terminal layer's count, TerminalPicture).
  unsigned picture = 0;
};

// What carries over from one piece of input to the next.
struct DecodeState {
  bool inPaste = false;       // a paste has begun and not yet ended
  std::size_t pasteBytes = 0;  // the input it has taken so far
  std::size_t pasteKept = 0;   // the characters of it kept in records
};

// A paste whose end marker does not come ends after this much input, and
// what follows is keys again: far more than anyone pastes into a field of
// at most 100 characters, so only a paste that has lost its end gets there.
inline constexpr std::size_t kLongestPaste = std::size_t{1} << 20;
// What of one paste is kept: no field takes more than a text holds.
inline constexpr std::size_t kPasteKept = 255;

// Decodes input: key bytes appended to keys, clicks, turns of the wheel and
// pastes to records; returns how many input bytes were used. Bytes left over
// begin a sequence that more input may complete; with final set (no more
// input came within the Esc wait) they are decoded as they stand: a lone Esc
// is the Esc key, a cut sequence is dropped. Input that names no key is
// dropped, never taken for another key.
// A click is the left button pressed without a modifier, in the SGR form
// (ESC [ < b ; x ; y M) or the X10 one (ESC [ M and three bytes); every other
// report (releases, other buttons, malformed ones) is dropped whole. Inside
// a paste every character is text; its line ends and control bytes are
// dropped, a second start marker too, and the start of its end marker cut
// by the end of the input waits for the rest unless final is set. Past
// kLongestPaste the paste ends; of its text only kPasteKept characters are
// kept.
std::size_t DecodeInput(std::string_view input, bool final, DecodeState& state, std::string& keys,
                        std::vector<InputRecord>& records);

// The keys alone, every record dropped.
std::size_t DecodeKeys(std::string_view input, bool final, std::string& out);

// The bracketed-paste markers the decoding knows.
inline constexpr std::string_view kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
