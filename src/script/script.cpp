#include "script/script.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "config/control_dir.h"
#include "text/charset.h"
#include "files/files.h"
#include "files/io_error.h"
#include "files/stop.h"
#include "forms/section_reader.h"
#include "script/command.h"
#include "script/csv_reader.h"
#include "script/duplicates.h"
#include "script/fields.h"
#include "script/kinds.h"
#include "script/refusal.h"

#ifndef KESTREL_VERSION
#error "KESTREL_VERSION comes from the build"
#endif

namespace {

std::string Usage(const std::string& command) {
  const bool add = command == "add";
  const std::string what = add ? "[FIELD=VALUE]..." : "FILE";
  return "Usage: kestrel-util " + command + " KIND [OPTION]... " + what + "\n\n" +
         (add ? "Appends one section of KIND, built from the fields given, to its control file.\n"
              : "Appends one section of KIND for every row of FILE, a CSV file whose header row names\n"
                "the fields, to its control file; FILE - is standard input. One bad row and none goes in.\n") +
         "The section is exactly what the form of that kind writes for the same answers.\n"
         "A row that is the same section to the board as one in the file (its name, its path:\n"
         "'kestrel-util " + command + " KIND --help' says what) is refused, and nothing is written.\n\n"
         "KIND is one of " + KindNames() + ",\nor the name of its control file (filearea.ctl, ...); 'kestrel-util " +
         command + " KIND --help' lists its fields.\n\n"
         "  -d, --dir=DIR        the control directory (a missing / is added); without it, the\n"
         "                       first line of ./util.cfg, as the menu uses it\n"
         "  -c, --charset=NAME   the charset of the values (default: the locale's)\n"
         "  -n, --dry-run        print the sections that would be appended, and write nothing\n"
         "  -v, --verbose        name the file and how many sections went in\n"
         "      --skip-existing  leave out the rows already in the file, and count them\n"
         "      --allow-duplicates  append them all the same\n"
         "  -h, --help           show this help (with KIND, its fields) and exit\n"
         "  -V, --version        show the version and exit\n\n"
         "Exit status: 0 when appended; 1 when a field, a value or a row is refused (nothing is\n"
         "written); 2 for a usage error; 2, 3, 4, 5, 100 or 101, the DOS error number, when a file\n"
         "cannot be read or written; 128 + n when ended by signal n.\n";
}

// The long options without a short one.
enum : int { kCsv = 256, kSkipExisting, kAllowDuplicates };

// Which options a command takes, by the short letter or the code above.
bool TakesOption(const std::string& command, int option) {
  switch (option) {
    case 'd': case 'h': case 'V': return true;
    case 'c': return command != "check";
    case kCsv: return command == "list";
    default: return command == "add" || command == "import";
  }
}

// The GNU way: options anywhere among the operands, --opt=value or --opt
// value, clustered short options, -- ending them.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  o.command = args[0];
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  static const option kLong[] = {
      {"dir", required_argument, nullptr, 'd'},     {"charset", required_argument, nullptr, 'c'},
      {"dry-run", no_argument, nullptr, 'n'},       {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
      {"csv", no_argument, nullptr, kCsv},          {"skip-existing", no_argument, nullptr, kSkipExisting},
      {"allow-duplicates", no_argument, nullptr, kAllowDuplicates},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 0;  // a fresh start, whatever parsed before
  const int argc = static_cast<int>(args.size());
  for (int c; (c = getopt_long(argc, argv.data(), ":d:c:nvhV", kLong, nullptr)) != -1;) {
    const std::string given = optind > 0 && optind <= argc ? argv[static_cast<std::size_t>(optind - 1)] : "";
    const bool isLong = given.rfind("--", 0) == 0;
    const std::string name = isLong ? given.substr(0, given.find('=')) : std::string("-") + static_cast<char>(optopt);
    if (c != ':' && c != '?' && !TakesOption(o.command, c))
      BadUsage(o.command, "option '" + (isLong ? name : "-" + std::string(1, static_cast<char>(c))) + "' is not one of " +
                              o.command + "'s");
    switch (c) {
      case 'd': o.dir = optarg; break;
      case 'c': o.charset = optarg; break;
      case 'n': o.dryRun = true; break;
      case 'v': o.verbose = true; break;
      case 'h': o.help = true; break;
      case 'V': o.version = true; break;
      case kCsv: o.csv = true; break;
      case kSkipExisting: o.skipExisting = true; break;
      case kAllowDuplicates: o.allowDuplicates = true; break;
      case ':': BadUsage(o.command, "option '" + name + "' needs a value");
      default:
        if (optopt != 0 && isLong) BadUsage(o.command, "option '" + name + "' takes no value");
        BadUsage(o.command, "unknown option '" + (isLong ? given : name) + "'");
    }
  }
  for (int i = optind; i < argc; ++i) o.operands.push_back(argv[static_cast<std::size_t>(i)]);
  return o;
}


std::string RefusalLine(const Refusal& r) {
  std::string line = "kestrel-util: ";
  if (!r.input.empty()) line += r.input + ": ";
  if (r.row > 0) line += "row " + std::to_string(r.row) + ": ";
  return line + ForLocale((r.field.empty() ? "" : r.field + ": ") + r.reason) + r.file + "\n";
}

const Kind& KindOf(const Options& o) {
  if (o.operands.empty()) BadUsage(o.command, "no KIND given");
  return KindNamed(o, o.operands[0]);
}

// The add command's one section.
std::string AddSection(const Options& o, const Kind& kind, const ValueCharset& charset, DuplicateGuard& guard, int& count) {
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
  count = 1;
  return sections;
}

// Room for all the sections an input of size bytes can make, so that they
// are never copied to a larger place as they grow: a row has at least a byte
// a column, and makes at most the section of empty values (its choices and
// boxes a little longer) and its own bytes. The pages not written are
// never taken from the system.
void ReserveForRows(const Kind& kind, const ValueCharset& charset, long long size, std::size_t columns, std::string& out) {
  if (size <= 0 || columns == 0 || size > (1LL << 30)) return;
  std::string empty;
  AppendSection(kind, {}, charset, empty);
  const auto bytes = static_cast<std::size_t>(size);
  out.reserve((bytes / columns + 1) * (empty.size() + 64) + bytes);
}

// The import command's sections, a row at a time as the file comes in.
std::string ImportSections(const Options& o, const Kind& kind, const ValueCharset& charset, const ScriptStreams& io,
                           DuplicateGuard& guard, int& count) {
  const std::string& name = o.operands[1];
  const std::string shown = name == "-" ? "standard input" : name;
  std::string sections;
  std::vector<Text> values;
  std::vector<int> columns;
  std::vector<GivenField> given;
  bool header = true;
  long long inputSize = -1;
  auto row = [&](const std::vector<std::string>& cells, int number) {
    try {
      if (header) {
        std::vector<bool> taken(kind.fields.size());
        for (const std::string& cell : cells) columns.push_back(HeaderField(kind, cell, charset, taken));
        header = false;
        ReserveForRows(kind, charset, inputSize, columns.size(), sections);
        return;
      }
      if (cells.size() != columns.size())
        throw Refusal{.reason = std::to_string(cells.size()) + (cells.size() == 1 ? " field" : " fields") + ", the header has " +
                                std::to_string(columns.size())};
      given.clear();
      for (std::size_t i = 0; i < cells.size(); ++i) given.push_back({columns[i], cells[i]});
      const std::size_t from = sections.size();
      AppendSection(kind, given, charset, sections, &values);
      if (guard.AddRow(values, number, sections, from)) ++count;
    } catch (Refusal& r) {
      r.row = number;
      throw;
    }
  };
  try {
    const int fd = name == "-" ? io.in : OpenInput(name);
    inputSize = InputSize(fd);
    CsvReader reader;
    std::string piece(1 << 16, '\0');
    try {
      for (std::size_t n; (n = ReadInput(fd, piece.data(), piece.size())) > 0;) {
        reader.Feed(std::string_view(piece.data(), n), row);
        if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
      }
      reader.Finish(row);
    } catch (...) {
      if (fd != io.in) CloseInput(fd);
      throw;
    }
    if (fd != io.in) CloseInput(fd);
  } catch (const IoErrorStop& stop) {
    throw FileError{shown, stop.error, stop.code};
  } catch (Refusal& r) {
    r.input = shown;
    throw;
  }
  if (header) throw Refusal{.reason = "no header row naming the fields", .input = shown};
  return sections;
}

std::string CountText(int count) { return std::to_string(count) + (count == 1 ? " section" : " sections"); }

// The sections in one write. A stop signal that comes meanwhile is only
// noted: it ends the wait for another copy's lock, and is acted on after.
// What goes in is decided under the save's lock, from what the file holds.
void Save(const std::string& path, const std::string& sections, DuplicateGuard& guard) {
  try {
    std::optional<AppendFile> file = OpenForAppend(path);
    if (!file) throw FileError{path, errno, DosErrorFor(errno, IoAction::Create)};
    std::string_view kept;
    try {
      kept = guard.Decide(file->fd, file->oldSize, path, sections);
    } catch (...) {
      CloseUnsaved(*file);
      throw;
    }
    if (kept.empty()) return CloseUnsaved(*file);
    AppendAndClose(*file, kept);
  } catch (const IoErrorStop& stop) {
    throw FileError{path, stop.error, stop.code};
  }
}

// What a save would append, decided the same way from the file as it
// stands, read under a shared lock. Nothing is written.
std::string_view WouldAppend(const std::string& path, const std::string& sections, DuplicateGuard& guard) {
  const int fd = OpenControlFileToRead(path);
  if (fd < 0) return sections;  // nothing there to be the same as
  try {
    const std::string_view kept = guard.Decide(fd, std::numeric_limits<long long>::max(), path, sections);
    CloseRead(fd);
    return kept;
  } catch (const IoErrorStop& stop) {
    CloseRead(fd);
    throw FileError{path, stop.error, stop.code};
  } catch (...) {
    CloseRead(fd);
    throw;
  }
}

std::string Counted(const Options& o, int count, const DuplicateGuard& guard) {
  const int appended = count - guard.SkippedInFile();
  return CountText(appended) + (o.dryRun ? " would be appended" : " appended") +
         (o.skipExisting ? ", " + std::to_string(guard.Skipped()) + " already there" : "") + "\n";
}

int Run(const Options& o, const ScriptStreams& io) {
  if (o.version) {
    PutOutput(io.out, "kestrel-util " KESTREL_VERSION "\n");
    return 0;
  }
  if (o.command == "list") return RunList(o, io);
  if (o.command == "check") return RunCheck(o, io);
  if (o.help) {
    PutOutput(io.out, o.operands.empty() ? Usage(o.command) : ForLocale(FieldTable(KindOf(o))));
    return 0;
  }
  const Kind& kind = KindOf(o);
  const ValueCharset charset = CharsetOf(o);
  if (o.dir && o.dir->empty()) BadUsage(o.command, "--dir needs a directory ('.' for the current one)");
  if (o.skipExisting && o.allowDuplicates) BadUsage(o.command, "--skip-existing and --allow-duplicates exclude each other");
  const bool add = o.command == "add";
  if (!add && o.operands.size() != 2) BadUsage(o.command, o.operands.size() < 2 ? "no FILE given" : "one FILE only");
  const Duplicates duplicates = o.allowDuplicates ? Duplicates::Allow : o.skipExisting ? Duplicates::Skip : Duplicates::Refuse;
  DuplicateGuard guard(kind, duplicates, add ? "" : o.operands[1] == "-" ? "standard input" : o.operands[1]);
  int count = 0;
  const std::string sections =
      add ? AddSection(o, kind, charset, guard, count) : ImportSections(o, kind, charset, io, guard, count);

  SetControlDirOf(o);
  const std::string path = ControlDir + kind.file.name;
  if (o.dryRun) {
    PutOutput(io.out, ForLocale(count > 0 ? WouldAppend(path, sections, guard) : ""));
    if (o.verbose) PutText(io.err, path + ": " + Counted(o, count, guard));
    return 0;
  }
  if (count > 0) Save(path, sections, guard);
  if (o.verbose) PutOutput(io.out, path + ": " + Counted(o, count, guard));
  return 0;
}

}  // namespace

int RunScript(const std::vector<std::string>& args, const ScriptStreams& io) {
  try {
    const int status = Run(ParseOptions(args), io);
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
    return status;
  } catch (const UsageError& e) {
    PutText(io.err, e.message + "\n");
    return kUsageStatus;
  } catch (const Refusal& r) {
    PutText(io.err, RefusalLine(r));
    return kRefusedStatus;
  } catch (const FileError& e) {
    PutText(io.err, "kestrel-util: " + e.file + ": " + std::strerror(e.error) + "\n");
    return e.status;
  }
}
