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

struct Charset {
  struct Glyph {
    char bytes[4];
    uint8_t size;
    bool lineDrawing;  // sent between smacs and rmacs
  };
  std::string codeset = "UTF-8";
  bool utf8 = true;
  std::array<Glyph, 256> out{};       // by CP866 byte
  std::array<int16_t, 256> in{};      // 8-bit charsets: terminal byte -> CP866 byte, -1 none
  bool usesLineDrawing = false;       // some glyph needs the line-drawing set
  std::string_view Bytes(uint8_t ch) const { return {out[ch].bytes, out[ch].size}; }
};

// The tables for codeset (as nl_langinfo names it). acsc is the terminal's
// line-drawing map (pairs of a VT100 name and the byte to send); empty when
// it has none. An unknown codeset is taken as UTF-8.
Charset BuildCharset(const std::string& codeset, std::string_view acsc);

// The charset of the locale set by setlocale(LC_ALL, ""): the C and POSIX
// locales count as UTF-8, since they usually mean a locale left unset on a
// UTF-8 terminal.
std::string LocaleCodeset();

// The charset the terminal uses, UTF-8 until the terminal says otherwise.
const Charset& ActiveCharset();
void SetActiveCharset(const Charset& charset);

// The VT100 line-drawing name of a glyph's shape (q ─, x │, l ┌, a ▒ …), 0 if
// the set has none.
char LineDrawingName(char32_t glyph);
