// What a command's caller and its steps share: where it reads and writes,
// and the statuses it ends with besides 0 and the DOS error numbers.
#pragma once

#include <cstdio>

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
