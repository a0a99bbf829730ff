#include "shell/command_line.h"

#include <cstdio>
#include <string_view>

#include "platform/terminal.h"

#ifndef KESTREL_VERSION
#error "KESTREL_VERSION comes from the build"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: kestrel-util [--no-mouse | --help | --version]\n"
    "\n"
    "Add new sections to a bulletin board's control files through full-screen forms.\n"
    "\n"
    "Without arguments kestrel-util shows its menu in the current directory. The control\n"
    "directory is the first line of ./util.cfg (the current directory when there is none);\n"
    "a save appends one section to filearea.ctl, fgroups.ctl, msgarea.ctl, mgroups.ctl,\n"
    "limits.ctl or upgrader.ctl there.\n"
    "\n"
    "  --no-mouse     leave the mouse to the terminal, so that text can be selected\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Environment: TERM (the terminal's capabilities), LANG, LC_ALL, LC_CTYPE (its charset),\n"
    "ESCDELAY (milliseconds to wait after Esc for the rest of a key, 25 when unset).\n"
    "\n"
    "Exit status: 0 after Exit; 1 when it cannot run on the terminal; 2 for a usage error;\n"
    "2, 3, 4, 5, 100 or 101 after an I/O error report; 128 + n when ended by signal n.\n";

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--no-mouse") {
    TerminalUseMouse(false);
    return std::nullopt;
  }
  if (argc == 2 && (arg == "--help" || arg == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && (arg == "--version" || arg == "-V")) {
    std::fputs("kestrel-util " KESTREL_VERSION "\n", stdout);
    return 0;
  }
  // The first argument that is not understood, whatever follows it.
  const char* bad = argv[1];
  if (argc > 2 && (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V" || arg == "--no-mouse"))
    bad = argv[2];
  const bool option = bad[0] == '-';
  std::fprintf(stderr, "kestrel-util: %s '%s'; try 'kestrel-util --help'\n",
               option ? "unknown option" : "unexpected argument", bad);
  return 2;
}
