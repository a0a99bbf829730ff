// The save into a control file: SaveIntoFile.
//
// It promises that afterwards the file holds exactly its old bytes, or its
// old bytes up to the Ctrl-Z cut and the whole new section, flushed; that
// a file it makes appears whole or not at all; that every program that
// locks the file, and every other copy of this one, takes turns with it;
// that a failure undoes what this save wrote and nothing else; and that
// the report says what the file holds.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_helpers.h"
#include "files/files.h"
#include "files/io_error.h"
#include "files/save_steps.h"
#include "files/stop.h"

namespace {

// The size of the locked file, and where the section goes: over the first
// Ctrl-Z of its last kCtrlZWindow bytes, or at its end.
template <typename Cleanup>
void FindEndOfFileMark(AppendFile& file, Cleanup cleanup) {
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(file.fd, &st); }) != 0) Fail(errno, IoAction::Read, kSaveRead, cleanup);
  file.oldSize = st.st_size;
  const long long from = file.oldSize > kCtrlZWindow ? file.oldSize - kCtrlZWindow : 0;
  std::string last(static_cast<std::size_t>(file.oldSize - from), '\0');
  if (!ReadAll(file.fd, last.data(), last.size(), from)) Fail(errno, IoAction::Read, kSaveRead, cleanup);
  const auto ctrlZ = last.find('\x1a');
  file.writeAt = ctrlZ == std::string::npos ? file.oldSize : from + static_cast<long long>(ctrlZ);
  file.tail = ctrlZ == std::string::npos ? std::string() : last.substr(ctrlZ);
}

// A file system that keeps no second name of a file, or renames no other way.
bool Refuses(int e) { return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL; }

enum class Made { Whole, NameTaken, Nothing, Refused, Unmade };

// The new file given name once it is whole: link() fails where the name
// appeared meanwhile. Where the file system keeps no second name, a rename
// that refuses to replace does the same. Unmade where neither can.
Made GiveName(const std::string& fresh, const std::string& name) {
  auto removeFresh = [&] { Retry([&] { return FileCalls.unlink(fresh.c_str()); }); };
  if (Retry([&] { return FileCalls.link(fresh.c_str(), name.c_str()); }) == 0) {
    removeFresh();  // where it stays, a later save removes it
    return Made::Whole;
  }
  if (errno == EEXIST) {
    // A link over NFS whose answer was lost is sent again and then finds
    // its own work: two names on our file mean it is in.
    struct stat st {};
    const bool ours = Retry([&] { return FileCalls.stat(fresh.c_str(), &st); }) == 0 && st.st_nlink > 1;
    removeFresh();
    return ours ? Made::Whole : Made::NameTaken;
  }
  if (!Refuses(errno)) Fail(errno, IoAction::Write, kSaveName, removeFresh);
  if (Retry([&] { return FileCalls.renameNoReplace(fresh.c_str(), name.c_str()); }) == 0) return Made::Whole;
  const int e = errno;
  removeFresh();
  if (e == EEXIST) return Made::NameTaken;
  if (Refuses(e)) return Made::Refused;
  StopWithIoError(e, IoAction::Write, kSaveName);
}

// An absent control file made whole: what sections gives for no file goes
// into a new file beside it, flushed and closed, which is then given the
// name. A kill before that leaves the name free (and a new file that a
// later save removes).
Made MakeWhole(const std::string& name, const SectionsFor& sections) {
  const std::string fresh = NewFileBeside(name);
  const int fd = CreateNewFile(fresh, 0666);
  if (fd < 0) return errno == ENAMETOOLONG ? Made::Refused : Made::Unmade;  // the name itself may fit
  bool open = true;
  auto removeFresh = [&] {
    if (open) CloseFd(fd);
    Retry([&] { return FileCalls.unlink(fresh.c_str()); });
  };
  std::string_view bytes;
  try {
    bytes = sections(-1);
  } catch (...) {
    removeFresh();
    throw;
  }
  if (bytes.empty()) {
    removeFresh();
    return Made::Nothing;
  }
  if (!WriteAll(fd, bytes, 0)) Fail(errno, IoAction::Write, kSaveWrite, removeFresh);
  if (Retry([&] { return FileCalls.fsync(fd); }) != 0) Fail(errno, IoAction::Write, kSaveSync, removeFresh);
  open = false;
  if (CloseFd(fd) != 0) Fail(errno, IoAction::Write, kSaveClose, removeFresh);
  const Made made = GiveName(fresh, name);
  if (made == Made::Whole) FlushDirectoryOf(name);
  return made;
}

enum class Appended { Done, NotAFile, Replaced };

// The append to an open file: locked, checked to be still the one of that
// name, its end found, the bytes for what it holds asked and written.
Appended AppendTo(AppendFile& file, const SectionsFor& sections, const LockWaitNote& note) {
  auto close = [&] { CloseFd(file.fd); };
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(file.fd, &st); }) != 0) Fail(errno, IoAction::Read, kSaveRead, close);
  if (!S_ISREG(st.st_mode)) {
    close();
    return Appended::NotAFile;  // a pipe or a device: no place for a section
  }
  // Nothing is written yet: a stop ends the wait as it is.
  const int locked = LockWholeFile(file.fd, true, file.name, note);
  if (locked < 0) Fail(errno, IoAction::Write, kSaveLock, close);
  if (locked > 0) {
    close();
    throw SignalStop{locked};
  }
  // The copy that held it may have removed the file it had just made, or another program replaced it.
  struct stat now {};
  const int looked = Retry([&] { return FileCalls.stat(file.name.c_str(), &now); });
  if (looked != 0 && errno != ENOENT) Fail(errno, IoAction::Write, kSaveLock, close);  // cannot tell
  if (looked != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
    close();  // the name is someone else's now
    return Appended::Replaced;
  }
  FindEndOfFileMark(file, close);
  // Only a file that held nothing when we had it is all ours to remove.
  file.created = file.created && file.oldSize == 0;
  auto putBack = [&] {
    if (file.created) FileCalls.unlink(file.name.c_str());
    close();
  };
  std::string_view bytes;
  try {
    bytes = sections(file.fd);
  } catch (...) {
    putBack();
    throw;
  }
  if (bytes.empty()) {
    putBack();
    return Appended::Done;
  }
  AppendAndClose(file, bytes);
  return Appended::Done;
}

}  // namespace

bool SaveIntoFile(const std::string& name, const SectionsFor& sections, const LockWaitNote& note) {
  if (name.empty() || HasNul(name)) {
    errno = ENOENT;
    return false;
  }
  RemoveStaleNewFiles(name, true);  // ours too: no save of ours is under way while another begins
  // Another copy may make the file, or remove the one it had just made,
  // between our looks; then we start again, a bounded number of times.
  for (int attempt = 0;; ++attempt) {
    if (attempt > 100) StopWithIoError(EIO, IoAction::Write, kSaveLock);
    AppendFile file;
    file.name = name;
    file.fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0); });
    if (file.fd < 0) {
      if (errno != ENOENT) return false;
      // Something of that name that leads nowhere (a dangling link): no place for a section.
      struct stat st {};
      if (Retry([&] { return FileCalls.lstat(name.c_str(), &st); }) == 0) {
        errno = ENOENT;
        return false;
      }
      if (errno != ENOENT) return false;
      const Made made = MakeWhole(name, sections);
      if (made == Made::Whole || made == Made::Nothing) return true;
      if (made == Made::Unmade) return false;
      if (made == Made::NameTaken) continue;
      // Made::Refused: the file is made under its name and filled under the
      // lock, as an append to an empty file; only a kill before the lock can
      // leave it empty.
      file.fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
      if (file.fd < 0 && errno == EEXIST) continue;
      if (file.fd < 0) return false;
      file.created = true;
    }
    switch (AppendTo(file, sections, note)) {
      case Appended::Done: return true;
      case Appended::NotAFile: errno = EINVAL; return false;
      case Appended::Replaced: break;
    }
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
  }
}
