// The existence search and the first-line read that load util.cfg, and a
// command's input. The util.cfg rewrite is in replace_file.cpp, the save
// into a control file in append_file.cpp.
#include "files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/file_helpers.h"
#include "files/io_error.h"
#include "files/stop.h"

// ---- finding and reading ---------------------------------------------------------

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

// ---- a control file read whole -----------------------------------------------

int OpenToRead(const std::string& name, const LockWaitNote& note) {
  if (name.empty() || HasNul(name)) {
    errno = ENOENT;
    return -1;
  }
  // Without waiting for a writer where a FIFO stands in the file's place.
  const int fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); });
  if (fd < 0) return -1;
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(fd, &st); }) != 0) Fail(errno, IoAction::Read, kInputRead, [&] { CloseFd(fd); });
  if (!S_ISREG(st.st_mode)) {
    CloseFd(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // The save holds its locks from the Ctrl-Z check to the close: once we
  // have ours, no section is half-written.
  const int locked = LockWholeFile(fd, /*exclusive=*/false, name, note);
  if (locked < 0) Fail(errno, IoAction::Read, kInputLock, [&] { CloseFd(fd); });
  if (locked > 0) {
    CloseFd(fd);
    throw SignalStop{locked};
  }
  return fd;
}

std::size_t ReadPiece(int fd, char* buf, std::size_t size, long long at, CodeSite site) {
  const ssize_t n = Retry([&] { return FileCalls.pread(fd, buf, size, static_cast<off_t>(at)); });
  if (n < 0) StopWithIoError(errno, IoAction::Read, site);
  return static_cast<std::size_t>(n);
}

void CloseRead(int fd) {
  // Nothing was written through it: a failing close loses nothing.
  CloseFd(fd);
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
