// The one table of the system calls every file operation makes, so that
// the tests can fail each of them in turn (the fault harness swaps in a
// table of its own and puts the real one back).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

// The calls, and the stop signal their waits ask for.
struct FileSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buf, size_t count, off_t at);
  ssize_t (*pwrite)(int fd, const void* buf, size_t count, off_t at);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*readlink)(const char* path, char* buf, size_t size);
  int (*flock)(int fd, int op);
  // fcntl's record locks: F_OFD_SETLK, F_SETLK and their kin, on lock.
  int (*lockRecord)(int fd, int cmd, struct flock* lock);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*dup)(int fd);
  int (*rename)(const char* from, const char* to);
  // A rename that fails with EEXIST where the new name is taken.
  int (*renameNoReplace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*access)(const char* path, int mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  // The save's writer (files/save_writer.cpp): its report's pipe, its
  // start, its own process group, its end. A fork that fails leaves the
  // save's last steps to this process.
  int (*pipe2)(int fds[2], int flags);
  pid_t (*fork)();
  int (*setpgid)(pid_t pid, pid_t group);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  // A wait for a descriptor, and a pause between the tries of a wait.
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
  int (*nanosleep)(const struct timespec* length, struct timespec* left);
  // The stop signal that has come and not been acted on, 0 when none: a
  // wait that can last (for another holder's lock, for the save's writer,
  // for a command's input) asks it at every try, and ends with SignalStop.
  int (*pendingStop)();
};
extern FileSystemCalls FileCalls;
// The real calls, and the program's own PendingStopSignal.
extern const FileSystemCalls kRealFileSystemCalls;
