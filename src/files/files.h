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

#include "files/file_calls.h"
#include "files/io_error.h"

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

// Closes a file OpenForAppend opened, with nothing written: the lock let
// go, and a file this save created (still empty) removed again. For a
// command that decided, under the lock, that nothing is to be appended.
void CloseUnsaved(AppendFile& file);

// A control file opened to be read: a regular file, under a shared lock
// (flock, and a POSIX read lock for the programs that lock that way), so
// that a save under way is never seen half-done. -1 with errno set when it
// cannot be opened (ENOENT: absent; EINVAL: not a regular file). A failing
// lock stops the program (site kInputLock); a stop signal ends the wait for
// it (SignalStop). It is never written.
int OpenToRead(const std::string& name);
// Up to size bytes from offset at into buf; 0 at the end. Errors stop the
// program (site), a signal that interrupts it is outlasted.
std::size_t ReadPiece(int fd, char* buf, std::size_t size, long long at, CodeSite site);
// Lets the lock go with the descriptor.
void CloseRead(int fd);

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
