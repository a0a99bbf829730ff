// kestrel-util add and import: sections from the command line or from the
// rows of a CSV file, built by the forms' own section builder and appended
// by the same save, all of a command's sections in one write or none.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The exit statuses of a command besides 0 and the I/O error numbers.
inline constexpr int kRefusedStatus = 1;  // a field, a value or a row refused: nothing written
inline constexpr int kUsageStatus = 2;    // the command line itself is wrong
// The sections are in, but what -v says of them could not be written.
inline constexpr int kOutputLostStatus = 6;

// Where a command reads and writes: its messages, its output, and the
// standard input that "-" names.
struct ScriptStreams {
  FILE* out = stdout;
  FILE* err = stderr;
  int in = 0;
};

// Runs one command; args[0] is its word. The exit status; the command's
// faults (script/faults.h) and a shortage of memory are told here, one line
// on streams.err each. A stop signal throws SignalStop, after a save under
// way has finished (and a line on streams.err has said what went in).
int RunScript(const std::vector<std::string>& args, const ScriptStreams& streams = {});
