// kestrel-util add and import: sections from the command line or from the
// rows of a CSV file, built by the forms' own section builder and appended
// by the same save, all of a command's sections in one write or none.
#pragma once

#include <string>
#include <vector>

#include "script/streams.h"

// Runs one command; args[0] is its word. The exit status; the command's
// faults (script/faults.h) and a shortage of memory are told here, one line
// on streams.err each. A stop signal throws SignalStop, after a save under
// way has finished (and a line on streams.err has said what went in).
int RunScript(const std::vector<std::string>& args, const ScriptStreams& streams = {});
