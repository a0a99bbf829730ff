// The pieces of a save that append_file.cpp (the opening, the lock, the
// new file) hands to save_writer.cpp (the write, the flush, the undo, and
// the writer process that makes them). Only those two include this.
#pragma once

#include <string>
#include <string_view>

// A control file opened and locked for one save, its end-of-file mark found
// but not yet cut.
struct AppendFile {
  int fd = -1;
  std::string name;
  // Made under its name by this save (where the file system takes no new
  // name by link or rename) and found empty under the lock: all of it is
  // ours, and the undo removes it.
  bool created = false;
  long long oldSize = 0;   // bytes under the lock, before the save
  long long writeAt = 0;   // where the section goes: the first Ctrl-Z of the tail, or the end
  std::string tail;        // the file's last bytes from writeAt on, kept to undo a failed save
};

// Writes bytes over the Ctrl-Z tail in one positioned write, cuts what
// remains of the tail, flushes and closes the file: in a writer process of
// the program's own where one can be made, else here. On a failure the file
// is put back under the lock and the save stops (StopSave); a writer ended
// before it could tell is undone the same way and reported as ended.
void AppendAndClose(AppendFile& file, std::string_view bytes);
