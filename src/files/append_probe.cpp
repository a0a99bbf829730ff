// The dry run's look at a control file: what SaveIntoFile would meet,
// found by looking only, so that a dry run says no where the save would.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_helpers.h"
#include "files/files.h"

bool CouldAppend(const std::string& name) {
  if (name.empty() || HasNul(name)) {
    errno = ENOENT;
    return false;
  }
  struct stat st {};
  if (Retry([&] { return FileCalls.stat(name.c_str(), &st); }) == 0) {
    // The open for reading and writing refuses a directory before it asks
    // for the rights, and any other file after them.
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (Retry([&] { return FileCalls.access(name.c_str(), R_OK | W_OK); }) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISSOCK(st.st_mode) ? ENXIO : EINVAL;  // what the open, then the save's own check, says
      return false;
    }
    return true;
  }
  if (errno != ENOENT) return false;  // a part of the path that is no directory, or may not be searched
  // A symbolic link to nothing: the create does not follow it, the open does.
  struct stat link {};
  if (Retry([&] { return FileCalls.lstat(name.c_str(), &link); }) == 0) {
    errno = ENOENT;
    return false;
  }
  if (errno != ENOENT) return false;  // cannot tell: no yes on a guess
  // A new file: its directory must exist and take it.
  return Retry([&] { return FileCalls.access(DirectoryOf(name).c_str(), W_OK | X_OK); }) == 0;
}
