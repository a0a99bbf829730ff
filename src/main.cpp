// kestrel-util: adds new sections to a bulletin board's control files.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/io_error.h"
#include "platform/render.h"
#include "platform/terminal.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"

// The farewell as the PC left it on rows 0-2, now on the user's own screen.
static void PrintFarewell() {
  std::string out;
  for (TextView line : FarewellLines) {
    for (char c : line) out.append(GlyphUtf8(static_cast<uint8_t>(c)));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int main(int argc, char** argv) {
  if (const auto answered = AnswerCommandLine(argc, argv)) return *answered;
  if (!TerminalStart()) {
    std::fputs("kestrel-util: standard input and output must be a terminal\n", stderr);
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
  PrintFarewell();
  return 0;
}
