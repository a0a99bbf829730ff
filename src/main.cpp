// kestrel-util: adds new sections to a bulletin board's control files.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "files/io_error.h"
#include "files/stop.h"
#include "terminal/terminal.h"
#include "terminal/tty_io.h"
#include "script/script.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"

namespace {

// Ended by the signal itself, so that the shell knows (its $? is 128 + signal).
int EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
  return 128 + sig;
}

// An exception nothing below main expected: a fault of the program's own.
constexpr int kInternalFaultStatus = 70;

// How a run ends that an exception ended, the terminal already given back:
// the I/O error report on standard output (memory that ran short where no
// file was at work is DOS's 8 at a place of its own, told without taking
// any), a stop signal as the signal's own end, anything else as one line on
// standard error. The exit status. Called in a catch.
int EndedBy() {
  try {
    throw;
  } catch (const IoErrorStop& stop) {
    std::fputs(IoErrorReport(stop).c_str(), stdout);
    return stop.code;
  } catch (const SignalStop& stop) {
    return EndBySignal(stop.signal);
  } catch (const std::bad_alloc&) {
    std::fputs(kNoMemoryReport, stdout);
    return kNoMemoryError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrel-util: internal error: %s\n", e.what());
  } catch (...) {
    std::fputs("kestrel-util: internal error\n", stderr);
  }
  return kInternalFaultStatus;
}

// The menu on the terminal: the program as it starts without arguments.
int RunMenu() {
  TtyIo terminal;
  try {
    // Ctrl-C while the terminal is asked what it can do ends it too.
    if (std::string why; !TerminalStart(terminal, why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    StartUp();
    MainMenu();
  } catch (...) {
    // The report stands on the user's own screen, in the modes they had.
    // (Should even the giving back find no memory, the exception goes on
    // to the end of the process, where the crash's restore, made ready at
    // the start, gives the terminal back.)
    TerminalStop();
    return EndedBy();
  }
  TerminalStop();
  // The farewell as the PC left it on rows 0-2, in its white on black, now
  // on the user's own screen.
  TerminalWriteLines(FarewellLines, 3, 0x0F);
  return 0;
}

// "add", "import", "list" or "check": no terminal, values in the locale's
// charset. RunScript tells the commands' own faults; what it lets go ends
// here as it ends the menu.
int RunCommand(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  CatchStopSignals();
  try {
    return RunScript(std::vector<std::string>(argv, argv + argc));
  } catch (...) {
    return EndedBy();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) then fails with EFBIG and
  // is undone like any other failed write, instead of killing us mid-save.
  signal(SIGXFSZ, SIG_IGN);
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Answered: return line.status;
    case CommandLine::Action::Command: return RunCommand(argc - line.command, argv + line.command);
    case CommandLine::Action::Menu: break;
  }
  TerminalUseMouse(line.mouse);
  return RunMenu();
}
