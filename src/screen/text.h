// Texts of the program: byte strings in code page 866.
//
// The source writes them as readable UTF-8 literals with the _cp suffix
// ("Каталог:"_cp); the conversion runs at compile time, so the program holds
// only the CP866 bytes. A character that CP866 lacks stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Text = std::string;          // a CP866 byte string, up to 255 bytes in use
using TextView = std::string_view;

// The glyph a CP866 byte shows on the PC screen, as a Unicode code point.
// Bytes 0-31 and 127 are the PC's pictures (☺ ☻ ♥ … ⌂), never control codes.
extern const std::array<char32_t, 256> Cp866Glyph;

// The CP866 byte for a code point, or -1 if the code page has none.
// Only printable bytes (32-126, 128-255) are found: a picture glyph never
// turns back into a control byte.
int Cp866FromUnicode(char32_t cp);

// UTF-8 encoding of a glyph into out (up to 4 bytes); returns the count.
int EncodeUtf8(char32_t cp, char* out);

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

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

// Decodes the literal; calls a non-constexpr function on bad input so that
// the build fails right at the offending text.
void NotInCodePage866();

template <std::size_t N>
consteval std::size_t CountChars(const char (&s)[N]) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < N; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

template <Utf8Literal L>
struct Converted {
  static constexpr std::size_t size = CountChars(L.bytes);
  static constexpr std::array<char, size + 1> bytes = [] {
    std::array<char, size + 1> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < sizeof(L.bytes);) {
      auto b = static_cast<unsigned char>(L.bytes[i]);
      char32_t cp;
      int len;
      if (b < 0x80) { cp = b; len = 1; }
      else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
      else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
      else { cp = b & 0x07; len = 4; }
      for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(L.bytes[i + k]) & 0x3F);
      int byte = ByteFor(cp);
      if (byte < 0) NotInCodePage866();
      out[n++] = static_cast<char>(byte);
      i += len;
    }
    return out;
  }();
};

}  // namespace cp866_detail

// "Каталог:"_cp is the CP866 text, held in static storage.
template <cp866_detail::Utf8Literal L>
constexpr TextView operator""_cp() {
  using C = cp866_detail::Converted<L>;
  return TextView(C::bytes.data(), C::size);
}
