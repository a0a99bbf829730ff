// Running add and import in the test's own process: the arguments as the
// shell passes them, standard output and error caught, standard input from
// bytes of the test's choosing, or a terminal they are typed on.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/stop.h"
#include "script/script.h"

struct ScriptRun {
  int status = -1;
  std::string out, err;
  int signal = 0;  // the stop signal it ended with (SignalStop), after what it said
};

// Runs the command with in as its standard input, its output and
// messages caught.
inline ScriptRun RunWithInput(const std::vector<std::string>& args, int in) {
  char* outBuf = nullptr;
  char* errBuf = nullptr;
  std::size_t outSize = 0, errSize = 0;
  FILE* out = open_memstream(&outBuf, &outSize);
  FILE* err = open_memstream(&errBuf, &errSize);
  ScriptRun run;
  try {
    run.status = RunScript(args, {.out = out, .err = err, .in = in});
  } catch (const SignalStop& stop) {
    run.signal = stop.signal;
  }
  std::fclose(out);
  std::fclose(err);
  run.out.assign(outBuf, outSize);
  run.err.assign(errBuf, errSize);
  std::free(outBuf);
  std::free(errBuf);
  return run;
}

// The command with a terminal as its standard input: a pseudo-terminal in
// its line mode (echo off, nobody reads it), typed already as the user types
// it (Ctrl-D as \x04). Two Ctrl-D follow, so that a command that asks for
// more than was typed meets the end of input instead of waiting for ever.
inline ScriptRun RunOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(slave, TCSANOW, &modes);
  // The terminal holds a few kilobytes of typed lines: a test that types more
  // is stopped here rather than left waiting.
  fcntl(master, F_SETFL, O_NONBLOCK);
  const std::string keys = typed + "\x04\x04";
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
  ScriptRun run = RunWithInput(args, slave);
  close(slave);
  close(master);
  return run;
}

inline ScriptRun RunCommand(const std::vector<std::string>& args, const std::string& input = "") {
  // Standard input from a file, so that any amount of it can wait there.
  char name[] = "/tmp/kestrel-stdin-XXXXXX";
  const int in = mkstemp(name);
  unlink(name);
  if (!input.empty() && write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  lseek(in, 0, SEEK_SET);
  ScriptRun run = RunWithInput(args, in);
  close(in);
  return run;
}
