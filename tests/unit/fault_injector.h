// The fault harness's table of file calls: each call counted and traced,
// and the one numbered at failed, once or from then on.
//
// What an injected fault means:
// - EIO, ENOSPC: the call fails as a disk that fails does.
// - EINTR: a signal ends the call; from then on, only the next 20 times,
//   since an endless interruption is no fault a program can outlast.
// - short: a read or a write takes half of what it was given (from then on:
//   every one of them does).
// - short, then EIO: the call takes half, and every later call of its kind
//   fails with EIO: the failed save's undo meets a disk that fails too.
// - EAGAIN on a lock call (flock, fcntl's record lock): another holder has
//   the lock. Once, it lets go by the next try; from then on, it keeps it,
//   and the wait lasts until the operator stops the program, which the
//   harness does (a SIGTERM through the table's stop check) after three
//   refused tries. On any other call EAGAIN is a failure like EIO.
// The writer's fork fails (ENOSYS), so the save's last steps run in the
// test's own process, where each of their calls is seen; withWriter makes
// the fork real, the writer's own calls then going through unfailed.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/file_calls.h"

enum class Fault { Eio, Enospc, Eintr, Eagain, Short, ShortThenEio };

inline const char* Name(Fault f) {
  switch (f) {
    case Fault::Eio: return "EIO";
    case Fault::Enospc: return "ENOSPC";
    case Fault::Eintr: return "EINTR";
    case Fault::Eagain: return "EAGAIN";
    case Fault::Short: return "short";
    case Fault::ShortThenEio: return "short, then EIO";
  }
  return "?";
}

inline bool IsLockCall(const std::string& name) { return name == "flock" || name == "lockRecord"; }

struct Injector {
  int at = 0;  // the call (1-based) to fail
  Fault fault = Fault::Eio;
  bool sticky = false;
  int calls = 0;
  std::string stickyName;
  int stickyLeft = 0;
  int lockRefusals = 0;
  std::vector<std::string> trace;
  std::function<void(const char*)> before;  // runs before a call, for a test's own deeds

  // True when this call is to fail (errno set); makeShort when it is to take half.
  bool Hit(const char* name, bool canBeShort, bool& makeShort) {
    ++calls;
    trace.emplace_back(name);
    if (before) before(name);
    makeShort = false;
    const bool first = calls == at;
    const bool later = !first && !stickyName.empty() && stickyName == name && stickyLeft != 0;
    if (!first && !later) return false;
    if (later && stickyLeft > 0) --stickyLeft;
    if (first && (sticky || fault == Fault::ShortThenEio)) {
      stickyName = name;
      stickyLeft = fault == Fault::Eintr ? 20 : -1;
    }
    const Fault now = later && fault == Fault::ShortThenEio ? Fault::Eio : fault;
    if (now == Fault::Short || now == Fault::ShortThenEio) {
      makeShort = canBeShort;
      return false;
    }
    if (now == Fault::Eagain && IsLockCall(name)) ++lockRefusals;
    errno = now == Fault::Eio ? EIO : now == Fault::Enospc ? ENOSPC : now == Fault::Eintr ? EINTR : EAGAIN;
    return true;
  }
  // The operator's stop, once a holder that keeps its lock has refused three tries.
  int Stop() const { return IsLockCall(stickyName) && fault == Fault::Eagain && lockRefusals >= 3 ? SIGTERM : 0; }
};
inline Injector* Active = nullptr;
inline bool ForkTheWriter = false;

inline bool Hit(const char* name) {
  bool makeShort = false;
  return Active != nullptr && Active->Hit(name, false, makeShort);
}
inline bool HitMaybeShort(const char* name, bool& makeShort) {
  makeShort = false;
  return Active != nullptr && Active->Hit(name, true, makeShort);
}

inline const FileSystemCalls& Real() { return kRealFileSystemCalls; }

inline const FileSystemCalls kInjecting = {
    [](const char* p, int f, mode_t m) { return Hit("open") ? -1 : Real().open(p, f, m); },
    [](int fd) {
      // A failed close has closed the descriptor all the same, as on Linux.
      const bool fail = Hit("close");
      const int e = errno;
      const int r = Real().close(fd);
      if (fail) errno = e;
      return fail ? -1 : r;
    },
    [](int fd, void* b, size_t n, off_t at) -> ssize_t {
      bool s;
      if (HitMaybeShort("pread", s)) return -1;
      return Real().pread(fd, b, s && n > 1 ? n / 2 : n, at);
    },
    [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
      bool s;
      if (HitMaybeShort("pwrite", s)) return -1;
      return Real().pwrite(fd, b, s && n > 1 ? n / 2 : n, at);
    },
    [](int fd, struct stat* st) { return Hit("fstat") ? -1 : Real().fstat(fd, st); },
    [](const char* p, struct stat* st) { return Hit("stat") ? -1 : Real().stat(p, st); },
    [](const char* p, struct stat* st) { return Hit("lstat") ? -1 : Real().lstat(p, st); },
    [](const char* p, char* b, size_t n) -> ssize_t { return Hit("readlink") ? -1 : Real().readlink(p, b, n); },
    [](int fd, int op) { return Hit("flock") ? -1 : Real().flock(fd, op); },
    [](int fd, int cmd, struct flock* l) { return Hit("lockRecord") ? -1 : Real().lockRecord(fd, cmd, l); },
    [](int fd, off_t n) { return Hit("ftruncate") ? -1 : Real().ftruncate(fd, n); },
    [](int fd) { return Hit("fsync") ? -1 : Real().fsync(fd); },
    [](int fd, mode_t m) { return Hit("fchmod") ? -1 : Real().fchmod(fd, m); },
    [](int fd, uid_t u, gid_t g) { return Hit("fchown") ? -1 : Real().fchown(fd, u, g); },
    [](int fd) { return Hit("dup") ? -1 : Real().dup(fd); },
    [](const char* a, const char* b) { return Hit("rename") ? -1 : Real().rename(a, b); },
    [](const char* a, const char* b) { return Hit("renameNoReplace") ? -1 : Real().renameNoReplace(a, b); },
    [](const char* a, const char* b) { return Hit("link") ? -1 : Real().link(a, b); },
    [](const char* p) { return Hit("unlink") ? -1 : Real().unlink(p); },
    [](const char* p, int m) { return Hit("access") ? -1 : Real().access(p, m); },
    [](int fd, void* b, size_t n) -> ssize_t {
      bool s;
      if (HitMaybeShort("read", s)) return -1;
      return Real().read(fd, b, s && n > 1 ? n / 2 : n);
    },
    [](int fd, const void* b, size_t n) -> ssize_t {
      bool s;
      if (HitMaybeShort("write", s)) return -1;
      return Real().write(fd, b, s && n > 1 ? n / 2 : n);
    },
    [](int fds[2], int flags) { return Hit("pipe2") ? -1 : Real().pipe2(fds, flags); },
    []() -> pid_t {
      if (Hit("fork")) return -1;
      if (!ForkTheWriter) {
        errno = ENOSYS;
        return -1;
      }
      const pid_t pid = Real().fork();
      if (pid == 0) Active = nullptr;  // the writer's own calls go through
      return pid;
    },
    [](pid_t p, pid_t g) { return Hit("setpgid") ? -1 : Real().setpgid(p, g); },
    [](pid_t p, int* status, int options) -> pid_t { return Hit("waitpid") ? -1 : Real().waitpid(p, status, options); },
    [](struct pollfd* fds, nfds_t n, int ms) { return Hit("poll") ? -1 : Real().poll(fds, n, ms); },
    [](const struct timespec* t, struct timespec* left) { return Hit("nanosleep") ? -1 : Real().nanosleep(t, left); },
    [] {
      if (Active != nullptr)
        if (const int sig = Active->Stop()) return sig;
      return Real().pendingStop();
    },
};
