/*
 * Turns CP866 bytes into what a terminal of a given codeset shows, and the terminal's bytes back
 * into characters, with UTF-8 as the step between in both directions. BuildCharset makes the
 * tables by asking iconv about one glyph or byte at a time; SetActiveCharset then puts them where
 * ActiveCharset and DecodeCharsetCharacter find them. The active charset and the decoder's
 * converter are static and shared without a lock.
 */
#include "text/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/cp866.h"

namespace {

// iconv_open fails with -1 cast to a pointer, not with null, so a null test would take a failed
// converter for an open one.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// A converter that closes itself.
struct Converter {
  iconv_t cd;
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != kNoConverter) iconv_close(cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd != kNoConverter; }
};

// Converts one glyph's UTF-8 into the codeset; empty when it has no such glyph.
std::string Convert(iconv_t cd, std::string_view from) {
  char outBuf[16];
  char* in = const_cast<char*>(from.data());
  std::size_t inLeft = from.size();
  char* out = outBuf;
  std::size_t outLeft = sizeof outBuf;
  // The call without buffers returns the descriptor to its initial state: it serves glyph after
  // glyph, and a failed one must not affect the next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
  return std::string(outBuf, static_cast<std::size_t>(out - outBuf));
}

bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

// Bytes a terminal can show as one glyph: no control byte among them.
bool Showable(std::string_view bytes) {
  // The limit is the four bytes of a Glyph, which Set fills without checking.
  if (bytes.empty() || bytes.size() > sizeof Charset::Glyph::bytes) return false;
  for (char c : bytes)
    if (IsControl(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether some byte of the codeset only begins a character: then a glyph
// may take several bytes, drawn and typed alike.
bool HasMultibyteCharacters(iconv_t from) {
  for (int b = 0x80; b < 256; ++b)
    if (CodePointOfByte(from, static_cast<unsigned char>(b)) == kBeginsLonger) return true;
  return false;
}

// The straight lines are tested before the box range that holds them too: 0x2550 gives -, 0x2554
// falls through to +.
char PlainStandIn(char32_t g) {
  if (g == 0x2500 || g == 0x2550) return '-';
  if (g == 0x2502 || g == 0x2551) return '|';
  if (g >= 0x2500 && g <= 0x257F) return '+';
  if (g >= 0x2580 && g <= 0x259F) return '#';
  return '?';
}

void Set(Charset::Glyph& glyph, std::string_view bytes, bool lineDrawing) {
  glyph.size = static_cast<uint8_t>(bytes.size());
  std::memcpy(glyph.bytes, bytes.data(), bytes.size());
  glyph.lineDrawing = lineDrawing;
}

// Built at the first call, since BuildCharset reads Cp866Glyph, which another source file fills
// and which might not be ready during static initialisation.
Charset& Active() {
  static Charset active = BuildCharset("UTF-8", "");
  return active;
}

// The VT100 line-drawing name of a glyph's shape (q ─, x │, l ┌, a ▒ …), 0 if
// the set has none.
char LineDrawingName(char32_t g) {
  // Double and mixed lines share the name of the single shape, so ╔ is drawn as ┌. The half blocks
  // have no name here and are left to PlainStandIn.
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

}  // namespace

bool CharsetKnown(const std::string& codeset) {
  return Converter(codeset.c_str(), "UTF-8").ok() && Converter("UTF-8", codeset.c_str()).ok();
}

bool CharsetHasCyrillic(const std::string& codeset) {
  const Converter to(codeset.c_str(), "UTF-8");
  if (!to.ok()) return false;
  auto has = [&](char32_t letter) {
    char utf8[4];
    return !Convert(to.cd, std::string_view(utf8, static_cast<std::size_t>(EncodeUtf8(letter, utf8)))).empty();
  };
  for (char32_t letter = U'\u0410'; letter <= U'\u044F'; ++letter)  // А … я
    if (!has(letter)) return false;
  return has(U'\u0401') && has(U'\u0451');  // Ё ё
}

Charset BuildCharset(const std::string& codeset, std::string_view acsc) {
  Charset cs;
  const Converter toCodeset(codeset.c_str(), "UTF-8"), fromCodeset("UTF-8", codeset.c_str());
  const iconv_t to = toCodeset.cd, from = fromCodeset.cd;
  const bool known = toCodeset.ok() && fromCodeset.ok();
  cs.codeset = known ? codeset : "UTF-8";
  // An unknown codeset takes the UTF-8 path, so a descriptor that failed to open is never handed
  // to iconv.
  cs.utf8 = !known || cs.codeset == "UTF-8";
  cs.multibyte = !cs.utf8 && HasMultibyteCharacters(from);
  char utf8[4];
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = Cp866Glyph[static_cast<std::size_t>(b)];
    const std::string_view asUtf8(utf8, static_cast<std::size_t>(EncodeUtf8(glyph, utf8)));
    if (cs.utf8) {
      Set(cs.out[b], asUtf8, false);
      continue;
    }
    const std::string mine = Convert(to, asUtf8);
    // A single-byte charset must give exactly one byte; a multibyte one may give up to four.
    if (Showable(mine) && (cs.multibyte || mine.size() == 1)) {
      Set(cs.out[b], mine, false);
      continue;
    }
    // The terminal's line-drawing set, where it has this shape.
    const char name = LineDrawingName(glyph);
    std::size_t at = std::string_view::npos;
    // The i + 1 bound leaves out an odd last byte, and the last pair with the name wins. With acsc
    // "qqxx", │ has the name x, found at i = 2, so at = 3 picks the byte to send.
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
  // Zero would name CP866 byte 0, so "none" has to be filled in. Bytes below 0x80 keep -1 in a
  // single-byte charset too; only the upper half is looked up.
  cs.in.fill(-1);
  if (!cs.utf8 && !cs.multibyte) {
    for (int b = 0x80; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::string u = Convert(from, std::string_view(&byte, 1));
      if (u.empty()) continue;
      char32_t cp = 0;
      std::size_t used = 0;
      if (DecodeUtf8(u, cp, used) != Utf8::Complete || used != u.size()) continue;
      cs.in[b] = static_cast<int16_t>(Cp866FromUnicode(cp));
    }
  }
  return cs;
}

Utf8 DecodeCharsetCharacter(std::string_view in, char32_t& cp, std::size_t& used) {
  // One converter for the active charset, opened when it is first needed.
  static std::string openFor;
  static iconv_t cd = kNoConverter;
  if (openFor != ActiveCharset().codeset) {
    if (cd != kNoConverter) iconv_close(cd);
    cd = iconv_open("UTF-8", ActiveCharset().codeset.c_str());
    // Kept even when the open failed, so that a codeset iconv refuses is not opened again for each
    // character; the calls then answer Invalid.
    openFor = ActiveCharset().codeset;
  }
  used = 1;
  if (cd == kNoConverter) return Utf8::Invalid;
  return DecodeConvertedCharacter(cd, in, 1, cp, used);
}

Utf8 DecodeConvertedCharacter(void* converter, std::string_view in, std::size_t from, char32_t& cp, std::size_t& used) {
  const auto cd = static_cast<iconv_t>(converter);
  used = 1;
  constexpr std::size_t kLongest = 4;
  // For a two-byte character and from = 1, length 1 ends in EINVAL, length 2 converts, and used
  // becomes 2.
  for (std::size_t length = from; length <= std::min(in.size(), kLongest); ++length) {
    char* inp = const_cast<char*>(in.data());
    std::size_t inLeft = length;
    char out[8];
    char* outp = out;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1)) {
      std::size_t utf8Used = 0;
      if (DecodeUtf8(std::string_view(out, static_cast<std::size_t>(outp - out)), cp, utf8Used) != Utf8::Complete)
        return Utf8::Invalid;
      used = length;
      return Utf8::Complete;
    }
    // EINVAL means the input stops inside a character, so one more byte may complete it; after
    // another error more bytes would not help.
    if (errno != EINVAL) return Utf8::Invalid;
  }
  // Each length tried was only a beginning: with fewer than four bytes more may come, with four or
  // more the first byte is given up (used is still 1).
  return in.size() < kLongest ? Utf8::Incomplete : Utf8::Invalid;
}

int32_t CodePointOfByte(void* converter, unsigned char byte) {
  const auto cd = static_cast<iconv_t>(converter);
  char in = static_cast<char>(byte);
  char out[8];
  char* inp = &in;
  char* outp = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) return errno == EINVAL ? kBeginsLonger : kNoCharacter;
  char32_t cp = 0;
  std::size_t used = 0;
  const std::string_view utf8(out, static_cast<std::size_t>(outp - out));
  // The empty test comes first because DecodeUtf8 reads in[0] unconditionally. A byte that yields
  // more than one code point counts as no character.
  if (utf8.empty() || DecodeUtf8(utf8, cp, used) != Utf8::Complete || used != utf8.size()) return kNoCharacter;
  return static_cast<int32_t>(cp);
}

std::string LocaleCodeset() {
  const char* name = nl_langinfo(CODESET);
  const std::string codeset = name != nullptr ? name : "";
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

const Charset& ActiveCharset() { return Active(); }
// Assigns into the one static object, so references from ActiveCharset stay valid and show the new
// tables. DecodeCharsetCharacter notices a changed codeset name at its next call.
void SetActiveCharset(const Charset& charset) { Active() = charset; }
