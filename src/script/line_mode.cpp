// The line mode of add: a form asked as a conversation of plain lines. The
// terminal stays as the user keeps it: its own line editing, echo, Ctrl-C
// and Ctrl-D; nothing is drawn and no mode is changed, so that it works on
// TERM=dumb, over any line and through a screen reader, which reads each
// question as it comes.
#include "script/line_mode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "config/control_dir.h"
#include "files/files.h"
#include "files/io_error.h"
#include "files/stop.h"
#include "script/fields.h"
#include "script/refusal.h"

namespace {

// The longest line kept: a longer one is refused as too long all the same,
// and a terminal out of its line mode cannot make it grow without end.
constexpr std::size_t kLongestLine = 4096;

// The lines of standard input as the terminal's line editing ends them.
struct Lines {
  int fd;
  std::string pending = {};  // read past the line taken
};

// The next line without its line end; false at the end of input (Ctrl-D on
// an empty line), what was typed before it dropped.
bool NextLine(Lines& in, std::string& line) {
  for (;;) {
    if (const auto end = in.pending.find('\n'); end != std::string::npos) {
      line.assign(in.pending, 0, std::min(end, kLongestLine));
      in.pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // A stop noted while nothing was read ends the wait before it begins.
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
    char buf[1024];
    const std::string_view got(buf, ReadInput(in.fd, buf, sizeof buf));
    if (got.empty()) return false;
    if (in.pending.size() < kLongestLine) {
      in.pending.append(got);
    } else if (const auto end = got.find('\n'); end != std::string_view::npos) {
      in.pending.append(got.substr(end));  // only the overlong line's end is kept
    }
  }
}

struct Session {
  const Options& o;
  const Kind& kind;
  const ValueCharset& charset;
  const ScriptStreams& io;
  std::string path;
  Lines in;
  std::vector<std::string> answers;  // by field, as typed; a choice's number as its text
  std::vector<int> items;            // a choice's item taken, -1 until asked
  std::vector<bool> asked;
};

// CP866 text said in the locale's charset.
void Say(const Session& s, TextView cp866) { PutText(s.io.err, ForLocale(cp866)); }

// The answer typed; the end of the input, or a terminal that cannot be
// read, ends the question's line and the command.
std::string Line(Session& s) {
  std::string line;
  bool more = false;
  try {
    more = NextLine(s.in, line);
  } catch (const IoErrorStop& stop) {
    PutText(s.io.err, "\n");
    throw FileFaultOf(InputShown("-"), stop);
  }
  if (more) return line;
  PutText(s.io.err, "\n");
  throw Refusal{.reason = "end of input: nothing written"};
}

// The question: the form's label, then the longest answer or the choices
// numbered, then the default.
Text Question(const KindField& field) {
  Text q = Text(field.label) + " (";
  if (field.choices.empty()) q += "at most " + std::to_string(field.maxLen) + " characters";
  for (std::size_t i = 0; i < field.choices.size(); ++i)
    q += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " " + ChoiceItemText(field.choices[i]);
  const Text byDefault = field.box != nullptr ? Text(field.box->whenEmpty) : field.choices.empty() ? Text() : Text("1");
  if (!byDefault.empty()) q += (field.choices.empty() ? ", default " : "; default ") + byDefault;
  return q + ") ";
}

// A choice given by its number, as the text it stands for; anything else
// as typed.
std::string ByNumber(const KindField& field, const std::string& typed) {
  const auto first = typed.find_first_not_of(' ');
  if (field.choices.empty() || first == std::string::npos) return typed;
  const std::string digits = typed.substr(first, typed.find_last_not_of(' ') + 1 - first);
  if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return typed;
  const std::size_t n = std::stoul(digits);
  return n >= 1 && n <= field.choices.size() ? std::string(field.choices[n - 1].sectionText) : typed;
}

std::vector<GivenField> Given(const Session& s) {
  std::vector<GivenField> given;
  for (std::size_t f = 0; f < s.answers.size(); ++f)
    if (s.asked[f]) given.push_back({static_cast<int>(f), s.answers[f]});
  return given;
}

// Whether a box's choice asks it; every other field is asked.
bool IsAsked(const Session& s, const KindField& field) {
  return field.box == nullptr || s.items[static_cast<std::size_t>(field.askedBy)] == field.askedWhen;
}

// The identities whose fields are all asked once field f is: each is
// looked up in the file as soon as it can be.
std::vector<Identity> WholeAt(const Kind& kind, std::size_t f) {
  const auto turn = [&](int field) {
    return std::find(kind.askOrder.begin(), kind.askOrder.end(), field) - kind.askOrder.begin();
  };
  std::vector<Identity> whole;
  for (const Identity& identity : kind.identities) {
    auto last = identity.whenValue >= 0 ? turn(FieldOfValue(kind, static_cast<uint8_t>(identity.whenValue))) : 0;
    for (const IdentityPart& part : identity.parts) last = std::max(last, turn(FieldOfValue(kind, part.value)));
    if (last == turn(static_cast<int>(f))) whole.push_back(identity);
  }
  return whole;
}

// The answers so far checked as add checks them; where field f makes an
// identity whole, against the file too. A Refusal says why.
void Check(const Session& s, std::size_t f) {
  std::string section;
  std::vector<Text> values;
  AppendSection(s.kind, Given(s), s.charset, section, &values);
  if (s.o.allowDuplicates) return;
  Kind whole = s.kind;
  whole.identities = WholeAt(s.kind, f);
  if (whole.identities.empty()) return;
  DuplicateGuard guard(whole, Duplicates::Refuse);
  guard.AddRow(values, 0, section, 0);
  WouldAppend(s.path, [&](int fd) { return guard.Decide(fd, s.path, section); }, s.io.err);
}

// One field, asked until its answer is taken.
void Ask(Session& s, std::size_t f) {
  const KindField& field = s.kind.fields[f];
  if (!field.hint.empty()) Say(s, Text(field.hint) + "\n");
  for (;;) {
    Say(s, Question(field));
    s.answers[f] = ByNumber(field, Line(s));
    s.asked[f] = true;
    try {
      Check(s, f);
      break;
    } catch (const Refusal& r) {
      Say(s, (r.field.empty() ? "" : r.field + ": ") + r.reason);
      PutText(s.io.err, r.file + "\n");
    }
  }
  if (!field.choices.empty()) {
    Text text;
    DecodeValue(s.charset, s.answers[f], text);  // taken already: it decodes
    s.items[f] = FindChoice(field, text);
  }
}

// The section as it will stand, and the form's save question: "y" saves,
// "n" leaves it unwritten.
void AskSave(Session& s, const std::string& section) {
  Say(s, section);
  for (;;) {
    Say(s, "Сохранить настройки?(Y/N) "_cp);
    std::string answer = Line(s);
    answer.erase(0, answer.find_first_not_of(' '));
    answer.erase(answer.find_last_not_of(' ') + 1);
    std::transform(answer.begin(), answer.end(), answer.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (answer == "y" || answer == "yes") return;
    if (answer == "n" || answer == "no") throw Refusal{.reason = "not saved: nothing written"};
    PutText(s.io.err, "y saves the section, n does not\n");
  }
}

}  // namespace

bool AsksFields(const Options& o, const ScriptStreams& io) {
  return o.command == "add" && o.operands.size() == 1 && !o.help && !o.version && isatty(io.in) == 1;
}

std::string AskedSection(const Options& o, const Kind& kind, const ValueCharset& charset, const ScriptStreams& io,
                         DuplicateGuard& guard) {
  Session s{o, kind, charset, io, ControlDir + kind.file.name, {io.in}, std::vector<std::string>(kind.fields.size()),
            std::vector<int>(kind.fields.size(), -1), std::vector<bool>(kind.fields.size())};
  // A file the save could not open is told before anything is typed for it.
  if (!CouldAppend(s.path)) throw FileFaultOf(s.path, errno, IoAction::Create);
  Say(s, Text(kind.title) + "\n");
  PutText(io.err, "A new section for " + s.path + ".\nEnter alone: empty or the default; a list: its number or text.\n"
                  "Ctrl-D or Ctrl-C: nothing written.\n");
  for (const int f : kind.askOrder)
    if (IsAsked(s, kind.fields[static_cast<std::size_t>(f)])) Ask(s, static_cast<std::size_t>(f));
  std::string section;
  std::vector<Text> values;
  AppendSection(kind, Given(s), charset, section, &values);
  guard.AddRow(values, 0, section, 0);
  if (!o.dryRun) AskSave(s, section);
  return section;
}
