#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io_error.h"

static std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

static bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

FileSearch FindOrdinaryFile(const std::string& name) {
  if (name.empty() || HasNul(name)) return FileSearch::Failed;
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? FileSearch::Found : FileSearch::Absent;
  struct stat dir {};
  if (stat(DirectoryOf(name).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode)) return FileSearch::Absent;
  return FileSearch::Failed;
}

// Retries a call interrupted by a signal (the program's handlers only set flags).
template <typename F>
static auto Retry(F call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

static bool WriteAll(int fd, const char* data, std::size_t size, long long at) {
  while (size > 0) {
    const ssize_t n = Retry([&] { return pwrite(fd, data, size, at); });
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

std::string ReadFirstLine(const std::string& name, std::size_t maxLen) {
  const int fd = Retry([&] { return open(name.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) StopWithIoError(errno, IoAction::Open, kLoadOpen);
  std::string line(maxLen, '\0');
  std::size_t got = 0;
  while (got < maxLen) {
    const ssize_t n = Retry([&] { return read(fd, line.data() + got, maxLen - got); });
    if (n < 0) {
      const int e = errno;
      close(fd);
      StopWithIoError(e, IoAction::Read, kLoadRead);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && errno != EINTR) StopWithIoError(errno, IoAction::Read, kLoadClose);
  line.resize(got);
  const auto end = line.find_first_of(std::string_view("\r\x1a", 2));
  if (end != std::string::npos) line.resize(end);
  return line;
}

void ReplaceFile(const std::string& name, std::string_view content) {
  const std::string fresh = name + ".new~" + std::to_string(getpid());
  auto create = [&] {
    return Retry([&] { return open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  };
  int fd = create();
  // One left by an earlier run that had this process number is stale.
  if (fd < 0 && errno == EEXIST && unlink(fresh.c_str()) == 0) fd = create();
  if (fd < 0) StopWithIoError(errno, IoAction::Open, kCfgCreate);
  auto fail = [&](int e, CodeSite site) {
    close(fd);
    unlink(fresh.c_str());
    StopWithIoError(e, IoAction::Write, site);
  };
  if (!WriteAll(fd, content.data(), content.size(), 0)) fail(errno, kCfgWrite);
  if (fsync(fd) != 0) fail(errno, kCfgSync);
  if (close(fd) != 0 && errno != EINTR) {
    const int e = errno;
    unlink(fresh.c_str());
    StopWithIoError(e, IoAction::Write, kCfgSync);
  }
  if (rename(fresh.c_str(), name.c_str()) != 0) {
    const int e = errno;
    unlink(fresh.c_str());
    StopWithIoError(e, IoAction::Write, kCfgReplace);
  }
  // The rename itself reaches the disk with the directory.
  const int dir = open(DirectoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

static constexpr long long kCtrlZWindow = 128;

std::optional<AppendFile> OpenForAppend(const std::string& name) {
  if (name.empty() || HasNul(name)) return std::nullopt;
  for (;;) {
    AppendFile file;
    file.name = name;
    file.fd = Retry([&] { return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    file.created = file.fd >= 0;
    if (!file.created && errno == EEXIST)
      file.fd = Retry([&] { return open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK); });
    if (file.fd < 0) return std::nullopt;

    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(file.fd);
      return std::nullopt;
    }
    // Another copy of the program may be saving into the same file.
    if (Retry([&] { return flock(file.fd, LOCK_EX); }) != 0) {
      const int e = errno;
      close(file.fd);
      if (file.created) unlink(name.c_str());
      StopWithIoError(e, IoAction::Write, kSaveLock);
    }
    // That copy may have removed the file it had just created while we waited.
    struct stat now {};
    if (stat(name.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      close(file.fd);
      continue;
    }
    if (fstat(file.fd, &st) != 0) {
      const int e = errno;
      close(file.fd);
      StopWithIoError(e, IoAction::Read, kSaveRead);
    }
    file.oldSize = st.st_size;
    const long long from = file.oldSize > kCtrlZWindow ? file.oldSize - kCtrlZWindow : 0;
    std::string last(static_cast<std::size_t>(file.oldSize - from), '\0');
    std::size_t got = 0;
    while (got < last.size()) {
      const ssize_t n = Retry([&] { return pread(file.fd, last.data() + got, last.size() - got, from + static_cast<long long>(got)); });
      if (n <= 0) {
        const int e = n == 0 ? EIO : errno;
        close(file.fd);
        StopWithIoError(e, IoAction::Read, kSaveRead);
      }
      got += static_cast<std::size_t>(n);
    }
    const auto ctrlZ = last.find('\x1a');
    file.writeAt = ctrlZ == std::string::npos ? file.oldSize : from + static_cast<long long>(ctrlZ);
    file.tail = ctrlZ == std::string::npos ? std::string() : last.substr(ctrlZ);
    return file;
  }
}

// Puts the file back as it was before the save, as far as the system lets us.
static void Undo(AppendFile& file) {
  if (file.created) {
    unlink(file.name.c_str());
    return;
  }
  if (ftruncate(file.fd, file.oldSize) == 0 && !file.tail.empty())
    WriteAll(file.fd, file.tail.data(), file.tail.size(), file.writeAt);
  fsync(file.fd);
}

void AppendAndClose(AppendFile& file, std::string_view section) {
  auto fail = [&](int e, CodeSite site) {
    Undo(file);
    close(file.fd);
    file.fd = -1;
    StopWithIoError(e, IoAction::Write, site);
  };
  // The Ctrl-Z tail goes first: killed in between, the file holds its old
  // sections and no stray bytes after a new one.
  if (!file.tail.empty() && ftruncate(file.fd, file.writeAt) != 0) fail(errno, kSaveWrite);
  if (!WriteAll(file.fd, section.data(), section.size(), file.writeAt)) fail(errno, kSaveWrite);
  if (fsync(file.fd) != 0) fail(errno, kSaveSync);
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    // The data is on disk after fsync; a close error still means the save
    // cannot be trusted, so take it back.
    const int e = errno;
    file.fd = open(file.name.c_str(), O_RDWR | O_CLOEXEC);
    if (file.fd >= 0) {
      Undo(file);
      close(file.fd);
      file.fd = -1;
    } else if (file.created) {
      unlink(file.name.c_str());
    }
    StopWithIoError(e, IoAction::Write, kSaveClose);
  }
}
