/*
 * Builds a table once, from each CP866 byte to its bytes in the output charset, then encodes text
 * by lookup alone. An empty entry means the byte cannot be written, and one such byte refuses the
 * whole text.
 */
#include "script/output_charset.h"

#include <iconv.h>

#include "text/cp866.h"

OutputCharset OpenOutputCharset(const ValueCharset& charset) {
  OutputCharset out;
  out.name = charset.name;
  // UTF-8 needs no converter; a failed iconv_open gives the same -1, which leaves the entries from
  // 0x80 up empty.
  const iconv_t cd = charset.utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(charset.name.c_str(), "UTF-8");
  for (int b = 0x20; b < 256; ++b) {
    // Like the bytes below 0x20, 0x7F keeps an empty entry, so EncodeText refuses it.
    if (b == 0x7F) continue;
    char utf8[4];
    const int size = EncodeUtf8(Cp866Glyph[static_cast<std::size_t>(b)], utf8);
    std::string& bytes = out.bytes[static_cast<std::size_t>(b)];
    if (charset.utf8 || b < 0x80) {
      bytes.assign(utf8, static_cast<std::size_t>(size));
      continue;
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char buf[16];
    char* in = utf8;
    std::size_t inLeft = static_cast<std::size_t>(size);
    char* to = buf;
    std::size_t toLeft = sizeof buf;
    // Back to the initial shift state, so that one character's conversion cannot affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && inLeft == 0)
      bytes.assign(buf, static_cast<std::size_t>(to - buf));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

bool EncodeText(const OutputCharset& charset, TextView cp866, std::string& out) {
  const std::size_t was = out.size();
  for (std::size_t i = 0; i < cp866.size();) {
    const auto b = static_cast<unsigned char>(cp866[i]);
    if (b >= 0x20 && b < 0x7F) {  // ASCII, the same bytes in every charset taken
      std::size_t end = i + 1;
      while (end < cp866.size() && static_cast<unsigned char>(cp866[end]) >= 0x20 && static_cast<unsigned char>(cp866[end]) < 0x7F) ++end;
      out.append(cp866.substr(i, end - i));
      i = end;
      continue;
    }
    const std::string& bytes = charset.bytes[b];
    if (bytes.empty()) {
      // Drops what this call appended: for "AB" and a tab, the "AB" goes too.
      out.resize(was);
      return false;
    }
    out += bytes;
    ++i;
  }
  return true;
}
