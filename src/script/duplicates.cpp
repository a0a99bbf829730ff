#include "script/duplicates.h"

#include "files/io_error.h"
#include "forms/section_reader.h"
#include "script/refusal.h"

namespace {

// "'Archives', " where the identity is one field, for a message.
std::string ValueSaid(const Identity& identity, std::span<const TextView> values) {
  if (identity.parts.size() != 1) return "";
  return "'" + Text(values[identity.parts.front().value]) + "', ";
}

}  // namespace

DuplicateGuard::DuplicateGuard(const Kind& kind, Duplicates mode, std::string input)
    : kind_(kind), mode_(mode), input_(std::move(input)), keys_(kind.identities.size()) {}

void DuplicateGuard::Keys(std::span<const TextView> values) {
  for (std::size_t i = 0; i < kind_.identities.size(); ++i) {
    std::string& key = keys_[i];
    key.assign(1, static_cast<char>(i));  // the same text is another identity's other key
    if (!IdentityKey(kind_, kind_.identities[i], values, key)) key.clear();
  }
}

bool DuplicateGuard::AddRow(std::span<const Text> values, int row, std::string& sections, std::size_t from) {
  if (mode_ == Duplicates::Allow) return true;
  const std::vector<TextView> views(values.begin(), values.end());
  Keys(views);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].empty()) continue;
    const auto earlier = rowOf_.find(keys_[i]);
    if (earlier == rowOf_.end()) continue;
    if (mode_ == Duplicates::Skip) {
      ++skippedRows_;
      sections.resize(from);
      return false;
    }
    const Identity& identity = kind_.identities[i];
    throw Refusal{.field = std::string(identity.name),
                  .reason = ValueSaid(identity, views) + "the same as in row " + std::to_string(rows_[earlier->second].number),
                  .row = row,
                  .input = input_};
  }
  const std::size_t index = rows_.size();
  rows_.push_back({row, from});
  for (const std::string& key : keys_)
    if (!key.empty()) rowOf_.emplace(key, index);
  return true;
}

std::string_view DuplicateGuard::Decide(int fd, long long size, const std::string& path, const std::string& sections) {
  skippedInFile_ = 0;
  if (mode_ == Duplicates::Allow || rows_.empty() || size <= 0) return sections;
  // For each row, the first section of the file that is the same, and by
  // which identity.
  std::vector<long long> foundAt(rows_.size(), 0);
  std::vector<std::size_t> foundBy(rows_.size(), 0);
  std::vector<TextView> values(kind_.valueCount);
  SectionReader reader(kind_.file, [&](const SectionRead& section) {
    for (std::size_t k = 0; k < kind_.file.keys.size(); ++k) values[kind_.file.keys[k].field] = section.values[k];
    Keys(values);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i].empty()) continue;
      const auto row = rowOf_.find(keys_[i]);
      if (row != rowOf_.end() && foundAt[row->second] == 0) {
        foundAt[row->second] = section.line;
        foundBy[row->second] = i;
      }
    }
  });
  ReadSections(fd, size, kSaveRead, reader);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (foundAt[r] == 0) continue;
    if (mode_ == Duplicates::Refuse) RefuseRow(r, foundBy[r], foundAt[r], path, sections);
    ++skippedInFile_;
  }
  if (skippedInFile_ == 0) return sections;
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
  const std::size_t to = row + 1 < rows_.size() ? rows_[row + 1].from : sections.size();
  std::vector<Text> values(kind_.valueCount);
  SectionReader reader(kind_.file, [&](const SectionRead& section) {
    for (std::size_t k = 0; k < kind_.file.keys.size(); ++k) values[kind_.file.keys[k].field] = section.values[k];
  });
  reader.Feed(std::string_view(sections).substr(rows_[row].from, to - rows_[row].from));
  reader.Finish();
  const std::vector<TextView> views(values.begin(), values.end());
  const Identity& id = kind_.identities[identity];
  throw Refusal{.field = std::string(id.name),
                .reason = ValueSaid(id, views) + "the same as on line " + std::to_string(sectionLine) + " of ",
                .row = rows_[row].number,
                .input = input_,
                .file = path};
}
