// The CSV reader: what a spreadsheet writes is read as its rows, whatever
// the pieces the input comes in; what is malformed is refused at its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/csv_reader.h"
#include "script/refusal.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Read {
  Rows rows;
  std::vector<int> numbers;
  std::string refused;  // "row N: reason", empty when read
};

// The input fed in pieces of the given size (0: all at once).
Read ReadCsv(const std::string& input, std::size_t piece = 0) {
  Read r;
  CsvReader reader;
  auto sink = [&](const std::vector<std::string>& fields, int row) {
    r.rows.push_back(fields);
    r.numbers.push_back(row);
  };
  try {
    if (piece == 0) {
      reader.Feed(input, sink);
    } else {
      for (std::size_t at = 0; at < input.size(); at += piece) reader.Feed(std::string_view(input).substr(at, piece), sink);
    }
    reader.Finish(sink);
  } catch (const Refusal& refusal) {
    r.refused = "row " + std::to_string(refusal.row) + ": " + refusal.reason;
  }
  return r;
}

struct Case {
  const char* name;
  std::string input;
  Rows rows;
  std::vector<int> numbers;
  std::string refused;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"CR LF lines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}, ""},
      {"LF lines", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}, ""},
      {"no line end at the end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}, ""},
      {"empty fields", ",\r\n,,\r\n", {{"", ""}, {"", "", ""}}, {1, 2}, ""},
      {"a comma at the end of the last line", "a,", {{"a", ""}}, {1}, ""},
      {"a comma in quotes", "\"a,b\",c\r\n", {{"a,b", "c"}}, {1}, ""},
      {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\r\n", {{"say \"hi\"", "\""}}, {1}, ""},
      {"an empty quoted field", "\"\",x\r\n", {{"", "x"}}, {1}, ""},
      {"a quoted field alone on its line is a row", "\"\"\r\n", {{""}}, {1}, ""},
      {"line breaks in quotes, the row numbers of a spreadsheet", "h\r\n\"one\r\ntwo\nthree\"\r\nnext\r\n",
       {{"h"}, {"one\r\ntwo\nthree"}, {"next"}}, {1, 2, 3}, ""},
      {"blanks kept", " a , b \r\n", {{" a ", " b "}}, {1}, ""},
      {"a quoted field then the end", "a,\"b\"", {{"a", "b"}}, {1}, ""},
      {"the byte-order mark skipped", "\xEF\xBB\xBFName\r\n", {{"Name"}}, {1}, ""},
      {"only the start of a byte-order mark is text", "\xEF\xBBx\r\n", {{"\xEF\xBBx"}}, {1}, ""},
      {"a mark later on is text", "a\r\n\xEF\xBB\xBF\r\n", {{"a"}, {"\xEF\xBB\xBF"}}, {1, 2}, ""},
      {"empty lines skipped but counted", "a\r\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}, {1, 4}, ""},
      {"nothing at all", "", {}, {}, ""},
      {"UTF-8 and other bytes pass", std::string("\xd0\x90,\xff\x00\r\n", 7), {{"\xd0\x90", std::string("\xff\x00", 2)}}, {1}, ""},
      {"a quote in an unquoted field", "a,b\"c\r\n", {}, {}, "row 1: a double quote inside a field that is not quoted"},
      {"text after the closing quote", "x\r\n\"a\" b,c\r\n", {{"x"}}, {1}, "row 2: text after a closing quote"},
      {"a quote left open to the end", "x\r\n\"a,b\r\nc,d\r\n", {{"x"}}, {1}, "row 2: a quoted field is not closed"},
      {"a CR alone", "a\rb\r\n", {}, {}, "row 1: a carriage return without a line feed"},
      {"a CR at the very end", "a,b\r", {}, {}, "row 1: a carriage return without a line feed"},
      {"a CR after a closing quote", "\"a\"\rb", {}, {}, "row 1: a carriage return without a line feed"},
  };
  return cases;
}

}  // namespace

TEST(CsvReader, RowsAsASpreadsheetWritesThem) {
  for (const Case& c : Cases()) {
    const Read r = ReadCsv(c.input);
    EXPECT_EQ(r.rows, c.rows) << c.name;
    EXPECT_EQ(r.numbers, c.numbers) << c.name;
    EXPECT_EQ(r.refused, c.refused) << c.name;
  }
}

TEST(CsvReader, ThePiecesTheInputComesInChangeNothing) {
  for (const Case& c : Cases())
    for (std::size_t piece : {1, 2, 3, 5}) {
      const Read r = ReadCsv(c.input, piece);
      EXPECT_EQ(r.rows, c.rows) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.numbers, c.numbers) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.refused, c.refused) << c.name << ", pieces of " << piece;
    }
}
