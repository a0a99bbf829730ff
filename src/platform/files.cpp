#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io_error.h"
#include "platform/stop.h"

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
// With the effective ids, as the open that follows would be judged.
int RealAccess(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

}  // namespace

const FileSystemCalls kRealFileSystemCalls = {
    RealOpen, ::close, ::pread, ::pwrite, RealFstat, RealStat, RealLstat, ::readlink, ::flock,
    ::ftruncate, ::fsync, ::fchmod, ::fchown, ::dup, ::rename, ::unlink, RealAccess, ::read, PendingStopSignal,
};
FileSystemCalls FileCalls = kRealFileSystemCalls;

namespace {

std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string BaseOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

// Retries a call interrupted by a signal: the program's handlers only set
// flags, and a save under way finishes before a stop is acted on.
template <typename F>
auto Retry(F call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// The whole buffer at offset at, short writes continued. False with errno
// set on failure; done tells how many bytes reached the file.
bool WriteAll(int fd, const char* data, std::size_t size, long long at, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = Retry([&] { return FileCalls.pwrite(fd, data + done, size - done, at + static_cast<long long>(done)); });
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
bool WriteAll(int fd, std::string_view data, long long at) {
  std::size_t done;
  return WriteAll(fd, data.data(), data.size(), at, done);
}

// The whole range, short reads continued; false with errno set, EIO when the file ended early.
bool ReadAll(int fd, char* data, std::size_t size, long long at) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = Retry([&] { return FileCalls.pread(fd, data + got, size - got, at + static_cast<long long>(got)); });
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Closes fd; an interrupted close has closed it all the same on Linux.
int CloseFd(int fd) {
  const int r = FileCalls.close(fd);
  return r != 0 && errno == EINTR ? 0 : r;
}

// Stops with the report, keeping errno across the cleanup before it.
template <typename Cleanup>
[[noreturn]] void Fail(int e, IoAction action, CodeSite site, Cleanup cleanup) {
  cleanup();
  StopWithIoError(e, action, site);
}

}  // namespace

FileSearch FindOrdinaryFile(const std::string& name) {
  if (name.empty() || HasNul(name)) {
    errno = ENOENT;
    return FileSearch::Failed;
  }
  struct stat st {};
  if (Retry([&] { return FileCalls.stat(name.c_str(), &st); }) == 0)
    return S_ISREG(st.st_mode) ? FileSearch::Found : FileSearch::Absent;
  if (errno != ENOENT) return FileSearch::Failed;  // it may well be there: we cannot tell
  struct stat dir {};
  if (Retry([&] { return FileCalls.stat(DirectoryOf(name).c_str(), &dir); }) == 0 && S_ISDIR(dir.st_mode))
    return FileSearch::Absent;
  if (errno == 0) errno = ENOTDIR;
  return FileSearch::Failed;
}

std::string ReadFirstLine(const std::string& name, std::size_t maxLen) {
  const int fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) StopWithIoError(errno, IoAction::Open, kLoadOpen);
  std::string line(maxLen, '\0');
  std::size_t got = 0;
  while (got < maxLen) {
    const ssize_t n = Retry([&] { return FileCalls.pread(fd, line.data() + got, maxLen - got, static_cast<off_t>(got)); });
    if (n < 0) Fail(errno, IoAction::Read, kLoadRead, [&] { CloseFd(fd); });
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (CloseFd(fd) != 0) StopWithIoError(errno, IoAction::Read, kLoadClose);
  line.resize(got);
  // A line written on Unix ends at its line feed, as one of DOS at its CR.
  const auto end = line.find_first_of(std::string_view("\r\n\x1a", 3));
  if (end != std::string::npos) line.resize(end);
  return line;
}

// ---- util.cfg ---------------------------------------------------------------

namespace {

constexpr std::string_view kNewMark = ".new~";

// The file a name stands for, its symbolic links followed (a dangling one
// names the file it would create).
std::string FollowLinks(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (Retry([&] { return FileCalls.lstat(path.c_str(), &st); }) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[4096];
    const ssize_t n = Retry([&] { return FileCalls.readlink(path.c_str(), target, sizeof target - 1); });
    if (n <= 0) return path;
    const std::string to(target, static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : DirectoryOf(path) + "/" + to;
  }
  return path;
}

// The file rewritten where it stands: for a directory that takes no new
// files, or a file whose owner a new file could not take. Its old bytes are
// put back if the new ones cannot be made whole.
void ReplaceInPlace(const std::string& path, std::string_view content) {
  const int fd = Retry([&] { return FileCalls.open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0); });
  if (fd < 0) StopWithIoError(errno, IoAction::Open, kCfgCreate);
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(fd, &st); }) != 0) Fail(errno, IoAction::Read, kCfgWrite, [&] { CloseFd(fd); });
  if (!S_ISREG(st.st_mode)) Fail(EACCES, IoAction::Open, kCfgCreate, [&] { CloseFd(fd); });  // swapped meanwhile
  std::string old(static_cast<std::size_t>(st.st_size), '\0');
  if (!ReadAll(fd, old.data(), old.size(), 0)) Fail(errno, IoAction::Read, kCfgWrite, [&] { CloseFd(fd); });
  auto putBack = [&] {
    WriteAll(fd, old, 0);
    Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(old.size())); });
    Retry([&] { return FileCalls.fsync(fd); });
    CloseFd(fd);
  };
  if (!WriteAll(fd, content, 0)) Fail(errno, IoAction::Write, kCfgWrite, putBack);
  if (Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(content.size())); }) != 0)
    Fail(errno, IoAction::Write, kCfgWrite, putBack);
  if (Retry([&] { return FileCalls.fsync(fd); }) != 0) Fail(errno, IoAction::Write, kCfgSync, putBack);
  if (CloseFd(fd) != 0) StopWithIoError(errno, IoAction::Write, kCfgSync);
}

}  // namespace

void RemoveStaleReplacements(const std::string& name) {
  const std::string path = FollowLinks(name);
  const std::string prefix = BaseOf(path) + std::string(kNewMark);
  DIR* dir = opendir(DirectoryOf(path).c_str());
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.rfind(prefix, 0) != 0) continue;
    const std::string digits = entry.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (kill(pid, 0) != 0 && errno == ESRCH) FileCalls.unlink((DirectoryOf(path) + "/" + entry).c_str());
  }
  closedir(dir);
}

void ReplaceFile(const std::string& name, std::string_view content) {
  const std::string path = FollowLinks(name);
  struct stat old {};
  const bool hadOld = Retry([&] { return FileCalls.lstat(path.c_str(), &old); }) == 0;
  if (!hadOld && errno != ENOENT) StopWithIoError(errno, IoAction::Open, kCfgCreate);
  if (hadOld) {
    // Only a regular file is ours to replace: never a device, a FIFO, a
    // socket or a directory, whatever link leads there.
    if (!S_ISREG(old.st_mode)) StopWithIoError(S_ISDIR(old.st_mode) ? EISDIR : EACCES, IoAction::Open, kCfgCreate);
    // Nor one the user may not write: it stays as it is, owner and all.
    if (Retry([&] { return FileCalls.access(path.c_str(), W_OK); }) != 0) StopWithIoError(errno, IoAction::Open, kCfgCreate);
  }
  const std::string fresh = DirectoryOf(path) + "/" + BaseOf(path) + std::string(kNewMark) + std::to_string(getpid());
  auto create = [&] {
    return Retry([&] { return FileCalls.open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hadOld ? 0600 : 0666); });
  };
  int fd = create();
  // One left by an earlier run that had this process number is stale.
  if (fd < 0 && errno == EEXIST && FileCalls.unlink(fresh.c_str()) == 0) fd = create();
  if (fd < 0) {
    if (hadOld && (errno == EACCES || errno == EPERM)) return ReplaceInPlace(path, content);
    StopWithIoError(errno, IoAction::Open, kCfgCreate);
  }
  bool stillOpen = true;
  auto removeFresh = [&] {
    if (stillOpen) CloseFd(fd);
    FileCalls.unlink(fresh.c_str());
  };
  if (hadOld) {
    // The old file's owner and its mode. Where the new file cannot take
    // that owner, the old file is rewritten where it stands, its owner kept.
    if (Retry([&] { return FileCalls.fchown(fd, old.st_uid, old.st_gid); }) != 0) {
      if (errno != EPERM) Fail(errno, IoAction::Write, kCfgWrite, removeFresh);
      removeFresh();
      return ReplaceInPlace(path, content);
    }
    if (Retry([&] { return FileCalls.fchmod(fd, old.st_mode & 07777); }) != 0)
      Fail(errno, IoAction::Write, kCfgWrite, removeFresh);
  }
  if (!WriteAll(fd, content, 0)) Fail(errno, IoAction::Write, kCfgWrite, removeFresh);
  if (Retry([&] { return FileCalls.fsync(fd); }) != 0) Fail(errno, IoAction::Write, kCfgSync, removeFresh);
  stillOpen = false;
  if (CloseFd(fd) != 0) Fail(errno, IoAction::Write, kCfgSync, removeFresh);
  if (Retry([&] { return FileCalls.rename(fresh.c_str(), path.c_str()); }) != 0)
    Fail(errno, IoAction::Write, kCfgReplace, removeFresh);
  // The rename reaches the disk with the directory. The new file is in
  // place whatever this says, so it is not reported.
  const int dir = Retry([&] { return FileCalls.open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (dir >= 0) {
    Retry([&] { return FileCalls.fsync(dir); });
    CloseFd(dir);
  }
}

// ---- control files ------------------------------------------------------------

static constexpr long long kCtrlZWindow = 128;

std::optional<AppendFile> OpenForAppend(const std::string& name) {
  if (name.empty() || HasNul(name)) {
    errno = ENOENT;
    return std::nullopt;
  }
  // Another copy may remove the file it had just created while we wait for
  // its lock; then we start again, a bounded number of times.
  for (int attempt = 0;; ++attempt) {
    AppendFile file;
    file.name = name;
    file.fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    file.created = file.fd >= 0;
    if (!file.created && errno == EEXIST)
      file.fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0); });
    if (file.fd < 0) return std::nullopt;
    // What every failure from here does first: nothing of this save stays.
    auto cleanup = [&] {
      if (file.created) FileCalls.unlink(name.c_str());
      CloseFd(file.fd);
    };

    struct stat st {};
    if (Retry([&] { return FileCalls.fstat(file.fd, &st); }) != 0) Fail(errno, IoAction::Read, kSaveRead, cleanup);
    if (!S_ISREG(st.st_mode)) {
      cleanup();
      errno = EINVAL;  // a pipe or a device: no place for a section
      return std::nullopt;
    }
    // Another copy of the program may be saving into the same file. A stop
    // signal ends the wait: nothing is written yet.
    for (;;) {
      if (FileCalls.flock(file.fd, LOCK_EX) == 0) break;
      if (errno != EINTR) Fail(errno, IoAction::Write, kSaveLock, cleanup);
      if (const int sig = FileCalls.pendingStop()) {
        cleanup();
        throw SignalStop{sig};
      }
    }
    // That copy may have removed the file it had just created while we waited.
    struct stat now {};
    const int looked = Retry([&] { return FileCalls.stat(name.c_str(), &now); });
    if (looked != 0 && errno != ENOENT) Fail(errno, IoAction::Write, kSaveLock, cleanup);  // cannot tell: ours back
    if (looked != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      CloseFd(file.fd);  // not ours to remove any more: the name is someone else's now
      if (attempt >= 100) StopWithIoError(EIO, IoAction::Write, kSaveLock);
      if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
      continue;
    }
    if (Retry([&] { return FileCalls.fstat(file.fd, &st); }) != 0) Fail(errno, IoAction::Read, kSaveRead, cleanup);
    file.oldSize = st.st_size;
    const long long from = file.oldSize > kCtrlZWindow ? file.oldSize - kCtrlZWindow : 0;
    std::string last(static_cast<std::size_t>(file.oldSize - from), '\0');
    if (!ReadAll(file.fd, last.data(), last.size(), from)) Fail(errno, IoAction::Read, kSaveRead, cleanup);
    const auto ctrlZ = last.find('\x1a');
    file.writeAt = ctrlZ == std::string::npos ? file.oldSize : from + static_cast<long long>(ctrlZ);
    file.tail = ctrlZ == std::string::npos ? std::string() : last.substr(ctrlZ);
    return file;
  }
}

namespace {

// Puts the file back as it was before the save, through fd (which holds the
// lock); false when the system would not let us.
bool Undo(const AppendFile& file, int fd) {
  if (file.created) return FileCalls.unlink(file.name.c_str()) == 0;
  bool ok = file.tail.empty() || WriteAll(fd, file.tail, file.writeAt);
  ok = Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(file.oldSize)); }) == 0 && ok;
  ok = Retry([&] { return FileCalls.fsync(fd); }) == 0 && ok;
  return ok;
}

}  // namespace

void AppendAndClose(AppendFile& file, std::string_view section) {
  const int fd = file.fd;
  file.fd = -1;
  bool touched = false;  // whether the file may differ from its old bytes
  auto fail = [&](int e, CodeSite site) {
    Fail(e, IoAction::Write, site, [&] {
      if (touched || file.created) Undo(file, fd);
      CloseFd(fd);
    });
  };
  // The section over the Ctrl-Z in one write: killed before it, the file is
  // as it was; after it, what remains of the tail is cut.
  std::size_t done = 0;
  if (!WriteAll(fd, section.data(), section.size(), file.writeAt, done)) {
    touched = done > 0;
    fail(errno, kSaveWrite);
  }
  touched = true;
  const long long end = file.writeAt + static_cast<long long>(section.size());
  if (end < file.oldSize && Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(end)); }) != 0)
    fail(errno, kSaveWrite);
  if (Retry([&] { return FileCalls.fsync(fd); }) != 0) fail(errno, kSaveSync);
  // A second handle keeps the lock if the close fails, for the undo.
  const int keep = Retry([&] { return FileCalls.dup(fd); });
  if (CloseFd(fd) != 0) {
    const int e = errno;
    if (keep >= 0) {
      Undo(file, keep);
      CloseFd(keep);
    } else if (file.created) {
      FileCalls.unlink(file.name.c_str());
    }
    StopWithIoError(e, IoAction::Write, kSaveClose);
  }
  if (keep >= 0) CloseFd(keep);
}

// ---- a command's input ----------------------------------------------------------

int OpenInput(const std::string& name) {
  if (name.empty() || HasNul(name)) StopWithIoError(ENOENT, IoAction::Open, kInputOpen);
  const int fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) StopWithIoError(errno, IoAction::Open, kInputOpen);
  return fd;
}

std::size_t ReadInput(int fd, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = FileCalls.read(fd, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) StopWithIoError(errno, IoAction::Read, kInputRead);
    // A pipe or a terminal may wait for ever: a stop signal ends the wait.
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
  }
}

long long InputSize(int fd) {
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(fd, &st); }) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

void CloseInput(int fd) {
  // Everything was read already: a failing close loses nothing.
  CloseFd(fd);
}

bool PutText(FILE* stream, std::string_view text) {
  errno = 0;
  const bool wrote = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (std::fflush(stream) == 0 && wrote) return true;
  if (errno == 0) errno = EIO;
  return false;
}
