// kestrel-util: adds new sections to a bulletin board's control files.
#include <clocale>
#include <csignal>
#include <cstdio>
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
  } catch (const IoErrorStop& stop) {
    TerminalStop();
    std::fputs(IoErrorReport(stop).c_str(), stdout);
    return stop.code;
  } catch (const SignalStop& stop) {
    TerminalStop();
    return EndBySignal(stop.signal);
  }
  TerminalStop();
  // The farewell as the PC left it on rows 0-2, in its white on black, now
  // on the user's own screen.
  TerminalWriteLines(FarewellLines, 3, 0x0F);
  return 0;
}

// "add" or "import": no terminal, values in the locale's charset.
int RunCommand(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  CatchStopSignals();
  try {
    return RunScript(std::vector<std::string>(argv, argv + argc));
  } catch (const SignalStop& stop) {
    return EndBySignal(stop.signal);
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
