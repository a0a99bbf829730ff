// What the terminal itself answers at start, where terminfo cannot be
// trusted: whether rep really repeats (some terminals claim it and ignore
// it, some repeat only ASCII), and whether it speaks the keyboard protocol.
//
// The probe never holds up the first screen for long (kProbeWaitMs), and
// not at all where the terminal has nothing to be asked; it never lets an
// answer become a key, even one that comes after the wait, and keeps the
// keys typed meanwhile, in order, as far as the input queue holds them.
#include <vector>

#include "text/charset.h"
#include "terminal/terminal.h"
#include "terminal/terminal_state.h"

namespace {

// How long the probe waits for the terminal's answers: a pty nobody reads
// or a serial line never answers, and the first screen must not wait long.
constexpr int kProbeWaitMs = 250;

}  // namespace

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

namespace {

// Keys typed meanwhile, beyond what a few answers take, go to the queue as
// they come, so that a flood costs no more than the queue holds: all of what
// has come but the sequence it may end in, which may be an answer cut short.
void QueueTypedAhead(std::string& got) {
  constexpr std::size_t kHeldAtMost = 4096, kLongestAnswer = 40;
  if (got.size() <= kHeldAtMost) return;
  const std::size_t esc = got.find('\x1b', got.size() - kLongestAnswer);
  const std::size_t cut = esc == std::string::npos ? got.size() : esc;
  InputArrived(std::string_view(got).substr(0, cut));
  got.erase(0, cut);
}

}  // namespace

// Each repeat is written with one repeat after a glyph and the cursor's
// column asked for; the keyboard protocol is asked last, with the device
// attributes, whose answer ends the answers. It is asked only where the
// repeat's answers are waited for anyway: a terminal that never answers
// must not wait for an answer it would not give.
void ProbeTerminal(TerminalState& terminal) {
  const bool multibyte = ActiveCharset().utf8;
  const std::string repeatProbe = RepeatProbe(terminal.caps, terminal.cursorReport, multibyte);
  if (repeatProbe.empty()) return;
  const std::string& keyboardQuery = terminal.modes.keyboardQuery;
  WriteOut(repeatProbe + keyboardQuery);
  // A report for each repeat written.
  const std::size_t expected = multibyte ? 2 : 1;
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
  // Column 3: the glyph and its repeat; column 2: the repeat was ignored.
  if (multibyte) terminal.caps.repAfterMultibyte = reported.size() >= 1 && reported[0] == 3;
  terminal.caps.repAfterAscii = reported.size() >= expected && reported[expected - 1] == 3;
}
