// The one table of the system calls every file operation makes, so that
// the tests can fail each of them in turn (the fault harness swaps in a
// table of its own and puts the real one back).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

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
  // A POSIX record lock (F_SETLKW and the like), the way other programs lock.
  int (*fcntlLock)(int fd, int cmd, struct flock* lock);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*dup)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*access)(const char* path, int mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  // Starts the writer of a save (AppendAndClose); -1 where there is none,
  // and the save's last steps are done in this process.
  pid_t (*fork)();
  // The stop signal that has come and not been acted on, 0 when none: a
  // wait that can last (for another copy's lock, for a command's input)
  // asks it each time a signal ends a try, and ends with SignalStop.
  int (*pendingStop)();
};
extern FileSystemCalls FileCalls;
// The real calls, and the program's own PendingStopSignal.
extern const FileSystemCalls kRealFileSystemCalls;
