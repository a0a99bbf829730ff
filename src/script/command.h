// What the commands share: their options, the ways they fail, and their
// output in the locale's charset. Only the script room's own sources
// include this; the rest of the program knows RunScript alone.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/text.h"
#include "script/faults.h"
#include "script/kinds.h"
#include "script/streams.h"
#include "script/value_charset.h"

struct Options {
  std::string command;  // "add", "import", "list" or "check"
  std::optional<std::string> dir, charset;
  std::optional<char> separator;  // import's; found from the header without it
  bool dryRun = false, verbose = false, help = false, version = false;
  bool csv = false, skipExisting = false, allowDuplicates = false;
  // import --echolist FILE: the list; list --echolist: the file as one.
  std::optional<std::string> echoListFile;
  bool echoList = false;
  std::vector<std::string> only, except;  // an echo list's masks on the tag
  bool cut = false;                       // its descriptions cut to their fields
  std::vector<std::string> operands;
};

// The command line read the GNU way. A usage error for an option the
// command does not take.
Options ParseOptions(const std::vector<std::string>& args);

// The kind an operand names; a usage error when none.
const Kind& KindNamed(const Options& o, const std::string& name);

// The charset the values come in (--charset, or the locale's); for an
// import, until its file's first bytes tell otherwise. A usage error when
// it is not taken.
ValueCharset CharsetOf(const Options& o);

// The control directory the command works in: --dir (a missing / added),
// or util.cfg's line as the menu takes it, so long as the menu takes all of it.
void LoadControlDirOf(const Options& o);

// The line a command prints when a wait for another holder's lock lasts.
void NoteLockWait(FILE* err, const std::string& name, long holder);

// The control file at path opened to be read, under its shared locks (a
// wait for them over a second said on err); -1 when it is absent from a
// directory that is there. A FileFault when it cannot be opened.
int OpenControlFileToRead(const std::string& path, FILE* err);

// What a save appends, decided from the control file open on fd (-1: absent).
using Decision = std::function<std::string_view(int fd)>;

// What a save would append, decided as the save decides it from the file
// at path as it stands, read under a shared lock. Nothing is written.
std::string_view WouldAppend(const std::string& path, const Decision& decide, FILE* err);

// CP866 text in the locale's charset, its line ends (CR LF or LF) as line
// feeds; a glyph the charset lacks as its plain stand-in.
std::string ForLocale(TextView cp866);

// The output of a command: an error on it ends the command as an I/O error.
void PutOutput(FILE* out, std::string_view text);

// The read side, each with its own help.
int RunList(const Options& o, const ScriptStreams& io);
int RunCheck(const Options& o, const ScriptStreams& io);
