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

bool RowFields(const std::vector<int>& columns, const std::vector<std::string>& cells, std::vector<GivenField>& given) {
  if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) return false;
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
