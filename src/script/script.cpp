#include "script/script.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "config/control_dir.h"
#include "config/version.h"
#include "text/charset.h"
#include "files/files.h"
#include "files/io_error.h"
#include "files/stop.h"
#include "script/command.h"
#include "script/duplicates.h"
#include "script/echo_import.h"
#include "script/fields.h"
#include "script/import_rows.h"
#include "script/kinds.h"
#include "script/line_mode.h"

namespace {

// What a command made of its input.
struct Counts {
  long long sections = 0;
  long long emptyRows = 0;      // an import's rows of only empty cells, skipped
  long long alreadyThere = -1;  // with --skip-existing, the rows left out
  const EchoImport* echoList = nullptr;  // an echo list's import tells its own
};

std::string Usage(const std::string& command) {
  const bool add = command == "add";
  const std::string what = add ? "[FIELD=VALUE]..." : "FILE";
  return "Usage: kestrel-util " + command + " KIND [OPTION]... " + what + "\n" +
         (add ? "" : "  or:  kestrel-util import KIND [OPTION]... --echolist FILE [FIELD=TEMPLATE]...\n") + "\n" +
         (add ? "Appends one section of KIND, built from the fields given, to its control file.\n"
                "On a terminal, given none, it asks for each field in turn, as the form does.\n"
              : "Appends one section of KIND for every row of FILE to its control file: a CSV\n"
                "file whose header row names the fields, split at commas, semicolons or tabs,\n"
                "UTF-8 or UTF-16 with a byte-order mark; FILE - is standard input. Rows of only\n"
                "empty cells are skipped; one bad row, and none goes in.\n") +
         "The section is exactly what the form of that kind writes for the same answers.\n"
         "A row that is the same section to the board as one in the file is refused, and\n"
         "nothing is written ('kestrel-util " + command + " KIND --help' says what is the same).\n\n"
         "KIND is one of " + KindNames() + ",\nor the name of its control file (filearea.ctl, ...).\n"
         "'kestrel-util " + command + " KIND --help' lists its fields.\n\n"
         "  -d, --dir=DIR        the control directory (a missing / is added); without\n"
         "                       it, the first line of ./util.cfg, as the menu uses it\n"
         "  -c, --charset=NAME   the charset of the values (default: the locale's)\n" +
         (add ? "" : "  -s, --separator=SEP  ',' ';' or 'tab' (default: the one the header fits)\n") +
         "  -n, --dry-run        print the sections that would be appended, and check\n"
         "                       that the file could be; write nothing\n"
         "  -v, --verbose        name the file and how many sections went in\n"
         "      --skip-existing  leave out the rows already in the file, and count them\n"
         "      --allow-duplicates  append them all the same\n"
         "  -h, --help           show this help (with KIND, its fields) and exit\n"
         "  -V, --version        show the version and exit\n\n" +
         (add ? "" : EchoListHelp()) +
         "Exit status: 0 when appended; 1 when a field, a value or a row is refused\n"
         "(nothing is written); 2 for a usage error; 2, 3, 4, 5, 100 or 101, the DOS\n"
         "error number, when a file cannot be read or written (nothing is written);\n"
         "6 when appended but what -v says could not be written; 8 when memory ran\n"
         "short (nothing is written); 29 when a failed save could not be put back (the\n"
         "file may hold part of it); 70 for a fault of the program's own; 128 + n when\n"
         "ended by signal n.\n";
}

std::string RefusalLine(const Refusal& r) {
  std::string line = "kestrel-util: ";
  if (!r.input.empty()) line += r.input + ": ";
  if (r.row > 0) line += std::string(r.rowWord) + " " + std::to_string(r.row) + ": ";
  return line + ForLocale((r.field.empty() ? "" : r.field + ": ") + r.reason) + r.file + "\n";
}

const Kind& KindOf(const Options& o) {
  if (o.operands.empty()) BadUsage(o.command, "no KIND given");
  return KindNamed(o, o.operands[0]);
}

// The add command's one section.
std::string AddSection(const Options& o, const Kind& kind, const ValueCharset& charset, const ScriptStreams& io,
                       DuplicateGuard& guard, Counts& counts) {
  // On a terminal the fields are asked one by one; a script that gives no
  // field at all has lost them on the way.
  if (AsksFields(o, io)) {
    counts.sections = 1;
    return AskedSection(o, kind, charset, io, guard);
  }
  if (o.operands.size() == 1)
    BadUsage(o.command, "no FIELD=VALUE given (for a section of empty values, give one empty: " +
                            std::string(kind.fields[0].name) + "=)");
  std::vector<bool> taken(kind.fields.size());
  std::vector<GivenField> given;
  for (std::size_t i = 1; i < o.operands.size(); ++i) {
    const auto field = ParseFieldArgument(kind, o.operands[i], charset, taken);
    if (!field) BadUsage(o.command, "'" + o.operands[i] + "' is not FIELD=VALUE");
    given.push_back(*field);
  }
  std::string sections;
  std::vector<Text> values;
  AppendSection(kind, given, charset, sections, &values);
  guard.AddRow(values, 0, sections, 0);
  counts.sections = 1;
  return sections;
}

// An import under way: its file's rows into sections, a row at a time as
// the file comes in.
struct Import {
  const Options& o;
  const Kind& kind;
  const ValueCharset& byDefault;
  DuplicateGuard& guard;
  Counts& counts;
  InputEncoding encoding = {};
  CsvReader reader;
  ValueCharset charset = byDefault;
  bool header = true;  // the header row is still to come
  std::vector<int> columns = {};
  std::vector<GivenField> given = {};
  std::vector<Text> values = {};
  std::string sections = {};

  Import(const Options& o, const Kind& kind, const ValueCharset& byDefault, DuplicateGuard& guard, Counts& counts)
      : o(o), kind(kind), byDefault(byDefault), guard(guard), counts(counts),
        reader(o.separator ? CsvReader(*o.separator)
                           : CsvReader([&kind](const std::vector<std::string>& cells) { return IsHeaderOf(kind, cells); })) {}

  // The header row: the field of each column.
  void Header(const std::vector<std::string>& cells) {
    columns = HeaderColumns(kind, cells, charset);
    header = false;
  }

  // A row after it: its section, unless it is of only empty cells.
  void Row(const std::vector<std::string>& cells, long long number) {
    if (!RowFields(columns, cells, given, reader.recordQuoted())) {
      ++counts.emptyRows;
      return;
    }
    const std::size_t from = sections.size();
    AppendSection(kind, given, charset, sections, &values);
    if (guard.AddRow(values, number, sections, from)) ++counts.sections;
  }

  // A record of the file, the header row first; a refusal of it names its
  // row, and what the separator found may have done to it.
  void Take(const std::vector<std::string>& cells, long long number) {
    if (header) charset = CharsetOfInput(encoding.mark, o.charset, byDefault);  // the whole file's: no row
    try {
      header ? Header(cells) : Row(cells, number);
    } catch (Refusal& r) {
      r.row = number;
      NoteSeparator(reader, header && !r.field.empty(), !header && cells.size() != columns.size(), r);
      throw;
    }
  }
};

// The import command's sections, from its file read once.
std::string ImportSections(const Options& o, const Kind& kind, const ValueCharset& byDefault, const ScriptStreams& io,
                           DuplicateGuard& guard, Counts& counts) {
  const std::string& name = o.operands[1];
  const std::string shown = InputShown(name);
  Import import(o, kind, byDefault, guard, counts);
  ReadCommandInput(name, io.in, [&](int fd) {
    const long long size = InputSize(fd);
    const CsvReader::Sink row = [&](const std::vector<std::string>& cells, long long number) { import.Take(cells, number); };
    ReadEncoded(
        fd, import.encoding, [&](std::string_view text) { import.reader.Feed(text, row); },
        [&](long long read) {
          if (!import.header) ReserveForRows(kind, import.charset, size, read, import.columns.size(), import.sections);
        });
    import.reader.Finish(row);
  });
  if (import.header) throw Refusal{.reason = "no header row naming the fields", .input = shown};
  return std::move(import.sections);
}

// "3 sections", ", 2 already there" with --skip-existing, and ", 1 empty
// row skipped" after it where there were any.
std::string CountText(const Counts& counts, bool dryRun) {
  if (counts.echoList != nullptr) return counts.echoList->CountText(dryRun);
  const char* done = dryRun ? "would be appended" : "appended";
  std::string text = std::to_string(counts.sections) + (counts.sections == 1 ? " section " : " sections ") + done;
  if (counts.alreadyThere >= 0) text += ", " + std::to_string(counts.alreadyThere) + " already there";
  if (counts.emptyRows > 0)
    text += ", " + std::to_string(counts.emptyRows) + (counts.emptyRows == 1 ? " empty row" : " empty rows") + " skipped";
  return text + "\n";
}

// The sections in one write. A stop signal that comes meanwhile is only
// noted: it ends a wait, and is acted on after. What goes in is decided
// under the save's locks, from what the file holds then.
void Save(const std::string& path, const Decision& decide, FILE* err) {
  if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
  try {
    const auto note = [err](const std::string& name, long holder) { NoteLockWait(err, name, holder); };
    if (!SaveIntoFile(path, decide, note)) throw FileFaultOf(path, errno, IoAction::Create);
  } catch (const IoErrorStop& stop) {
    throw FileFaultOf(path, stop);
  } catch (const std::bad_alloc&) {
    throw FileFaultOf(path, ENOMEM, IoAction::Write);
  }
}

// After the save: -v's line, whose loss is a status of its own since the
// sections are in; and a stop that came meanwhile, after saying what went in.
int Saved(const Options& o, const ScriptStreams& io, const std::string& path, const Counts& counts) {
  int status = 0;
  if (o.verbose) {
    signal(SIGPIPE, SIG_IGN);  // a closed pipe is told as one, not by the signal
    if (!PutText(io.out, path + ": " + CountText(counts, false))) {
      PutText(io.err, std::string("kestrel-util: standard output: ") + std::strerror(errno) + "\n");
      status = kOutputLostStatus;
    }
  }
  if (const int sig = FileCalls.pendingStop()) {
    if (counts.sections > 0)
      PutText(io.err, "kestrel-util: " + std::to_string(counts.sections) + (counts.sections == 1 ? " section" : " sections") +
                          " appended to " + path + " before the stop\n");
    throw SignalStop{sig};
  }
  return status;
}

// The rows left out as already there, counted.
void Leftout(const Options& o, const DuplicateGuard& guard, Counts& counts) {
  counts.sections -= guard.SkippedInFile();
  if (o.skipExisting) counts.alreadyThere = guard.Skipped();
}

// The dry run: as far as the save would go without writing; a file it could
// not open or create fails here as it would there.
int DryRun(const Options& o, const ScriptStreams& io, const std::string& path, const Decision& decide,
           const DuplicateGuard& guard, Counts& counts) {
  if (counts.sections > 0 && !CouldAppend(path)) throw FileFaultOf(path, errno, IoAction::Create);
  PutOutput(io.out, ForLocale(counts.sections > 0 ? WouldAppend(path, decide, io.err) : ""));
  Leftout(o, guard, counts);
  if (o.verbose) PutText(io.err, path + ": " + CountText(counts, true));
  return 0;
}

// The answer to --version or --help.
int Answer(const ScriptStreams& io, std::string_view text) {
  PutOutput(io.out, text);
  return 0;
}

// What add and import take of the options together, in the order of the
// usage fault named first.
void CheckAppendOptions(const Options& o, const Kind& kind) {
  if (o.dir && o.dir->empty()) BadUsage(o.command, "--dir needs a directory ('.' for the current one)");
  if (o.skipExisting && o.allowDuplicates) BadUsage(o.command, "--skip-existing and --allow-duplicates exclude each other");
  CheckEchoListOptions(o, kind);
  if (o.command == "import" && !o.echoListFile && o.operands.size() != 2)
    BadUsage(o.command, o.operands.size() < 2 ? "no FILE given" : "one FILE only");
}

// What becomes of a section the same as another: an echo list leaves out
// the areas the file has, the options say for the rest.
Duplicates DuplicatesOf(const Options& o) {
  if (o.echoListFile) return Duplicates::SkipInFile;
  return o.allowDuplicates ? Duplicates::Allow : o.skipExisting ? Duplicates::Skip : Duplicates::Refuse;
}

// The sections of the command's input: add's fields, an import's rows or
// an echo list's lines.
std::string SectionsOf(const Options& o, const Kind& kind, const ValueCharset& charset, const ScriptStreams& io,
                       DuplicateGuard& guard, std::optional<EchoImport>& echoList, Counts& counts) {
  if (!echoList) return o.command == "add" ? AddSection(o, kind, charset, io, guard, counts)
                                           : ImportSections(o, kind, charset, io, guard, counts);
  std::string sections = echoList->Read(charset, io);
  counts.sections = echoList->Added();
  return sections;
}

// add and import: the sections made, the control directory found, and the
// save, or with --dry-run what it would append printed.
int RunAppend(const Options& o, const ScriptStreams& io) {
  const Kind& kind = KindOf(o);
  const ValueCharset charset = CharsetOf(o);
  CheckAppendOptions(o, kind);
  const bool echo = o.echoListFile.has_value();
  const std::string input = echo ? *o.echoListFile : o.command == "add" ? "" : o.operands[1];
  DuplicateGuard guard(kind, DuplicatesOf(o), InputShown(input), echo ? "line" : "row");
  std::optional<EchoImport> echoList;
  if (echo) echoList.emplace(o, kind, guard);
  Counts counts{.echoList = echo ? &*echoList : nullptr};
  // The line mode names the file and checks the answers against it while it
  // asks; otherwise a fault of the input is told before one of util.cfg.
  const bool asks = AsksFields(o, io);
  if (asks) LoadControlDirOf(o);
  const std::string sections = SectionsOf(o, kind, charset, io, guard, echoList, counts);
  if (!asks) LoadControlDirOf(o);
  const std::string path = ControlDir + kind.file.name;
  const Decision decide = [&](int fd) {
    if (echo) return echoList->Decide(fd, path, sections);
    return guard.Decide(fd, path, sections);
  };
  if (o.dryRun) return DryRun(o, io, path, decide, guard, counts);
  if (counts.sections > 0) Save(path, decide, io.err);
  Leftout(o, guard, counts);
  return Saved(o, io, path, counts);
}

int Run(const Options& o, const ScriptStreams& io) {
  if (o.version) return Answer(io, kVersionLine);
  if (o.command == "list") return RunList(o, io);
  if (o.command == "check") return RunCheck(o, io);
  if (o.help) return Answer(io, o.operands.empty() ? Usage(o.command) : ForLocale(FieldTable(KindOf(o))));
  return RunAppend(o, io);
}

}  // namespace

int RunScript(const std::vector<std::string>& args, const ScriptStreams& io) {
  try {
    Options o = ParseOptions(args);
    o.verbose = o.verbose || AsksFields(o, io);  // a session asked line by line hears what went in
    const int status = Run(o, io);
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
    return status;
  } catch (const UsageFault& fault) {
    PutText(io.err, fault.message + "\n");
    return kUsageStatus;
  } catch (const Refusal& r) {
    PutText(io.err, RefusalLine(r));
    return kRefusedStatus;
  } catch (const FileFault& fault) {
    PutText(io.err, FileFaultLine(fault));
    return fault.status;
  } catch (const std::bad_alloc&) {
    PutText(io.err, std::string("kestrel-util: ") + std::strerror(ENOMEM) + "\n");
    return kNoMemoryError;
  }
}
