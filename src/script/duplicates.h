// The duplicate guard of add and import: a row that is the same section to
// the board (an identity of its kind the same) as one already in the control
// file, or as an earlier row, is refused; with --skip-existing it is left
// out and counted; with --allow-duplicates it goes in.
//
// Rows are noted as they are built; the file is read, and what is to be
// appended decided, while the save holds the file's exclusive lock, so that
// two imports started at once cannot both add the same area. Linear: the
// rows' identities are hashed, each section of the file looked up once.
// Small: a row's identity is kept as its hash and the row; where a hash
// matches, the row's key is made again from its section and compared, so
// that a match is a match.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/kinds.h"

// SkipInFile: an echo list's, whose areas the file holds already are left
// out, while two of its own lines that would be one area are refused.
enum class Duplicates : uint8_t { Refuse, Skip, Allow, SkipInFile };

struct DuplicateGuard {
  // input: the rows' file as messages name it (empty for add); rowWord:
  // what its rows are called ("line" in an echo list).
  DuplicateGuard(const Kind& kind, Duplicates mode, std::string input = {}, const char* rowWord = "row");

  // The row just appended to sections, from the byte from on, built from
  // values. False when it is left out (the same as an earlier row, with
  // Skip): it is cut off again. A Refusal names both rows.
  bool AddRow(std::span<const Text> values, long long row, std::string& sections, std::size_t from);

  // What to append of sections, the rows noted, given the control file
  // (path) open and locked on fd (-1: absent): the rows that are not in it
  // already. A Refusal names the first row that is, the field, and the
  // section's line. Called again for another file, it decides afresh.
  std::string_view Decide(int fd, const std::string& path, const std::string& sections);

  // The rows left out: the same as an earlier row, or already in the file.
  int Skipped() const { return skippedRows_ + skippedInFile_; }
  int SkippedInFile() const { return skippedInFile_; }
  // Whether the last Decide found the row (by the order AddRow kept them) in the file.
  bool InFile(std::size_t row) const { return row < foundAt_.size() && foundAt_[row] != 0; }

 private:
  struct Row {
    long long number;
    std::size_t from;
  };
  // A row's key: where its hash puts it, the rest of the hash, and the row.
  struct Slot {
    uint32_t tag = 0;  // the hash's high half, never 0; 0: empty
    uint32_t row = 0;
  };
  void Keys(std::span<const TextView> values);
  // The earlier row whose identity's key is key (its hash), or -1.
  // sections: the rows' sections, up to the end of the last row noted.
  long long RowWith(std::size_t identity, uint64_t hash, const std::string& key, std::string_view sections) const;
  void Note(uint32_t tag, std::size_t row);
  // A row's values, read back from its section.
  std::vector<Text> RowValues(std::size_t row, std::string_view sections) const;
  [[noreturn]] void RefuseRow(std::size_t row, std::size_t identity, long long sectionLine, const std::string& path,
                              const std::string& sections) const;

  const Kind& kind_;
  Duplicates mode_;
  std::string input_;
  const char* rowWord_;
  std::vector<Row> rows_;
  std::vector<Slot> slots_;          // the rows' identities by hash, open addressing
  std::size_t used_ = 0;
  std::vector<std::string> keys_;    // the last Keys, by identity; empty where none
  std::vector<uint64_t> hashes_;     // and their hashes
  std::vector<TextView> views_;      // a row's values, for its keys
  int skippedRows_ = 0, skippedInFile_ = 0;
  std::string kept_;                 // what is appended where rows are left out
  std::vector<long long> foundAt_;   // by row, the line of the section the same, 0 where none
};
