// What the commands share: the kinds named, the charset and the control
// directory taken from the options, a control file opened to be read, what
// a save would append to it, the note of a long wait for a lock, and the
// output in the locale's charset.
#include "script/command.h"

#include <cerrno>

#include "config/control_dir.h"
#include "files/files.h"
#include "files/io_error.h"
#include "script/input_encoding.h"
#include "script/refusal.h"
#include "text/charset.h"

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
  if (!PutText(out, text)) throw FileError{"standard output", errno, DosErrorFor(errno, IoAction::Write)};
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
      throw UsageError{"kestrel-util: " + std::string(kUtilCfg) + ": its first line is " +
                       (length > kControlDirLineTold ? "over " + std::to_string(kControlDirLineTold) : std::to_string(length)) +
                       " characters long, and the menu takes only the first " + std::to_string(ControlDir.size()) +
                       ": give the directory with --dir"};
  } catch (const IoErrorStop& stop) {
    throw FileError{kUtilCfg, stop.error, stop.code};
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
    throw FileError{path, stop.error, stop.code};
  }
  const int e = errno;
  if (e == ENOENT && FindOrdinaryFile(path) == FileSearch::Absent) return -1;
  throw FileError{path, e, DosErrorFor(e, IoAction::Create)};
}

// What a save would append, decided as the save decides it, from the file
// as it stands, read under a shared lock. Nothing is written.
std::string_view WouldAppend(const std::string& path, const Decision& decide, FILE* err) {
  const int fd = OpenControlFileToRead(path, err);
  if (fd < 0) return decide(-1);  // nothing there to be the same as
  try {
    const std::string_view kept = decide(fd);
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
