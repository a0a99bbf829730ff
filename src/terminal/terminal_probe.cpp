// What the terminal itself answers at start, where terminfo cannot be
// trusted: how wide it draws a Cyrillic letter and the frames' line (a CJK
// terminal may draw them two cells wide, whatever the locale says), whether
// rep really repeats (some terminals claim it and ignore it, some repeat
// only ASCII), and whether it speaks the keyboard protocol.
//
// The probe never holds up the first screen for long (kProbeWaitMs), and
// not at all where the terminal has nothing to be asked; it never lets an
// answer become a key, even one that comes after the wait, and keeps the
// keys typed meanwhile, in order, as far as the input queue holds them.
#include <vector>

#include "text/charset.h"
#include "terminal/control_sequence.h"
#include "terminal/terminal.h"
#include "terminal/terminal_state.h"

namespace {

// How long the probe waits for the terminal's answers: a pty nobody reads
// or a serial line never answers, and the first screen must not wait long.
constexpr int kProbeWaitMs = 250;

// The glyphs whose width is measured, each alone from the row's first
// column: a letter of the labels and the frames' line. Only a character of
// the charset is measured: the line-drawing set and the plain stand-ins
// are the terminal's own one-cell glyphs.
struct MeasuredGlyph {
  uint8_t cp866;
  bool cyrillic;
};
constexpr MeasuredGlyph kMeasured[] = {{0x86 /* Ж */, true}, {kGlyphFrameAcross, false}};

bool Measurable(const Charset& charset, uint8_t glyph) {
  const Charset::Glyph& g = charset.out[glyph];
  return !g.lineDrawing && static_cast<unsigned char>(g.bytes[0]) >= 0x80;
}

std::size_t WidthsMeasured(const Charset& charset) {
  std::size_t n = 0;
  for (const MeasuredGlyph& m : kMeasured) n += Measurable(charset, m.cp866);
  return n;
}

// What the width reports say: a glyph one cell wide leaves the cursor in
// column 2, one two cells wide in column 3. A report not come says nothing.
WideGlyphs WidthsReported(const Charset& charset, const std::vector<int>& reported) {
  WideGlyphs wide;
  std::size_t k = 0;
  for (const MeasuredGlyph& m : kMeasured) {
    if (!Measurable(charset, m.cp866)) continue;
    if (k < reported.size() && reported[k] >= 3) (m.cyrillic ? wide.cyrillic : wide.frames) = true;
    ++k;
  }
  return wide;
}

}  // namespace

std::string WidthProbe(const std::string& cursorReport, const Charset& charset) {
  if (cursorReport.empty()) return {};
  std::string q;
  for (const MeasuredGlyph& m : kMeasured)
    if (Measurable(charset, m.cp866)) q.append("\r").append(charset.Bytes(m.cp866)).append(cursorReport);
  return q;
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
  TakeSequences(input, [&](const ControlSequence& s) {
    if (s.final != 'R' || !s.Plain() || s.count != 2 || !s.NoneEmpty()) return false;
    reported.push_back(s.value[1]);
    return true;
  });
  return reported;
}

namespace {

// Keys typed meanwhile, beyond what a few answers take, go to the queue as
// they come, so that a flood costs no more than the queue holds: all of what
// has come but the sequence it may end in, which may be an answer cut short.
void QueueTypedAhead(std::string& got) {
  constexpr std::size_t kHeldAtMost = 4096;
  if (got.size() <= kHeldAtMost) return;
  const std::size_t esc = got.find('\x1b', got.size() - kLongestSequence);
  const std::size_t cut = esc == std::string::npos ? got.size() : esc;
  InputArrived(std::string_view(got).substr(0, cut));
  got.erase(0, cut);
}

}  // namespace

// Each width is measured by a glyph alone, each repeat by one repeat after
// a glyph, and the cursor's column asked for after each; the keyboard
// protocol is asked last, with the device attributes, whose answer ends
// the answers. It is asked only where the cursor's answers are waited for
// anyway: a terminal that is asked nothing else must not wait for an
// answer it may never give.
void ProbeTerminal(TerminalState& terminal) {
  const Charset& charset = ActiveCharset();
  const bool multibyte = charset.utf8;
  const std::string repeatProbe = RepeatProbe(terminal.caps, terminal.cursorReport, multibyte);
  // The widths ride along with the repeat's probe, whose answers are waited
  // for anyway: a terminal with nothing else to be asked (vt100, linux, a
  // serial line that never answers) must not wait for them, and its widths
  // are the locale's.
  if (repeatProbe.empty()) return;
  const std::string widthProbe = WidthProbe(terminal.cursorReport, charset);
  const std::string& keyboardQuery = terminal.modes.keyboardQuery;
  WriteOut(widthProbe + repeatProbe + keyboardQuery);
  // A report for each width and each repeat written.
  const std::size_t widths = WidthsMeasured(charset);
  const std::size_t expected = widths + (multibyte ? 2 : 1);
  KeyboardAnswers answers;
  answers.attributes = keyboardQuery.empty();  // nothing ends the answers but the reports
  std::vector<int> reported;
  std::string got;
  const int64_t deadline = terminal.io->NowMs() + kProbeWaitMs;
  while (reported.size() < expected || !answers.attributes) {
    const int64_t left = deadline - terminal.io->NowMs();
    if (left <= 0) break;
    const IoRead r = terminal.io->Read(got, static_cast<int>(left));
    if (r == IoRead::Gone) break;
    if (r == IoRead::Bytes) terminal.lastInputMs = terminal.io->NowMs();
    TakeKeyboardAnswers(got, answers);
    for (int c : TakeCursorReports(got)) reported.push_back(c);
    if (!keyboardQuery.empty() && answers.attributes) break;  // answered in order: no report is still to come
    QueueTypedAhead(got);
  }
  terminal.pending += got;
  terminal.modes.keyboardLevel = answers.flags;
  // A slow link answers after the wait: those answers must not become keys
  // (ESC [ 1 ; 3 R reads as Alt+F3). Once the device attributes are in, the
  // reports asked before them will not come.
  terminal.lateReports = answers.attributes && !keyboardQuery.empty() ? 0 : expected - reported.size();
  terminal.measuredWide = WidthsReported(charset, reported);
  // Column 3: the glyph and its repeat; column 2: the repeat was ignored.
  if (multibyte) terminal.caps.repAfterMultibyte = reported.size() > widths && reported[widths] == 3;
  terminal.caps.repAfterAscii = reported.size() >= expected && reported[expected - 1] == 3;
}
