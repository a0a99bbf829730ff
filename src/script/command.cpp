// What the commands share: the kinds named, the charset and the control
// directory taken from the options, a control file opened to be read, and
// the output in the locale's charset.
#include "script/command.h"

#include <cerrno>

#include "config/control_dir.h"
#include "files/files.h"
#include "files/io_error.h"
#include "script/refusal.h"
#include "text/charset.h"

std::string KindNames() {
  std::string names;
  for (const Kind& kind : Kinds()) names += (names.empty() ? "" : ", ") + std::string(kind.name);
  return names;
}

void BadUsage(const std::string& command, const std::string& what) {
  throw UsageError{"kestrel-util: " + what + "; try 'kestrel-util " + command + " --help'"};
}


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

void PutOutput(FILE* out, std::string_view text) {
  if (!PutText(out, text)) throw FileError{"standard output", errno, DosErrorFor(errno, IoAction::Write)};
}

const Kind& KindNamed(const Options& o, const std::string& name) {
  const Kind* kind = FindKind(name);
  if (kind == nullptr) BadUsage(o.command, "unknown kind '" + name + "'; one of " + KindNames());
  return *kind;
}

ValueCharset CharsetOf(const Options& o) {
  try {
    return OpenValueCharset(o.charset ? *o.charset : LocaleCodeset());
  } catch (const Refusal& r) {
    BadUsage(o.command, r.reason);
  }
}

void SetControlDirOf(const Options& o) {
  if (o.dir && o.dir->empty()) BadUsage(o.command, "--dir needs a directory ('.' for the current one)");
  if (o.dir) {
    ControlDir = *o.dir + (o.dir->back() == '/' ? "" : "/");
    return;
  }
  try {
    LoadControlDir();
  } catch (const IoErrorStop& stop) {
    throw FileError{kUtilCfg, stop.error, stop.code};
  }
}

int OpenControlFileToRead(const std::string& path) {
  try {
    const int fd = OpenToRead(path);
    if (fd >= 0) return fd;
  } catch (const IoErrorStop& stop) {
    throw FileError{path, stop.error, stop.code};
  }
  const int e = errno;
  if (e == ENOENT && FindOrdinaryFile(path) == FileSearch::Absent) return -1;
  throw FileError{path, e, DosErrorFor(e, IoAction::Create)};
}

