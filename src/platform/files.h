// Every file operation of the program goes through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The existence search: an ordinary file of exactly that name, or none in a
// directory that exists, or a search that failed (a missing directory).
enum class FileSearch { Found, Absent, Failed };
FileSearch FindOrdinaryFile(const std::string& name);

// The first line of a text file: up to maxLen bytes, ending at the first
// CR, Ctrl-Z or end of file. Reads no more than maxLen bytes. I/O errors
// stop the program (sites kLoad*).
std::string ReadFirstLine(const std::string& name, std::size_t maxLen);

// Replaces name with content through a new file beside it, flushed to disk
// and renamed over the old one: the old file stays whole until the new one
// is. On any failure the new file is removed, the old one left as it was,
// and the program stops (sites kCfg*).
void ReplaceFile(const std::string& name, std::string_view content);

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

// Opens name for one save; nullopt when it cannot be created or opened.
std::optional<AppendFile> OpenForAppend(const std::string& name);

// Writes the whole section in one write over the Ctrl-Z tail, flushes it to
// disk and closes the file. If any of it fails the file is put back to its
// bytes from before (a file this save created is removed) and the program
// stops (sites kSave*).
void AppendAndClose(AppendFile& file, std::string_view section);
