// The I/O error stop: any I/O failure other than a control file that cannot
// be opened ends the program with "Runtime error NNN at SSSS:OOOO.".
//
// The position names the code site: the segment is the file family
// (1 reading util.cfg, 2 rewriting util.cfg, 3 saving a control file, 4 reading
// a command's input), the
// offset the step within it (see README, "Exit status").
#pragma once

#include <cstdint>
#include <string>

struct CodeSite {
  uint16_t segment, offset;
};

inline constexpr CodeSite kLoadOpen{1, 1}, kLoadRead{1, 2}, kLoadClose{1, 3};
inline constexpr CodeSite kCfgCreate{2, 1}, kCfgWrite{2, 2}, kCfgSync{2, 3}, kCfgReplace{2, 4};
inline constexpr CodeSite kSaveLock{3, 1}, kSaveRead{3, 2}, kSaveWrite{3, 3}, kSaveSync{3, 4},
    kSaveClose{3, 5};
// Reading a command's input file, or a control file that list and check
// read, under its lock (the command names the file, not the place).
inline constexpr CodeSite kInputOpen{4, 1}, kInputRead{4, 2}, kInputLock{4, 3};

// Unwinds to main, which restores the terminal, prints the report and exits
// with the error number.
struct IoErrorStop {
  int code;
  CodeSite site;
  int error = 0;  // the errno value behind it, for a message that says why
};

// Create: opening a file to write into, made when it is absent; there a
// missing file means a missing directory.
enum class IoAction { Open, Create, Read, Write };

// The classic DOS error number for an errno value met while doing action.
int DosErrorFor(int errnoValue, IoAction action);

[[noreturn]] void StopWithIoError(int errnoValue, IoAction action, CodeSite site);

// "Runtime error 101 at 0003:0003." and a line end.
std::string IoErrorReport(const IoErrorStop& stop);
