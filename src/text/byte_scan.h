// Bytes looked at eight at a time: control files are long and their lines
// short, so the reading commands ask these of every line and value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace byte_scan {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;

inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
// The high bit of each byte of w that is zero (and perhaps of bytes above it).
inline uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
// The high bit of some byte of w below n (n at most 128), where there is one.
inline uint64_t BytesBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighs; }

}  // namespace byte_scan

// Whether test finds something in some eight bytes of text: the last ones
// taken overlapping the others, so that no byte is looked at alone but in
// texts of fewer than eight.
template <typename Test, typename One>
bool AnyWord(std::string_view text, Test test, One one) {
  using namespace byte_scan;
  const char* p = text.data();
  if (text.size() < 8) {
    for (const char c : text)
      if (one(static_cast<unsigned char>(c))) return true;
    return false;
  }
  const char* const last = p + text.size() - 8;
  for (; p < last; p += 8)
    if (test(Word(p)) != 0) return true;
  return test(Word(last)) != 0;
}

// The first line feed in bytes, nullptr when there is none.
inline const char* FindLineFeed(std::string_view bytes) {
  return bytes.empty() ? nullptr : static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
}

// The first byte below 32 or DEL in bytes (a line's end among them), nullptr
// when there is none.
inline const char* FindControl(std::string_view bytes) {
  using namespace byte_scan;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (; end - p >= 8; p += 8) {
    const uint64_t w = Word(p);
    if (const uint64_t marks = BytesBelow(w, 0x20) | ZeroBytes(w ^ (kOnes * 0x7F)); marks != 0) return p + __builtin_ctzll(marks) / 8;
  }
  while (p != end && static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) ++p;
  return p == end ? nullptr : p;
}

// Whether some byte is below 32 or DEL: outside CP866's printable characters
// (every byte from 128 on is one).
inline bool HasUnprintable(std::string_view bytes) { return FindControl(bytes) != nullptr; }

// Whether text, known to be printable, is ASCII, and holds none of the
// three given.
inline bool AsciiWithout(std::string_view bytes, char a, char b, char c) {
  using namespace byte_scan;
  const uint64_t wa = kOnes * static_cast<uint8_t>(a), wb = kOnes * static_cast<uint8_t>(b), wc = kOnes * static_cast<uint8_t>(c);
  return !AnyWord(
      bytes, [&](uint64_t w) { return (w & kHighs) | ZeroBytes(w ^ wa) | ZeroBytes(w ^ wb) | ZeroBytes(w ^ wc); },
      [&](unsigned char u) { return u >= 0x80 || u == static_cast<unsigned char>(a) || u == static_cast<unsigned char>(b) || u == static_cast<unsigned char>(c); });
}
