#include "terminal/input_modes.h"

#include <curses.h>
#include <term.h>

#include "terminal/control_sequence.h"
#include "terminal/input.h"

namespace {

const char* Entry(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string Str(const char* name) {
  const char* s = Entry(name);
  return s != nullptr ? s : "";
}

}  // namespace

std::string InputModes::On() const {
  return mouseOn + pasteOn + (keyboardLevel ? std::string(kKeyboardPush) : std::string());
}

std::string InputModes::Off() const {
  return (keyboardLevel ? std::string(kKeyboardPop) : std::string()) + pasteOff + mouseOff;
}

std::string InputModes::Again() const {
  return (keyboardLevel ? std::string(kKeyboardPop) : std::string()) + On();
}

InputModes ReadInputModes(std::string_view term, bool mouse) {
  InputModes m;
  const std::string kmous = Str("kmous");
  if (mouse && !kmous.empty()) {
    // XM says the terminal reports in the SGR form; what it turns on is the
    // SGR form the decoding reads, one mode a sequence, as every terminal
    // parses them (libvterm takes only the first of several).
    if (Entry("XM") != nullptr || kmous == "\x1b[<" || term.substr(0, 5) == "xterm") {
      m.mouseOn = "\x1b[?1000h\x1b[?1006h";
      m.mouseOff = "\x1b[?1006l\x1b[?1000l";
    } else {
      m.mouseOn = "\x1b[?1000h";
      m.mouseOff = "\x1b[?1000l";
    }
  }
  // The markers must be the ones the decoding knows, or a paste would be keys.
  const std::string on = Str("BE"), off = Str("BD");
  if (!on.empty() && !off.empty() && Str("PS") == kPasteStart && Str("PE") == kPasteEnd) {
    m.pasteOn = on;
    m.pasteOff = off;
  }
  if (!Str("u9").empty()) m.keyboardQuery = "\x1b[?u\x1b[c";
  return m;
}

void TakeKeyboardAnswers(std::string& input, KeyboardAnswers& answers) {
  TakeSequences(input, [&](const ControlSequence& s) {
    if (!s.Plain('?') || (s.final != 'u' && s.final != 'c')) return false;
    if (s.final == 'c') answers.attributes = true;
    else if (!answers.attributes) answers.flags = true;
    return true;
  });
}
