// Every file operation of the program goes through here.
//
// What a save promises: afterwards the control file holds exactly its old
// bytes, or its old bytes up to the Ctrl-Z cut followed by the whole new
// section, and the program has said so: silence only when the section is
// in, the error box or the I/O error report when it is not.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The system calls the file operations make, one table, so that the tests
// can fail each of them in turn; and the stop signal their waits ask for.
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

// The existence search: an ordinary file of exactly that name, or none in a
// directory that exists, or a search that failed (errno says why).
enum class FileSearch { Found, Absent, Failed };
FileSearch FindOrdinaryFile(const std::string& name);

// The first line of a text file: up to maxLen bytes, ending at the first
// CR, LF, Ctrl-Z or end of file. Reads no more than maxLen bytes. I/O errors
// stop the program (sites kLoad*).
std::string ReadFirstLine(const std::string& name, std::size_t maxLen);

// Replaces name (or the regular file its symbolic links lead to) with
// content: through a new file beside it, flushed and renamed over it with
// the old file's mode and owner, or in place where the directory refuses new
// files or the new file could not take the old one's owner. The file is old
// or new afterwards, never a part of either; on a failure the program stops
// (sites kCfg*) and leaves no file of its own behind. A file that is not
// regular, or that the user may not write, is not touched: the program stops.
void ReplaceFile(const std::string& name, std::string_view content);

// Removes new files of ReplaceFile's naming beside name that a program no
// longer running left behind (killed between creating and renaming).
void RemoveStaleReplacements(const std::string& name);

// A control file opened for one save: created when absent, locked against
// other copies of the program, its end-of-file mark found but not yet cut.
struct AppendFile {
  int fd = -1;
  std::string name;
  bool created = false;
  long long oldSize = 0;   // bytes before the save
  long long writeAt = 0;   // where the section goes: the first Ctrl-Z of the tail, or the end
  std::string tail;        // the file's last bytes from writeAt on, kept to undo a failed save
};

// Opens name for one save; nullopt when it cannot be created or opened, errno
// saying why (the form shows its error box, a command names the reason). An
// I/O error after it is open stops the
// program (sites kSaveLock, kSaveRead), a file it created removed again; a
// stop signal during the lock wait ends it the same way.
std::optional<AppendFile> OpenForAppend(const std::string& name);

// Writes the whole section in one positioned write over the Ctrl-Z tail
// (which stays until the section is in place), cuts what remains of the
// tail, flushes it to disk and closes the file. If any of it fails the file
// is put back to its bytes from before, under the lock (a file this save
// created is removed), and the program stops (sites kSave*).
void AppendAndClose(AppendFile& file, std::string_view section);

// A command's input, read from its start to its end in pieces: a file
// opened by name, or standard input. Failures stop the program (sites
// kInput*), the errno value kept in the stop.
int OpenInput(const std::string& name);
// Up to size bytes into buf; 0 at the end. A stop signal ends a wait for
// them (SignalStop).
std::size_t ReadInput(int fd, char* buf, std::size_t size);
void CloseInput(int fd);
// The size of an input that is a regular file, -1 for any other (or when it
// cannot be told: nothing depends on it but a guess).
long long InputSize(int fd);

// Text on a stream (standard output, standard error), flushed; false with
// errno set when not all of it went.
bool PutText(FILE* stream, std::string_view text);
