/*
 * Reduces argv to one CommandLine value that tells the caller to run the menu, start a command or
 * exit with a status. ReadOptions splits the arguments first; ReadCommandLine then goes through
 * the options, the fault and the operands in that order, and the first thing that does not fit
 * ends in Refused. Help and version text is printed here, through Answer, before the value is
 * returned, so an Answered result leaves only its status to act on.
 */
#include "shell/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/option_reader.h"
#include "config/version.h"
#include "files/files.h"
#include "files/io_error.h"

namespace {

constexpr const char* kUsage =
    "Usage: kestrel-util [--no-mouse | --help | --version]\n"
    "  or:  kestrel-util add KIND [OPTION]... [FIELD=VALUE]...\n"
    "  or:  kestrel-util import KIND [OPTION]... FILE\n"
    "  or:  kestrel-util import KIND [OPTION]... --echolist FILE [FIELD=TEMPLATE]...\n"
    "  or:  kestrel-util list KIND [OPTION]...\n"
    "  or:  kestrel-util check [KIND]... [OPTION]...\n"
    "\n"
    "Add new sections to a bulletin board's control files through full-screen forms.\n"
    "\n"
    "Without arguments kestrel-util shows its menu in the current directory. The\n"
    "control directory is the first line of ./util.cfg (the current directory when\n"
    "there is none); a save appends one section to filearea.ctl, fgroups.ctl,\n"
    "msgarea.ctl, mgroups.ctl, limits.ctl or upgrader.ctl there.\n"
    "\n"
    "'add' appends one section from FIELD=VALUE arguments, or on a terminal without\n"
    "them asks for each field in turn as plain lines (for any terminal, a screen\n"
    "reader, a serial line); 'import' one for each row of a CSV file or each area of\n"
    "a network's echo list; both with exactly the bytes the form writes (see\n"
    "'kestrel-util add --help' and 'kestrel-util import --help'), and a row the file\n"
    "holds already is refused. 'list' prints what a control file holds, 'check'\n"
    "tells every fault the board would meet in it; neither writes.\n"
    "\n"
    "  --no-mouse     leave the mouse to the terminal, so that text can be selected\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Environment: TERM (the terminal's capabilities), LANG, LC_ALL, LC_CTYPE (its\n"
    "charset), ESCDELAY (milliseconds to wait after Esc for the rest of a key, 25\n"
    "when unset).\n"
    "\n"
    "Exit status: 0 after Exit; 1 when it cannot run on the terminal; 2 for a usage\n"
    "error; 2, 3, 4, 5, 8, 100 or 101 after an I/O error report; 70 after a fault of\n"
    "its own; 128 + n when ended by signal n.\n";

// command and mouse keep their defaults, which mean nothing for an answer.
CommandLine Answered(int status) { return {.action = CommandLine::Action::Answered, .status = status}; }

// A usage error: its line, and the status.
CommandLine Refused(const OptionFault& fault) {
  std::fprintf(stderr, "kestrel-util: %s; try 'kestrel-util --help'\n", OptionFaultText(fault, "kestrel-util").c_str());
  return Answered(2);
}

// --help and --version: a write error on standard output is an I/O error.
CommandLine Answer(std::string_view text) {
  if (PutText(stdout, text)) return Answered(0);
  // Saved before fprintf, which may itself change errno: both the message and the exit status come
  // from it.
  const int e = errno;
  std::fprintf(stderr, "kestrel-util: standard output: %s\n", std::strerror(e));
  return Answered(DosErrorFor(e, IoAction::Write));
}

// An id must not be 0, which ReadCommandLine keeps for "no answer asked"; no-mouse has no letter,
// and its 'm' only tags it for the loop there.
constexpr OptionSpec kMenuOptions[] = {
    {.name = "help", .letter = 'h', .id = 'h'},
    {.name = "version", .letter = 'V', .id = 'V'},
    {.name = "no-mouse", .id = 'm'},
};

// The match is exact, so "Add" is refused as an unexpected operand.
bool IsCommand(const std::string& word) {
  return word == "add" || word == "import" || word == "list" || word == "check";
}

}  // namespace

CommandLine ReadCommandLine(int argc, char* const* argv) {
  // With argc 0 there is no program name to skip, and the range is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The options stop at the first operand: a command's own options follow it.
  const OptionsRead read = ReadOptions(args, kMenuOptions, OptionsEnd::AtFirstOperand);
  int asked = 0;
  bool mouse = true;
  for (const GivenOption& o : read.options) {
    if (o.id == 'm') {
      mouse = false;
      continue;
    }
    // The same answer twice, as in --help --help, is refused too; --no-mouse never gets this far
    // and can stand beside either.
    if (asked != 0) return Refused({.kind = OptionFaultKind::Unexpected, .name = o.name});  // one answer at a time
    asked = o.id;
  }
  if (read.fault) return Refused(*read.fault);
  if (!read.operands.empty()) {
    const std::string& word = read.operands.front();
    // The operands are the tail of argv, so their count gives the word's index: for "kestrel-util
    // --no-mouse add area" argc is 4 with 2 operands, and 4 - 2 = 2 is where "add" stands. After
    // --help or --version even a command word is refused.
    if (asked == 0 && IsCommand(word))
      return {.action = CommandLine::Action::Command, .command = argc - static_cast<int>(read.operands.size())};
    return Refused({.kind = OptionFaultKind::Unexpected, .name = word});
  }
  if (asked == 'h') return Answer(kUsage);
  if (asked == 'V') return Answer(kVersionLine);
  return {.action = CommandLine::Action::Menu, .status = 0, .command = 0, .mouse = mouse};
}
