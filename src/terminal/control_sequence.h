// The one reader of the control sequences a terminal sends: the keys
// (keys.cpp), the mouse reports (input.cpp), the cursor reports the start-up
// probe asks for (terminal_probe.cpp) and the keyboard protocol's answers
// (input_modes.cpp) are all taken apart here, with one set of limits.
//
// A sequence is ESC [ (CSI) or ESC O (SS3), then parameter bytes (0x30-0x3F:
// a private marker < = > ? first, then digits separated by ';', and by ':'
// before a sub-parameter), intermediate bytes (0x20-0x2F) and one final
// byte (0x40-0x7E).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest sequence read, ESC to final byte: xterm's device attributes
// answer is 35 bytes (42 as a VT525 with every option), a key 11 at most.
// Longer ones are dropped whole; what waits for the rest of one is kept
// to this length.
inline constexpr std::size_t kLongestSequence = 64;
// The most parameters, sub-parameters among them: xterm's device
// attributes answer has 12 (15 as a VT525 with every option), a key 2.
inline constexpr std::size_t kMostParameters = 16;
// The largest number: the keyboard protocol numbers the keypad's keys from
// 57399 on; a code point beyond it is no character of the code page, and
// no terminal is that many cells wide or high.
inline constexpr int kLargestParameter = 99999;
// A parameter left empty ("1;" has two, the second empty).
inline constexpr int kOmitted = -1;

struct ControlSequence {
  char introducer = '[';  // '[' for CSI, 'O' for SS3
  char marker = 0;        // the private marker that opens the parameters, or 0
  std::size_t count = 0;  // parameters, sub-parameters among them
  int value[kMostParameters] = {};  // each one's number, kOmitted where empty
  bool sub[kMostParameters] = {};   // it followed a ':', a part of the one before
  std::string_view intermediates;
  char final = 0;
  std::size_t length = 0;  // its bytes, from the ESC to the final byte

  // Parameter i's number, or 0 where it is empty or not given, as the
  // terminals' own parsers default them.
  int Number(std::size_t i) const { return i < count && value[i] != kOmitted ? value[i] : 0; }
  // Numbers alone after the marker given (0: none), no intermediates and
  // no sub-parameters: the form of every key and report the program reads.
  bool Plain(char withMarker = 0) const;
  // No parameter left empty: a report's numbers are always written out.
  bool NoneEmpty() const;
};

enum class SequenceRead : uint8_t {
  Whole,       // taken apart: every field set
  Unreadable,  // whole up to its final byte (length), but beyond the limits or out of order
  Incomplete,  // the input ends before its final byte (length: all of it)
  Broken,      // a byte that cannot stand in a sequence came first, at length
};

// The sequence at the start of in, which begins ESC [ or ESC O.
SequenceRead ReadControlSequence(std::string_view in, ControlSequence& s);

// Takes out of input every whole CSI sequence, wherever it stands, that
// take(sequence) accepts (the answers to the start-up's questions among
// keys typed meanwhile); the rest stays as it came, a sequence cut short too.
template <typename Take>
void TakeSequences(std::string& input, Take take) {
  for (std::size_t at = 0; (at = input.find("\x1b[", at)) != std::string::npos;) {
    ControlSequence s;
    if (ReadControlSequence(std::string_view(input).substr(at), s) == SequenceRead::Whole && take(s)) {
      input.erase(at, s.length);
      continue;
    }
    at += 2;
  }
}
