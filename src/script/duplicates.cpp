/*
 * Finds rows that would make the same section as an earlier row or as one already in the control
 * file. AddRow takes the rows one at a time, makes a key for each identity and notes its hash with
 * the row's index in an open-addressed table; Decide then reads the file and looks up each
 * section's keys there. Rows are held as offsets into the caller's sections string, so Decide must
 * get the string that AddRow worked on, unchanged since. Both steps overwrite keys_ and hashes_
 * through Keys.
 */
#include "script/duplicates.h"

#include "files/io_error.h"
#include "forms/section_reader.h"
#include "script/refusal.h"
#include "script/same_sections.h"
#include "script/section_fields.h"

namespace {

// "'Archives', " where the identity is one field, for a message.
std::string ValueSaid(const Identity& identity, std::span<const TextView> values) {
  // An identity of several fields has no single value to quote, so the message then starts at "the
  // same as".
  if (identity.parts.size() != 1) return "";
  Text said = "'";
  said += values[identity.parts.front().value];
  said += "', ";
  return said;
}

}  // namespace

DuplicateGuard::DuplicateGuard(const Kind& kind, Duplicates mode, std::string input, const char* rowWord)
    : kind_(kind), mode_(mode), input_(std::move(input)), rowWord_(rowWord), keys_(kind.identities.size()), hashes_(kind.identities.size()) {}

void DuplicateGuard::Keys(std::span<const TextView> values) {
  for (std::size_t i = 0; i < kind_.identities.size(); ++i) {
    std::string& key = keys_[i];
    key.clear();
    // An empty key means the row has no such identity. AddRow and Decide pass over it, so two rows
    // that both lack it are not taken for the same.
    if (!IdentityKey(kind_, kind_.identities[i], values, key)) key.clear();
    hashes_[i] = KeyHash(key, i + 1) | 1;
  }
}

std::vector<Text> DuplicateGuard::RowValues(std::size_t row, std::string_view sections) const {
  // A row's section runs to where the next noted row begins, the last one's to the end of
  // sections. The string passed in must therefore end with the last noted row.
  const std::size_t to = row + 1 < rows_.size() ? rows_[row + 1].from : sections.size();
  std::vector<Text> values(kind_.valueCount);
  SectionReader reader(kind_.file, [&](const SectionRead& section) {
    std::vector<TextView> views(kind_.valueCount);
    SectionValues(kind_, section, views);
    values.assign(views.begin(), views.end());
  });
  reader.Feed(sections.substr(rows_[row].from, to - rows_[row].from));
  reader.Finish();
  return values;
}

namespace {

// Half of a key's hash is kept, never 0; its place in the table comes from
// it, so that the table can grow from what it holds.
uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1; }
// The tag's low bit is always set, so masking the tag itself would reach only odd slots; the
// multiplication spreads it first. The mask needs slots to be a power of two, which Note keeps:
// 64, 128 and so on.
std::size_t PlaceOf(uint32_t tag, std::size_t slots) {
  return static_cast<std::size_t>((static_cast<uint64_t>(tag) * 0x9E3779B97F4A7C15ULL) >> 20) & (slots - 1);
}

}  // namespace

long long DuplicateGuard::RowWith(std::size_t identity, uint64_t hash, const std::string& key, std::string_view sections) const {
  if (slots_.empty()) return -1;
  const uint32_t tag = TagOf(hash);
  // Linear probing that wraps at the end. It stops because Note leaves at least a quarter of the
  // slots empty, and an empty slot means the key was not noted.
  for (std::size_t at = PlaceOf(tag, slots_.size());; at = (at + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[at];
    if (slot.tag == 0) return -1;
    if (slot.tag != tag) continue;
    // The hash is alike: the key, made again from the row, tells.
    const std::vector<Text> values = RowValues(slot.row, sections);
    const std::vector<TextView> views(values.begin(), values.end());
    std::string theirs;
    if (IdentityKey(kind_, kind_.identities[identity], views, theirs) && theirs == key) return slot.row;
  }
}

void DuplicateGuard::Note(uint32_t tag, std::size_t row) {
  // With 64 slots 48 entries fit, and the 49th (49 * 4 = 196 > 192) doubles the table. The entries
  // are placed anew because their places depend on its size; the nested calls find it less than
  // half full and do not grow it again.
  if ((used_ + 1) * 4 > slots_.size() * 3) {  // three quarters full: twice the room
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.tag != 0) Note(slot.tag, slot.row);
  }
  std::size_t at = PlaceOf(tag, slots_.size());
  while (slots_[at].tag != 0) at = (at + 1) & (slots_.size() - 1);
  slots_[at] = {tag, static_cast<uint32_t>(row)};
  ++used_;
}

bool DuplicateGuard::AddRow(std::span<const Text> values, long long row, std::string& sections, std::size_t from) {
  // Nothing is noted in this mode, so rows_ stays empty and Decide returns the sections whole.
  if (mode_ == Duplicates::Allow) return true;
  views_.assign(values.begin(), values.end());
  const std::span<const TextView> views = views_;
  Keys(views);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].empty()) continue;
    // The rows before this one: its own section, just appended, is not one of them.
    const long long earlier = RowWith(i, hashes_[i], keys_[i], std::string_view(sections).substr(0, from));
    if (earlier < 0) continue;
    if (mode_ == Duplicates::Skip) {
      ++skippedRows_;
      sections.resize(from);
      return false;
    }
    const Identity& identity = kind_.identities[i];
    throw Refusal{.field = std::string(identity.name),
                  .reason = ValueSaid(identity, views) + "the same as " + (rowWord_ == std::string("row") ? "in " : "on ") +
                            rowWord_ + " " + std::to_string(rows_[static_cast<std::size_t>(earlier)].number),
                  .row = row,
                  .input = input_,
                  .rowWord = rowWord_};
  }
  // Noted only once every identity has passed, so a row refused or left out leaves no entry. The
  // table holds the index in rows_, not the row's number, which can skip values.
  const std::size_t index = rows_.size();
  rows_.push_back({row, from});
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (!keys_[i].empty()) Note(TagOf(hashes_[i]), index);
  return true;
}

std::string_view DuplicateGuard::Decide(int fd, const std::string& path, const std::string& sections) {
  skippedInFile_ = 0;
  // Reset before the early return, so that InFile and SkippedInFile do not answer for an earlier
  // file.
  foundAt_.assign(rows_.size(), 0);
  if (mode_ == Duplicates::Allow || rows_.empty() || fd < 0) return sections;
  // For each row, the first section of the file that is the same, and by
  // which identity.
  std::vector<long long>& foundAt = foundAt_;
  std::vector<std::size_t> foundBy(rows_.size(), 0);
  std::vector<TextView> values(kind_.valueCount);
  SectionReader reader(kind_.file, [&](const SectionRead& section) {
    SectionValues(kind_, section, values);
    Keys(values);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i].empty()) continue;
      const long long row = RowWith(i, hashes_[i], keys_[i], sections);
      if (row >= 0 && foundAt[static_cast<std::size_t>(row)] == 0) {
        foundAt[static_cast<std::size_t>(row)] = section.line;
        foundBy[static_cast<std::size_t>(row)] = i;
      }
    }
  });
  ReadSections(fd, kToTheEnd, kSaveRead, reader, /*stoppable=*/false);
  // Refusing waits until the file is read through, so that the message names the first row of the
  // input that is found, not the first match in the file.
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (foundAt[r] == 0) continue;
    if (mode_ == Duplicates::Refuse) RefuseRow(r, foundBy[r], foundAt[r], path, sections);
    ++skippedInFile_;
  }
  if (skippedInFile_ == 0) return sections;
  // The view returned points into kept_, so it holds only until the next Decide.
  kept_.clear();
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const std::size_t to = r + 1 < rows_.size() ? rows_[r + 1].from : sections.size();
    if (foundAt[r] == 0) kept_.append(sections, rows_[r].from, to - rows_[r].from);
  }
  return kept_;
}

void DuplicateGuard::RefuseRow(std::size_t row, std::size_t identity, long long sectionLine, const std::string& path,
                               const std::string& sections) const {
  // The row's values as its own section holds them, for the message.
  const std::vector<Text> values = RowValues(row, sections);
  const std::vector<TextView> views(values.begin(), values.end());
  const Identity& id = kind_.identities[identity];
  throw Refusal{.field = std::string(id.name),
                .reason = ValueSaid(id, views) + "the same as on line " + std::to_string(sectionLine) + " of ",
                .row = rows_[row].number,
                .input = input_,
                .file = path,
                .rowWord = rowWord_};
}
