// Arbitrary bytes as the CSV file of an import and as the FIELD=VALUE
// arguments of an add: the reader gives the same records or the same
// refusal whatever the pieces the input comes in (its separator given or
// found from the header, through the byte-order mark's decoding), and every
// section the field parser builds is one whole section of its file's layout.
// The same bytes as an echo list: the same areas in any pieces, and each
// record's cells as templates filled with its areas' tags and descriptions.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/csv_reader.h"
#include "script/echo_list.h"
#include "script/fields.h"
#include "script/import_rows.h"
#include "script/input_encoding.h"
#include "script/kinds.h"
#include "script/refusal.h"
#include "section_checker.h"

namespace {

struct Read {
  std::vector<std::vector<std::string>> records;
  std::vector<long long> rows;
  std::string refused;
  char separator = 0;
};

// With kind, the separator is found from the header and the input goes
// through its byte-order mark's decoding first, as an import reads it.
Read ReadInPieces(std::string_view input, std::size_t piece, const Kind* kind = nullptr) {
  Read r;
  CsvReader reader = kind == nullptr ? CsvReader() : CsvReader([&](const std::vector<std::string>& cells) {
    return IsHeaderOf(*kind, cells);
  });
  InputEncoding encoding;
  auto sink = [&](const std::vector<std::string>& fields, long long row) {
    r.records.push_back(fields);
    r.rows.push_back(row);
  };
  try {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::string_view part = input.substr(at, piece);
      reader.Feed(kind == nullptr ? part : encoding.Feed(part), sink);
    }
    if (kind != nullptr) reader.Feed(encoding.Finish(), sink);
    reader.Finish(sink);
  } catch (const Refusal& refusal) {
    r.refused = std::to_string(refusal.row) + refusal.reason;
  }
  r.separator = reader.separator();
  return r;
}

// The areas of an echo list fed in pieces, or its refusal.
std::string EchoLines(std::string_view input, std::size_t piece, bool areaForm) {
  std::string seen;
  EchoListReader reader(areaForm, [&](long long line, std::string_view tag, std::string_view desc) {
    if (tag.empty()) std::abort();  // an area has its tag
    seen.append(std::to_string(line)).append(":").append(tag).append("=").append(desc).append("\n");
  });
  try {
    for (std::size_t at = 0; at < input.size(); at += piece) reader.Feed(input.substr(at, piece));
    reader.Finish();
  } catch (const Refusal& r) {
    seen += "refused " + std::to_string(r.row) + r.reason;
  }
  return seen;
}

// A template from each of the cells, filled with each area: text, or a
// refusal, never a crash.
void FillTemplates(const Kind& kind, const std::vector<std::string>& cells, std::string_view input, const ValueCharset& charset) {
  std::vector<Template> templates;
  for (std::size_t i = 0; i < cells.size() && i < kind.fields.size(); ++i) {
    try {
      templates.push_back(ParseTemplate({static_cast<int>(i), cells[i]}, kind, charset));
    } catch (const Refusal&) {
    }
  }
  EchoListReader reader(true, [&](long long line, std::string_view tag, std::string_view desc) {
    EchoArea area{.line = line, .tag = std::string(tag), .desc = std::string(desc)};
    for (const Template& t : templates) {
      Text out;
      try {
        FillTemplate(t, kind, area, out);
      } catch (const Refusal&) {
      }
    }
  });
  try {
    reader.Feed(input);
    reader.Finish();
  } catch (const Refusal&) {
  }
}

// A section built from these fields is whole, or the fields are refused.
void BuildOrRefuse(const Kind& kind, const std::vector<GivenField>& given, const ValueCharset& charset) {
  std::string section;
  try {
    AppendSection(kind, given, charset, section);
  } catch (const Refusal& r) {
    if (!section.empty() || r.field.empty()) std::abort();  // nothing half made; the field named
    return;
  }
  if (CheckControlFile(kind.file.name, section) != "" || CountSections(kind.file.name, section) != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const ValueCharset kCharsets[] = {OpenValueCharset("UTF-8"), OpenValueCharset("CP1251"), OpenValueCharset("CP866")};
  const Kind& kind = Kinds()[data[0] % Kinds().size()];
  const ValueCharset& charset = kCharsets[(data[0] / 8) % 3];
  const std::size_t piece = 1 + data[1] % 17;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  const Read whole = ReadInPieces(input, input.size() + 1);
  const Read pieces = ReadInPieces(input, piece);
  if (whole.records != pieces.records || whole.rows != pieces.rows || whole.refused != pieces.refused) std::abort();
  // Bytes that are not UTF-16 are refused where the decoding meets them,
  // which may be before or after the reader has had the records before them:
  // a refusal is the same, the records of a file read to its end too.
  const Read found = ReadInPieces(input, input.size() + 1, &kind), foundInPieces = ReadInPieces(input, piece, &kind);
  if (found.refused != foundInPieces.refused) std::abort();
  if (found.refused.empty() && (found.records != foundInPieces.records || found.rows != foundInPieces.rows ||
                                found.separator != foundInPieces.separator))
    std::abort();
  for (const bool areaForm : {false, true})
    if (EchoLines(input, input.size() + 1, areaForm) != EchoLines(input, piece, areaForm)) std::abort();
  if (!whole.records.empty()) FillTemplates(kind, whole.records[0], input, charset);

  // The first record as the header, the others as rows; each record's cells
  // also as the arguments of an add.
  std::vector<int> columns;
  try {
    std::vector<bool> taken(kind.fields.size());
    for (const std::string& cell : whole.records.empty() ? std::vector<std::string>{} : whole.records[0])
      columns.push_back(HeaderField(kind, cell, charset, taken));
  } catch (const Refusal&) {
    columns.clear();
  }
  for (std::size_t r = 1; r < whole.records.size(); ++r) {
    const auto& cells = whole.records[r];
    if (!columns.empty() && cells.size() == columns.size()) {
      std::vector<GivenField> given;
      for (std::size_t i = 0; i < cells.size(); ++i) given.push_back({columns[i], cells[i]});
      BuildOrRefuse(kind, given, charset);
    }
    std::vector<bool> taken(kind.fields.size());
    std::vector<GivenField> given;
    try {
      for (const std::string& cell : cells)
        if (const auto field = ParseFieldArgument(kind, cell, charset, taken)) given.push_back(*field);
    } catch (const Refusal&) {
      continue;
    }
    BuildOrRefuse(kind, given, charset);
  }
  return 0;
}
