/*
 * Splits paths, makes and clears the new files that stand beside a target, and moves whole buffers
 * at explicit offsets. NewFileBeside and RemoveStaleNewFiles share one mark, so that the cleanup
 * recognises the names the other builds. Failures come back as a return value with errno, except
 * from the stale-file cleanup and the directory flush, which report nothing.
 */
#include "files/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a.cfg" the cut below would leave an empty string, not the root.
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string BaseOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

namespace {
constexpr std::string_view kNewMark = ".new~";
}  // namespace

std::string NewFileBeside(const std::string& path) {
  return DirectoryOf(path) + "/" + BaseOf(path) + std::string(kNewMark) + std::to_string(getpid());
}

int CreateNewFile(const std::string& fresh, mode_t mode) {
  auto create = [&] { return Retry([&] { return FileCalls.open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); }); };
  const int fd = create();
  // One second try: if the name is taken again after the unlink, the caller gets EEXIST.
  if (fd < 0 && errno == EEXIST && FileCalls.unlink(fresh.c_str()) == 0) return create();
  return fd;
}

void RemoveStaleNewFiles(const std::string& path, bool ours) {
  const std::string prefix = BaseOf(path) + std::string(kNewMark);
  DIR* dir = opendir(DirectoryOf(path).c_str());
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.rfind(prefix, 0) != 0) continue;
    const std::string digits = entry.substr(prefix.size());
    // Nine digits at most, so 999999999 still fits a 32-bit pid_t and stol cannot overflow.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 sends nothing and just tests for the process; EPERM means it exists, so its file
    // stays.
    if ((ours && pid == getpid()) || (kill(pid, 0) != 0 && errno == ESRCH))
      Retry([&] { return FileCalls.unlink((DirectoryOf(path) + "/" + entry).c_str()); });
  }
  closedir(dir);
}

bool WriteAll(int fd, const char* data, std::size_t size, long long at, std::size_t& done) {
  done = 0;
  while (done < size) {
    // With size 10 and a first write of 4, the next sends 6 bytes from data + 4 to at + 4.
    const ssize_t n = Retry([&] { return FileCalls.pwrite(fd, data + done, size - done, at + static_cast<long long>(done)); });
    if (n <= 0) {
      // A zero return sets no errno, so the caller would otherwise see a stale one.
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

int CloseFd(int fd) {
  const int r = FileCalls.close(fd);
  // Not retried: the number may already belong to a newly opened descriptor.
  return r != 0 && errno == EINTR ? 0 : r;
}

void FlushDirectoryOf(const std::string& path) {
  // Directories cannot be opened for writing; fsync accepts a read-only descriptor.
  const int dir = Retry([&] { return FileCalls.open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (dir < 0) return;
  Retry([&] { return FileCalls.fsync(dir); });
  CloseFd(dir);
}
