#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <curses.h>
#include <term.h>

#include "platform/charset.h"
#include "platform/input.h"
#include "platform/input_modes.h"
#include "platform/keys.h"
#include "platform/render.h"

namespace {

// Everything the terminal layer keeps, in one record.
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
  const CellMemory* screen = nullptr;     // what was shown last, to show again after a repaint
  const HardwareCursor* cursor = nullptr;
  IoSignals actedOn;         // the signal counts already acted on
};
TerminalState T;
bool MouseWanted = true;  // false: the mouse is left to the terminal

// A terminfo string without its padding ($<5>): a terminal on a pty needs none.
std::string Cap(const char* name, const char* fallback) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return fallback;
  std::string out;
  for (const char* p = s; *p;) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end + 1;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

void WriteOut(std::string_view s) { T.io->Write(s); }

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
  const bool known = T.io->Size(cols, rows);
  T.tooSmall = known && (cols < kScreenWidth || rows < kLeastRows);
  const bool larger = !T.tooSmall && (cols > kScreenWidth || rows > kScreenHeight);
  std::string out;
  T.shown.Forget();
  // A terminal of the picture's size gets every cell drawn (or erased) by
  // the first showing; only a larger one's surround and the notice need this.
  if (larger || T.tooSmall) {
    out = "\x1b[0m";
    if (T.caps.charset != nullptr && T.caps.charset->usesLineDrawing) out += T.caps.rmacs;
    if (larger) AppendAttribute(-1, 0x00, T.caps, out);  // black, for what the erase fills
    out += kClear;
  }
  T.shown.cols = cols;
  T.shown.rows = rows;
  T.shown.ox = larger ? (cols - kScreenWidth) / 2 : 0;
  T.shown.oy = rows > kScreenHeight ? (rows - kScreenHeight) / 2 : 0;
  if (larger && !T.caps.bce && !T.caps.mono) {
    // Without background colour erase the black is written out.
    for (int y = 0; y < rows; ++y) {
      out += "\x1b[" + std::to_string(y + 1) + "H";
      out.append(static_cast<std::size_t>(cols), ' ');
    }
  }
  if (larger) out += "\x1b[0m";
  if (T.tooSmall) {
    out += TooSmallNotice(cols, rows);
    out += T.caps.hideCursor;
  }
  WriteOut(out);
}

std::string LeaveString() {
  // Without an alternate screen (the Linux console) the program's screen is
  // cleared, so that what follows stands on a blank one as on the PC.
  const bool drawing = T.caps.charset != nullptr && T.caps.charset->usesLineDrawing;
  return "\x1b[0m" + (drawing ? T.caps.rmacs : std::string()) + std::string(T.hasAltScreen ? "" : kClear) +
         T.caps.showCursor + T.modes.Off() + T.leave;
}

void Leave() {
  WriteOut(LeaveString());
  T.io->GiveBack();
}

void Suspend() {
  WriteOut(LeaveString());
  T.io->Suspend();  // stops here until the shell continues us
  WriteOut(T.enter + T.enterLineDrawing + T.modes.On());
  Repaint();
}

// Stops as the user asked (Ctrl-Z); the shell's continue after it is ours.
void SuspendAsAsked() {
  Suspend();
  T.actedOn.continues = T.io->Signals().continues;
}

// Acts on the signals counted since the last look. One that comes while
// this acts raises its count again and is acted on at the next look.
void TakeSignals() {
  const IoSignals now = T.io->Signals();
  if (now.stop != 0) throw SignalStop{now.stop};
  const IoSignals before = T.actedOn;
  T.actedOn = now;
  if (now.suspends != before.suspends) {
    SuspendAsAsked();
  } else if (now.continues != before.continues) {  // stopped and continued by someone else: take the modes back
    T.io->RawAgain();
    Repaint();
  }
  if (now.resizes != before.resizes) Repaint();
}

// With the keyboard protocol the terminal sends Ctrl-C, Ctrl-\ and Ctrl-Z
// as keys instead of letting its line make signals of them: they are taken
// out of the keys and acted on as the signals they stand for.
void ActOnSignalKeys(std::string& decoded, std::vector<InputRecord>& found) {
  for (std::size_t i = 0; i < decoded.size();) {
    const int sig = decoded[i] == '\0' ? 0 : T.io->SignalOfKey(static_cast<uint8_t>(decoded[i]));
    if (sig == 0) {
      i += decoded[i] == '\0' ? 2 : 1;  // a 0 and its scan code are one key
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
  std::size_t used = DecodeInput(T.pending, false, T.decoding, decoded, found);
  // What is left is cut short; inside a paste it is the start of the end
  // marker, which waits however long it takes.
  if (final && !T.decoding.inPaste)
    used += DecodeInput(std::string_view(T.pending).substr(used), true, T.decoding, decoded, found);
  T.pending.erase(0, used);
  BoundPending(T.pending);
  if (T.modes.keyboardLevel) ActOnSignalKeys(decoded, found);
  if (T.tooSmall) return;
  for (InputRecord& r : found) {
    if (r.kind != InputRecord::Kind::Paste) {
      if (T.modes.mouseOn.empty()) continue;
      r.x -= T.shown.ox;
      r.y -= T.shown.oy;
      if (r.x < 0 || r.x >= kScreenWidth || r.y < 0 || r.y >= kScreenHeight) continue;
    }
    r.at += keys.size();
    records.push_back(std::move(r));
  }
  keys += decoded;
}

// Whether the process has used up its file descriptors (ulimit -n), which
// makes terminfo look absent.
bool NoDescriptorLeft() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd < 0 && (errno == EMFILE || errno == ENFILE);
}

// The terminal's capabilities from terminfo; false with why when TERM names
// none or one that cannot place the cursor, or the locale's charset cannot
// show the program's labels.
bool ReadCapabilities(std::string& why) {
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  int err = 0;
  if (cur_term != nullptr) del_curterm(cur_term);  // a terminal taken before: its description goes
  if (name.empty()) {
    why = "kestrel-util: TERM is not set; set it to the terminal in use (xterm-256color, linux, ...)";
    return false;
  }
  if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) {
    why = NoDescriptorLeft()
              ? "kestrel-util: cannot read the description of terminal \"" + name + "\": no file descriptor is left (too many open files)"
              : "kestrel-util: terminal \"" + name + "\" is not known (no terminfo entry); set TERM to the terminal in use";
    return false;
  }
  if (Cap("cup", "").empty() || tigetflag(const_cast<char*>("hc")) > 0) {
    why = "kestrel-util: terminal \"" + name + "\" cannot place the cursor; run it in a full-screen terminal";
    del_curterm(cur_term);
    return false;
  }
  const int colors = tigetnum(const_cast<char*>("colors"));
  T.caps.mono = colors < 8 || Cap("setaf", "").empty() || Cap("setab", "").empty();
  T.caps.colors16 = colors >= 16;
  T.caps.blinkOn = Cap("blink", "");
  T.caps.blink = !T.caps.blinkOn.empty();
  T.caps.bold = Cap("bold", "");
  T.caps.reverse = Cap("rev", "");
  T.caps.underline = Cap("smul", "");
  T.caps.sgr0 = Cap("sgr0", "\x1b[m");
  T.caps.showCursor = Cap("cnorm", "\x1b[?25h");
  T.caps.hideCursor = Cap("civis", "\x1b[?25l");
  const std::string altScreen = Cap("smcup", "");
  T.hasAltScreen = !altScreen.empty();
  T.enter = altScreen + Cap("smkx", "");
  T.leave = Cap("rmkx", "") + Cap("rmcup", "");

  // The charset of the locale; the line-drawing set for what it lacks.
  T.caps.smacs = Cap("smacs", "");
  T.caps.rmacs = Cap("rmacs", "");
  const std::string acsc = T.caps.smacs.empty() ? "" : Cap("acsc", "");
  const std::string codeset = LocaleCodeset();
  const bool utf8 = codeset == "UTF-8";  // holds every glyph: nothing to ask iconv
  if (!utf8 && !CharsetKnown(codeset)) {
    why = "kestrel-util: the locale's charset " + codeset + " is not known to iconv; use a locale in UTF-8, KOI8-R, CP1251 or the like";
    del_curterm(cur_term);
    return false;
  }
  if (!utf8 && !CharsetHasCyrillic(codeset)) {
    why = "kestrel-util: the locale's charset " + codeset + " has no Cyrillic letters; use a locale in UTF-8, KOI8-R, CP1251 or the like";
    del_curterm(cur_term);
    return false;
  }
  SetActiveCharset(BuildCharset(codeset, acsc));
  T.caps.charset = &ActiveCharset();
  T.caps.rep = Cap("rep", "");
  T.caps.ech = Cap("ech", "");
  T.caps.el = Cap("el", "");
  T.caps.clear = Cap("clear", "");
  T.caps.bce = tigetflag(const_cast<char*>("bce")) > 0;
  T.caps.hpa = Cap("hpa", "");
  T.caps.vpa = Cap("vpa", "");
  T.caps.ri = Cap("ri", "");
  T.caps.ht = Cap("ht", "");
  T.caps.tabs = std::max(0, tigetnum(const_cast<char*>("it")));
  T.caps.autoWrap = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) > 0;
  T.cursorReport = Cap("u7", "");
  if (ActiveCharset().usesLineDrawing) T.enterLineDrawing = Cap("enacs", "");
  T.modes = ReadInputModes(name, MouseWanted);
  return true;
}

// How long the probe waits for the terminal's answers: a pty nobody reads
// or a serial line never answers, and the first screen must not wait long.
constexpr int kProbeWaitMs = 250;

// The start-up probe, answered while the program waits at most kProbeWaitMs:
// whether the terminal really repeats after a multibyte glyph and after an
// ASCII one (each written with one repeat, the cursor's column asked for),
// and whether it speaks the keyboard protocol (asked last, with the device
// attributes, whose answer ends the answers). Keys typed meanwhile stay, in
// order, for the program.
void Probe() {
  const bool multibyte = ActiveCharset().utf8;
  const std::string q = RepeatProbe(T.caps, T.cursorReport, multibyte) + T.modes.keyboardQuery;
  if (q.empty()) return;
  WriteOut(q);
  const std::size_t expected = T.caps.rep.empty() || T.cursorReport.empty() ? 0 : multibyte ? 2 : 1;
  KeyboardAnswers answers;
  answers.attributes = T.modes.keyboardQuery.empty();  // nothing ends the answers but the reports
  std::vector<int> reported;
  std::string got;
  const int64_t deadline = T.io->NowMs() + kProbeWaitMs;
  while (reported.size() < expected || !answers.attributes) {
    const int64_t left = deadline - T.io->NowMs();
    if (left <= 0) break;
    const IoRead r = T.io->Read(got, static_cast<int>(left));
    if (r == IoRead::Gone) break;
    TakeKeyboardAnswers(got, answers);
    for (int c : TakeCursorReports(got)) reported.push_back(c);
    if (!T.modes.keyboardQuery.empty() && answers.attributes) break;  // answered in order: no report is still to come
  }
  T.pending += got;
  T.modes.keyboardLevel = answers.flags;
  // A slow link answers after the wait: those answers must not become keys
  // (ESC [ 1 ; 3 R reads as Alt+F3). Once the device attributes are in, the
  // reports asked before them will not come.
  T.lateReports = answers.attributes && !T.modes.keyboardQuery.empty() ? 0 : expected - reported.size();
  if (expected == 0) return;
  // Column 3: the glyph and its repeat; column 2: the repeat was ignored.
  if (multibyte) T.caps.repAfterMultibyte = reported.size() >= 1 && reported[0] == 3;
  T.caps.repAfterAscii = reported.size() >= expected && reported[expected - 1] == 3;
}

}  // namespace

int EscWaitMs(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return 25;
  char* end = nullptr;
  const long ms = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || ms < 0) return 25;
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

std::string RepeatProbe(const TerminalCaps& caps, const std::string& cursorReport, bool multibyte) {
  const std::string repeat = RepeatString(caps, 1);
  if (repeat.empty() || cursorReport.empty()) return {};
  // From the row's first column (whichever row): the answer's column
  // tells whether the repeat moved the cursor.
  std::string q;
  if (multibyte) q += "\r\xe2\x96\x91" + repeat + cursorReport;
  q += "\rx" + repeat + cursorReport;
  return q;
}

std::vector<int> TakeCursorReports(std::string& input) {
  std::vector<int> reported;
  for (std::size_t at = 0; (at = input.find("\x1b[", at)) != std::string::npos;) {
    std::size_t i = at + 2;
    auto digits = [&] {
      const std::size_t from = i;
      while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - from < 5) ++i;
      return i > from;
    };
    int column = 0;
    if (digits() && i < input.size() && input[i] == ';' && (++i, digits()) && i < input.size() && input[i] == 'R') {
      const std::size_t semi = input.find(';', at);
      column = std::stoi(input.substr(semi + 1, i - semi - 1));
      input.erase(at, i + 1 - at);
      reported.push_back(column);
      continue;
    }
    at += 2;
  }
  return reported;
}

bool TerminalStart(Io& io, std::string& why) {
  std::setlocale(LC_ALL, "");
  T = TerminalState{};
  T.io = &io;
  if (!io.Take(why)) return false;
  T.actedOn = io.Signals();
  if (!ReadCapabilities(why)) {
    io.GiveBack();
    return false;
  }
  T.escWaitMs = EscWaitMs(std::getenv("ESCDELAY"));
  io.SetCrashRestore(LeaveString());
  T.active = true;
  WriteOut(T.enter + T.enterLineDrawing);
  Probe();  // before the first picture; the repaint wipes what it wrote
  io.SetCrashRestore(LeaveString());  // with the keyboard level, where it is pushed
  WriteOut(T.modes.On());
  Repaint();
  return true;
}

void TerminalStop() {
  if (!T.active) return;
  T.active = false;
  Leave();
}

bool TerminalActive() { return T.active; }

void TerminalUseMouse(bool wanted) { MouseWanted = wanted; }

void TerminalTakeSignals() {
  if (T.active) TakeSignals();
}

void TerminalShow(const CellMemory& screen, const HardwareCursor& cursor) {
  T.screen = &screen;
  T.cursor = &cursor;
  if (!T.active || T.tooSmall) return;
  std::string out;
  if (T.shown.rows >= kScreenHeight) {
    RenderScreen(screen, cursor, T.caps, T.shown, out);
  } else {
    // One row short: the last row is not there. It is taken as shown, blank
    // on black as it always is, so nothing is drawn into it or moved to it,
    // and a cursor standing in it is hidden.
    CellMemory cut = screen;
    for (int x = 0; x < kScreenWidth; ++x) {
      const int i = kLeastRows * kScreenWidth + x;
      cut[2 * i] = ' ';
      cut[2 * i + 1] = 0x00;
      T.shown.cells[i] = ' ';  // a blank in attribute 0
    }
    HardwareCursor shownCursor = cursor;
    if (cursor.y >= kLeastRows) shownCursor.shapeStart |= 0x20;
    RenderScreen(cut, shownCursor, T.caps, T.shown, out);
  }
  WriteOut(out);
}

void TerminalWriteLines(const std::string_view* text, int count, uint8_t attr) {
  std::string out;
  AppendAttribute(-1, attr, T.caps, out);
  for (int i = 0; i < count; ++i) {
    for (char c : text[i]) out.append(ActiveCharset().Bytes(static_cast<uint8_t>(c)));
    out += "\r\n";
  }
  out += T.caps.sgr0;
  WriteOut(out);
}

void TerminalReadInput(bool block, std::string& keys, std::vector<InputRecord>& records) {
  for (;;) {
    TakeSignals();
    // Inside a paste what is held is the start of its end, which comes
    // whenever the terminal sends it: the wait is for that, not for Esc.
    const bool waitingForRest = !T.pending.empty() && !T.decoding.inPaste;
    const int timeout = waitingForRest ? T.escWaitMs : (block ? -1 : 0);
    std::string got;
    const IoRead r = T.io->Read(got, timeout);
    if (r == IoRead::Gone) throw SignalStop{SIGHUP};
    if (r == IoRead::TimedOut && waitingForRest) {
      Decode(/*final=*/true, keys, records);
    } else if (r == IoRead::Bytes) {
      T.pending += got;
      if (T.lateReports > 0) T.lateReports -= std::min(T.lateReports, TakeCursorReports(T.pending).size());
      Decode(/*final=*/false, keys, records);
    }
    TakeSignals();
    if (T.tooSmall) {
      if (!block) return;
      continue;  // no key counts until the terminal is large enough again
    }
    if (!keys.empty() || !records.empty()) return;
    if (!block && (T.pending.empty() || T.decoding.inPaste)) return;
    if (T.screen != nullptr) TerminalShow(*T.screen, *T.cursor);  // after a repaint the screen comes back at once
  }
}
