#include "script/value_charset.h"

#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "text/charset.h"
#include "text/cp866.h"
#include "script/refusal.h"

namespace {

bool IsUtf8Name(const std::string& name) { return CharsetKey(name) == "UTF8"; }

// What to tell of bytes that are not UTF-8 where no charset was named: most
// often a Russian spreadsheet's CP1251, or a file of KOI8-R or CP866.
// "; in CP1251 it reads 'Архив': give --charset CP1251" (CP866 text): the
// charsets among CP1251, KOI8-R and CP866 in which the bytes are Russian
// letters and printable ASCII alone, with what they read there, and the
// option to give; "; give its charset with --charset" when none. It reads
// the bytes with the decoder, so it stands at the end.
std::string RussianCharsetHint(std::string_view bytes);

std::string ControlName(char32_t cp) {
  char buf[40];
  const char* name = cp == '\r' ? "CR" : cp == '\n' ? "LF" : cp == '\t' ? "tab" : cp == 0x1A ? "Ctrl-Z" : cp == 0x7F ? "DEL" : nullptr;
  if (name != nullptr)
    std::snprintf(buf, sizeof buf, "control character U+%04X (%s)", static_cast<unsigned>(cp), name);
  else
    std::snprintf(buf, sizeof buf, "control character U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string CodePointName(char32_t cp) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "U+%04X is not a CP866 character", static_cast<unsigned>(cp));
  return buf;
}

// The CP866 byte of a code point, or why there is none.
bool Cp866Of(char32_t cp, Text& out, std::string& why) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
    why = ControlName(cp);
    return false;
  }
  const int byte = Cp866FromUnicode(cp);
  if (byte < 0) {
    why = CodePointName(cp);
    return false;
  }
  out += static_cast<char>(byte);
  return true;
}

bool Decode(const ValueCharset& charset, std::string_view bytes, Text& out, std::string& why) {
  out.reserve(out.size() + bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b < 0x7F) {  // ASCII is itself in every charset taken
      std::size_t end = i + 1;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
      out.append(bytes.substr(i, end - i));
      i = end;
      continue;
    }
    char32_t cp = 0;
    if (charset.utf8) {
      std::size_t used = 0;
      if (DecodeUtf8(bytes.substr(i), cp, used) != Utf8::Complete) {
        why = "bytes that are not UTF-8";
        if (charset.hintRussian) why += RussianCharsetHint(bytes);
        return false;
      }
      i += used;
    } else if (charset.codePoint[b] == kBeginsLonger) {
      std::size_t used = 0;
      // A byte that only begins a character: the rest must make one whole.
      if (DecodeConvertedCharacter(charset.converter.get(), bytes.substr(i), 2, cp, used) != Utf8::Complete) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "bytes from 0x%02X on are not a %s character", b, charset.name.c_str());
        why = buf;
        return false;
      }
      i += used;
    } else {
      if (charset.codePoint[b] < 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "byte 0x%02X is not a %s character", b, charset.name.c_str());
        why = buf;
        return false;
      }
      cp = static_cast<char32_t>(charset.codePoint[b]);
      ++i;
    }
    if (!Cp866Of(cp, out, why)) return false;
  }
  return true;
}

}  // namespace

std::string CharsetKey(const std::string& name) {
  std::string key;
  for (char c : name)
    if (c != '-' && c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

ValueCharset OpenValueCharset(const std::string& name) {
  ValueCharset charset;
  charset.name = name;
  charset.utf8 = IsUtf8Name(name);
  if (charset.utf8) return charset;
  const iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw Refusal{.reason = "charset '" + name + "' is not known"};
  charset.converter = std::shared_ptr<void>(cd, [](void* c) { iconv_close(static_cast<iconv_t>(c)); });
  bool ascii = true;
  for (int b = 0; b < 256; ++b) {
    charset.codePoint[static_cast<std::size_t>(b)] = CodePointOfByte(cd, static_cast<unsigned char>(b));
    ascii = ascii && (b >= 0x80 || charset.codePoint[static_cast<std::size_t>(b)] == b);
  }
  // Where a byte below 128 is not ASCII alone (UTF-16, ISO-2022), it could
  // be a part of another character and be taken for a comma or a line end.
  if (!ascii)
    throw Refusal{.reason = "charset '" + name + "' is not taken: only UTF-8 and charsets that keep ASCII"};
  return charset;
}

void DecodeValue(const ValueCharset& charset, std::string_view bytes, Text& out) {
  std::string why;
  if (!Decode(charset, bytes, out, why)) throw Refusal{.reason = why};
}

bool TryDecodeValue(const ValueCharset& charset, std::string_view bytes, Text& out) {
  std::string why;
  return Decode(charset, bytes, out, why);
}

namespace {

constexpr std::size_t kLongestReading = 24;

// The three charsets Russian text comes in, where iconv has them.
const std::vector<ValueCharset>& RussianCharsets() {
  static const std::vector<ValueCharset> charsets = [] {
    std::vector<ValueCharset> found;
    for (const char* name : {"CP1251", "KOI8-R", "CP866"}) {
      try {
        found.push_back(OpenValueCharset(name));
      } catch (const Refusal&) {
      }
    }
    return found;
  }();
  return charsets;
}

// Printable ASCII and the Russian alphabet of CP866 (А-п, р-я, Ё, ё), nothing else.
bool IsRussianText(const Text& cp866) {
  for (const char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    if (!((b >= 0x20 && b < 0x7F) || (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1))) return false;
  }
  return true;
}

std::string RussianCharsetHint(std::string_view bytes) {
  std::vector<std::string> names, readings;
  for (const ValueCharset& charset : RussianCharsets()) {
    Text reading;
    if (!TryDecodeValue(charset, bytes, reading) || !IsRussianText(reading)) continue;
    if (reading.size() > kLongestReading) reading = reading.substr(0, kLongestReading) + "...";
    names.push_back(charset.name);
    readings.push_back("'" + reading + "'");
  }
  if (names.empty()) return "; give its charset with --charset";
  std::string hint = "; in " + names[0] + " it reads " + readings[0];
  for (std::size_t i = 1; i < names.size(); ++i) hint += ", in " + names[i] + " " + readings[i];
  return hint + (names.size() == 1 ? ": give --charset " + names[0] : ": give the right one with --charset");
}

}  // namespace
