// kestrel-util check: each control file read as the board reads it, and
// every fault found told on a line of its own, FILE:LINE: what, as
// compilers tell theirs. It reads under a shared lock and never writes.
#include <algorithm>
#include <cstdio>

#include "config/control_dir.h"
#include "files/files.h"
#include "files/io_error.h"
#include "forms/section_reader.h"
#include "script/command.h"
#include "script/same_sections.h"
#include "script/section_fields.h"

namespace {

std::string CheckUsage() {
  return "Usage: kestrel-util check [KIND]... [OPTION]...\n\n"
         "Reads the control files of the KINDs (all six without one) as the board reads\n"
         "them, and prints every fault found as FILE:LINE: what. The files are read under\n"
         "a shared lock and never written; an absent file has no faults.\n\n"
         "Faults: a key missing from a section, or one its kind does not have; a value\n"
         "longer than its form's input, or not one of its choices; a section the same to\n"
         "the board as another (both lines); a Ctrl-Z further than 128 bytes from the\n"
         "end, bytes after it; a line without CR LF, a last line without a line end; a\n"
         "byte outside CP866's printable characters.\n\n"
         "KIND is one of " + KindNames() + ",\nor the name of its control file.\n\n"
         "  -d, --dir=DIR        the control directory (a missing / is added); without\n"
         "                       it, the first line of ./util.cfg, as the menu uses it\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n\n"
         "Exit status: 0 when nothing is found; 1 when something is; 2 for a usage error;\n"
         "2, 3, 4, 5 or 100, the DOS error number, when a file cannot be read; 101 when\n"
         "the output cannot be written; 8 when memory ran short; 70 for a fault of the\n"
         "program's own; 128 + n when ended by signal n.\n";
}

struct Finding {
  long long line;
  std::string what;  // CP866
};

// Gathers the faults of one file. Notes and field problems wait in pending, then go as text to
// out; identity keys go to same, which reports repeats through the callback that CheckFile gives
// it. kind, io and path are references and must outlive the checker.
struct Checker {
  const Kind& kind;
  const ScriptStreams& io;
  const std::string& path;
  SameSections same;
  SectionFields fields = {};
  // Used by the repeated passes alone; the first pass takes its values from fields.
  std::vector<TextView> values = std::vector<TextView>(kind.valueCount);
  std::string key = {}, out = {};
  std::vector<Finding> pending = {};  // said in their lines' order once the section is read
  // LF-only lines are counted rather than queued, so a file full of them gets one finding; lfFirst
  // is 0 until the first is met.
  long long lfFirst = 0, lfMore = 0;
  long long found = 0;

  // The findings stay in CP866 up to here, where ForLocale converts them; the path goes out as it
  // is. found counts every line said and later decides the exit status.
  void Say(long long line, const std::string& what) {
    out += path + ":" + std::to_string(line) + ": " + ForLocale(what) + "\n";
    ++found;
    // Written out from 64 KiB on, so that a file with many faults does not pile up its whole
    // report in memory.
    if (out.size() >= (1 << 16)) Flush();
  }
  void Flush() {
    PutOutput(io.out, out);
    out.clear();
  }
  void SayPending() {
    std::stable_sort(pending.begin(), pending.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    for (const Finding& f : pending) Say(f.line, f.what);
    pending.clear();
  }
  void Later(long long line, std::string what) {
    pending.push_back({line, std::move(what)});
    // Bounds the memory a faulty section can take; past 4096 findings the line order holds within
    // each batch, not across them.
    if (pending.size() >= 4096) SayPending();
  }

  // n.number changes its meaning with the note: the byte's value, the line where a repeated key
  // first stood, or a count of bytes.
  void Note(const ReadNoteAt& n) {
    const std::string text(n.text);
    switch (n.note) {
      case ReadNote::LfAlone:
        if (lfFirst == 0) lfFirst = n.line;
        else ++lfMore;
        return;
      case ReadNote::NoLineEnd: return Later(n.line, "the last line has no line end");
      case ReadNote::NotPrintable: {
        char why[64];
        // A two-digit value makes 50 characters, which fit with the closing null; a byte 7 shows
        // as 0x07.
        std::snprintf(why, sizeof why, "a byte outside CP866's printable characters (0x%02llX)", n.number);
        return Later(n.line, why);
      }
      case ReadNote::OutsideSection: return Later(n.line, "text outside a section");
      case ReadNote::OtherSection: return Later(n.line, "a " + text + " section, which " + kind.file.name + " does not hold");
      case ReadNote::UnknownKey: return Later(n.line, "'" + text + "' is not a key of " + std::string(kind.file.header));
      case ReadNote::RepeatedKey: return Later(n.line, text + " again (first on line " + std::to_string(n.number) + ")");
      case ReadNote::MissingKey: return Later(n.line, std::string(kind.file.header) + " without its " + text + " line");
      case ReadNote::Undecorated: {
        // The note does not say which decoration was due, so it is looked up by key; any key not
        // marked Quoted is told as lacking its "+".
        const bool quoted = std::any_of(kind.file.keys.begin(), kind.file.keys.end(),
                                        [&](const KeyLine& k) { return k.key == n.text && k.decor == Decor::Quoted; });
        return Later(n.line, text + (quoted ? ": the value is not in double quotes" : ": the value does not begin with a \"+\""));
      }
      case ReadNote::EarlyMark:
        return Later(n.line, "a Ctrl-Z " + std::to_string(n.number) +
                                 " bytes before the end: the board reads no further, and a save appends after the last byte");
      case ReadNote::AfterMark:
        return Later(n.line, std::to_string(n.number) + " bytes after the Ctrl-Z, which the board does not read");
    }
  }

  // The identities of the section on line, by its values (SectionValues),
  // for the sections the same as another.
  void Keys(const std::vector<TextView>& values, long long line) {
    for (std::size_t i = 0; i < kind.identities.size(); ++i) {
      key.clear();
      // An identity for which IdentityKey returns false is left out of the comparison. The index i
      // goes along so that the callback can name the identity that matched.
      if (IdentityKey(kind, kind.identities[i], values, key)) same.Add(i, key, line);
    }
  }

  // The section's own findings are said before its keys are added, so that a repeat reported
  // during Add follows them.
  void Section(const SectionRead& section) {
    ReadBackFields(kind, section, fields);
    for (std::size_t f = 0; f < kind.fields.size(); ++f) {
      const FieldRead& field = fields.fields[f];
      if (field.line != 0 && !field.problem.empty() && !field.unprintable)  // that one the line's note tells
        Later(field.line, std::string(kind.fields[f].name) + ": " + field.problem);
    }
    SayPending();
    Keys(fields.values, section.line);
  }
};

// The faults of one file, said on io.out; how many.
long long CheckFile(const Kind& kind, const std::string& path, const ScriptStreams& io) {
  const int fd = OpenControlFileToRead(path, io.err);
  // OpenControlFileToRead returns -1 for an absent file alone; other failures to open leave as a
  // FileFault.
  if (fd < 0) return 0;  // nothing to hold a fault
  // The callback refers to checker inside its own initializer, so it may run only once checker is
  // complete, and checker must stay where it is: a copy would still report into this one.
  Checker checker{kind, io, path, SameSections(InputSize(fd), [&](long long line, long long first, std::size_t identity) {
                    checker.Say(line, std::string(kind.identities[identity].name) + ": the same as on line " + std::to_string(first));
                  })};
  // All passes run inside this call because fd is closed when it ends, also by an exception; an
  // IoErrorStop leaves it as a FileFault carrying the path, which RunCheck compares.
  ReadThenClose(fd, path, [&] {
    SectionReader reader(
        kind.file, [&](const SectionRead& s) { checker.Section(s); }, [&](const ReadNoteAt& n) { checker.Note(n); },
        /*scanBytes=*/true);
    ReadSections(fd, kToTheEnd, kInputRead, reader);
    // Notes made after the last section have no later Section call to say them.
    checker.SayPending();
    if (checker.lfFirst > 0)
      checker.Say(checker.lfFirst, "the line ends in LF alone, not CR LF" +
                                       (checker.lfMore > 0 ? " (and " + std::to_string(checker.lfMore) + " more lines after it)"
                                                           : std::string()));
    if (!checker.same.End()) {
      // More keys than room: read again, a share of them at a time.
      const std::size_t shares = checker.same.Shares();
      for (std::size_t share = 0; share < shares; ++share) {
        checker.same.Begin(share, shares);
        // This reader gets no note callback and collects keys alone, so the extra passes do not
        // tell the first pass's faults again.
        SectionReader keys(kind.file, [&](const SectionRead& s) {
          SectionValues(kind, s, checker.values);
          checker.Keys(checker.values, s.line);
        });
        ReadSections(fd, kToTheEnd, kInputRead, keys);
        checker.same.End();
      }
    }
  });
  // Puts out what stayed below the 64 KiB mark, before the next file's findings or error line.
  checker.Flush();
  return checker.found;
}

}  // namespace

int RunCheck(const Options& o, const ScriptStreams& io) {
  if (o.help) {
    PutOutput(io.out, CheckUsage());
    return 0;
  }
  std::vector<const Kind*> kinds;
  // Kinds are compared by address, so one named twice is checked once, at its first place.
  for (const std::string& name : o.operands)
    if (const Kind* kind = &KindNamed(o, name); std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  if (o.operands.empty())
    for (const Kind& kind : Kinds()) kinds.push_back(&kind);
  // Must come before the loop, whose paths are built from the ControlDir it sets.
  LoadControlDirOf(o);
  int status = 0;
  long long found = 0;
  for (const Kind* kind : kinds) {
    const std::string path = ControlDir + kind->file.name;
    try {
      found += CheckFile(*kind, path, io);
    } catch (const FileFault& fault) {
      // PutOutput throws the same type with "standard output" as its file, so the name tells a
      // failed write from an unreadable control file.
      if (fault.file != path) throw;  // the output itself failed
      // The others are checked all the same; the status tells of this one.
      PutText(io.err, FileFaultLine(fault));
      // The first unreadable file sets the status: failures with 5 and then 2 end in 5.
      if (status == 0) status = fault.status;
    }
  }
  // A read failure outranks findings: three faults in one file and status 5 from another give 5.
  return status != 0 ? status : found > 0 ? kRefusedStatus : 0;
}
