// The whole-file locks a save (and a reader) takes: flock, which copies of
// this program take, and fcntl's record lock, which the board, editors and
// lockf() take. Both or none: while another holder has either, neither is
// held, so that a program taking them in the other order never waits on us
// while we wait on it.
//
// The record lock is an open file description's (F_OFD_SETLK): like flock
// it belongs to the descriptor and its copies, so that the save's writer,
// which shares the descriptor, keeps it held after a kill of the program,
// and closing another descriptor of the file does not drop it. Both kinds
// conflict with a process's F_SETLK and lockf() locks. Where the kernel
// lacks them (EINVAL), the process's own kind is taken instead.
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "files/file_helpers.h"
#include "files/files.h"

namespace {

constexpr long kTryEveryNs = 5'000'000;
constexpr auto kNoteAfter = std::chrono::seconds(1);

bool Held(int e) { return e == EWOULDBLOCK || e == EAGAIN || e == EACCES; }

int RecordLock(int fd, bool exclusive, bool& descriptionLocks) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // from 0 to the end, whatever the file grows to
  const int r = Retry([&] { return FileCalls.lockRecord(fd, descriptionLocks ? F_OFD_SETLK : F_SETLK, &lock); });
  if (r != 0 && errno == EINVAL && descriptionLocks) {
    descriptionLocks = false;
    return RecordLock(fd, exclusive, descriptionLocks);
  }
  return r;
}

// The process holding a lock on fd's file, as /proc/locks tells it; 0 when
// it does not (an open file description's lock shows no process).
long LockHolder(int fd) {
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(fd, &st); }) != 0) return 0;
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const int locks = Retry([&] { return FileCalls.open("/proc/locks", O_RDONLY | O_CLOEXEC, 0); });
  if (locks < 0) return 0;
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = Retry([&] { return FileCalls.read(locks, buf, sizeof buf); })) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  CloseFd(locks);
  // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("->") != std::string::npos) continue;
    std::istringstream words(line);
    std::string word, before;
    while (words >> word && word != file) before = word;
    if (word != file) continue;
    const long pid = std::strtol(before.c_str(), nullptr, 10);
    if (pid > 0 && pid != getpid()) return pid;
  }
  return 0;
}

}  // namespace

int LockWholeFile(int fd, bool exclusive, const std::string& name, const LockWaitNote& note) {
  const auto start = std::chrono::steady_clock::now();
  bool noted = !note, descriptionLocks = true;
  for (;;) {
    if (Retry([&] { return FileCalls.flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) == 0) {
      if (RecordLock(fd, exclusive, descriptionLocks) == 0) return 0;
      const int e = errno;
      FileCalls.flock(fd, LOCK_UN);  // not held while we wait for the other
      errno = e;
    }
    if (!Held(errno)) return -1;
    // Another holder has one: a stop ends the wait, nothing held.
    if (const int sig = FileCalls.pendingStop()) return sig;
    if (!noted && std::chrono::steady_clock::now() - start >= kNoteAfter) {
      noted = true;
      note(name, LockHolder(fd));
    }
    const timespec pause{0, kTryEveryNs};
    FileCalls.nanosleep(&pause, nullptr);  // a signal ends it early
  }
}
