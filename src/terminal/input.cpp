#include "terminal/input.h"

#include "terminal/control_sequence.h"
#include "terminal/keys.h"

namespace {

// A mouse report's record, appended where it is a click or a turn of the
// wheel; every other report is dropped. The button as both report forms
// give it: the low two bits the button (3 a release, in X10), 4 Shift, 8
// Meta, 16 Ctrl, 32 motion, 64 the wheel. Only the left button pressed
// alone is a click, and the wheel turned alone a turn; x and y are the
// report's, 1-based.
void AppendClickOrTurn(int button, bool pressed, int x, int y, const std::string& keys, std::vector<InputRecord>& records) {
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

// ESC [ … : a mouse report, the start of a paste, or a key.
KeyStep DecodeControlSequence(std::string_view in, bool final, std::size_t& used, DecodeState& state,
                              std::string& keys, std::vector<InputRecord>& records) {
  ControlSequence s;
  if (ReadControlSequence(in, s) != SequenceRead::Whole) return DecodeKey(in, final, used, keys);
  if (s.count == 0 && s.Plain() && s.final == 'M') {  // X10: three bytes follow, each 32 more than its number
    if (in.size() < s.length + 3) {
      if (!final) return KeyStep::Incomplete;
      used = in.size();  // cut short: dropped whole
      return KeyStep::Done;
    }
    auto number = [&](std::size_t i) { return static_cast<unsigned char>(in[s.length + i]) - 32; };
    AppendClickOrTurn(number(0), true, number(1), number(2), keys, records);
    used = s.length + 3;
    return KeyStep::Done;
  }
  if (s.marker == '<' && (s.final == 'M' || s.final == 'm')) {  // SGR: b;x;y, M pressed, m released
    if (s.Plain('<') && s.count == 3 && s.NoneEmpty())
      AppendClickOrTurn(s.value[0], s.final == 'M', s.value[1], s.value[2], keys, records);
    used = s.length;
    return KeyStep::Done;
  }
  if (in.substr(0, s.length) == kPasteStart) {
    state = {.inPaste = true, .pasteBytes = 0, .pasteKept = 0};
    used = s.length;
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
