// kestrel-util: adds new sections to a bulletin board's control files.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/io_error.h"
#include "platform/terminal.h"
#include "platform/tty_io.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"


int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) then fails with EFBIG and
  // is undone like any other failed write, instead of killing us mid-save.
  signal(SIGXFSZ, SIG_IGN);
  if (const auto answered = AnswerCommandLine(argc, argv)) return *answered;
  TtyIo terminal;
  std::string why;
  if (!TerminalStart(terminal, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  try {
    StartUp();
    MainMenu();
  } catch (const IoErrorStop& stop) {
    TerminalStop();
    std::fputs(IoErrorReport(stop).c_str(), stdout);
    return stop.code;
  } catch (const SignalStop& stop) {
    // Ended by the signal itself, so that the shell knows (its $? is 128 + signal).
    TerminalStop();
    signal(stop.signal, SIG_DFL);
    raise(stop.signal);
    return 128 + stop.signal;
  }
  TerminalStop();
  // The farewell as the PC left it on rows 0-2, in its white on black, now
  // on the user's own screen.
  TerminalWriteLines(FarewellLines, 3, 0x0F);
  return 0;
}
