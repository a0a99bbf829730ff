// The sequences terminals send for keys, read into the PC's key bytes:
// xterm's CSI and SS3 forms with their modifiers, the VT forms with "~",
// the Linux console's function keys, Alt as a leading Esc, and the keyboard
// protocol's CSI u, each read as the legacy bytes of the same key. Input
// that names no key gives nothing, never another key.
#include "terminal/keys.h"

#include <cstdint>

#include "text/charset.h"
#include "text/cp866.h"
#include "terminal/control_sequence.h"
#include "terminal/key_codes.h"
#include "terminal/scan_codes.h"

namespace {

// The lock keys' bits (Caps Lock 64, Num Lock 128), which a terminal
// speaking the keyboard protocol may add: they change no key of the PC.
constexpr int kLockBits = 64 | 128;

// Modifier sets of xterm's "1;m" parameter, reduced to what the PC knows.
Mod ModFromParam(int m) {
  if (m < 2) return kPlain;
  const int bits = (m - 1) & ~kLockBits;  // 1 shift, 2 alt, 4 ctrl
  if (bits == 0) return kPlain;
  if (bits & 4) return kCtrl;
  if (bits & 2) return kAlt;
  return kShift;
}

// An ASCII byte as the PC's key: DEL and ^H are both Backspace, since
// terminals differ in which one their Backspace sends; CR and LF are
// Enter; NUL is Ctrl+@, which the PC gives as a scan code.
void Char(unsigned char c, std::string& out) {
  switch (c) {
    case 0x7F: case 0x08: out += static_cast<char>(kKeyBackspace); return;  // whichever the terminal sends
    case '\n': case '\r': out += static_cast<char>(kKeyEnter); return;
    case 0x00: AppendScan(kScanCtrlAt, out); return;
    default: out += static_cast<char>(c);
  }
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

void ProtocolKey(const ControlSequence& s, std::string& out);
void DecodeLegacyKeys(std::string_view input, std::string& out);

// A key's CSI form: at most two numbers, the key's and its modifiers'.
void Csi(const ControlSequence& s, std::string& out) {
  if (!s.Plain() || s.count > 2) return;
  const Mod mod = ModFromParam(s.Number(1));
  Key k;
  if (s.final == 'u') {
    if (s.count >= 1) ProtocolKey(s, out);
  } else if (s.final == '~') {
    if (s.count >= 1 && TildeKey(s.Number(0), k)) AppendKey(k, mod, out);
  } else if (s.final == 'Z' && s.count == 0) {
    AppendScan(kScanShiftTab, out);
  } else if (LetterKey(s.final, k)) {
    if (s.count == 0 || (s.count == 2 && s.Number(0) == 1)) AppendKey(k, mod, out);
  }
}

// What Ctrl makes of an ASCII key on a terminal: its control byte, or the
// key itself where it has none.
unsigned char CtrlByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 1);
  switch (c) {
    case ' ': case '@': case '2': return 0;
    case '[': case '3': return 27;
    case '\\': case '4': return 28;
    case ']': case '5': return 29;
    case '^': case '6': case '~': return 30;
    case '_': case '/': case '7': return 31;
    case '8': case '?': return 127;
    default: return c;
  }
}

// The keyboard protocol's numbers for the keypad: its characters from
// 57399 on, its motion keys from 57417 on.
constexpr int kKeypadFirstChar = 57399, kKeypadFirstKey = 57417;
constexpr char kKeypadChars[] = "0123456789./*-+\r=,";
constexpr Key kKeypadKeys[] = {kLeft, kRight, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kIns, kDel};

// The keyboard protocol's form CSI key ; modifiers u, in which a terminal
// that was asked for it sends Esc, Ctrl and Alt with a key, and the keypad.
// Each is decoded as the legacy bytes the same key sends without the
// protocol, so it gives what it always gave (Ctrl+C its byte 3, Alt+2 the
// scan code 121, Esc 27 at once).
void ProtocolKey(const ControlSequence& s, std::string& out) {
  const int code = s.Number(0);
  const int mods = s.Number(1) > 1 ? (s.Number(1) - 1) & ~kLockBits : 0;
  if (mods & ~7) return;  // Super, Hyper, Meta: the PC has none of them
  const bool shift = mods & 1, alt = mods & 2, ctrl = mods & 4;
  if (code >= kKeypadFirstKey && code < kKeypadFirstKey + static_cast<int>(std::size(kKeypadKeys))) {
    AppendKey(kKeypadKeys[code - kKeypadFirstKey], ModFromParam(mods + 1), out);
    return;
  }
  std::string legacy = alt ? "\x1b" : "";
  if (code >= kKeypadFirstChar && code < kKeypadFirstKey) {
    legacy += kKeypadChars[code - kKeypadFirstChar];
  } else if (code == '\t' && shift) {
    legacy += "\x1b[Z";  // Shift+Tab
  } else if (code == 127 && ctrl) {
    legacy += static_cast<char>(kKeyBackspace);
  } else if (code == 27 || code == '\r' || code == '\t' || code == 127) {
    legacy += static_cast<char>(code);  // Ctrl leaves them as they are
  } else if (code >= 32 && code < 127) {
    legacy += static_cast<char>(ctrl ? CtrlByte(static_cast<unsigned char>(code)) : code);
  } else if (code >= 128 && !alt && !ctrl) {
    if (const int byte = Cp866FromUnicode(static_cast<char32_t>(code)); byte >= 0) out += static_cast<char>(byte);
    return;
  } else {
    return;  // the protocol's other keys (locks, media, F13 and on): the PC has none
  }
  DecodeLegacyKeys(legacy, out);
}

// The application-keypad forms: ESC O then a letter. With parameters
// (ESC O 2 P, as some terminals send Shift+F1) it names no key of the PC.
void Ss3(const ControlSequence& s, std::string& out) {
  if (s.length != 3) return;
  const char c = s.final;
  Key k;
  if (LetterKey(c, k)) {
    AppendKey(k, kPlain, out);
  } else if (c == 'M') {
    out += static_cast<char>(kKeyEnter);  // keypad Enter
  } else if (c >= 'j' && c <= 'y') {
    out += "*+,-./0123456789"[c - 'j'];
  } else if (c == 'X') {
    out += '=';
  }
}

// The Linux console's function keys: ESC [ [ and a letter, A..E for F1 to F5.
KeyStep DecodeConsoleKey(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in.size() == 3) {
    if (!final) return KeyStep::Incomplete;
    used = 3;
    return KeyStep::Done;
  }
  const char f = in[3];
  if (f >= 'A' && f <= 'E') AppendKey(static_cast<Key>(kF1 + (f - 'A')), kPlain, out);
  used = 4;
  return KeyStep::Done;
}

// ESC [ … or ESC O …: a key's sequence up to its final byte. One cut short
// by the end of the input, beyond the limits or broken names no key: it is
// dropped (a broken one up to the byte that broke it, which is decoded
// afresh).
KeyStep DecodeSequenceKey(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in[1] == '[' && in.size() >= 3 && in[2] == '[') return DecodeConsoleKey(in, final, used, out);
  ControlSequence s;
  switch (ReadControlSequence(in, s)) {
    case SequenceRead::Incomplete:
      if (!final) return KeyStep::Incomplete;
      if (in.size() == 2) AppendScan(AltScan(static_cast<unsigned char>(in[1])), out);  // ESC [ or ESC O alone
      break;
    case SequenceRead::Whole:
      if (s.introducer == 'O') Ss3(s, out);
      else Csi(s, out);
      break;
    case SequenceRead::Unreadable:
    case SequenceRead::Broken:
      break;
  }
  used = s.length;
  return KeyStep::Done;
}

}  // namespace

KeyStep DecodeCharacter(std::string_view in, bool final, std::size_t& used, std::string& out) {
  const auto b = static_cast<unsigned char>(in[0]);
  if (b < 0x80) {
    Char(b, out);
    used = 1;
    return KeyStep::Done;
  }
  if (!ActiveCharset().utf8 && !ActiveCharset().multibyte) {  // one byte of the terminal's 8-bit charset
    const int byte = ActiveCharset().in[b];
    if (byte >= 0) out += static_cast<char>(byte);
    used = 1;
    return KeyStep::Done;
  }
  char32_t cp = 0;
  switch (ActiveCharset().utf8 ? DecodeUtf8(in, cp, used) : DecodeCharsetCharacter(in, cp, used)) {
    case Utf8::Incomplete:
      if (!final) return KeyStep::Incomplete;
      used = in.size();  // cut short by the end of the input: dropped
      return KeyStep::Done;
    case Utf8::Invalid:
      return KeyStep::Done;
    case Utf8::Complete:
      if (const int byte = Cp866FromUnicode(cp); byte >= 0) out += static_cast<char>(byte);
      return KeyStep::Done;
  }
  return KeyStep::Done;
}

namespace {

// ESC and what follows it: the Esc key, a CSI or SS3 key, or Alt with a key.
KeyStep DecodeEscape(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in.size() == 1) {
    if (!final) return KeyStep::Incomplete;
    out += static_cast<char>(kKeyEsc);
    used = 1;
    return KeyStep::Done;
  }
  const auto c = static_cast<unsigned char>(in[1]);
  if (c == '[' || c == 'O') return DecodeSequenceKey(in, final, used, out);
  if (c == 0x1B) {  // Esc pressed twice
    out += static_cast<char>(kKeyEsc);
    used = 1;
    return KeyStep::Done;
  }
  if (c < 0x80) {
    AppendScan(AltScan(c), out);
    used = 2;
    return KeyStep::Done;
  }
  // Alt with a character beyond ASCII: the PC has no such key; it is dropped.
  std::string ignored;
  const KeyStep step = DecodeCharacter(in.substr(1), final, used, ignored);
  used += 1;
  return step;
}

}  // namespace

KeyStep DecodeKey(std::string_view in, bool final, std::size_t& used, std::string& out) {
  if (in[0] == '\x1b') return DecodeEscape(in, final, used, out);
  return DecodeCharacter(in, final, used, out);
}

namespace {

// The keyboard protocol's key as the bytes the same key sends without it,
// decoded as if the terminal had sent them: both forms give one key.
void DecodeLegacyKeys(std::string_view input, std::string& out) {
  for (std::size_t i = 0, used = 0; i < input.size(); i += used) DecodeKey(input.substr(i), /*final=*/true, used, out);
}

}  // namespace

void BoundPending(std::string& pending) {
  if (pending.size() > kLongestSequence && pending[0] == '\x1b' && (pending[1] == '[' || pending[1] == 'O'))
    pending.resize(kLongestSequence);
}
