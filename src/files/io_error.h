// The I/O error stop: any I/O failure other than a control file that cannot
// be opened ends the program with "Runtime error NNN at SSSS:OOOO.".
//
// The position names the code site: the segment is the file family
// (1 reading util.cfg, 2 rewriting util.cfg, 3 saving a control file, 4 reading
// a command's input), the offset the step within it (see README, "Exit
// status"); 0000:0000 is memory that ran short where no file was at work.
#pragma once

#include <cstdint>
#include <string>

struct CodeSite {
  uint16_t segment, offset;
};

inline constexpr CodeSite kLoadOpen{1, 1}, kLoadRead{1, 2}, kLoadClose{1, 3};
inline constexpr CodeSite kCfgCreate{2, 1}, kCfgWrite{2, 2}, kCfgSync{2, 3}, kCfgReplace{2, 4};
inline constexpr CodeSite kSaveLock{3, 1}, kSaveRead{3, 2}, kSaveWrite{3, 3}, kSaveSync{3, 4},
    kSaveClose{3, 5}, kSaveName{3, 6};
// Reading a command's input file, or a control file that list and check
// read, under its lock (the command names the file, not the place).
inline constexpr CodeSite kInputOpen{4, 1}, kInputRead{4, 2}, kInputLock{4, 3};

// DOS's numbers for what is not a disk's error: not enough memory, and
// the write fault, which here says that a failed save could not be put back,
// so that its control file may hold part of the section.
inline constexpr int kNoMemoryError = 8;
inline constexpr int kNotPutBackError = 29;

// The report of memory that ran short in the menu outside any file
// operation (at 0000:0000), ready made: it is written when there may be
// none to spare.
inline constexpr const char* kNoMemoryReport = "Runtime error 008 at 0000:0000.\n";

// Unwinds to main, which restores the terminal, prints the report and exits
// with code.
struct IoErrorStop {
  int code;  // the DOS error number; 128 + writerSignal where that is set
  CodeSite site;
  int error = 0;     // the errno value behind it, for a message that says why
  std::string file;  // the control file, where the report must name it
  // The save's writer process was ended by this signal before it could
  // tell how the save went; the program put the file back.
  int writerSignal = 0;
};

// Create: opening a file to write into, made when it is absent; there a
// missing file means a missing directory.
enum class IoAction { Open, Create, Read, Write };

// The classic DOS error number for an errno value met while doing action.
int DosErrorFor(int errnoValue, IoAction action);

[[noreturn]] void StopWithIoError(int errnoValue, IoAction action, CodeSite site);

// A failed save: the plain stop where the file is as it was, else
// kNotPutBackError naming the file.
[[noreturn]] void StopSave(int errnoValue, CodeSite site, const std::string& file, bool putBack);

// "Runtime error 101 at 0003:0003." and a line end; for a file not put back
// a second line names it, and a writer that was ended has its own line.
std::string IoErrorReport(const IoErrorStop& stop);

// "SIGKILL" for 9: a signal's name as kill -l gives it, with SIG.
std::string SignalName(int sig);
