// The terminal's input modes: click reporting, bracketed paste and the
// keyboard protocol's first level. Each is turned on while the program runs
// only where the terminal says it has it (its terminfo entry, or for the
// keyboard protocol its answer), and off again on every way out.
#pragma once

#include <string>
#include <string_view>

struct InputModes {
  std::string mouseOn, mouseOff;  // empty: the mouse is left to the terminal
  std::string pasteOn, pasteOff;  // empty: no bracketed paste
  // Asks whether the terminal speaks the keyboard protocol, then for its
  // device attributes, whose answer ends the answers; empty: not asked.
  std::string keyboardQuery;
  bool keyboardLevel = false;  // it answered: its first level is pushed while we run
  // What turns them on, and what turns them off in the opposite order.
  std::string On() const;
  std::string Off() const;
  // What turns them on where they may be on still or off already (continued
  // after a stop that was not ours): the keyboard level popped before it is
  // pushed, so that one of ours stays on the terminal's stack, not two.
  std::string Again() const;
};

// The keyboard protocol's first level (Esc and the ambiguous keys as
// sequences of their own), pushed onto the terminal's stack and popped.
inline constexpr std::string_view kKeyboardPush = "\x1b[>1u", kKeyboardPop = "\x1b[<u";

// The modes of the terminal named term, whose terminfo entry is the one
// loaded: the mouse where it has kmous (reported in the SGR form where the
// entry has XM or is of the xterm family, else in the X10 form) unless mouse
// is false; bracketed paste where it has BE, BD, PS and PE; the keyboard
// protocol asked where it has u9 (it answers an identification request).
InputModes ReadInputModes(std::string_view term, bool mouse);

// What the answers to the keyboard query have said so far.
struct KeyboardAnswers {
  bool flags = false;       // the protocol's flags came before the device attributes: it speaks it
  bool attributes = false;  // the device attributes came: nothing more will be answered
};
// Takes the answers (ESC [ ? flags u, ESC [ ? … c) out of input and notes
// them, in the order they came; everything else stays, in order.
void TakeKeyboardAnswers(std::string& input, KeyboardAnswers& answers);
