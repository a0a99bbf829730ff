// Code page 866: the glyph of every byte, the byte of every glyph, and
// UTF-8 both ways, for the screen's texts, the terminal's charsets, the keys
// and the tests alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The glyph a CP866 byte shows on the PC screen, as a Unicode code point.
// Bytes 0-31 and 127 are the PC's pictures (☺ ☻ ♥ … ⌂), never control codes.
extern const std::array<char32_t, 256> Cp866Glyph;

// The CP866 byte for a code point, or -1 if the code page has none.
// Only printable bytes (32-126, 128-255) are found: a picture glyph never
// turns back into a control byte.
int Cp866FromUnicode(char32_t cp);

// A CP866 letter in lower or upper case, Latin and Cyrillic (Ё too); any
// other byte as it is.
constexpr char Cp866Lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b >= 0x80 && b <= 0x8F) return static_cast<char>(b + 0x20);  // А-П
  if (b >= 0x90 && b <= 0x9F) return static_cast<char>(b + 0x50);  // Р-Я
  if (b == 0xF0) return static_cast<char>(0xF1);                    // Ё
  return c;
}
constexpr char Cp866Upper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  if (b >= 0xA0 && b <= 0xAF) return static_cast<char>(b - 0x20);  // а-п
  if (b >= 0xE0 && b <= 0xEF) return static_cast<char>(b - 0x50);  // р-я
  if (b == 0xF1) return static_cast<char>(0xF0);                    // ё
  return c;
}

// UTF-8 encoding of a glyph into out (up to 4 bytes); returns the count.
int EncodeUtf8(char32_t cp, char* out);

// The one UTF-8 decoder, usable at compile time too. Reads one character
// from the start of in (not empty): Complete (cp set, used its length),
// Incomplete (in is a valid beginning of a longer one), or Invalid (used:
// the bytes to drop, at least one: a bad lead byte, a sequence cut by a
// byte that does not continue it, an overlong form, a surrogate or a code
// point beyond U+10FFFF).
enum class Utf8 { Complete, Incomplete, Invalid };
constexpr Utf8 DecodeUtf8(std::string_view in, char32_t& cp, std::size_t& used) {
  const auto b = static_cast<unsigned char>(in[0]);
  used = 1;
  if (b < 0x80) {
    cp = b;
    return Utf8::Complete;
  }
  const std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0) return Utf8::Invalid;  // a stray continuation or a lead byte that leads nothing
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if (k >= in.size()) return Utf8::Incomplete;
    const auto cb = static_cast<unsigned char>(in[k]);
    if ((cb & 0xC0) != 0x80) {
      used = k;  // the sequence is cut: drop what came before the byte that cut it
      return Utf8::Invalid;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  used = len;
  if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return Utf8::Invalid;
  cp = c;
  return Utf8::Complete;
}

namespace cp866_detail {

// CP866 bytes 128-255 as code points; shared by the compile-time conversion
// and the run-time tables.
inline constexpr char32_t kHigh[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
    0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442,
    0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr int ByteFor(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return 128 + i;
  return -1;
}


}  // namespace cp866_detail
