/*
 * Fills the table from CP866 byte to glyph once, and supplies the way back from a code point and
 * the UTF-8 encoder.
 */
#include "text/cp866.h"

const std::array<char32_t, 256> Cp866Glyph = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t kLow[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  };
  for (int i = 0; i < 32; ++i) t[i] = kLow[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;  // ⌂
  for (int i = 0; i < 128; ++i) t[128 + i] = cp866_detail::kHigh[i];
  return t;
}();

int Cp866FromUnicode(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<int>(cp);
  // Stops control codes and 127 here, since ByteFor would return them unchanged. 0x0410 goes on
  // and gives 128; the picture 0x263A is not in kHigh and gives -1.
  if (cp < 0x80) return -1;
  return cp866_detail::ByteFor(cp);
}

int EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // 0x2500 becomes E2 94 80. Nothing is checked or terminated: a surrogate is encoded like its
  // neighbours, and the caller must use the returned count.
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}
