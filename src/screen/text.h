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

#include "text/cp866.h"

using Text = std::string;          // a CP866 byte string, up to 255 bytes in use
using TextView = std::string_view;

namespace cp866_detail {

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
  for (std::size_t i = 0; i + 1 < N;) {
    char32_t cp = 0;
    std::size_t len = 0;
    if (DecodeUtf8(std::string_view(s + i, N - 1 - i), cp, len) != Utf8::Complete) NotInCodePage866();
    i += len;
    ++n;
  }
  return n;
}

template <Utf8Literal L>
struct Converted {
  static constexpr std::size_t size = CountChars(L.bytes);
  static constexpr std::array<char, size + 1> bytes = [] {
    std::array<char, size + 1> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < sizeof(L.bytes);) {
      char32_t cp = 0;
      std::size_t len = 0;
      if (DecodeUtf8(std::string_view(L.bytes + i, sizeof(L.bytes) - 1 - i), cp, len) != Utf8::Complete)
        NotInCodePage866();
      const int byte = ByteFor(cp);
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
