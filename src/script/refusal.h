// Why a command writes nothing: a value, a field or a row it will not take.
// Thrown where it is found; the command prints it as one line on standard
// error and ends with the refusal's status.
#pragma once

#include <string>

// The field and the reason are CP866 text (they may quote a value); the
// input is a file name as given.
struct Refusal {
  std::string field = {};   // the field it concerns, empty when none
  std::string reason = {};
  long long row = 0;        // the input's row (1 is the header), 0 for the command line
  std::string input = {};   // the file the row is of, empty for the command line
  std::string file = {};    // a file the reason ends by naming, as named (not CP866)
  const char* rowWord = "row";  // what the input's rows are: "line" in an echo list
};
