#include "script/import_rows.h"

#include <algorithm>

#include "script/refusal.h"

namespace {

// A header cell's name: spreadsheets' "Name, Group_Tag" has blanks after
// the separators.
std::string_view NameIn(std::string_view cell) {
  const std::size_t from = cell.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  return cell.substr(from, cell.find_last_not_of(" \t") - from + 1);
}

}  // namespace

bool IsHeaderOf(const Kind& kind, const std::vector<std::string>& cells) {
  bool named = false;
  for (const std::string& cell : cells) {
    const std::string_view name = NameIn(cell);
    if (!name.empty() && FindField(kind, name) < 0) return false;
    named = named || !name.empty();
  }
  return named;
}

std::vector<int> HeaderColumns(const Kind& kind, const std::vector<std::string>& cells, const ValueCharset& charset) {
  std::vector<bool> taken(kind.fields.size());
  std::vector<int> columns;
  for (const std::string& cell : cells) {
    const std::string_view name = NameIn(cell);
    columns.push_back(name.empty() ? kUnnamedColumn : HeaderField(kind, name, charset, taken));
  }
  // A header of empty names names nothing: refused as its first name is.
  if (std::all_of(columns.begin(), columns.end(), [](int c) { return c == kUnnamedColumn; }))
    HeaderField(kind, cells.empty() ? "" : cells[0], charset, taken);
  return columns;
}

bool RowFields(const std::vector<int>& columns, const std::vector<std::string>& cells, std::vector<GivenField>& given,
               bool quoted) {
  if (!quoted && std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) return false;
  if (cells.size() != columns.size())
    throw Refusal{.reason = std::to_string(cells.size()) + (cells.size() == 1 ? " field" : " fields") + ", the header has " +
                            std::to_string(columns.size())};
  given.clear();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (columns[i] != kUnnamedColumn) {
      given.push_back({columns[i], cells[i]});
    } else if (!cells[i].empty()) {
      throw Refusal{.reason = "a value in column " + std::to_string(i + 1) + ", which the header names no field for"};
    }
  }
  return true;
}

// Room for all the sections an input of size bytes will make, judged from
// the first piece of it, so that they are seldom copied to a larger place
// as they grow: the bytes made so far for the bytes read so far, and an
// eighth more. Never more than the most it can make: a row has at least a
// byte a column, and makes at most the section of empty values (its
// choices and boxes a little longer) and its own bytes.
void ReserveForRows(const Kind& kind, const ValueCharset& charset, long long size, long long read, std::size_t columns,
                    std::string& out) {
  if (size <= read || read <= 0 || columns == 0 || size > (1LL << 30)) return;
  std::string empty;
  AppendSection(kind, {}, charset, empty);
  const auto bytes = static_cast<std::size_t>(size);
  const std::size_t most = (bytes / columns + 1) * (empty.size() + 64) + bytes;
  const double perByte = static_cast<double>(out.size()) / static_cast<double>(read);
  const auto likely = static_cast<std::size_t>(perByte * static_cast<double>(size) * 1.125) + (64 << 10);
  out.reserve(std::min(most, likely));
}

// What an import's refusal adds where the separator was found, not given:
// the separators tried for a header that none splits into fields, the one
// taken for a row that may have wanted another.
void NoteSeparator(const CsvReader& reader, bool headerNames, bool rowCount, Refusal& r) {
  if (headerNames && reader.found() == CsvReader::Found::None) r.reason += "; separators tried: comma, semicolon, tab";
  if (rowCount && reader.found() == CsvReader::Found::Several)
    r.reason += " (read with commas between fields; --separator sets another)";
}
