/*
 * Fills the call table with direct pointers and thin wrappers, then copies it into the changeable
 * FileCalls, through which the helpers make their calls, so that an entry can be replaced while
 * the real set stays at hand.
 */
#include "files/file_calls.h"

#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "files/stop.h"

namespace {

// open is variadic, as fcntl is, so its address does not fit the table's fixed-argument pointer.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int RealLockRecord(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }
int RealRenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
// With the effective ids, as the open that follows would be judged.
int RealAccess(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

}  // namespace

// Entries go by position, in the struct's member order: close, fsync and dup share a signature, so
// swapping them would compile silently.
const FileSystemCalls kRealFileSystemCalls = {
    RealOpen,        ::close,     ::pread,   ::pwrite,   RealFstat, RealStat,  RealLstat,
    ::readlink,      ::flock,     RealLockRecord,        ::ftruncate, ::fsync, ::fchmod,
    ::fchown,        ::dup,       ::rename,  RealRenameNoReplace,   ::link,    ::unlink,
    RealAccess,      ::read,      ::write,   ::pipe2,    ::fork,    ::setpgid, ::waitpid,
    ::poll,          ::nanosleep, PendingStopSignal,
};
FileSystemCalls FileCalls = kRealFileSystemCalls;
