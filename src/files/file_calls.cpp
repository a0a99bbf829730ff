#include "files/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "files/stop.h"

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
// With the effective ids, as the open that follows would be judged.
int RealAccess(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }
int RealFcntlLock(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }

}  // namespace

const FileSystemCalls kRealFileSystemCalls = {
    RealOpen, ::close, ::pread, ::pwrite, RealFstat, RealStat, RealLstat, ::readlink, ::flock, RealFcntlLock,
    ::ftruncate, ::fsync, ::fchmod, ::fchown, ::dup, ::rename, ::unlink, RealAccess, ::read, ::fork,
    PendingStopSignal,
};
FileSystemCalls FileCalls = kRealFileSystemCalls;
