// The terminal layer's one record, and the two steps of taking a terminal
// over that live in files of their own. Only the terminal layer includes
// this: terminal.cpp (showing, signals, input) owns the record;
// terminal_caps.cpp fills it from terminfo and the locale;
// terminal_probe.cpp asks the terminal itself what terminfo cannot tell.
#pragma once

#include <cstddef>
#include <string>

#include "render/cells.h"
#include "terminal/input.h"
#include "terminal/input_modes.h"
#include "terminal/io.h"
#include "render/render.h"

// Which of the glyphs the picture is drawn with take two cells, by the
// locale's wcwidth or as the terminal was seen to draw them at start: the
// 80-column picture then comes apart.
struct WideGlyphs {
  bool cyrillic = false;  // the labels' letters
  bool frames = false;    // the windows' lines and the backdrop's shade
  bool Any() const { return cyrillic || frames; }
};

// The one line that refuses them: what the locale (by its name) or, where
// locale is null, the terminal makes wide, and what to change.
std::string WideGlyphsRefusal(WideGlyphs wide, const char* locale);

// Everything the terminal layer keeps about the terminal it has taken.
struct TerminalState {
  bool active = false;
  Io* io = nullptr;          // the terminal's line: everything goes in and out through it
  TerminalCaps caps;
  ShownScreen shown;
  std::string enter, leave;  // capability strings for taking over and giving back
  std::string pending;       // input bytes that began a sequence not yet complete
  DecodeState decoding;      // a paste begun in one read goes on in the next
  InputModes modes;          // the mouse, bracketed paste, the keyboard protocol: as far as the terminal has them
  bool tooSmall = false;
  bool hasAltScreen = true;
  std::string enterLineDrawing;  // enacs: makes the line-drawing set available
  int escWaitMs = 25;         // ESCDELAY
  std::string cursorReport;   // u7: asks where the cursor stands
  std::size_t lateReports = 0;  // the probe's answers still to come after its wait: never keys
  WideGlyphs measuredWide;    // what the probe saw the terminal draw two cells wide
  const CellMemory* screen = nullptr;     // what was shown last, to show again after a repaint
  const HardwareCursor* cursor = nullptr;
  const FocusCell* focus = nullptr;
  IoSignals actedOn;         // the signal counts already acted on
};

// Fills the capabilities, the strings for taking over and giving back, the
// cursor report and the input modes (the mouse only where mouseWanted) from
// the terminfo entry of TERM, read by the descriptor that terminal.io owns,
// and makes the locale's charset the active one. False, with why set to one
// line for the user, when TERM names no entry or one that cannot place the
// cursor, or the locale's charset cannot show the program's labels.
bool ReadTerminalCapabilities(TerminalState& terminal, bool mouseWanted, std::string& why);

// The start-up probe, written and answered before the first picture: sets
// how wide the terminal draws a Cyrillic letter and the frames' line
// (measuredWide), whether it really repeats (caps.repAfterAscii,
// repAfterMultibyte) and whether it speaks the keyboard protocol
// (modes.keyboardLevel). Keys typed meanwhile are left in pending, in
// order; answers still to come are counted in lateReports.
void ProbeTerminal(TerminalState& terminal);
