// What the commands share: their faults made and worded, the kinds named,
// the charset and the control directory taken from the options, a control
// file opened to be read, what a save would append to it, the note of a
// long wait for a lock, and the output in the locale's charset.
#include "script/command.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "config/control_dir.h"
#include "files/files.h"
#include "files/io_error.h"
#include "script/input_encoding.h"
#include "script/refusal.h"
#include "text/charset.h"

void BadUsage(const std::string& command, const std::string& what) {
  throw UsageFault{"kestrel-util: " + what + "; try 'kestrel-util " + command + " --help'"};
}

FileFault FileFaultOf(const std::string& file, const IoErrorStop& stop) {
  if (stop.writerSignal != 0)
    return {file, "the save's writer process was ended by " + SignalName(stop.writerSignal) + "; the file is as it was", stop.code};
  std::string reason = std::strerror(stop.error);
  if (stop.code == kNotPutBackError) reason += "; the file could not be put back as it was: it may hold part of the sections";
  return {file, reason, stop.code};
}

FileFault FileFaultOf(const std::string& file, int errnoValue, IoAction action) {
  return {file, std::strerror(errnoValue), DosErrorFor(errnoValue, action)};
}

std::string FileFaultLine(const FileFault& fault) { return "kestrel-util: " + fault.file + ": " + fault.reason + "\n"; }

namespace {

// A descriptor the command opened, closed by close when the reading of it
// ends, however it ends; -1 for none.
struct ClosedAtEnd {
  int fd;
  void (*close)(int);
  ~ClosedAtEnd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

void ReadThenClose(int fd, const std::string& path, const std::function<void()>& read) {
  const ClosedAtEnd closed{fd, CloseRead};
  try {
    read();
  } catch (const IoErrorStop& stop) {
    throw FileFaultOf(path, stop);
  }
}

std::string InputShown(const std::string& name) { return name == "-" ? "standard input" : name; }

void ReadCommandInput(const std::string& name, int in, const std::function<void(int fd)>& read) {
  const std::string shown = InputShown(name);
  try {
    const int fd = name == "-" ? in : OpenInput(name);
    const ClosedAtEnd closed{name == "-" ? -1 : fd, CloseInput};
    read(fd);
  } catch (const IoErrorStop& stop) {
    throw FileFaultOf(shown, stop);
  } catch (Refusal& r) {
    r.input = shown;
    throw;
  } catch (const std::bad_alloc&) {
    throw FileFaultOf(shown, ENOMEM, IoAction::Read);
  }
}

// CP866 text in the locale's charset, its line ends (CR LF or LF) as line
// feeds; a glyph the charset lacks as its plain stand-in.
std::string ForLocale(TextView cp866) {
  static const Charset charset = BuildCharset(LocaleCodeset(), "");
  std::string out;
  out.reserve(cp866.size() + cp866.size() / 2);
  for (std::size_t i = 0; i < cp866.size(); ++i) {
    if (cp866[i] == '\n') {
      out += '\n';
    } else if (cp866[i] == '\r' && i + 1 < cp866.size() && cp866[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else {
      out += charset.Bytes(static_cast<uint8_t>(cp866[i]));
    }
  }
  return out;
}

// The output of a command: an error on it ends the command as an I/O error.
void PutOutput(FILE* out, std::string_view text) {
  if (!PutText(out, text)) throw FileFaultOf("standard output", errno, IoAction::Write);
}

const Kind& KindNamed(const Options& o, const std::string& name) {
  const Kind* kind = FindKind(name);
  if (kind == nullptr) BadUsage(o.command, "unknown kind '" + name + "'; one of " + KindNames());
  return *kind;
}

// The charset the values come in; for an import, until its file's first
// bytes tell otherwise (a UTF-16 charset is taken only from them).
ValueCharset CharsetOf(const Options& o) {
  try {
    if (o.command == "import" && o.charset && IsUtf16Name(*o.charset)) return OpenValueCharset("UTF-8");
    ValueCharset charset = OpenValueCharset(o.charset ? *o.charset : LocaleCodeset());
    charset.hintRussian = !o.charset && charset.utf8;
    return charset;
  } catch (const Refusal& r) {
    BadUsage(o.command, r.reason);
  }
}

// The control directory the command saves into: --dir, or util.cfg's line
// as the menu takes it, so long as the menu takes all of it.
void LoadControlDirOf(const Options& o) {
  if (o.dir && o.dir->empty()) BadUsage(o.command, "--dir needs a directory ('.' for the current one)");
  if (o.dir) {
    ControlDir = *o.dir + (o.dir->back() == '/' ? "" : "/");
    return;
  }
  try {
    const std::size_t length = LoadControlDirWhole();
    if (length > ControlDir.size())
      throw UsageFault{"kestrel-util: " + std::string(kUtilCfg) + ": its first line is " +
                       (length > kControlDirLineTold ? "over " + std::to_string(kControlDirLineTold) : std::to_string(length)) +
                       " characters long, and the menu takes only the first " + std::to_string(ControlDir.size()) +
                       ": give the directory with --dir"};
  } catch (const IoErrorStop& stop) {
    throw FileFaultOf(kUtilCfg, stop);
  }
}

// The line a command prints when a wait for another holder's lock lasts.
void NoteLockWait(FILE* err, const std::string& name, long holder) {
  PutText(err, "kestrel-util: " + name + " is locked by " +
                   (holder > 0 ? "process " + std::to_string(holder) : std::string("another program")) + "; waiting\n");
}

int OpenControlFileToRead(const std::string& path, FILE* err) {
  try {
    const int fd = OpenToRead(path, [err](const std::string& name, long holder) { NoteLockWait(err, name, holder); });
    if (fd >= 0) return fd;
  } catch (const IoErrorStop& stop) {
    throw FileFaultOf(path, stop);
  }
  const int e = errno;
  if (e == ENOENT && FindOrdinaryFile(path) == FileSearch::Absent) return -1;
  throw FileFaultOf(path, e, IoAction::Create);
}

// What a save would append, decided as the save decides it, from the file
// as it stands, read under a shared lock. Nothing is written.
std::string_view WouldAppend(const std::string& path, const Decision& decide, FILE* err) {
  const int fd = OpenControlFileToRead(path, err);
  if (fd < 0) return decide(-1);  // nothing there to be the same as
  std::string_view kept;
  ReadThenClose(fd, path, [&] { kept = decide(fd); });
  return kept;
}
