// Reading a control file's sections back, beside their builder so that the
// layout is known in one place: a section is a "[Header]" line (its case as
// the board reads it, without regard to it) and the key lines after it.
//
// Tolerant: unknown keys, keys in another order or case, LF-only or CR LF
// line ends, a Ctrl-Z end-of-file mark (the board reads no further),
// comment lines (";") and blank lines are read, never refused; what the
// layout does not expect is noted, for a check to report. Fed the file in
// pieces of any size, it keeps no more than one section and one line.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/io_error.h"
#include "forms/control_file.h"

// A key line of a section whose key the layout lacks.
struct UnknownKey {
  TextView key, value;
  long long line;
};

// One section as read: the value of each of the layout's keys with its
// decor (the quotes, the "+") taken off, as BuildSection put it on.
struct SectionRead {
  long long line = 0;                   // the header's
  std::span<const TextView> values;     // by the layout's key lines; empty where missing
  std::span<const long long> lines;     // the line of each, 0 where missing
  std::span<const uint8_t> printable;   // its line holds no byte outside CP866's printable ones
  std::span<const UnknownKey> unknown;  // the first kKeptUnknownKeys of them
};
inline constexpr std::size_t kKeptUnknownKeys = 64;

// What the reader notes besides the sections: the bytes and lines the board
// may read otherwise than meant, and keys the layout does not expect.
enum class ReadNote : uint8_t {
  LfAlone,         // a line ended by LF without its CR
  NoLineEnd,       // the last line (before the end or the Ctrl-Z) has none
  NotPrintable,    // a byte outside CP866's printable ones (number: the first on the line)
  OutsideSection,  // text before the first header that is no comment
  OtherSection,    // a section of another header (text), read past
  UnknownKey,      // a key the layout lacks (text)
  RepeatedKey,     // a key given again in the section (text; number: its first line)
  MissingKey,      // a key of the layout the section lacks (text; line: the header's)
  Undecorated,     // a quoted value without its quotes, a "+" value without its "+" (text: the key)
  EarlyMark,       // a Ctrl-Z further from the end than a save looks (number: bytes from it to the end)
  AfterMark,       // bytes after the Ctrl-Z (number: how many)
};
struct ReadNoteAt {
  ReadNote note;
  long long line;
  TextView text = {};
  long long number = 0;
};

struct SectionReader {
  using SectionSink = std::function<void(const SectionRead&)>;
  using NoteSink = std::function<void(const ReadNoteAt&)>;

  // notes may be empty. scanBytes: look at every byte, for the bytes outside
  // the printable ones (noted, and told in SectionRead::printable); without
  // it every value passes for printable.
  SectionReader(const ControlFile& file, SectionSink sections, NoteSink notes = {}, bool scanBytes = false);

  // The next piece of the file; each section it completes goes to the sink.
  void Feed(std::string_view piece);
  // The end of the file: the last line and section, and the mark's notes.
  void Finish();

 private:
  struct Kept {
    std::size_t at = 0, size = 0;
    long long line = 0;
    bool printable = true;
  };
  void Split(std::string_view bytes);
  void Carry(std::string_view bytes);
  void Append(std::string_view bytes);
  void TakeCarried(bool lineFeed);
  void TakeLine(std::string_view line, bool lineFeed, bool cr, bool printable = false);
  void TakeKeyLine(std::string_view line, bool printable);
  int KeyOf(std::string_view line, TextView& key, std::string_view& after) const;
  void EndSection();
  void Note(ReadNote note, long long line, TextView text = {}, long long number = 0) const;
  std::size_t Keep(std::string_view bytes);

  const ControlFile& file_;
  SectionSink sections_;
  NoteSink notes_;
  bool scanBytes_;
  long long line_ = 1;          // the line being read
  std::string carry_;           // a line not yet ended, up to kLongestLine bytes
  bool carrying_ = false;       // one is
  bool heldCr_ = false;         // its last byte, a CR, not yet in it
  int carryByte_ = -1;          // a byte outside the printable ones in what was dropped of it
  bool inSection_ = false;
  long long headerLine_ = 0;
  std::size_t nextKey_ = 0;             // the key line the layout has next
  std::vector<std::string> keyStarts_;  // each key line's key and blanks, as BuildSection writes them
  std::string bytes_;                   // the section's values, and its unknown keys
  std::vector<Kept> values_;            // by key line
  std::vector<std::pair<Kept, Kept>> unknown_;
  std::vector<TextView> valueViews_;
  std::vector<long long> valueLines_;
  std::vector<uint8_t> valuePrintable_;
  std::vector<UnknownKey> unknownViews_;
  bool marked_ = false;                 // past the Ctrl-Z
  long long markLine_ = 0, afterMark_ = 0;
};

// Reads the sections of the file open on fd, from its start until size
// bytes or its end (kToTheEnd), in pieces through ReadPiece (errors stop the
// program at site); where stoppable, a stop signal between pieces ends it
// (SignalStop). Under a save's locks it is not: the save, quick and whole,
// is seen through first.
inline constexpr long long kToTheEnd = -1;
void ReadSections(int fd, long long size, CodeSite site, SectionReader& reader, bool stoppable = true);
