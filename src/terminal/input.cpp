#include "terminal/input.h"

#include "terminal/keys.h"

namespace {

// A button as both report forms give it: the low two bits the button (3 a
// release, in X10), 4 Shift, 8 Meta, 16 Ctrl, 32 motion, 64 the wheel. Only
// the left button pressed alone is a click, and the wheel turned alone a
// turn; x and y are the report's, 1-based.
void Pointer(int button, bool pressed, int x, int y, const std::string& keys, std::vector<InputRecord>& records) {
  if (!pressed || x < 1 || y < 1) return;
  InputRecord r;
  switch (button) {
    case 0: r.kind = InputRecord::Kind::Click; break;
    case 64: r.kind = InputRecord::Kind::WheelUp; break;
    case 65: r.kind = InputRecord::Kind::WheelDown; break;
    default: return;
  }
  r.x = x - 1;
  r.y = y - 1;
  r.at = keys.size();
  records.push_back(std::move(r));
}

// The three numbers of an SGR report, "b;x;y"; false when it is not that.
bool SgrNumbers(std::string_view params, int (&n)[3]) {
  int count = 0, digits = 0;
  n[0] = n[1] = n[2] = 0;
  for (char c : params) {
    if (c >= '0' && c <= '9' && digits < 5) {
      n[count] = n[count] * 10 + (c - '0');
      ++digits;
    } else if (c == ';' && digits > 0 && count < 2) {
      ++count;
      digits = 0;
    } else {
      return false;
    }
  }
  return count == 2 && digits > 0;
}

// ESC [ … : a mouse report, the start of a paste, or a key.
KeyStep DecodeControlSequence(std::string_view in, bool final, std::size_t& used, DecodeState& state,
                              std::string& keys, std::vector<InputRecord>& records) {
  std::size_t f = 0;
  if (CsiExtent(in, f) == KeyStep::Incomplete) {
    if (!final) return KeyStep::Incomplete;
    return DecodeKey(in, final, used, keys);  // cut short: as a key would be
  }
  const std::string_view params = in.substr(2, f - 2);
  const char kind = in[f];
  if (params.empty() && kind == 'M') {  // X10: three bytes follow, each 32 more than its number
    if (in.size() < f + 4) {
      if (!final) return KeyStep::Incomplete;
      used = in.size();  // cut short: dropped whole
      return KeyStep::Done;
    }
    auto number = [&](std::size_t i) { return static_cast<unsigned char>(in[f + i]) - 32; };
    Pointer(number(1), true, number(2), number(3), keys, records);
    used = f + 4;
    return KeyStep::Done;
  }
  if (!params.empty() && params[0] == '<' && (kind == 'M' || kind == 'm')) {
    int n[3];
    if (SgrNumbers(params.substr(1), n)) Pointer(n[0], kind == 'M', n[1], n[2], keys, records);
    used = f + 1;
    return KeyStep::Done;
  }
  if (in.substr(0, f + 1) == kPasteStart) {
    state = {.inPaste = true, .pasteBytes = 0, .pasteKept = 0};
    used = f + 1;
    return KeyStep::Done;
  }
  return DecodeKey(in, final, used, keys);
}

// One piece of a paste: a character of the text, a control byte (dropped),
// a stray start marker (dropped whole), or the end marker.
KeyStep DecodePasted(std::string_view in, bool final, std::size_t& used, DecodeState& state, const std::string& keys,
                     std::vector<InputRecord>& records) {
  if (in[0] == '\x1b') {
    if (in.substr(0, kPasteEnd.size()) == kPasteEnd) {
      state.inPaste = false;
      used = kPasteEnd.size();
      return KeyStep::Done;
    }
    if (in.substr(0, kPasteStart.size()) == kPasteStart) {
      used = kPasteStart.size();
      return KeyStep::Done;
    }
    const bool marker = kPasteEnd.starts_with(in) || kPasteStart.starts_with(in);
    if (!final && in.size() < kPasteEnd.size() && marker) return KeyStep::Incomplete;
    used = 1;  // an Esc inside the text: a control byte like any other
    return KeyStep::Done;
  }
  std::string character;
  if (DecodeCharacter(in, final, used, character) == KeyStep::Incomplete) return KeyStep::Incomplete;
  for (char c : character) {
    if (static_cast<unsigned char>(c) < kFirstCharacter) continue;  // line ends, Tab, DEL (as Backspace): not text
    if (state.pasteKept == kPasteKept) break;
    ++state.pasteKept;
    // One paste, or pastes with no key between them, make one record.
    if (records.empty() || records.back().kind != InputRecord::Kind::Paste || records.back().at != keys.size())
      records.push_back({.kind = InputRecord::Kind::Paste, .x = 0, .y = 0, .text = {}, .at = keys.size()});
    records.back().text += c;
  }
  return KeyStep::Done;
}

}  // namespace

std::size_t DecodeInput(std::string_view input, bool final, DecodeState& state, std::string& keys,
                        std::vector<InputRecord>& records) {
  std::size_t i = 0;
  while (i < input.size()) {
    const std::string_view in = input.substr(i);
    std::size_t used = 0;
    KeyStep step;
    if (state.inPaste) {
      step = DecodePasted(in, final, used, state, keys, records);
      // A paste that has lost its end marker ends here all the same.
      if (step == KeyStep::Done && state.inPaste && (state.pasteBytes += used) >= kLongestPaste) state.inPaste = false;
    } else if (in.size() >= 2 && in[0] == '\x1b' && in[1] == '[') {
      step = DecodeControlSequence(in, final, used, state, keys, records);
    } else {
      step = DecodeKey(in, final, used, keys);
    }
    if (step == KeyStep::Incomplete) break;
    i += used;
  }
  return i;
}

std::size_t DecodeKeys(std::string_view input, bool final, std::string& out) {
  DecodeState state;
  std::vector<InputRecord> records;
  return DecodeInput(input, final, state, out, records);
}
