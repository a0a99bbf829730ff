// Running add and import in the test's own process: the arguments as the
// shell passes them, standard output and error caught, standard input from
// bytes of the test's choosing.
#pragma once

#include <fcntl.h>
#include <stdio.h>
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

inline ScriptRun RunCommand(const std::vector<std::string>& args, const std::string& input = "") {
  char* outBuf = nullptr;
  char* errBuf = nullptr;
  std::size_t outSize = 0, errSize = 0;
  FILE* out = open_memstream(&outBuf, &outSize);
  FILE* err = open_memstream(&errBuf, &errSize);
  // Standard input from a file, so that any amount of it can wait there.
  char name[] = "/tmp/kestrel-stdin-XXXXXX";
  const int in = mkstemp(name);
  unlink(name);
  if (!input.empty() && write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  lseek(in, 0, SEEK_SET);
  ScriptRun run;
  try {
    run.status = RunScript(args, {.out = out, .err = err, .in = in});
  } catch (const SignalStop& stop) {
    run.signal = stop.signal;
  }
  std::fclose(out);
  std::fclose(err);
  close(in);
  run.out.assign(outBuf, outSize);
  run.err.assign(errBuf, errSize);
  std::free(outBuf);
  std::free(errBuf);
  return run;
}
