// How a command fails. Where it meets a fault it throws one of three, and
// RunScript alone turns each into its one line on standard error and its
// status: a UsageFault (2), a Refusal of a value, a field or a row
// (refusal.h, which the room's lower files include alone; 1), a FileFault
// (the DOS error number). An I/O error stop of the files room becomes a
// FileFault by FileFaultOf alone, named after the file as the command gave
// it; what none of these is goes on up to main.
#pragma once

#include <functional>
#include <string>

#include "files/io_error.h"
#include "script/refusal.h"

// The command line is wrong: its one line, already worded.
struct UsageFault {
  std::string message;
};

// A file the command names failed it: the line names the file and the
// reason, and the status is the DOS error number the menu would report.
struct FileFault {
  std::string file;
  std::string reason;
  int status;
};

// "kestrel-util: WHAT; try 'kestrel-util COMMAND --help'".
[[noreturn]] void BadUsage(const std::string& command, const std::string& what);

// The fault an I/O error stop met on file makes: the system's reason, and
// what a failed save tells of the file (not put back, or put back after its
// writer was ended).
FileFault FileFaultOf(const std::string& file, const IoErrorStop& stop);
// The one an errno value met while doing action on file makes (ENOMEM: a
// shortage of memory, DOS's 8).
FileFault FileFaultOf(const std::string& file, int errnoValue, IoAction action);

// "kestrel-util: FILE: REASON" and a line feed.
std::string FileFaultLine(const FileFault& fault);

// Reads the control file open on fd by read, and closes it however the
// reading ends; an I/O error stop in it becomes path's fault.
void ReadThenClose(int fd, const std::string& path, const std::function<void()>& read);

// A command's input as its messages name it: "standard input" for "-".
std::string InputShown(const std::string& name);

// A command's input read whole by read(fd): the file name, or for "-" the
// standard input in, which stays open; a file is opened and closed once. Its
// faults name it as InputShown does: an I/O error or a shortage of memory
// while it is read, and a refusal of one of its rows.
void ReadCommandInput(const std::string& name, int in, const std::function<void(int fd)>& read);
