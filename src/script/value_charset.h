// The charset a command's values come in, and the CP866 text they become.
//
// UTF-8, or any charset whose bytes below 128 are ASCII, each alone: one of
// a byte per character (KOI8-R, CP1251, IBM866, ISO-8859-5 …) or a multibyte
// one (GB18030, EUC-JP, Big5 …), whose longer characters never hold the
// comma, the quote or a line end. Those bytes of a CSV file are then the
// bytes they are in ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screen/text.h"

struct ValueCharset {
  std::string name;
  bool utf8 = true;
  // The locale's UTF-8, not named: bytes that are not UTF-8 are told which
  // Russian charsets they would read in.
  bool hintRussian = false;
  // Each byte's code point alone, or kNoCharacter, or kBeginsLonger (text/charset.h).
  std::array<int32_t, 256> codePoint{};
  std::shared_ptr<void> converter;  // a multibyte charset's (iconv) for its longer characters
};

// A charset's name as names are compared: upper case, without '-' and '_'.
std::string CharsetKey(const std::string& name);

// The charset of that name; a Refusal (with the reason) when iconv does not
// know it or it is not of the kind above.
ValueCharset OpenValueCharset(const std::string& name);

// The CP866 text of bytes in charset, appended to out. A Refusal names the
// reason when they are not of the charset, hold a control character (below
// 32, DEL, or C1), or a character that CP866 lacks.
void DecodeValue(const ValueCharset& charset, std::string_view bytes, Text& out);

// The same, for text that is only looked at: false instead of a Refusal.
bool TryDecodeValue(const ValueCharset& charset, std::string_view bytes, Text& out);
