// The CSV reader: what a spreadsheet writes is read as its rows, whatever
// the pieces the input comes in; what is malformed is refused at its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/csv_reader.h"
#include "script/refusal.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// What one reading gave. Rows handed out before a refusal stay in it, so a test can expect both:
// for the quote left open in row 2, rows holds {"x"} and refused names row 2.
struct Read {
  Rows rows;
  // numbers[i] is the row number of rows[i], counted from 1. It has gaps where empty lines were
  // skipped: a, two empty lines, b gives 1 and 4.
  std::vector<long long> numbers;
  std::string refused;  // "row N: reason", empty when read
};

// The input fed in pieces of the given size (0: all at once).
Read ReadCsv(const std::string& input, std::size_t piece = 0) {
  Read r;
  CsvReader reader;
  // Copies the fields, so the rows kept do not depend on what the reader does with its own vector
  // afterwards.
  auto sink = [&](const std::vector<std::string>& fields, long long row) {
    r.rows.push_back(fields);
    r.numbers.push_back(row);
  };
  try {
    // Zero needs a branch of its own: as the step of the loop below it would never move at
    // forward.
    if (piece == 0) {
      reader.Feed(input, sink);
    } else {
      // substr shortens the last piece by itself: 7 bytes in pieces of 3 are fed as 3, 3 and 1.
      // Empty input feeds nothing here, and only Finish runs.
      for (std::size_t at = 0; at < input.size(); at += piece) reader.Feed(std::string_view(input).substr(at, piece), sink);
    }
    // Stays inside the try: only the end of the input shows that a quote was left open, or that a
    // last line without a line end is complete.
    reader.Finish(sink);
  } catch (const Refusal& refusal) {
    r.refused = "row " + std::to_string(refusal.row) + ": " + refusal.reason;
  }
  return r;
}

struct Case {
  const char* name;
  // A std::string and not a char pointer, since one input holds a NUL byte; that one is built with
  // its length, 7, or it would stop at the NUL.
  std::string input;
  Rows rows;
  std::vector<long long> numbers;
  // Written just as ReadCsv builds Read::refused, "row N: reason"; empty where the whole input
  // must be read.
  std::string refused;
};

const std::vector<Case>& Cases() {
  // Built on the first call and kept, so both tests walk the same table and the reference returned
  // stays valid.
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
      {"a lone CR ends a line", "a\rb\r\n", {{"a"}, {"b"}}, {1, 2}, ""},
      {"a lone CR at the very end", "a,b\r", {{"a", "b"}}, {1}, ""},
      {"a lone CR after a closing quote", "\"a\"\rb", {{"a"}, {"b"}}, {1, 2}, ""},
      {"lines of old spreadsheets, CR only, one empty", "h\r\rx,\"y\ry\"\r", {{"h"}, {"x", "y\ry"}}, {1, 3}, ""},
      {"CR CR LF is an empty line", "a\r\r\nb", {{"a"}, {"b"}}, {1, 3}, ""},
      {"the DOS end-of-file mark after the last line", "a,b\r\n\x1a", {{"a", "b"}}, {1}, ""},
      {"the mark without a line end before it", "a,b\x1a", {{"a", "b"}}, {1}, ""},
      {"a run of marks", "a\r\n\x1a\x1a\x1a", {{"a"}}, {1}, ""},
      {"a Ctrl-Z with text after it is text", "a\x1a\x1a,b\x1a\r\n", {{"a\x1a\x1a", "b\x1a"}}, {1}, ""},
      {"a Ctrl-Z at the end of a quoted field is text", "\"a\x1a\"", {{"a\x1a"}}, {1}, ""},
      {"a mark inside quotes left open", "\"a\x1a", {}, {}, "row 1: a quoted field is not closed"},
      {"a mark alone", "\x1a", {}, {}, ""},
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
      // Pieces of 1 part every CR LF, doubled quote and byte-order mark; the other sizes move the
      // cuts, as 2 does by splitting the three-byte mark after its second byte.
      const Read r = ReadCsv(c.input, piece);
      EXPECT_EQ(r.rows, c.rows) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.numbers, c.numbers) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.refused, c.refused) << c.name << ", pieces of " << piece;
    }
}

namespace {

// Has no refused field: none of these inputs may be refused, and a Refusal thrown would leave the
// test body and fail the test.
struct SeparatorCase {
  const char* name;
  std::string input;
  char separator;
  // Header when one separator alone makes the header fit, Several when more than one does, None
  // when none does; the last two still come with a separator chosen.
  CsvReader::Found found;
  Rows rows;
  std::vector<long long> numbers;
};

// The header names of a kind of three fields, as the command's own test would judge them.
bool NamesTheFields(const std::vector<std::string>& cells) {
  // Empty cells pass, so "Name;;Group_Tag;" fits when split at semicolons. Split at commas,
  // "Name;Group_Tag" stays one cell that is no name, and the comma is ruled out.
  for (const std::string& cell : cells)
    if (cell != "Name" && cell != "Group_Tag" && cell != "Show_Security" && !cell.empty()) return false;
  return true;
}

}  // namespace

TEST(CsvReader, TheSeparatorIsTheOneThatSplitsTheHeaderIntoItsNames) {
  using F = CsvReader::Found;
  const SeparatorCase cases[] = {
      {"commas", "Name,Group_Tag\r\na;b,c\r\n", ',', F::Header, {{"Name", "Group_Tag"}, {"a;b", "c"}}, {1, 2}},
      {"semicolons, as Excel under Russian settings", "Name;Group_Tag\r\na,b;c\r\n", ';', F::Header,
       {{"Name", "Group_Tag"}, {"a,b", "c"}}, {1, 2}},
      {"tabs", "Name\tGroup_Tag\r\na,b;c\t\r\n", '\t', F::Header, {{"Name", "Group_Tag"}, {"a,b;c", ""}}, {1, 2}},
      {"quoted names", "\"Name\";\"Group_Tag\"\r\n\"a;\";b", ';', F::Header, {{"Name", "Group_Tag"}, {"a;", "b"}}, {1, 2}},
      {"an empty column", "Name;;Group_Tag;\r\n", ';', F::Header, {{"Name", "", "Group_Tag", ""}}, {1}},
      {"empty lines before the header", "\r\n\nName;Group_Tag\r\nx;y", ';', F::Header, {{"Name", "Group_Tag"}, {"x", "y"}}, {3, 4}},
      {"a header without a line end", "Name;Group_Tag", ';', F::Header, {{"Name", "Group_Tag"}}, {1}},
      {"CR-only lines", "Name;Group_Tag\rx;y\r", ';', F::Header, {{"Name", "Group_Tag"}, {"x", "y"}}, {1, 2}},
      {"one name fits every separator: the comma", "Name\r\na;b,c\r\n", ',', F::Several, {{"Name"}, {"a;b", "c"}}, {1, 2}},
      {"none fits: the one of the most cells", "Nmae;Tag\r\n", ';', F::None, {{"Nmae", "Tag"}}, {1}},
      {"none fits, one cell each: the comma", "\"Name;Group_Tag\"\r\n", ',', F::None, {{"Name;Group_Tag"}}, {1}},
      {"a line break inside a quoted name does not end the header", "\"Na\r\nme\";Group_Tag\r\nx;y\r\n", ';', F::None,
       {{"Na\r\nme", "Group_Tag"}, {"x", "y"}}, {1, 2}},
  };
  for (const SeparatorCase& c : cases)
    for (std::size_t piece : {0, 1, 2, 3, 7}) {
      // A new reader for each case and size, because the separator found belongs to the reader.
      CsvReader reader(NamesTheFields);
      Rows rows;
      std::vector<long long> numbers;
      auto sink = [&](const std::vector<std::string>& fields, long long row) {
        rows.push_back(fields);
        numbers.push_back(row);
      };
      // Piece 0 becomes one more than the input's length, so the loop runs once with everything
      // and its step is never 0.
      const std::size_t size = piece == 0 ? c.input.size() + 1 : piece;
      for (std::size_t at = 0; at < c.input.size(); at += size) reader.Feed(std::string_view(c.input).substr(at, size), sink);
      reader.Finish(sink);
      // Asked only after Finish, since a header without a line end is not known to be complete
      // before.
      EXPECT_EQ(reader.separator(), c.separator) << c.name << ", pieces of " << piece;
      EXPECT_EQ(reader.found(), c.found) << c.name << ", pieces of " << piece;
      EXPECT_EQ(rows, c.rows) << c.name << ", pieces of " << piece;
      EXPECT_EQ(numbers, c.numbers) << c.name << ", pieces of " << piece;
    }
}

// A spreadsheet's last row is 1,048,576, a CSV file's has no limit: past
// 2^31 rows the number in a message is still the row's.
TEST(CsvReader, RowsPastTwoToTheThirtyFirstKeepTheirNumbers) {
  CsvReader reader;
  long long last = 0;
  auto sink = [&](const std::vector<std::string>&, long long row) { last = row; };
  reader.Feed("h\r\n", sink);
  // One block of 2^20 line ends fed over and over, so that two thousand million lines need only a
  // megabyte of memory.
  const std::string lines(1 << 20, '\n');
  // The header is row 1 and these empty lines are rows 2 to 2^31 + 2, which makes x row 2^31 + 3
  // and the refused line after it 2^31 + 4.
  const long long empty = (1LL << 31) + 1;
  // 2048 full blocks, then a last piece of one byte, cut by the min below.
  for (long long fed = 0; fed < empty; fed += static_cast<long long>(lines.size()))
    reader.Feed(std::string_view(lines).substr(0, static_cast<std::size_t>(std::min<long long>(empty - fed, lines.size()))), sink);
  reader.Feed("x\r\n", sink);
  EXPECT_EQ(last, (1LL << 31) + 3);
  try {
    reader.Feed("a\"b\r\n", sink);
    // Reached only when Feed did not throw; without it a missing refusal would pass unseen.
    ADD_FAILURE() << "a quote inside a field is refused";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.row, (1LL << 31) + 4);
  }
}
