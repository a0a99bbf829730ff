// Where the control characters a value may not hold end: below 32, DEL
// wherever it stands in the value, and the C1 controls up to U+009F; the
// no-break space U+00A0 right after them is CP866's byte 255, and is kept.
#include "harness.h"
#include "script/refusal.h"
#include "script/value_charset.h"
#include "script_harness.h"

namespace {

// The CP866 text of bytes in that charset, or "refused: " and why.
std::string Decoded(const char* charset, std::string_view bytes) {
  Text out;
  try {
    DecodeValue(OpenValueCharset(charset), bytes, out);
  } catch (const Refusal& r) {
    return "refused: " + r.reason;
  }
  return out;
}

}  // namespace

TEST(ValueCharsets, TheControlCharactersEndWhereTheirRangesEnd) {
  struct Case {
    const char* charset;
    std::string in, out;
  };
  const std::string del = "refused: control character U+007F (DEL)";
  const Case cases[] = {
      {"UTF-8", " ~", " ~"},
      {"UTF-8", "\x1f", "refused: control character U+001F"},
      {"UTF-8", "\x7f", del},
      {"UTF-8", "a\x7f", del},
      {"UTF-8", "Name of a group\x7f", del},
      {"UTF-8", "\x7f" "after", del},
      {"UTF-8", "\xc2\x80", "refused: control character U+0080"},
      {"UTF-8", "\xc2\x9f", "refused: control character U+009F"},
      {"UTF-8", "a\xc2\xa0" "b", "a\xff" "b"},
      {"UTF-8", "\xc2\xa0", "\xff"},
      {"CP1251", "a\x7f", del},
      {"CP1251", "a\xa0" "b", "a\xff" "b"},
      {"KOI8-R", "\x9a", "\xff"},  // KOI8-R's no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.charset, c.in), c.out) << c.charset << " " << testing::PrintToString(c.in);
}

namespace {

class ValueCharsetFiles : public ProgramTest {};

const std::string kOld = ";\r\n[FileGroup]\r\nName           \"old\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n";

}  // namespace

// What reaches the file: the no-break space as CP866 writes it, from the
// command line and from a file alike; a DEL after text refused, the file
// left as it was.
TEST_F(ValueCharsetFiles, ANoBreakSpaceIsWrittenAndADelAfterTextIsRefused) {
  const std::string section = ";\r\n[FileGroup]\r\nName           \"new\xff" "area\"\r\nGroup_Tag      \r\nShow_Security  \r\n";
  WriteFile("fgroups.ctl", kOld);
  EXPECT_EQ(RunCommand({"add", "filegroup", "--dir", ".", "Name=new\xc2\xa0" "area"}).status, 0);
  EXPECT_EQ(ReadFile("fgroups.ctl"), kOld + section);
  WriteFile("fgroups.ctl", kOld);
  WriteFile("in.csv", "Name\r\nnew\xa0" "area\r\n");
  EXPECT_EQ(RunCommand({"import", "filegroup", "in.csv", "--charset", "CP1251", "--dir", "."}).status, 0);
  EXPECT_EQ(ReadFile("fgroups.ctl"), kOld + section);

  WriteFile("fgroups.ctl", kOld);
  const ScriptRun add = RunCommand({"add", "filegroup", "--dir", ".", "Name=new\x7f"});
  EXPECT_EQ(add.status, 1);
  EXPECT_NE(add.err.find("Name: control character U+007F (DEL)"), std::string::npos) << add.err;
  WriteFile("in.csv", "Name,Group_Tag\r\nnew,TAG\x7f\r\n");
  const ScriptRun import = RunCommand({"import", "filegroup", "in.csv", "--dir", "."});
  EXPECT_EQ(import.status, 1);
  EXPECT_NE(import.err.find("row 2: Group_Tag: control character U+007F (DEL)"), std::string::npos) << import.err;
  EXPECT_EQ(ReadFile("fgroups.ctl"), kOld);
}
