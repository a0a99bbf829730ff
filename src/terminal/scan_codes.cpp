// The one table of the PC's keys without a character and their scan codes,
// and the scan codes of Alt with a character key. It promises that every
// key the decoder reads from a terminal gives the bytes the PC's keyboard
// gives for it, or nothing where the PC has no such key.
#include "terminal/scan_codes.h"

#include <array>

namespace {

// A key of the PC keyboard that has no character, with its scan codes
// plain, with Shift, with Ctrl and with Alt (0: the PC gives none).
struct ScanKey {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ScanKey kScan[kKeyCount] = {
    {kScanUp, kScanUp, 141, 152},        // Up
    {kScanDown, kScanDown, 145, 160},    // Down
    {kScanLeft, kScanLeft, 115, 155},    // Left
    {kScanRight, kScanRight, 116, 157},  // Right
    {kScanHome, kScanHome, 119, 151},    // Home
    {kScanEnd, kScanEnd, 117, 159},      // End
    {kScanPgUp, kScanPgUp, 132, 153},    // PgUp
    {kScanPgDn, kScanPgDn, 118, 161},    // PgDn
    {kScanIns, kScanIns, 146, 162},      // Ins
    {kScanDel, kScanDel, 147, 163},      // Del
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113},                      // F1-F10
    {kScanF11, 135, 137, 139}, {kScanF12, 136, 138, 140},        // F11, F12
};
static_assert(kScan[kF1].plain == kScanF1);

}  // namespace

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

void AppendScan(uint8_t code, std::string& out) {
  if (code == 0) return;
  out += static_cast<char>(kScanPrefix);
  out += static_cast<char>(code);
}

void AppendKey(Key key, Mod mod, std::string& out) {
  const ScanKey& s = kScan[key];
  AppendScan(mod == kShift ? s.shift : mod == kCtrl ? s.ctrl : mod == kAlt ? s.alt : s.plain, out);
}

bool KnownScanCode(unsigned char code) {
  static const std::array<bool, 256> known = [] {
    std::array<bool, 256> t{};
    for (const ScanKey& s : kScan) t[s.plain] = t[s.shift] = t[s.ctrl] = t[s.alt] = true;
    for (int c = 0; c < 128; ++c) t[AltScan(static_cast<unsigned char>(c))] = true;
    t[kScanCtrlAt] = t[kScanShiftTab] = true;
    t[0] = false;
    return t;
  }();
  return known[code];
}
