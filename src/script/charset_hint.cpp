/*
 * Decodes bytes in each of up to three Russian charsets and words advice from the readings that
 * look Russian. RussianCharsetHint takes its charsets from RussianCharsets, which opens them on
 * the first call and keeps them, and passes over a charset when decoding fails or IsRussianText
 * rejects the result. What remains decides the ending: no reading, one charset to give, or several
 * to choose from.
 */
#include "script/charset_hint.h"

#include <vector>

#include "script/refusal.h"
#include "script/value_charset.h"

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

}  // namespace

std::string RussianCharsetHint(std::string_view bytes) {
  std::vector<std::string> names, readings;
  for (const ValueCharset& charset : RussianCharsets()) {
    Text reading;
    if (!TryDecodeValue(charset, bytes, reading) || !IsRussianText(reading)) continue;
    // Cut only after the whole reading has passed the test; CP866 holds one byte per character, so
    // no letter is split.
    if (reading.size() > kLongestReading) reading = reading.substr(0, kLongestReading) + "...";
    names.push_back(charset.name);
    readings.push_back("'" + reading + "'");
  }
  if (names.empty()) return "; give its charset with --charset";
  std::string hint = "; in " + names[0] + " it reads " + readings[0];
  for (std::size_t i = 1; i < names.size(); ++i) hint += ", in " + names[i] + " " + readings[i];
  return hint + (names.size() == 1 ? ": give --charset " + names[0] : ": give the right one with --charset");
}
