// The terminal layer's own part: taking the terminal over and giving it
// back, showing the screen memory and acting on signals.
//
// It promises that the terminal is given back as it was found on every way
// out (modes, colours, cursor, the main screen, a clear where there is no
// alternate screen); that a signal is never lost, acted on before the next
// key, and a signal key too, even while the program waits for a lock or for
// a terminal that does not read; and that after any stop the terminal gets
// its modes and the picture back. What terminfo says is read in
// terminal_caps.cpp, what the terminal answers at start in
// terminal_probe.cpp, what it sends in terminal_input.cpp.
#include "terminal/terminal.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "files/file_calls.h"
#include "text/charset.h"
#include "terminal/input.h"
#include "render/render.h"
#include "terminal/terminal_state.h"

TerminalState Terminal;  // the terminal taken over, and all that is known of it

void WriteOut(std::string_view s) {
  for (;;) {
    s.remove_prefix(Terminal.io->Write(s));
    if (s.empty()) return;
    TakeWhatHasCome();  // keys came while the terminal does not read: a signal key must not wait
  }
}

namespace {

bool MouseWanted = true;  // false: the mouse is left to the terminal

constexpr std::string_view kClear = "\x1b[H\x1b[2J";  // cursor home, screen erased

// Nothing is ever written into the picture's last row, so a terminal one
// row short shows all there is to see.
constexpr int kLeastRows = kScreenHeight - 1;

// What a terminal too small for the picture shows instead, from its top-left
// corner, with the way to fill a form on it all the same.
std::string TooSmallNotice(int cols, int rows) {
  return "kestrel-util needs a terminal of at least " + std::to_string(kScreenWidth) + " x " +
         std::to_string(kLeastRows) + ";\r\nthis one is " + std::to_string(cols) + " x " + std::to_string(rows) +
         ".\r\nMake it larger, or press Ctrl-C to leave.\r\nOr fill a form line by line: kestrel-util add KIND";
}

// Starts the picture afresh: blank terminal, nothing of it trusted. On a
// larger terminal the picture stands centred, on black all around. A click
// that comes before the next showing was aimed at what is gone.
void Repaint() {
  Terminal.firstSinceRepaint = ++Terminal.picture + 1;
  int cols = kScreenWidth, rows = kScreenHeight;
  const bool known = Terminal.io->Size(cols, rows);
  Terminal.tooSmall = known && (cols < kScreenWidth || rows < kLeastRows);
  const bool larger = !Terminal.tooSmall && (cols > kScreenWidth || rows > kScreenHeight);
  std::string out;
  Terminal.shown.Forget();
  // A terminal of the picture's size gets every cell drawn (or erased) by
  // the first showing; only a larger one's surround and the notice need this.
  if (larger || Terminal.tooSmall) {
    out = "\x1b[0m";
    if (Terminal.caps.charset != nullptr && Terminal.caps.charset->usesLineDrawing) out += Terminal.caps.rmacs;
    if (larger) AppendAttribute(-1, 0x00, Terminal.caps, out);  // black, for what the erase fills
    out += kClear;
  }
  Terminal.shown.cols = cols;
  Terminal.shown.rows = rows;
  Terminal.shown.ox = larger ? (cols - kScreenWidth) / 2 : 0;
  Terminal.shown.oy = rows > kScreenHeight ? (rows - kScreenHeight) / 2 : 0;
  if (larger && !Terminal.caps.bce && !Terminal.caps.mono) {
    // Without background colour erase the black is written out.
    for (int y = 0; y < rows; ++y) {
      out += "\x1b[" + std::to_string(y + 1) + "H";
      out.append(static_cast<std::size_t>(cols), ' ');
    }
  }
  if (larger) out += "\x1b[0m";
  if (Terminal.tooSmall) {
    out += TooSmallNotice(cols, rows);
    out += Terminal.caps.hideCursor;
  }
  WriteOut(out);
}

std::string LeaveString() {
  // Without an alternate screen (the Linux console) the program's screen is
  // cleared, so that what follows stands on a blank one as on the PC.
  const bool drawing = Terminal.caps.charset != nullptr && Terminal.caps.charset->usesLineDrawing;
  return "\x1b[0m" + (drawing ? Terminal.caps.rmacs : std::string()) + std::string(Terminal.hasAltScreen ? "" : kClear) +
         Terminal.caps.showCursor + Terminal.modes.Off() + Terminal.leave;
}

void Leave() {
  WriteOut(LeaveString());
  Terminal.io->GiveBack();
}

// The widest the probe writes from the row's first column: a glyph two
// cells wide and its repeat.
constexpr int kProbeCells = 4;

// Gives back a terminal on which nothing but the probe was written, as it
// was found: on the user's own screen (no alternate one) the probe's glyphs
// are erased from their row, and the modes of taking over are undone.
void GiveBackAsFound() {
  std::string out;
  if (!Terminal.hasAltScreen) {
    out = '\r';
    out += Terminal.caps.el.empty() ? std::string(kProbeCells, ' ') + "\r" : Terminal.caps.el;
  }
  WriteOut(out + Terminal.leave);
  Terminal.active = false;
  Terminal.io->GiveBack();
}

void Suspend() {
  WriteOut(LeaveString());
  Terminal.io->Suspend();  // stops here until the shell continues us
  // The rest of a paste under way went to the shell: it ends here.
  Terminal.decoding = DecodeState{};
  WriteOut(Terminal.enter + Terminal.enterLineDrawing + Terminal.modes.On());
  Repaint();
}

// Stopped and continued by someone else: the shell may have turned the
// modes off meanwhile (readline turns bracketed paste off before fg), so
// they go on again as after Ctrl-Z, the keyboard level popped first so that
// no second one stays pushed.
void Continued() {
  Terminal.io->RawAgain();
  WriteOut(Terminal.enter + Terminal.enterLineDrawing + Terminal.modes.Again());
  Repaint();
}

// The stop check of the file calls' waits (another copy's lock) while the
// terminal is ours: the signals, and what the terminal has sent meanwhile,
// read without waiting, so that a signal key ends the wait as its signal
// would. Nothing is thrown through the wait, which cleans up and ends
// itself; after a suspension or a resize the screen is shown again.
int StopWhileWaiting() {
  try {
    TakeSignals();
    TakeWhatHasCome();
    if (Terminal.picture < Terminal.firstSinceRepaint && Terminal.screen != nullptr)
      TerminalShow(*Terminal.screen, *Terminal.cursor, *Terminal.focus);
  } catch (const SignalStop& stop) {
    return stop.signal;
  }
  return 0;
}

}  // namespace

void SuspendAsAsked() {
  Suspend();
  Terminal.actedOn.continues = Terminal.io->Signals().continues;
}

// One that comes while this acts raises its count again and is acted on at
// the next look.
void TakeSignals() {
  const IoSignals now = Terminal.io->Signals();
  if (now.stop != 0) throw SignalStop{now.stop};
  const IoSignals before = Terminal.actedOn;
  Terminal.actedOn = now;
  if (now.suspends != before.suspends) {
    SuspendAsAsked();
  } else if (now.continues != before.continues) {
    Continued();
  }
  if (now.resizes != before.resizes) Repaint();
}

bool TerminalStart(Io& io, std::string& why) {
  std::setlocale(LC_ALL, "");
  Terminal = TerminalState{};
  Terminal.io = &io;
  if (!io.Take(why)) return false;
  Terminal.actedOn = io.Signals();
  if (!ReadTerminalCapabilities(Terminal, MouseWanted, why)) {
    io.GiveBack();
    return false;
  }
  Terminal.escWaitMs = EscWaitMs(std::getenv("ESCDELAY"));
  io.SetCrashRestore(LeaveString());
  Terminal.active = true;
  WriteOut(Terminal.enter + Terminal.enterLineDrawing);
  ProbeTerminal(Terminal);  // before the first picture; the repaint wipes what it wrote
  if (Terminal.measuredWide.Any()) {  // the picture would come apart: nothing of it is drawn
    why = WideGlyphsRefusal(Terminal.measuredWide, nullptr);
    GiveBackAsFound();
    return false;
  }
  io.SetCrashRestore(LeaveString());  // with the keyboard level, where it is pushed
  WriteOut(Terminal.modes.On());
  Repaint();
  FileCalls.pendingStop = StopWhileWaiting;
  return true;
}

void TerminalStop() {
  if (!Terminal.active) return;
  Terminal.active = false;
  if (FileCalls.pendingStop == StopWhileWaiting) FileCalls.pendingStop = kRealFileSystemCalls.pendingStop;
  Leave();
}

bool TerminalActive() { return Terminal.active; }

void TerminalUseMouse(bool wanted) { MouseWanted = wanted; }

void TerminalTakeSignals() {
  if (!Terminal.active) return;
  TakeSignals();
  TakeWhatHasCome();
}

unsigned TerminalPicture() { return Terminal.picture; }

unsigned TerminalFirstPictureSinceRepaint() { return Terminal.firstSinceRepaint; }

void TerminalShow(const CellMemory& screen, const HardwareCursor& cursor, const FocusCell& focus) {
  Terminal.screen = &screen;
  Terminal.cursor = &cursor;
  Terminal.focus = &focus;
  if (!Terminal.active || Terminal.tooSmall) return;
  // What came before this picture was aimed at the one before it.
  TakeWhatHasCome();
  if (Terminal.tooSmall) return;
  std::string out;
  if (Terminal.shown.rows >= kScreenHeight) {
    RenderScreen(screen, cursor, focus, Terminal.caps, Terminal.shown, out);
  } else {
    // One row short: the last row is not there. It is taken as shown, blank
    // on black as it always is, so nothing is drawn into it or moved to it,
    // and a cursor standing in it is hidden.
    CellMemory cut = screen;
    for (int x = 0; x < kScreenWidth; ++x) {
      const int i = kLeastRows * kScreenWidth + x;
      cut[2 * i] = ' ';
      cut[2 * i + 1] = 0x00;
      Terminal.shown.cells[i] = ' ';  // a blank in attribute 0
    }
    HardwareCursor shownCursor = cursor;
    if (cursor.y >= kLeastRows) shownCursor.shapeStart |= 0x20;
    const FocusCell shownFocus = focus.y < kLeastRows ? focus : FocusCell{};
    RenderScreen(cut, shownCursor, shownFocus, Terminal.caps, Terminal.shown, out);
  }
  if (out.empty()) return;
  WriteOut(out);
  ++Terminal.picture;
}

void TerminalWriteLines(const std::string_view* text, int count, uint8_t attr) {
  std::string out;
  AppendAttribute(-1, attr, Terminal.caps, out);
  for (int i = 0; i < count; ++i) {
    for (char c : text[i]) out.append(ActiveCharset().Bytes(static_cast<uint8_t>(c)));
    out += "\r\n";
  }
  out += Terminal.caps.sgr0;
  WriteOut(out);
}
