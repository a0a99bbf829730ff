#include "platform/keys.h"

#include <array>
#include <cstdint>

#include "platform/charset.h"
#include "platform/cp866.h"

namespace {

// Modifier sets of xterm's "1;m" parameter, reduced to what the PC knows.
enum Mod { kPlain, kShift, kCtrl, kAlt };

Mod ModFromParam(int m) {
  if (m < 2) return kPlain;
  const int bits = m - 1;  // 1 shift, 2 alt, 4 ctrl
  if (bits & 4) return kCtrl;
  if (bits & 2) return kAlt;
  return kShift;
}

// A key of the PC keyboard that has no character, with its scan codes
// plain, with Shift, with Ctrl and with Alt (0: the PC gives none).
struct ScanKey {
  uint8_t plain, shift, ctrl, alt;
};

enum Key {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kKeyCount
};

constexpr ScanKey kScan[kKeyCount] = {
    {72, 72, 141, 152},   // Up
    {80, 80, 145, 160},   // Down
    {75, 75, 115, 155},   // Left
    {77, 77, 116, 157},   // Right
    {71, 71, 119, 151},   // Home
    {79, 79, 117, 159},   // End
    {73, 73, 132, 153},   // PgUp
    {81, 81, 118, 161},   // PgDn
    {82, 82, 146, 162},   // Ins
    {83, 83, 147, 163},   // Del
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113},                      // F1-F10
    {133, 135, 137, 139}, {134, 136, 138, 140},                  // F11, F12
};

// Alt with a character key: the scan code of that key.
uint8_t AltScan(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  static constexpr char kRows[] = "qwertyuiop";
  static constexpr char kHomeRow[] = "asdfghjkl";
  static constexpr char kBottom[] = "zxcvbnm";
  for (int i = 0; kRows[i]; ++i) if (c == kRows[i]) return static_cast<uint8_t>(16 + i);
  for (int i = 0; kHomeRow[i]; ++i) if (c == kHomeRow[i]) return static_cast<uint8_t>(30 + i);
  for (int i = 0; kBottom[i]; ++i) if (c == kBottom[i]) return static_cast<uint8_t>(44 + i);
  static constexpr char kDigits[] = "1234567890-=";
  for (int i = 0; kDigits[i]; ++i) if (c == kDigits[i]) return static_cast<uint8_t>(120 + i);
  switch (c) {
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case 0x7F: case 0x08: return 14;  // Alt+Backspace
    case '\r': return 28;             // Alt+Enter
    case '\t': return 165;            // Alt+Tab
    default: return 0;
  }
}

void Scan(uint8_t code, std::string& out) {
  if (code == 0) return;
  out += '\0';
  out += static_cast<char>(code);
}

void KeyWithMod(Key k, Mod m, std::string& out) {
  const ScanKey& s = kScan[k];
  Scan(m == kShift ? s.shift : m == kCtrl ? s.ctrl : m == kAlt ? s.alt : s.plain, out);
}

// A character byte as the PC delivers it.
void Char(unsigned char c, std::string& out) {
  switch (c) {
    case 0x7F: case 0x08: out += '\x08'; return;   // Backspace, whichever the terminal sends
    case '\n': case '\r': out += '\r'; return;      // Enter
    case 0x00: Scan(3, out); return;                // Ctrl+@
    default: out += static_cast<char>(c);
  }
}

// CSI parameters: up to two numbers.
struct Params {
  int p[2] = {0, 0};
  int count = 0;
  bool valid = true;
};

Params ParseParams(std::string_view s) {
  Params r;
  int current = 0;
  bool have = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (current > 9999) r.valid = false;  // no key has such a number; stop counting
      else current = current * 10 + (c - '0');
      have = true;
    } else if (c == ';') {
      if (r.count < 2) r.p[r.count] = current;
      ++r.count;
      current = 0;
      have = false;
    } else {
      r.valid = false;  // private markers, sub-parameters: nothing we asked for
    }
  }
  if (have || r.count > 0) {
    if (r.count < 2) r.p[r.count] = current;
    ++r.count;
  }
  return r;
}

// The keys' sequences as data: the final letter of CSI and SS3 forms, and
// the number before "~" of the VT forms.
struct LetterSequence {
  char letter;
  Key key;
};
constexpr LetterSequence kLetterKeys[] = {
    {.letter = 'A', .key = kUp},   {.letter = 'B', .key = kDown}, {.letter = 'C', .key = kRight},
    {.letter = 'D', .key = kLeft}, {.letter = 'H', .key = kHome}, {.letter = 'F', .key = kEnd},
    {.letter = 'P', .key = kF1},   {.letter = 'Q', .key = kF2},   {.letter = 'R', .key = kF3},
    {.letter = 'S', .key = kF4},
};
struct TildeSequence {
  int number;
  Key key;
};
constexpr TildeSequence kTildeKeys[] = {
    {.number = 1, .key = kHome},  {.number = 7, .key = kHome},  {.number = 2, .key = kIns},
    {.number = 3, .key = kDel},   {.number = 4, .key = kEnd},   {.number = 8, .key = kEnd},
    {.number = 5, .key = kPgUp},  {.number = 6, .key = kPgDn},  {.number = 11, .key = kF1},
    {.number = 12, .key = kF2},   {.number = 13, .key = kF3},   {.number = 14, .key = kF4},
    {.number = 15, .key = kF5},   {.number = 17, .key = kF6},   {.number = 18, .key = kF7},
    {.number = 19, .key = kF8},   {.number = 20, .key = kF9},   {.number = 21, .key = kF10},
    {.number = 23, .key = kF11},  {.number = 24, .key = kF12},
};

bool LetterKey(char f, Key& k) {
  for (const LetterSequence& s : kLetterKeys)
    if (s.letter == f) {
      k = s.key;
      return true;
    }
  return false;
}

bool TildeKey(int n, Key& k) {
  for (const TildeSequence& s : kTildeKeys)
    if (s.number == n) {
      k = s.key;
      return true;
    }
  return false;
}

void Csi(std::string_view params, char final, std::string& out) {
  const Params p = ParseParams(params);
  if (!p.valid || p.count > 2) return;
  Key k;
  if (final == '~') {
    if (p.count >= 1 && TildeKey(p.p[0], k)) KeyWithMod(k, ModFromParam(p.count == 2 ? p.p[1] : 0), out);
  } else if (final == 'Z' && p.count == 0) {
    Scan(15, out);  // Shift+Tab
  } else if (LetterKey(final, k)) {
    if (p.count == 0 || (p.count == 2 && p.p[0] == 1))
      KeyWithMod(k, ModFromParam(p.count == 2 ? p.p[1] : 0), out);
  }
}

// The application-keypad forms: ESC O then a letter.
void Ss3(char c, std::string& out) {
  Key k;
  if (LetterKey(c, k)) {
    KeyWithMod(k, kPlain, out);
  } else if (c == 'M') {
    out += '\r';  // keypad Enter
  } else if (c >= 'j' && c <= 'y') {
    out += "*+,-./0123456789"[c - 'j'];
  } else if (c == 'X') {
    out += '=';
  }
}

enum class Step { Done, Incomplete };

// ESC [ …: the Linux console's function keys (ESC [ [ A..E), or a CSI
// sequence up to its final byte.
Step DecodeCsiKey(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() == 3) {
      if (!final) return Step::Incomplete;
      used = 3;
      return Step::Done;
    }
    const char f = in[3];
    if (f >= 'A' && f <= 'E') KeyWithMod(static_cast<Key>(kF1 + (f - 'A')), kPlain, out);
    used = 4;
    return Step::Done;
  }
  std::size_t j = 2;
  while (j < in.size() && static_cast<unsigned char>(in[j]) >= 0x20 && static_cast<unsigned char>(in[j]) <= 0x3F) ++j;
  if (j == in.size()) {
    if (!final) return Step::Incomplete;
    if (in.size() == 2) Scan(26, out);  // ESC [ alone within the wait: Alt+[
    used = in.size();
    return Step::Done;
  }
  const auto f = static_cast<unsigned char>(in[j]);
  used = j + 1;
  if (f >= 0x40 && f <= 0x7E) Csi(in.substr(2, j - 2), static_cast<char>(f), out);
  else used = j;  // a broken sequence: drop what we saw, decode the rest afresh
  return Step::Done;
}

// A character of the terminal's charset (not ESC): its CP866 byte, if the
// code page has it.
Step DecodeCharacter(std::string_view in, bool final, std::size_t& used, std::string& out) {
  const auto b = static_cast<unsigned char>(in[0]);
  if (b < 0x80) {
    Char(b, out);
    used = 1;
    return Step::Done;
  }
  if (!ActiveCharset().utf8 && !ActiveCharset().multibyte) {  // one byte of the terminal's 8-bit charset
    const int byte = ActiveCharset().in[b];
    if (byte >= 0) out += static_cast<char>(byte);
    used = 1;
    return Step::Done;
  }
  char32_t cp = 0;
  switch (ActiveCharset().utf8 ? DecodeUtf8(in, cp, used) : DecodeCharsetCharacter(in, cp, used)) {
    case Utf8::Incomplete:
      if (!final) return Step::Incomplete;
      used = in.size();  // cut short by the end of the input: dropped
      return Step::Done;
    case Utf8::Invalid:
      return Step::Done;
    case Utf8::Complete:
      if (const int byte = Cp866FromUnicode(cp); byte >= 0) out += static_cast<char>(byte);
      return Step::Done;
  }
  return Step::Done;
}

// ESC and what follows it: the Esc key, a CSI or SS3 key, or Alt with a key.
Step DecodeEscape(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in.size() == 1) {
    if (!final) return Step::Incomplete;
    out += '\x1b';
    used = 1;
    return Step::Done;
  }
  const auto c = static_cast<unsigned char>(in[1]);
  if (c == '[') return DecodeCsiKey(in, final, used, out);
  if (c == 'O') {
    if (in.size() == 2) {
      if (!final) return Step::Incomplete;
      Scan(24, out);  // ESC O alone: Alt+O
      used = 2;
      return Step::Done;
    }
    Ss3(in[2], out);
    used = 3;
    return Step::Done;
  }
  if (c == 0x1B) {  // Esc pressed twice
    out += '\x1b';
    used = 1;
    return Step::Done;
  }
  if (c < 0x80) {
    Scan(AltScan(c), out);
    used = 2;
    return Step::Done;
  }
  // Alt with a character beyond ASCII: the PC has no such key; it is dropped.
  std::string ignored;
  const Step step = DecodeCharacter(in.substr(1), final, used, ignored);
  used += 1;
  return step;
}

// Decodes one key at the start of in; sets used to the bytes it took.
Step DecodeOne(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in[0] == '\x1b') return DecodeEscape(in, final, used, out);
  return DecodeCharacter(in, final, used, out);
}

}  // namespace

std::size_t DecodeKeys(std::string_view input, bool final, std::string& out) {
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t used = 0;
    if (DecodeOne(input.substr(i), final, used, out) == Step::Incomplete) break;
    i += used;
  }
  return i;
}

void BoundPending(std::string& pending) {
  // No key's sequence is longer; what stands for it can never be a key.
  constexpr std::size_t kLongest = 32;
  if (pending.size() > kLongest && pending.compare(0, 2, "\x1b[") == 0) pending = "\x1b[99999";
}

bool KnownScanCode(unsigned char code) {
  static const std::array<bool, 256> known = [] {
    std::array<bool, 256> t{};
    for (const ScanKey& s : kScan) t[s.plain] = t[s.shift] = t[s.ctrl] = t[s.alt] = true;
    for (int c = 0; c < 128; ++c) t[AltScan(static_cast<unsigned char>(c))] = true;
    t[3] = t[15] = true;
    t[0] = false;
    return t;
  }();
  return known[code];
}
