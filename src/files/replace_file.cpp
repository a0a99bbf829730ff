// The rewrite of util.cfg: ReplaceFile and the clean-up of what a killed
// rewrite left behind.
//
// It promises that the file is its old bytes or its new ones afterwards,
// never a part of either, with its mode and owner kept; that nothing of the
// program's own stays beside it on a failure; that only a regular file the
// user may write is ever replaced; and it tells its caller whether the file
// was renamed over or rewritten in place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_helpers.h"
#include "files/files.h"
#include "files/io_error.h"

namespace {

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
Replaced ReplaceInPlace(const std::string& path, std::string_view content) {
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
  return Replaced::InPlace;
}

}  // namespace

void RemoveStaleReplacements(const std::string& name) { RemoveStaleNewFiles(FollowLinks(name)); }

Replaced ReplaceFile(const std::string& name, std::string_view content) {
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
  const std::string fresh = NewFileBeside(path);
  const int fd = CreateNewFile(fresh, hadOld ? 0600 : 0666);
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
  // The rename reaches the disk with the directory.
  FlushDirectoryOf(path);
  return Replaced::Renamed;
}
