/*
 * Builds the two lookup tables between CP866 and the terminal's charset and holds the set in use.
 * For output, BuildCharset tries three sources for each of the 256 CP866 bytes: the charset itself
 * through iconv, the terminal's line-drawing map, then a plain ASCII character; for UTF-8 the
 * first always serves. For input it decodes the bytes from 0x80 up, in 8-bit charsets alone. The
 * result takes effect once it is handed to SetActiveCharset, which overwrites the single shared
 * object that ActiveCharset returns by reference.
 */
#include "platform/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "platform/cp866.h"

namespace {

// Converts one glyph's UTF-8 into the codeset; empty when it has no such glyph.
std::string Convert(iconv_t cd, std::string_view from) {
  char outBuf[16];
  char* in = const_cast<char*>(from.data());
  std::size_t inLeft = from.size();
  char* out = outBuf;
  std::size_t outLeft = sizeof outBuf;
  // The same descriptor serves a whole table, so its shift state is reset before each glyph,
  // whatever the last conversion left.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
  return std::string(outBuf, static_cast<std::size_t>(out - outBuf));
}

// 0x80 to 0x9F are not counted, since 8-bit charsets such as CP866 keep letters there.
bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

// The straight lines are tested first because the wider box range below would turn them into '+':
// U+2550 gives '-', U+2554 '+', U+2592 '#'.
char PlainStandIn(char32_t g) {
  if (g == 0x2500 || g == 0x2550) return '-';
  if (g == 0x2502 || g == 0x2551) return '|';
  if (g >= 0x2500 && g <= 0x257F) return '+';
  if (g >= 0x2580 && g <= 0x259F) return '#';
  return '?';
}

// There is room for four bytes, enough for any one UTF-8 character; the length is not checked
// here, so callers must keep to it.
void Set(Charset::Glyph& glyph, std::string_view bytes, bool lineDrawing) {
  glyph.size = static_cast<uint8_t>(bytes.size());
  std::memcpy(glyph.bytes, bytes.data(), bytes.size());
  glyph.lineDrawing = lineDrawing;
}

Charset& Active() {
  static Charset active = BuildCharset("UTF-8", "");
  return active;
}

}  // namespace

// Double and mixed lines share the name of the single shape, as the set has one weight. The result
// is a key to look up in acsc, not the byte to send.
char LineDrawingName(char32_t g) {
  switch (g) {
    case 0x2500: case 0x2550: return 'q';                              // ─ ═
    case 0x2502: case 0x2551: return 'x';                              // │ ║
    case 0x250C: case 0x2554: case 0x2553: case 0x2552: return 'l';    // ┌ ╔ ╓ ╒
    case 0x2510: case 0x2557: case 0x2556: case 0x2555: return 'k';    // ┐ ╗ ╖ ╕
    case 0x2514: case 0x255A: case 0x2559: case 0x2558: return 'm';    // └ ╚ ╙ ╘
    case 0x2518: case 0x255D: case 0x255C: case 0x255B: return 'j';    // ┘ ╝ ╜ ╛
    case 0x251C: case 0x2560: case 0x255F: case 0x255E: return 't';    // ├ ╠ ╟ ╞
    case 0x2524: case 0x2563: case 0x2562: case 0x2561: return 'u';    // ┤ ╣ ╢ ╡
    case 0x2534: case 0x2569: case 0x2568: case 0x2567: return 'v';    // ┴ ╩ ╨ ╧
    case 0x252C: case 0x2566: case 0x2565: case 0x2564: return 'w';    // ┬ ╦ ╥ ╤
    case 0x253C: case 0x256C: case 0x256B: case 0x256A: return 'n';    // ┼ ╬ ╫ ╪
    case 0x2591: case 0x2592: case 0x2593: return 'a';                 // the shades: its checkerboard
    case 0x2588: return '0';                                           // █
    case 0x00B0: return 'f';                                           // °
    case 0x2219: case 0x00B7: case 0x2022: return '~';                 // bullets
    case 0x2666: return '`';                                           // ♦
    case 0x2190: return ',';
    case 0x2192: return '+';
    case 0x2191: return '-';
    case 0x2193: return '.';
    default: return 0;
  }
}

Charset BuildCharset(const std::string& codeset, std::string_view acsc) {
  Charset cs;
  iconv_t to = iconv_open(codeset.c_str(), "UTF-8");
  iconv_t from = iconv_open("UTF-8", codeset.c_str());
  const bool known = to != reinterpret_cast<iconv_t>(-1) && from != reinterpret_cast<iconv_t>(-1);
  cs.codeset = known ? codeset : "UTF-8";
  cs.utf8 = !known || cs.codeset == "UTF-8";
  char utf8[4];
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = Cp866Glyph[static_cast<std::size_t>(b)];
    const std::string_view asUtf8(utf8, static_cast<std::size_t>(EncodeUtf8(glyph, utf8)));
    if (cs.utf8) {
      Set(cs.out[b], asUtf8, false);
      continue;
    }
    const std::string mine = Convert(to, asUtf8);
    // A control byte would act on the terminal instead of drawing, and a longer result is not used
    // either. In ISO-8859-5, which has no ╔, the glyph goes on to name 'l', then to '+'.
    if (mine.size() == 1 && !IsControl(static_cast<unsigned char>(mine[0]))) {
      Set(cs.out[b], mine, false);
      continue;
    }
    // The terminal's line-drawing set, where it has this shape.
    const char name = LineDrawingName(glyph);
    std::size_t at = std::string_view::npos;
    // With "qqxx" and name 'x' the match is at 2, so the byte at 3 is sent. A later pair of the
    // same name wins, and an odd last byte is ignored.
    for (std::size_t i = 0; name != 0 && i + 1 < acsc.size(); i += 2)
      if (acsc[i] == name) at = i + 1;
    if (at != std::string_view::npos) {
      Set(cs.out[b], acsc.substr(at, 1), true);
      cs.usesLineDrawing = true;
    } else {
      const char standIn = PlainStandIn(glyph);
      Set(cs.out[b], std::string_view(&standIn, 1), false);
    }
  }
  // Zero would read as a valid CP866 byte. Entries below 0x80 stay -1 even in an 8-bit charset, as
  // does the whole table for UTF-8.
  cs.in.fill(-1);
  if (!cs.utf8) {
    for (int b = 0x80; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::string u = Convert(from, std::string_view(&byte, 1));
      if (u.empty()) continue;
      char32_t cp = 0;
      std::size_t used = 0;
      // Only a byte that stands for exactly one character is mapped: KOI8-R 0xC1 is U+0430, CP866
      // 0xA0.
      if (DecodeUtf8(u, cp, used) != Utf8::Complete || used != u.size()) continue;
      cs.in[b] = static_cast<int16_t>(Cp866FromUnicode(cp));
    }
  }
  // Either descriptor may have opened without the other, so each is checked by itself.
  if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
  if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
  return cs;
}

std::string LocaleCodeset() {
  const char* name = nl_langinfo(CODESET);
  const std::string codeset = name != nullptr ? name : "";
  // The first name is glibc's for the ASCII of the C locale, which is also what a call before
  // setlocale would find.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

const Charset& ActiveCharset() { return Active(); }
void SetActiveCharset(const Charset& charset) { Active() = charset; }
