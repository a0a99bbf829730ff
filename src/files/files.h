// Every file operation of the program goes through here.
//
// What a save promises: afterwards the control file holds exactly its old
// bytes, or its old bytes up to the Ctrl-Z cut followed by the whole new
// section, and the program has said so: silence only when the section is
// in, the error box or the I/O error report when it is not, and a report of
// its own where a failed save could not be put back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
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

// How ReplaceFile replaced a file.
enum class Replaced {
  Renamed,  // a new file beside it, flushed, renamed over it: the file is old or new at any moment
  InPlace,  // rewritten where it stands, flushed; its old bytes written back if the new ones fail
};

// Replaces name (or the regular file its symbolic links lead to) with
// content: through a new file beside it, flushed and renamed over it with
// the old file's mode and owner, or in place where the directory refuses new
// files or the new file could not take the old one's owner; which, it
// returns. The file is old or new afterwards, never a part of either; on a
// failure the program stops (sites kCfg*) and leaves no file of its own
// behind. A file that is not regular, or that the user may not write, is
// not touched: the program stops.
Replaced ReplaceFile(const std::string& name, std::string_view content);

// Removes new files of ReplaceFile's naming beside name that a program no
// longer running left behind (killed between creating and renaming).
void RemoveStaleReplacements(const std::string& name);

// ---- the save into a control file (append_file.cpp, file_lock.cpp, save_writer.cpp)

// What a save appends, decided while it holds the file. Called with the
// control file's descriptor under the save's exclusive locks (what it holds
// is read with pread, from 0 to its end), or with -1 when the file does not
// exist and the save is to make it; called again, on the file that won,
// when another copy made the file first. It returns the bytes to append,
// which the caller keeps until the save returns (so that an import's
// megabytes are not copied): none, and the save ends with nothing written.
// Whatever it throws leaves the file as it was and goes on up.
using SectionsFor = std::function<std::string_view(int lockedFd)>;

// Told once when a wait for another holder's lock has lasted a second: the
// file, and the holder's process number where /proc/locks tells it, else 0.
using LockWaitNote = std::function<void(const std::string& name, long holder)>;

// How far from the end a save looks for the Ctrl-Z it writes over: one
// further back is left where it stands (and a reader of the file says so).
inline constexpr long long kCtrlZWindow = 128;

// Appends what sections gives to the control file name, whole or not at
// all. An absent file is made whole under its name: the bytes go into a new
// file beside it, flushed, which is then given the name with link() (so no
// other copy ever sees, locks or loses a half-made file). An existing one is
// locked against every other holder (flock and an fcntl lock, waiting while
// another has either), its Ctrl-Z tail found, the bytes written over it in
// one positioned write and flushed, by a writer process of the program's
// own that a kill of the program does not reach; on a failure what this
// save wrote, and only that, is undone under the lock.
//
// False when name cannot be created or opened, errno saying why: nothing is
// written (the form shows its error box, a command names the reason). A
// failure after that throws IoErrorStop (sites kSave*): the plain one when
// the file is as it was, kNotPutBackError naming the file when the undo
// failed too, a writerSignal when the writer was ended. A stop signal that
// ends a wait (for the lock, for a writer someone stopped) throws
// SignalStop with nothing written. note, where given, hears of a long wait.
bool SaveIntoFile(const std::string& name, const SectionsFor& sections, const LockWaitNote& note = {});

// Takes both whole-file locks on fd that other programs take, flock and
// fcntl's record lock (an open file description's, so that it is the
// descriptor's as flock is), shared or exclusive, none held while it waits:
// a try every few milliseconds, the stop check at each. 0 when both are
// held, the stop signal that ended the wait, or -1 with errno set where the
// system refused one. note, where given, hears of a wait over a second.
int LockWholeFile(int fd, bool exclusive, const std::string& name, const LockWaitNote& note = {});

// Whether SaveIntoFile could open or create name, told without opening
// it, creating it or changing anything: false with errno set to what the
// open would have met (a missing directory, one the user may not write, a
// file that is not regular or may not be written). A failure that only a
// write can meet (a full disk) is not foreseen.
bool CouldAppend(const std::string& name);

// A control file opened to be read: a regular file, under the whole-file
// locks shared (LockWholeFile), so that a save under way is never seen
// half-done. -1 with errno set when it cannot be opened (ENOENT: absent;
// EINVAL: not a regular file). A refused lock stops the program (site
// kInputLock); a stop signal ends the wait for it (SignalStop); note, where
// given, hears of a long one. It is never written.
int OpenToRead(const std::string& name, const LockWaitNote& note = {});
// Up to size bytes from offset at into buf; 0 at the end. Errors stop the
// program (site), a signal that interrupts it is outlasted.
std::size_t ReadPiece(int fd, char* buf, std::size_t size, long long at, CodeSite site);
// Closes a descriptor of OpenToRead's, its lock let go with it; a failing
// close is not reported, since nothing was written through it.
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
