// kestrel-util list: the sections of a kind's control file, one line each
// for a reader, or as CSV that import takes back to the same bytes. It
// reads under a shared lock, so that a save under way is never seen
// half-done, streams the file, and never writes it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "config/control_dir.h"
#include "files/files.h"
#include "files/io_error.h"
#include "forms/section_reader.h"
#include "script/command.h"
#include "script/echo_list.h"
#include "script/output_charset.h"
#include "script/section_fields.h"
#include "text/byte_scan.h"
#include "text/charset.h"

namespace {

std::string ListUsage() {
  return "Usage: kestrel-util list KIND [OPTION]...\n\n"
         "Prints the sections of KIND's control file: one line each, its identity first,\n"
         "or with --csv a CSV file that 'kestrel-util import KIND' takes back to the same\n"
         "bytes. The file is read under a shared lock and never written.\n\n"
         "KIND is one of " + KindNames() + ",\nor the name of its control file.\n\n"
         "  -d, --dir=DIR        the control directory (a missing / is added); without\n"
         "                       it, the first line of ./util.cfg, as the menu uses it\n"
         "      --csv            a header of the fields, then a row for every section;\n"
         "                       what cannot be given back is left out, and said on\n"
         "                       standard error\n"
         "      --echolist       (msgarea) an echo list, 'TAG description' a line, the\n"
         "                       tag the last part of BasePath; Hudson areas left out\n"
         "  -c, --charset=NAME   the charset of the output (default: the locale's)\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n\n"
         "Exit status: 0 when listed (an absent file lists nothing); 2 for a usage error;\n"
         "2, 3, 4, 5 or 100, the DOS error number, when the file cannot be read; 101 when\n"
         "the output cannot be written; 8 when memory ran short; 70 for a fault of the\n"
         "program's own; 128 + n when ended by signal n.\n";
}

// The terminal's width where the output goes to one, else 0: no fitting.
std::size_t Columns(FILE* out) {
  const int fd = fileno(out);
  if (fd < 0 || isatty(fd) != 1) return 0;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  const long n = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
  return n > 0 ? static_cast<std::size_t>(n) : 80;
}

// The fields a line shows, its identities' first.
std::vector<std::size_t> ShownOrder(const Kind& kind) {
  std::vector<std::size_t> order;
  auto add = [&](std::size_t f) {
    if (kind.fields[f].inSection && std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  };
  for (const Identity& identity : kind.identities)
    for (const IdentityPart& part : identity.parts) add(static_cast<std::size_t>(FieldOfValue(kind, part.value)));
  for (std::size_t f = 0; f < kind.fields.size(); ++f) add(f);
  return order;
}

// A CSV value (printable: a value with a control byte is never given back)
// in the charset, quoted as RFC 4180 quotes it (blanks around it too, so
// that no spreadsheet takes them off); false, and out as it was, where the
// charset lacks a character. The quote, the comma and the semicolon are the
// same bytes in every charset taken.
bool AppendCsvValue(const OutputCharset& charset, TextView cp866, std::string& out) {
  // Most values are ASCII that needs no quotes: the same bytes.
  if (AsciiWithout(cp866, ',', ';', '"') && (cp866.empty() || (cp866.front() != ' ' && cp866.back() != ' '))) {
    out += cp866;
    return true;
  }
  bool quoted = !cp866.empty() && (cp866.front() == ' ' || cp866.back() == ' ');
  for (std::size_t i = 0; i < cp866.size() && !quoted; ++i) quoted = cp866[i] == ',' || cp866[i] == ';' || cp866[i] == '"';
  if (!quoted) return EncodeText(charset, cp866, out);
  const std::size_t was = out.size();
  out += '"';
  for (std::size_t from = 0; from <= cp866.size();) {
    const std::size_t quote = std::min(cp866.find('"', from), cp866.size());
    if (!EncodeText(charset, cp866.substr(from, quote - from), out)) {
      out.resize(was);
      return false;
    }
    if (quote < cp866.size()) out += "\"\"";
    from = quote + 1;
  }
  out += '"';
  return true;
}

struct Lister {
  const Options& o;
  const Kind& kind;
  const ScriptStreams& io;
  const std::string& path;
  OutputCharset exact;
  Charset shown;
  std::size_t columns;
  std::vector<std::size_t> order;
  SectionFields fields;
  std::string out, line;

  void Warn(long long at, const std::string& what) const {
    PutText(io.err, "kestrel-util: " + path + ":" + std::to_string(at) + ": " + ForLocale(what) + "; left out\n");
  }
  void Flush(bool always) {
    if (always || out.size() >= (1 << 16)) {
      PutOutput(io.out, out);
      out.clear();
    }
  }
  void Header() {
    for (std::size_t f = 0; f < kind.fields.size(); ++f) out.append(f == 0 ? "" : ",").append(kind.fields[f].name);
    out += "\r\n";
  }
  void CsvRow() {
    const std::size_t start = out.size();
    for (std::size_t f = 0; f < kind.fields.size(); ++f) {
      if (f > 0) out += ',';
      const FieldRead& field = fields.fields[f];
      if (field.line == 0) continue;
      if (!field.problem.empty()) {
        Warn(field.line, std::string(kind.fields[f].name) + ": " + field.problem);
        continue;
      }
      if (!AppendCsvValue(exact, field.text, out))
        Warn(field.line, std::string(kind.fields[f].name) + ": '" + Text(field.text) + "' has characters " + exact.name + " lacks");
    }
    // A section of empty values is a row of them given on purpose, not a
    // spreadsheet's empty row that import passes over.
    if (out.size() - start == kind.fields.size() - 1) out.insert(start, "\"\"");
    out += "\r\n";
  }
  void PlainRow(const SectionRead& section) {
    line.clear();
    for (const std::size_t f : order)
      if (fields.fields[f].line != 0) line.append(line.empty() ? "" : "  ").append(kind.fields[f].name).append("=").append(fields.fields[f].text);
    for (const UnknownKey& u : section.unknown) line.append(line.empty() ? "" : "  ").append(u.key).append("=").append(u.value);
    if (columns > 0 && line.size() > columns) line.resize(columns);  // a CP866 byte is one column
    for (std::size_t i = 0; i < line.size();) {
      std::size_t end = i;  // printable ASCII goes as it is
      while (end < line.size() && static_cast<unsigned char>(line[end]) >= 0x20 && static_cast<unsigned char>(line[end]) < 0x7F) ++end;
      out.append(line, i, end - i);
      if (end < line.size()) out += shown.Bytes(static_cast<uint8_t>(line[end++]));
      i = end;
    }
    out += '\n';
  }
  void EchoLine(const SectionRead& section) {
    std::string why;
    if (!EchoListLine(kind, fields.values, line, why)) return Warn(section.line, why);
    if (!EncodeText(exact, line, out))
      return Warn(section.line, "'" + line + "' has characters " + exact.name + " lacks");
    out += '\n';
  }
  void Section(const SectionRead& section) {
    ReadBackFields(kind, section, fields);
    if (o.echoList) {
      EchoLine(section);
    } else if (o.csv) {
      CsvRow();
    } else {
      PlainRow(section);
    }
    Flush(false);
  }
  void Note(const ReadNoteAt& note) const {
    if (note.note == ReadNote::OtherSection) Warn(note.line, "a " + Text(note.text) + " section in " + kind.file.name);
    if (note.note == ReadNote::OutsideSection) Warn(note.line, "text outside a section");
    if (note.note == ReadNote::UnknownKey && o.csv)
      Warn(note.line, Text("'").append(note.text).append("' is not a key of ").append(kind.file.header));
  }
};

}  // namespace

int RunList(const Options& o, const ScriptStreams& io) {
  if (o.help) {
    PutOutput(io.out, ListUsage());
    return 0;
  }
  if (o.operands.size() != 1) BadUsage(o.command, o.operands.empty() ? "no KIND given" : "one KIND only");
  const Kind& kind = KindNamed(o, o.operands[0]);
  if (o.echoList && kind.name != "msgarea") BadUsage(o.command, "--echolist is for msgarea");
  if (o.echoList && o.csv) BadUsage(o.command, "--csv and --echolist exclude each other");
  const ValueCharset charset = CharsetOf(o);
  LoadControlDirOf(o);
  const std::string path = ControlDir + kind.file.name;
  Lister lister{o, kind, io, path, OpenOutputCharset(charset), BuildCharset(charset.name, ""), Columns(io.out), ShownOrder(kind), {}, {}, {}};
  if (o.csv) lister.Header();
  const int fd = OpenControlFileToRead(path, io.err);
  if (fd < 0) {
    lister.Flush(true);  // an absent file holds no sections
    return 0;
  }
  ReadThenClose(fd, path, [&] {
    // Every byte looked at: a value with a control byte cannot be given back.
    SectionReader reader(
        kind.file, [&](const SectionRead& s) { lister.Section(s); }, [&](const ReadNoteAt& n) { lister.Note(n); },
        /*scanBytes=*/true);
    ReadSections(fd, kToTheEnd, kInputRead, reader);
  });
  lister.Flush(true);
  return 0;
}
