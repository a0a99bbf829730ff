// The terminal's charset, both ways: the bytes that show each CP866 glyph,
// and the CP866 byte of each byte the terminal sends.
//
// The locale decides the charset; iconv builds both tables once at start.
// A glyph the charset lacks is drawn from the terminal's line-drawing set
// (terminfo acsc) in the same shape where there is one, else by a plain
// stand-in: + - | for lines and corners, # for shades and blocks, ? else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/cp866.h"

struct Charset {
  struct Glyph {
    char bytes[4];
    uint8_t size;
    bool lineDrawing;  // sent between smacs and rmacs
  };
  std::string codeset = "UTF-8";
  bool utf8 = true;
  bool multibyte = false;             // another charset of characters of more than one byte (GB18030, EUC-JP …)
  std::array<Glyph, 256> out{};       // by CP866 byte
  std::array<int16_t, 256> in{};      // single-byte charsets: terminal byte -> CP866 byte, -1 none
  bool usesLineDrawing = false;       // some glyph needs the line-drawing set
  std::string_view Bytes(uint8_t ch) const { return {out[ch].bytes, out[ch].size}; }
};

// The tables for codeset (as nl_langinfo names it). acsc is the terminal's
// line-drawing map (pairs of a VT100 name and the byte to send); empty when
// it has none. An unknown codeset is taken as UTF-8.
Charset BuildCharset(const std::string& codeset, std::string_view acsc);

// Whether iconv converts between codeset and UTF-8 both ways.
bool CharsetKnown(const std::string& codeset);
// Whether codeset holds every Cyrillic letter the program's labels use.
bool CharsetHasCyrillic(const std::string& codeset);

// The character at the start of in, of the charset that cd (an iconv
// descriptor from it to UTF-8) converts from: the shortest start of in,
// of from bytes on, that is one whole character. As DecodeUtf8 gives it.
Utf8 DecodeConvertedCharacter(void* cd, std::string_view in, std::size_t from, char32_t& cp, std::size_t& used);

// What one byte alone is in the charset that cd (an iconv descriptor from
// it to UTF-8) converts from: its code point, kNoCharacter when it is none
// of its characters, kBeginsLonger when it only begins a longer one.
inline constexpr int32_t kNoCharacter = -1, kBeginsLonger = -2;
int32_t CodePointOfByte(void* cd, unsigned char byte);

// The character of the active multibyte charset at the start of in, as
// DecodeUtf8 gives one of UTF-8: its code point and the bytes it takes, or
// that more bytes must come, or that the first byte begins no character.
Utf8 DecodeCharsetCharacter(std::string_view in, char32_t& cp, std::size_t& used);

// The charset of the locale set by setlocale(LC_ALL, ""): the C and POSIX
// locales count as UTF-8, since they usually mean a locale left unset on a
// UTF-8 terminal.
std::string LocaleCodeset();

// The charset the terminal uses, UTF-8 until the terminal says otherwise.
const Charset& ActiveCharset();
void SetActiveCharset(const Charset& charset);
