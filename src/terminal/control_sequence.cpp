/*
 * Splits one escape sequence into marker, numbers, intermediates and final byte.
 * ReadControlSequence first finds where the sequence ends, then TakeApart checks the order of its
 * parts and TakeNumbers fills the parameters. The intermediates are a view into the caller's
 * input, not a copy, so they are good only while that buffer stays unchanged.
 */
#include "terminal/control_sequence.h"

namespace {

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsMarker(unsigned char c) { return c >= 0x3C && c <= 0x3F; }

// The numbers of params (digits, ';' and ':' alone) into s; false beyond
// the limits.
bool TakeNumbers(std::string_view params, ControlSequence& s) {
  if (params.empty()) return true;
  bool sub = false;
  for (std::size_t at = 0;;) {
    if (s.count == kMostParameters) return false;
    int n = kOmitted;
    for (; at < params.size() && params[at] >= '0' && params[at] <= '9'; ++at) {
      // The first digit replaces kOmitted, so "0" stays apart from an empty parameter; testing the
      // limit after each digit keeps n far from overflow.
      n = (n == kOmitted ? 0 : n * 10) + (params[at] - '0');
      if (n > kLargestParameter) return false;
    }
    s.value[s.count] = n;
    s.sub[s.count] = sub;
    ++s.count;
    if (at == params.size()) return true;
    // A separator always opens another parameter, so "1;" yields 1 and then kOmitted.
    sub = params[at++] == ':';
  }
}

// The bytes between the introducer and the final byte: a marker, the
// parameters, the intermediates, in that order and no other.
bool TakeApart(std::string_view body, ControlSequence& s) {
  std::size_t at = 0;
  if (!body.empty() && IsMarker(static_cast<unsigned char>(body[0]))) s.marker = body[at++];
  const std::size_t first = at;
  while (at < body.size() && body[at] >= 0x30 && body[at] <= 0x3B) ++at;  // digits, ':' and ';'
  s.intermediates = body.substr(at);
  for (const char c : s.intermediates)
    if (!IsIntermediateByte(static_cast<unsigned char>(c))) return false;  // a marker or a parameter after them
  return TakeNumbers(body.substr(first, at - first), s);
}

}  // namespace

bool ControlSequence::Plain(char withMarker) const {
  if (marker != withMarker || !intermediates.empty()) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (sub[i]) return false;
  return true;
}

bool ControlSequence::NoneEmpty() const {
  for (std::size_t i = 0; i < count; ++i)
    if (value[i] == kOmitted) return false;
  return true;
}

SequenceRead ReadControlSequence(std::string_view in, ControlSequence& s) {
  s = ControlSequence{};
  // Relies on the caller having seen ESC and the introducer: in holds at least two bytes.
  s.introducer = in[1];
  std::size_t at = 2;
  while (at < in.size() &&
         (IsParameterByte(static_cast<unsigned char>(in[at])) || IsIntermediateByte(static_cast<unsigned char>(in[at]))))
    ++at;
  s.length = at;
  if (at == in.size()) return SequenceRead::Incomplete;
  if (!IsFinalByte(static_cast<unsigned char>(in[at]))) return SequenceRead::Broken;
  s.final = in[at];
  s.length = at + 1;
  // The length is set before the limits are tested, so that a caller can skip an Unreadable
  // sequence whole.
  if (s.length > kLongestSequence || !TakeApart(in.substr(2, at - 2), s)) return SequenceRead::Unreadable;
  return SequenceRead::Whole;
}
