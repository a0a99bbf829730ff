// What the commands share: their options, the ways they fail, and their
// output in the locale's charset. Only the script room's own sources
// include this; the rest of the program knows RunScript alone.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/text.h"
#include "script/kinds.h"
#include "script/script.h"
#include "script/value_charset.h"

struct Options {
  std::string command;  // "add", "import", "list" or "check"
  std::optional<std::string> dir, charset;
  bool dryRun = false, verbose = false, help = false, version = false;
  bool csv = false, skipExisting = false, allowDuplicates = false;
  std::vector<std::string> given;  // the options given, as named, for the commands that take only some
  std::vector<std::string> operands;
};

// A usage error: its one line.
struct UsageError {
  std::string message;
};

// An I/O failure on a file the command names.
struct FileError {
  std::string file;
  int error;
  int status;
};

[[noreturn]] void BadUsage(const std::string& command, const std::string& what);

// "filearea, filegroup, …".
std::string KindNames();
// The kind an operand names; a usage error when none.
const Kind& KindNamed(const Options& o, const std::string& name);

// The charset --charset names, or the locale's; a usage error when it is not taken.
ValueCharset CharsetOf(const Options& o);

// ControlDir as --dir gives it (a missing / added), or as util.cfg holds it.
void SetControlDirOf(const Options& o);

// The control file at path opened to be read, under its shared lock; -1
// when it is absent from a directory that is there. A FileError when it
// cannot be opened.
int OpenControlFileToRead(const std::string& path);

// CP866 text in the locale's charset, its line ends (CR LF or LF) as line
// feeds; a glyph the charset lacks as its plain stand-in.
std::string ForLocale(TextView cp866);

// The output of a command: an error on it ends the command as an I/O error.
void PutOutput(FILE* out, std::string_view text);

// The read side, each with its own help.
int RunList(const Options& o, const ScriptStreams& io);
int RunCheck(const Options& o, const ScriptStreams& io);
