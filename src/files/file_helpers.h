// The steps every file operation of files/ is made of, each through the
// file calls' table: a call retried while a signal interrupts it, whole
// reads and writes at an offset, a close, the stop with the I/O error
// report, the pieces of a path and the new files made beside one. Only the
// files' own sources include this (files.cpp, replace_file.cpp,
// append_file.cpp, file_lock.cpp, save_writer.cpp). The table they go
// through is file_calls.h, which includes nothing of theirs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "files/file_calls.h"
#include "files/io_error.h"

// The directory a name is in ("." for a bare name), and its last part.
std::string DirectoryOf(const std::string& name);
std::string BaseOf(const std::string& name);
// A name with a NUL in it names no file.
bool HasNul(const std::string& name);

// The new file a rewrite or a save makes beside path before it takes
// path's name: path's own name, ".new~" and this process's number.
std::string NewFileBeside(const std::string& path);
// Creates the new file fresh (NewFileBeside's) for writing, with mode, only
// where it is absent; one already there is stale (left by this process, or
// by an earlier one of this number) and goes first. -1, errno saying why.
int CreateNewFile(const std::string& fresh, mode_t mode);
// Removes the new files beside path that a program no longer running left
// behind (killed before it gave the file its name, or after); with ours,
// this one's own too, whose removal failed.
void RemoveStaleNewFiles(const std::string& path, bool ours = false);

// Retries a call interrupted by a signal: the program's handlers only set
// flags, and a save under way finishes before a stop is acted on.
template <typename F>
auto Retry(F call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// The whole buffer at offset at, short writes continued. False with errno
// set on failure; done tells how many bytes reached the file.
bool WriteAll(int fd, const char* data, std::size_t size, long long at, std::size_t& done);
bool WriteAll(int fd, std::string_view data, long long at);

// The whole range, short reads continued; false with errno set, EIO when the file ended early.
bool ReadAll(int fd, char* data, std::size_t size, long long at);

// Closes fd; an interrupted close has closed it all the same on Linux.
int CloseFd(int fd);

// Flushes the directory path is in, so that a name given there reaches the
// disk. Its failures are not reported: the file is in place whatever it says.
void FlushDirectoryOf(const std::string& path);

// Stops with the report, keeping errno across the cleanup before it.
template <typename Cleanup>
[[noreturn]] void Fail(int e, IoAction action, CodeSite site, Cleanup cleanup) {
  cleanup();
  StopWithIoError(e, action, site);
}
