// The terminal layer's own part: taking the terminal over and giving it
// back, showing the screen memory, acting on signals, and turning what the
// terminal sends into key bytes and records.
//
// It promises that the terminal is given back as it was found on every way
// out (modes, colours, cursor, the main screen, a clear where there is no
// alternate screen); that a signal is never lost, acted on before the next
// key; and that what arrives while the terminal is too small to show the
// picture never reaches the program. What terminfo says is read in
// terminal_caps.cpp, what the terminal answers at start in terminal_probe.cpp.
#include "terminal/terminal.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "text/charset.h"
#include "terminal/input.h"
#include "terminal/keys.h"
#include "render/render.h"
#include "terminal/terminal_state.h"

namespace {

TerminalState Terminal;  // the terminal taken over, and all that is known of it
bool MouseWanted = true;  // false: the mouse is left to the terminal

void WriteOut(std::string_view s) { Terminal.io->Write(s); }

constexpr std::string_view kClear = "\x1b[H\x1b[2J";  // cursor home, screen erased

// Nothing is ever written into the picture's last row, so a terminal one
// row short shows all there is to see.
constexpr int kLeastRows = kScreenHeight - 1;

// What a terminal too small for the picture shows instead, from its top-left corner.
std::string TooSmallNotice(int cols, int rows) {
  return "kestrel-util needs a terminal of at least " + std::to_string(kScreenWidth) + " x " +
         std::to_string(kLeastRows) + ";\r\nthis one is " + std::to_string(cols) + " x " + std::to_string(rows) +
         ".\r\nMake it larger, or press Ctrl-C to leave.";
}

// Starts the picture afresh: blank terminal, nothing of it trusted. On a
// larger terminal the picture stands centred, on black all around.
void Repaint() {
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
  if (!Terminal.hasAltScreen)
    out = "\r" + (Terminal.caps.el.empty() ? std::string(kProbeCells, ' ') + "\r" : Terminal.caps.el);
  WriteOut(out + Terminal.leave);
  Terminal.active = false;
  Terminal.io->GiveBack();
}

void Suspend() {
  WriteOut(LeaveString());
  Terminal.io->Suspend();  // stops here until the shell continues us
  WriteOut(Terminal.enter + Terminal.enterLineDrawing + Terminal.modes.On());
  Repaint();
}

// Stops as the user asked (Ctrl-Z); the shell's continue after it is ours.
void SuspendAsAsked() {
  Suspend();
  Terminal.actedOn.continues = Terminal.io->Signals().continues;
}

// Acts on the signals counted since the last look. One that comes while
// this acts raises its count again and is acted on at the next look.
void TakeSignals() {
  const IoSignals now = Terminal.io->Signals();
  if (now.stop != 0) throw SignalStop{now.stop};
  const IoSignals before = Terminal.actedOn;
  Terminal.actedOn = now;
  if (now.suspends != before.suspends) {
    SuspendAsAsked();
  } else if (now.continues != before.continues) {  // stopped and continued by someone else: take the modes back
    Terminal.io->RawAgain();
    Repaint();
  }
  if (now.resizes != before.resizes) Repaint();
}

// With the keyboard protocol the terminal sends Ctrl-C, Ctrl-\ and Ctrl-Z
// as keys instead of letting its line make signals of them: they are taken
// out of the keys and acted on as the signals they stand for.
void ActOnSignalKeys(std::string& decoded, std::vector<InputRecord>& found) {
  for (std::size_t i = 0; i < decoded.size();) {
    const bool scan = decoded[i] == static_cast<char>(kScanPrefix);
    const int sig = scan ? 0 : Terminal.io->SignalOfKey(static_cast<uint8_t>(decoded[i]));
    if (sig == 0) {
      i += scan ? 2 : 1;  // the prefix and its scan code are one key
      continue;
    }
    decoded.erase(i, 1);
    for (InputRecord& r : found)
      if (r.at > i) --r.at;
    if (sig != SIGTSTP) throw SignalStop{sig};
    SuspendAsAsked();
  }
}

// Decodes what is pending into keys and records; what comes while the
// terminal is too small to show the screen never reaches the program. A
// click or turn of the wheel counts only where the program asked for the
// mouse, and only on the picture: its cell becomes the screen's.
void Decode(bool final, std::string& keys, std::vector<InputRecord>& records) {
  std::string decoded;
  std::vector<InputRecord> found;
  std::size_t used = DecodeInput(Terminal.pending, false, Terminal.decoding, decoded, found);
  // What is left is cut short; inside a paste it is the start of the end
  // marker, which waits however long it takes.
  if (final && !Terminal.decoding.inPaste)
    used += DecodeInput(std::string_view(Terminal.pending).substr(used), true, Terminal.decoding, decoded, found);
  Terminal.pending.erase(0, used);
  BoundPending(Terminal.pending);
  if (Terminal.modes.keyboardLevel) ActOnSignalKeys(decoded, found);
  if (Terminal.tooSmall) return;
  for (InputRecord& r : found) {
    if (r.kind != InputRecord::Kind::Paste) {
      if (Terminal.modes.mouseOn.empty()) continue;
      r.x -= Terminal.shown.ox;
      r.y -= Terminal.shown.oy;
      if (r.x < 0 || r.x >= kScreenWidth || r.y < 0 || r.y >= kScreenHeight) continue;
    }
    r.at += keys.size();
    records.push_back(std::move(r));
  }
  keys += decoded;
}

}  // namespace

int EscWaitMs(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return 25;
  char* end = nullptr;
  const long ms = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || ms < 0) return 25;
  return ms > 60000 ? 60000 : static_cast<int>(ms);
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
  return true;
}

void TerminalStop() {
  if (!Terminal.active) return;
  Terminal.active = false;
  Leave();
}

bool TerminalActive() { return Terminal.active; }

void TerminalUseMouse(bool wanted) { MouseWanted = wanted; }

void TerminalTakeSignals() {
  if (Terminal.active) TakeSignals();
}

void TerminalShow(const CellMemory& screen, const HardwareCursor& cursor, const FocusCell& focus) {
  Terminal.screen = &screen;
  Terminal.cursor = &cursor;
  Terminal.focus = &focus;
  if (!Terminal.active || Terminal.tooSmall) return;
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
  WriteOut(out);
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

void TerminalReadInput(bool block, std::string& keys, std::vector<InputRecord>& records) {
  for (;;) {
    TakeSignals();
    // Inside a paste what is held is the start of its end, which comes
    // whenever the terminal sends it: the wait is for that, not for Esc.
    const bool waitingForRest = !Terminal.pending.empty() && !Terminal.decoding.inPaste;
    const int timeout = waitingForRest ? Terminal.escWaitMs : (block ? -1 : 0);
    std::string got;
    const IoRead r = Terminal.io->Read(got, timeout);
    if (r == IoRead::Gone) throw SignalStop{SIGHUP};
    if (r == IoRead::TimedOut && waitingForRest) {
      Decode(/*final=*/true, keys, records);
    } else if (r == IoRead::Bytes) {
      Terminal.pending += got;
      if (Terminal.lateReports > 0) Terminal.lateReports -= std::min(Terminal.lateReports, TakeCursorReports(Terminal.pending).size());
      Decode(/*final=*/false, keys, records);
    }
    TakeSignals();
    if (Terminal.tooSmall) {
      if (!block) return;
      continue;  // no key counts until the terminal is large enough again
    }
    if (!keys.empty() || !records.empty()) return;
    if (!block && (Terminal.pending.empty() || Terminal.decoding.inPaste)) return;
    if (Terminal.screen != nullptr)
      TerminalShow(*Terminal.screen, *Terminal.cursor, *Terminal.focus);  // after a repaint the screen comes back at once
  }
}
