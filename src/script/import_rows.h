// An import's rows as the fields of its kind: the header row names a field
// for each column, and every other row gives them their values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "script/csv_reader.h"
#include "script/fields.h"
#include "script/input_encoding.h"
#include "script/refusal.h"

// A column under no name: the empty cells of a spreadsheet's formatted but
// unused column.
inline constexpr int kUnnamedColumn = -1;

// Whether cells could be the header row of kind: each a field's name or
// empty (blanks around a name aside), one at least a name.
bool IsHeaderOf(const Kind& kind, const std::vector<std::string>& cells);

// The field of each column; kUnnamedColumn for an empty name. A Refusal for
// a name that is no field of kind or names one a second time.
std::vector<int> HeaderColumns(const Kind& kind, const std::vector<std::string>& cells, const ValueCharset& charset);

// A row's cells as the fields given (views of cells); false for a row of
// only empty cells, none of them quoted, which is no section (quoted, they
// are a section of empty values given on purpose). A Refusal for a row with
// more or fewer cells than the header, or a value in an unnamed column.
bool RowFields(const std::vector<int>& columns, const std::vector<std::string>& cells, std::vector<GivenField>& given,
               bool quoted = false);

// Room in out for all the sections an input of size bytes will make, judged
// from the first read bytes of it and what they made.
void ReserveForRows(const Kind& kind, const ValueCharset& charset, long long size, long long read, std::size_t columns,
                    std::string& out);

// What an import's refusal adds where the separator was found, not given.
void NoteSeparator(const CsvReader& reader, bool headerNames, bool rowCount, Refusal& r);
