// add and import as a script meets them: what they append, what they
// refuse (one line, the file untouched), how they read their options,
// charsets and CSV, and what a failing file makes of them.
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "config/control_dir.h"
#include "harness.h"
#include "script_harness.h"

namespace {

// Runs add and import through RunCommand and checks the exit status, the output streams and the
// exact bytes of the control file. Expected sections come from GroupSection, and tables of cases
// drive the refusals, write failures, options and charsets, with the control file reset or removed
// where an earlier case would otherwise show through. The last two tests turn to the
// documentation: they cut tables and sentences out of the manual pages and the help output with
// small parsers, then compare them.
const std::string kOld = ";\r\n[FileGroup]\r\nName           \"old\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n";

// Only the name is quoted; an empty value leaves the key with its padding blanks. The text goes in
// as given, so a Cyrillic name must already be CP866, as Cp makes it.
std::string GroupSection(const std::string& name, const std::string& tag, const std::string& security) {
  return ";\r\n[FileGroup]\r\nName           \"" + name + "\"\r\nGroup_Tag      " + tag + "\r\nShow_Security  " + security + "\r\n";
}

// Counts newline characters, so text lacking a final newline comes out one lower; a one-line
// message without it gives 0.
std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class ScriptTest : public ProgramTest {
 protected:
  // The file as it stands, or "(none)".
  static std::string Bytes(const fs::path& p) { return fs::exists(p) ? ReadFile(p) : "(none)"; }
  static std::string Manual(const char* page) { return ReadFile(std::string(KESTREL_SOURCE_DIR) + "/docs/" + page); }
};

}  // namespace

TEST_F(ScriptTest, ImportOfThreeRowsWritesTheBytesOfThreeAdds) {
  fs::create_directories("adds");
  fs::create_directories("import");
  // Both files start from the same bytes, so at the end they can be equal only if three adds and
  // one import append the same thing.
  WriteFile("adds/filearea.ctl", "old\r\n\x1a");
  WriteFile("import/filearea.ctl", "old\r\n\x1a");
  const std::vector<std::vector<std::string>> rows = {
      {"Name=Архив, \"новый\"", "DLPath=/bbs/a/", "Scan_NewFiles=NO", "Dl_Security=10"},
      {"Name=", "DLPath=", "Scan_NewFiles=", "Dl_Security=0"},
      {"Name=" + std::string(40, 'n'), "DLPath=/x", "Scan_NewFiles=True(Да)", "Dl_Security=999999"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = {"add", "filearea", "--dir=adds"};
    args.insert(args.end(), row.begin(), row.end());
    ASSERT_EQ(RunCommand(args).status, 0);
  }
  // Inside quotes a comma is data and a doubled quote stands for one. The row with only a 0 is
  // still a section, while the one with nothing at all is passed over. The last line ends in LF
  // alone, the others in CRLF.
  const std::string csv = "\xEF\xBB\xBF" "Name,DLPath,Scan_NewFiles,Dl_Security\r\n"
                          "\"Архив, \"\"новый\"\"\",/bbs/a/,NO,10\r\n"
                          ",,,0\r\n"
                          ",,,\r\n" +  // a spreadsheet's formatted empty row: no section
                          std::string(40, 'n') + ",/x,True(Да),999999\n";
  WriteFile("areas.csv", csv);
  const ScriptRun run = RunCommand({"import", "filearea", "areas.csv", "--dir", "import"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "") << "quiet on success";
  EXPECT_EQ(ReadFile("import/filearea.ctl"), ReadFile("adds/filearea.ctl"));
  EXPECT_EQ(ReadFile("import/filearea.ctl").substr(0, 7), "old\r\n\r\n") << "the Ctrl-Z cut, then the lead line";
  // The same rows from standard input, the columns in another order.
  WriteFile("import/filearea.ctl", "old\r\n\x1a");
  // Columns are matched by header name whatever its case, so neither order nor capitals matter.
  // These lines end in LF, and the last has no line end at all.
  const std::string reordered = "dl_security,NAME,Scan_NewFiles,DLPath\n10,\"Архив, \"\"новый\"\"\",NO,/bbs/a/\n0,,,\n999999," +
                                std::string(40, 'n') + ",True(Да),/x";
  EXPECT_EQ(RunCommand({"import", "filearea", "-", "--dir", "import"}, reordered).status, 0);
  EXPECT_EQ(ReadFile("import/filearea.ctl"), ReadFile("adds/filearea.ctl"));
}

// Every refusal: its status, one line on standard error that names the row,
// the field and the reason, and the control file byte for byte as it was.
TEST_F(ScriptTest, EveryRefusalIsOneLineAndLeavesTheFileAsItWas) {
  // In the cases, 2 goes with a wrong command line or a missing input file, 1 with a refused
  // field, value or CSV, and 5 with a directory given as the input. A fragment in said that ends
  // with a newline also pins the end of the message, so nothing may follow it.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "--dir ."
    std::string csv;                // the file "in.csv", when not empty
    int status;
    std::vector<std::string> said;  // each in the one line
  };
  // The messages count this header as row 1, so a fault in the third data row is reported at row
  // 4. A quoted field left open is reported at the row where it starts, not at the end of the
  // file.
  const std::string header = "Name,Group_Tag,Show_Security\r\n";
  // Byte offsets count from 0 with the mark included: after FF FE and the two bytes of N, the lone
  // surrogate 0xDC00 stands at byte 4, and so does the odd last byte of the UTF-16BE case. Strings
  // holding a NUL are built with an explicit length, since a plain literal would stop at the NUL.
  const Case cases[] = {
      {"unknown kind", {"add", "filegruop", "Name=x"}, "", 2, {"unknown kind 'filegruop'", "filegroup, msgarea"}},
      {"no kind", {"add"}, "", 2, {"no KIND"}},
      {"unknown field", {"add", "filegroup", "Nmae=x"}, "", 1, {"'Nmae'", "no such field of filegroup", "--help"}},
      {"a field given twice", {"add", "filegroup", "Name=x", "NAME=y"}, "", 1, {"Name: given twice"}},
      {"a value longer than its input", {"add", "filegroup", "Show_Security=1234567"}, "", 1,
       {"Show_Security: 7 characters, at most 6"}},
      {"Cyrillic counted as characters", {"add", "filegroup", "Name=" + [] {
         // Forty-one letters of two bytes each, 82 bytes in all: the message must say 41, which
         // shows that length is counted in characters.
         std::string s;
         for (int i = 0; i < 41; ++i) s += "ж";
         return s;
       }()}, "", 1,
       {"Name: 41 characters, at most 40"}},
      {"a character CP866 lacks", {"add", "filegroup", "Group_Tag=€uro"}, "", 1, {"Group_Tag: U+20AC is not a CP866 character"}},
      {"a CJK character", {"add", "filegroup", "Name=中"}, "", 1, {"Name: U+4E2D"}},
      {"CR", {"add", "filegroup", "Name=a\rb"}, "", 1, {"Name: control character U+000D (CR)"}},
      {"LF", {"add", "filegroup", "Name=a\nb"}, "", 1, {"Name: control character U+000A (LF)"}},
      {"Ctrl-Z", {"add", "filegroup", "Name=a\x1a"}, "", 1, {"Name: control character U+001A (Ctrl-Z)"}},
      {"a tab", {"add", "filegroup", "Group_Tag=\t"}, "", 1, {"Group_Tag: control character U+0009 (tab)"}},
      {"ESC", {"add", "filegroup", "Name=\x1b[2J"}, "", 1, {"Name: control character U+001B"}},
      {"DEL", {"add", "filegroup", "Name=\x7f"}, "", 1, {"Name: control character U+007F (DEL)"}},
      {"a C1 control", {"add", "filegroup", "Name=\xc2\x85"}, "", 1, {"Name: control character U+0085"}},
      {"bytes that are not UTF-8", {"add", "filegroup", "Name=\xff"}, "", 1, {"Name: bytes that are not UTF-8"}},
      {"a choice not among its choices", {"add", "filearea", "Scan_NewFiles=maybe"}, "", 1,
       {"Scan_NewFiles: 'maybe' is not one of YES (True(Да)), NO (False(Нет))"}},
      {"a base type not among its choices", {"add", "msgarea", "BaseType=Squash"}, "", 1,
       {"BaseType: 'Squash' is not one of Hudson, JAM, Fido (*.MSG), Squish"}},
      {"a box its choice does not ask", {"add", "upgrade", "Reason=BirthDay", "CallCount=3"}, "", 1,
       {"CallCount: asked only with Reason=Call"}},
      {"an area without the message output", {"add", "upgrade", "InformArea=7"}, "", 1,
       {"InformArea: asked only with Inform_Via=Message"}},
      {"an argument that is not FIELD=VALUE", {"add", "filegroup", "Name"}, "", 2, {"'Name' is not FIELD=VALUE"}},
      {"an unknown option", {"add", "filegroup", "--force"}, "", 2, {"unknown option '--force'"}},
      {"an unknown short option", {"add", "filegroup", "-x"}, "", 2, {"unknown option '-x'"}},
      {"an option without its value", {"add", "filegroup", "--charset"}, "", 2, {"option '--charset' needs a value"}},
      {"a value for an option that takes none", {"add", "filegroup", "--verbose=yes"}, "", 2, {"option '--verbose' takes no value"}},
      {"an unknown charset", {"add", "filegroup", "--charset=KOI9", "Name=x"}, "", 2, {"charset 'KOI9' is not known"}},
      {"a charset of two bytes a character", {"add", "filegroup", "-c", "UTF-16", "Name=x"}, "", 2, {"charset 'UTF-16' is not taken"}},
      {"an empty directory", {"add", "filegroup", "--dir=", "Name=x"}, "", 2, {"--dir needs a directory"}},
      {"import without a file", {"import", "filegroup"}, "", 2, {"no FILE"}},
      {"import of two files", {"import", "filegroup", "a.csv", "b.csv"}, "", 2, {"one FILE only"}},
      {"a header with an unknown field", {"import", "filegroup", "in.csv"}, "Name,Tag\r\nx,y\r\n", 1,
       {"in.csv: row 1: 'Tag': no such field of filegroup"}},
      {"a header naming a field twice", {"import", "filegroup", "in.csv"}, "Name,Group_Tag,name\r\n", 1,
       {"in.csv: row 1: Name: given twice"}},
      {"a row with fewer fields", {"import", "filegroup", "in.csv"}, header + "a,b,c\r\na,b\r\n", 1,
       {"in.csv: row 3: 2 fields, the header has 3"}},
      {"a row with more fields", {"import", "filegroup", "in.csv"}, header + "a,b,c,d\r\n", 1,
       {"in.csv: row 2: 4 fields, the header has 3"}},
      {"a bad third row refuses the two before it", {"import", "filegroup", "in.csv"},
       header + "a,b,c\r\nd,e,f\r\ng,h,1234567\r\n", 1, {"in.csv: row 4: Show_Security: 7 characters, at most 6"}},
      {"a line break in a quoted value", {"import", "filegroup", "in.csv"}, header + "\"two\r\nlines\",b,c\r\n", 1,
       {"in.csv: row 2: Name: control character U+000D (CR)"}},
      {"a NUL in a value", {"import", "filegroup", "in.csv"}, header + std::string("a\0b,c,d\r\n", 9), 1,
       {"in.csv: row 2: Name: control character U+0000"}},
      {"bytes that are not UTF-8 in a row", {"import", "filegroup", "in.csv"}, header + "ok,\xc0\xaf,1\r\n", 1,
       {"in.csv: row 2: Group_Tag: bytes that are not UTF-8"}},
      {"a byte the charset named lacks", {"import", "filegroup", "in.csv", "--charset", "CP1251"}, header + "a,\x98,1\r\n", 1,
       {"in.csv: row 2: Group_Tag: byte 0x98 is not a CP1251 character"}},
      {"a quote inside an unquoted field", {"import", "filegroup", "in.csv"}, header + "a\"b,c,d\r\n", 1,
       {"in.csv: row 2: a double quote inside a field that is not quoted"}},
      {"text after a closing quote", {"import", "filegroup", "in.csv"}, header + "\"a\"b,c,d\r\n", 1,
       {"in.csv: row 2: text after a closing quote"}},
      {"a quote left open", {"import", "filegroup", "in.csv"}, header + "a,b,c\r\n\"open,b,c\r\nmore\r\n", 1,
       {"in.csv: row 3: a quoted field is not closed"}},
      {"a value in a column the header leaves unnamed", {"import", "filegroup", "in.csv"}, "Name,,Group_Tag\r\na,,b\r\nc,x,d\r\n", 1,
       {"in.csv: row 3: a value in column 2, which the header names no field for"}},
      {"a header of empty names", {"import", "filegroup", "in.csv"}, ";;\r\na;b;c\r\n", 1,
       {"in.csv: row 1: '': no such field of filegroup", "separators tried: comma, semicolon, tab"}},
      {"a header no separator splits into fields", {"import", "filegroup", "in.csv"}, "Name|Group_Tag\r\n", 1,
       {"in.csv: row 1: 'Name|Group_Tag': no such field", "separators tried: comma, semicolon, tab"}},
      {"the separator given, and not the file's", {"import", "filegroup", "in.csv", "--separator=,"}, "Name;Group_Tag\r\n", 1,
       {"in.csv: row 1: 'Name;Group_Tag': no such field of filegroup; 'kestrel-util add filegroup --help' lists them\n"}},
      {"a row of commas in a file of one column written with semicolons", {"import", "filegroup", "in.csv"},
       "Name\r\na, b\r\n", 1, {"in.csv: row 2: 2 fields, the header has 1 (read with commas between fields; --separator sets another)"}},
      {"an unknown separator", {"import", "filegroup", "in.csv", "-s", "|"}, "", 2, {"--separator takes ',', ';' or 'tab', not '|'"}},
      {"a separator for add", {"add", "filegroup", "--separator=;", "Name=x"}, "", 2, {"--separator is for import"}},
      {"add without any field, not on a terminal", {"add", "filegroup"}, "", 2, {"no FIELD=VALUE given", "Name="}},
      {"a UTF-8 byte-order mark and another charset named", {"import", "filegroup", "in.csv", "-c", "CP1251"},
       "\xEF\xBB\xBFName\r\nx\r\n", 1,
       {"in.csv: a UTF-8 byte-order mark begins it, so it is UTF-8, not CP1251: leave out --charset\n"}},
      {"a UTF-16 byte-order mark and another charset named", {"import", "filegroup", "in.csv", "-c", "UTF-16BE"},
       std::string("\xFF\xFEN\0\n\0", 6), 1,
       {"in.csv: a UTF-16LE byte-order mark begins it, so it is UTF-16LE, not UTF-16BE: leave out --charset\n"}},
      {"UTF-16 named for a file without its mark", {"import", "filegroup", "in.csv", "-c", "utf-16"}, "Name\r\nx\r\n", 1,
       {"in.csv: --charset utf-16 is taken only for a file that begins with its byte-order mark\n"}},
      {"UTF-16 that is not", {"import", "filegroup", "in.csv"}, std::string("\xFF\xFEN\0\x00\xDC", 6), 1,
       {"in.csv: byte 4: not UTF-16LE text (a low surrogate alone)\n"}},
      {"UTF-16 cut in a character", {"import", "filegroup", "in.csv"}, std::string("\xFE\xFF\0N\0", 5), 1,
       {"in.csv: byte 4: the file ends inside a UTF-16BE character\n"}},
      {"bytes that read as CP1251 or KOI8-R", {"import", "filegroup", "in.csv"}, header + "\xc0\xf0\xf5\xe8\xe2,,\r\n", 1,
       {"in.csv: row 2: Name: bytes that are not UTF-8; in CP1251 it reads 'Архив', in KOI8-R 'юПУХБ': give the right one "
        "with --charset\n"}},
      {"a file without a header", {"import", "filegroup", "in.csv"}, "\r\n\n", 1, {"in.csv: no header row"}},
      {"a missing input file", {"import", "filegroup", "missing.csv"}, "", 2, {"missing.csv: No such file or directory"}},
      {"a directory as the input", {"import", "filegroup", "."}, "", 5, {".: Is a directory"}},
  };
  for (const Case& c : cases) {
    WriteFile("fgroups.ctl", kOld);
    if (!c.csv.empty()) WriteFile("in.csv", c.csv);
    std::vector<std::string> args = c.args;
    // --dir goes in after the command and the kind, so import filegroup in.csv becomes import
    // filegroup --dir . in.csv. The case of add alone has nothing at that position and stays as it
    // is.
    if (args.size() >= 2) args.insert(args.begin() + 2, {"--dir", "."});
    const ScriptRun run = RunCommand(args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(Lines(run.err), 1u) << c.name << ": one line\n" << run.err;
    EXPECT_EQ(run.err.rfind("kestrel-util: ", 0), 0u) << c.name << ": " << run.err;
    for (const std::string& s : c.said) EXPECT_NE(run.err.find(s), std::string::npos) << c.name << ": says " << s << "\n" << run.err;
    EXPECT_EQ(ReadFile("fgroups.ctl"), kOld) << c.name;
    for (const char* other : {"filearea.ctl", "msgarea.ctl", "upgrader.ctl"}) EXPECT_FALSE(fs::exists(other)) << c.name;
    fs::remove("in.csv");
  }
}

// The files the command cannot write: the status is the DOS error number the
// menu reports for the same failure, the message names the file and says why.
TEST_F(ScriptTest, AFileThatCannotBeWrittenEndsWithItsDosErrorNumber) {
  struct Case {
    const char* name;
    std::string dir;
    // Runs just before the command, as the cases build their own directories, and returns false
    // where the system does not allow the arrangement.
    std::function<bool()> arrange;
    int status;
    std::string said;
  };
  // In DOS numbering, 3 is a path not found and 5 is access denied.
  const Case cases[] = {
      {"a missing directory", "nowhere", [] { return true; }, 3, "nowhere/fgroups.ctl: No such file or directory"},
      {"a plain file as the directory", "plain", [] { WriteFile("plain", "x"); return true; }, 3, "plain/fgroups.ctl: Not a directory"},
      {"a directory named like the file", "d", [] { fs::create_directories("d/fgroups.ctl"); return true; }, 5,
       "d/fgroups.ctl: Is a directory"},
      {"an immutable control file", "imm",
       [] {
         // The content goes in before the flag is set, since afterwards the file can no longer be
         // written.
         fs::create_directory("imm");
         WriteFile("imm/fgroups.ctl", kOld);
         return Chattr("+i", "imm/fgroups.ctl");
       },
       5, "imm/fgroups.ctl: Operation not permitted"},
      {"a pipe where the file should be", "fifo",
       [] {
         // Opening a pipe for writing normally waits until something reads it. Nothing does here,
         // so the command has to fail rather than hang the test.
         fs::create_directory("fifo");
         return mkfifo("fifo/fgroups.ctl", 0600) == 0;
       },
       5, "fifo/fgroups.ctl: Invalid argument"},
  };
  for (const Case& c : cases) {
    if (!c.arrange()) GTEST_SKIP() << c.name << " cannot be arranged here";
    const ScriptRun run = RunCommand({"add", "filegroup", "--dir", c.dir, "Name=x"});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(Lines(run.err), 1u) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
  }
  // An immutable file cannot be deleted, even by root, so the flag comes off before anything
  // clears the directory.
  Chattr("-i", "imm/fgroups.ctl");
  EXPECT_EQ(ReadFile("imm/fgroups.ctl"), kOld);
}

TEST_F(ScriptTest, AFullDiskLeavesTheFileAsItWasAndEndsWith101) {
  // Up to the Ctrl-Z there are 4040 + 2 = 4042 bytes, and the shortest section below takes 80, so
  // the append crosses byte 4096 within its first section and the other 39 need still more room. A
  // successful append cuts the file at the Ctrl-Z; the tail behind it shows that a failed one
  // leaves even that part in place.
  const std::string before = std::string(4040, 'o') + "\r\n\x1a" "tail";
  const FullDisk disk("fgroups.ctl", before);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string csv = "Name,Group_Tag\r\n";
  for (int i = 0; i < 40; ++i) csv += "group " + std::to_string(i) + ",TAG" + std::to_string(i) + "\r\n";
  WriteFile("rows.csv", csv);
  const ScriptRun run = RunCommand({"import", "filegroup", "rows.csv", "--dir", "small"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "kestrel-util: small/fgroups.ctl: No space left on device\n");
  EXPECT_EQ(ReadFile("small/fgroups.ctl"), before) << "its Ctrl-Z tail included";
}

TEST_F(ScriptTest, OptionsTheGnuWay) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string file;  // where the section went
  };
  fs::create_directories("ctl dir");
  const Case cases[] = {
      {"--dir=DIR", {"add", "filegroup", "--dir=ctl dir", "Name=a"}, "ctl dir/fgroups.ctl"},
      {"--dir DIR after the fields", {"add", "filegroup", "Name=a", "--dir", "ctl dir"}, "ctl dir/fgroups.ctl"},
      {"-d DIR with its slash", {"add", "-d", "ctl dir/", "filegroup", "Name=a"}, "ctl dir/fgroups.ctl"},
      {"-dDIR", {"add", "filegroup", "-dctl dir", "Name=a"}, "ctl dir/fgroups.ctl"},
      {"an abbreviated long option", {"add", "filegroup", "--di=ctl dir", "Name=a"}, "ctl dir/fgroups.ctl"},
      {"the control file's name as the kind", {"add", "FGROUPS.CTL", "--dir=ctl dir", "Name=a"}, "ctl dir/fgroups.ctl"},
      {"-- ends the options", {"add", "--dir=ctl dir", "filegroup", "--", "Name=a"}, "ctl dir/fgroups.ctl"},
      {"without --dir, util.cfg's prefix as it stands", {"add", "filegroup", "Name=a"}, "ctl dirfgroups.ctl"},
  };
  // The file is there for all cases, so those with --dir also show that the option takes
  // precedence. The configured text is a bare prefix: ctl dir followed by fgroups.ctl gives ctl
  // dirfgroups.ctl, whereas --dir supplies the slash when it is missing.
  WriteFile("util.cfg", "ctl dir\r\n");
  for (const Case& c : cases) {
    // Most cases share one target and each expects exactly one section in it, so the section of
    // the case before has to go first.
    fs::remove(c.file);
    const ScriptRun run = RunCommand(c.args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(Bytes(c.file), GroupSection("a", "", "")) << c.name;
  }
  // After --, what looks like an option is a field.
  const ScriptRun dashed = RunCommand({"add", "filegroup", "--dir=ctl dir", "--", "--verbose"});
  EXPECT_EQ(dashed.status, 2);
  EXPECT_NE(dashed.err.find("'--verbose' is not FIELD=VALUE"), std::string::npos) << dashed.err;
  // Short options cluster.
  const ScriptRun clustered = RunCommand({"add", "-nv", "filegroup", "--dir=ctl dir", "Name=b"});
  EXPECT_EQ(clustered.status, 0);
  // The name is b because ctl dir/fgroups.ctl still holds a from the cases above. The preview uses
  // LF line ends, not the CRLF of the file.
  EXPECT_EQ(clustered.out, ";\n[FileGroup]\nName           \"b\"\nGroup_Tag      \nShow_Security  \n");
  // In a dry run standard output carries the sections, so the count goes to standard error; after
  // a real append it goes to standard output.
  EXPECT_EQ(clustered.err, "ctl dir/fgroups.ctl: 1 section would be appended\n");
}

TEST_F(ScriptTest, VerboseNamesTheFileAndTheCountAndDryRunWritesNothing) {
  WriteFile("rows.csv", "Name\r\none\r\ntwo\r\n\r\nthree\r\n");
  ScriptRun run = RunCommand({"import", "filegroup", "rows.csv", "-v", "--dir", "."});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "./fgroups.ctl: 3 sections appended\n") << "the empty line is skipped";
  EXPECT_EQ(run.err, "");
  const std::string three = ReadFile("fgroups.ctl");
  EXPECT_EQ(three, GroupSection("one", "", "") + GroupSection("two", "", "") + GroupSection("three", "", ""));

  // The file already holds these three names, so without --allow-duplicates the rows would be
  // refused as repeats.
  run = RunCommand({"import", "filegroup", "rows.csv", "--dry-run", "--allow-duplicates", "--dir", "."});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ";\n[FileGroup]\nName           \"one\"\nGroup_Tag      \nShow_Security  \n"
                     ";\n[FileGroup]\nName           \"two\"\nGroup_Tag      \nShow_Security  \n"
                     ";\n[FileGroup]\nName           \"three\"\nGroup_Tag      \nShow_Security  \n");
  EXPECT_EQ(ReadFile("fgroups.ctl"), three) << "nothing written";
  fs::remove("fgroups.ctl");
  EXPECT_EQ(RunCommand({"add", "filegroup", "-n", "--dir", ".", "Name=x"}).status, 0);
  EXPECT_FALSE(fs::exists("fgroups.ctl")) << "not even created";

  // A header and no rows: nothing to append, nothing touched.
  WriteFile("empty.csv", "Name,Group_Tag\r\n");
  // The directory does not exist, yet the run succeeds, because there is no section to append.
  // With a section to write, a missing directory gives status 3.
  run = RunCommand({"import", "filegroup", "empty.csv", "-v", "--dir", "nowhere"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "nowhere/fgroups.ctl: 0 sections appended\n");
}

// Values come in a charset and are stored as CP866; the dry run shows them
// in the locale's (UTF-8 here).
TEST_F(ScriptTest, CharsetsOfTheValues) {
  struct Case {
    const char* charset;
    std::string name;  // "Архив" in that charset
  };
  // All the strings spell the same five letters, two bytes each in UTF-8, GB18030 and EUC-JP and
  // one byte in the others. UTF-8 with utf8 and IBM866 with CP866 are pairs of names for one
  // charset, so aliases are covered too.
  const Case cases[] = {
      {"UTF-8", "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2"},
      {"utf8", "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2"},
      {"CP1251", "\xc0\xf0\xf5\xe8\xe2"},
      {"KOI8-R", "\xe1\xd2\xc8\xc9\xd7"},
      {"IBM866", "\x80\xe0\xe5\xa8\xa2"},
      {"CP866", "\x80\xe0\xe5\xa8\xa2"},
      {"ISO-8859-5", "\xb0\xe0\xe5\xd8\xd2"},
      {"GB18030", "\xa7\xa1\xa7\xe2\xa7\xe7\xa7\xda\xa7\xd3"},
      {"EUC-JP", "\xa7\xa1\xa7\xe2\xa7\xe7\xa7\xda\xa7\xd3"},
  };
  for (const Case& c : cases) {
    fs::remove("fgroups.ctl");
    WriteFile("in.csv", "Name,Group_Tag\r\n" + c.name + ",\r\n");
    const ScriptRun run = RunCommand({"import", "filegroup", "in.csv", "--charset", c.charset, "--dir", "."});
    EXPECT_EQ(run.status, 0) << c.charset << ": " << run.err;
    EXPECT_EQ(ReadFile("fgroups.ctl"), GroupSection(Cp("Архив"), "", "")) << c.charset;
    fs::remove("fgroups.ctl");  // else the dry run finds the same name there
    // The argument holds the charset's raw bytes, whereas the preview expected below is UTF-8.
    const ScriptRun add = RunCommand({"add", "filegroup", "Name=" + c.name, "--charset", c.charset, "--dry-run"});
    EXPECT_EQ(add.out, ";\n[FileGroup]\nName           \"Архив\"\nGroup_Tag      \nShow_Security  \n") << c.charset;
  }
}

namespace {

// Each name must have a heading in both manual pages and be accepted by add with --help, since the
// tests below look it up in all three.
const char* const kKinds[] = {"filearea", "filegroup", "msgarea", "msggroup", "limit", "upgrade"};

// A manual's text as groff shows it: its glyph escapes, quotes and minus signs.
std::string Unescape(const std::string& s) {
  std::string out;
  // Each branch advances i by one less than the length of its escape, because the loop adds the
  // last step: \[u0416] has 8 characters, so i grows by 7.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\\[u") == 0) {
      char utf8[4];
      // Reads exactly four hexadecimal digits, so only code points up to U+FFFF written in that
      // form come out right.
      const auto cp = static_cast<char32_t>(std::stoul(s.substr(i + 3, 4), nullptr, 16));
      out.append(utf8, static_cast<std::size_t>(EncodeUtf8(cp, utf8)));
      i += 7;
    } else if (s.compare(i, 4, "\\(dq") == 0) {
      out += '"';
      i += 3;
    } else if (s.compare(i, 2, "\\-") == 0) {
      out += '-';
      i += 1;
    } else {
      out += s[i];
    }
  }
  return out;
}

using Table = std::vector<std::vector<std::string>>;

// The manual's table of KIND's fields, cell by cell.
Table ManualTable(const std::string& man, const std::string& kind) {
  // The newline after the kind keeps a longer name with the same beginning from matching.
  const std::size_t at = man.find(".PP\n.B " + kind + "\n");
  // Returned as a one-cell table, so the comparison fails with the reason in its output.
  if (at == std::string::npos) return {{"no table of " + kind}};
  const std::string start = ".TS\nl l l.\n";
  // The rows lie between the column format line and .TE. The heading only sets where the search
  // starts, so each kind's table must follow its own heading before the next one begins.
  const std::size_t from = man.find(start, at) + start.size(), to = man.find(".TE\n", at);
  Table rows;
  std::istringstream table(man.substr(from, to - from));
  for (std::string line; std::getline(table, line);) {
    std::vector<std::string> cells;
    std::istringstream cut(Unescape(line));
    // Splitting at tabs drops an empty last cell, so a row ending in a tab gives no cell for it.
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The table "add KIND --help" prints, its columns parted by two blanks or more.
Table HelpTable(const std::string& help) {
  Table rows;
  std::istringstream lines(help);
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    // The header line switches collecting on and is kept as row 0; the first empty line after it
    // ends the table.
    if (line.rfind("Field ", 0) == 0) inTable = true;
    if (!inTable) continue;
    if (line.empty()) break;
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < line.size();) {
      // Single blanks belong to a cell, two or more part the columns: a row of Name, four blanks
      // and 40 gives the cells Name and 40. A note with two blanks in a row would be split in two.
      const std::size_t gap = line.find("  ", i);
      cells.push_back(line.substr(i, gap == std::string::npos ? std::string::npos : gap - i));
      if (gap == std::string::npos) break;
      i = line.find_first_not_of(' ', gap);
      if (i == std::string::npos) break;
    }
    rows.push_back(cells);
  }
  return rows;
}

// The line under KIND's table that says what makes two sections the same.
std::string IdentityLine(const std::string& man, const std::string& kind) {
  // The inner search finds the heading, the outer one the end of the first table after it. For a
  // missing heading the inner result is npos, from which the outer search finds nothing either, so
  // the next line answers for both.
  const std::size_t table = man.find(".TE\n.PP\n", man.find(".PP\n.B " + kind + "\n"));
  if (table == std::string::npos) return "no table of " + kind;
  // The markers .TE and .PP with their two newlines make 8 characters; the sentence begins right
  // behind them and must fill a single line of the source.
  const std::size_t from = table + 8;
  std::string said = man.substr(from, man.find('\n', from) - from);
  // Removes only the backslash of each escaped minus. Every pass takes one away, so the loop ends.
  for (std::size_t at; (at = said.find("\\-")) != std::string::npos;) said.erase(at, 1);
  return said;
}

}  // namespace

// The manual's table of each kind's fields is what "add KIND --help" prints;
// the Russian page's too, but for what it translates (the header, the notes):
// the same fields, lengths and choices, and the defaults and the fields and
// choices its notes name.
TEST_F(ScriptTest, TheManualsFieldTablesAreTheHelpTables) {
  const std::string english = Manual("kestrel-util.1"), russian = Manual("kestrel-util.ru.1");
  for (const char* kind : kKinds) {
    const Table help = HelpTable(RunCommand({"add", kind, "--help"}).out);
    EXPECT_EQ(ManualTable(english, kind), help) << kind;
    const Table rows = ManualTable(russian, kind);
    ASSERT_EQ(rows.size(), help.size()) << kind;
    // Row 0 is the header, which is translated, so it is counted but not compared.
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::vector<std::string>&told = help[r], &said = rows[r];
      ASSERT_EQ(said.size(), told.size()) << kind << ": " << told[0];
      EXPECT_EQ(said[0], told[0]) << kind;
      EXPECT_EQ(said[1], told[1]) << kind << ": " << told[0];
      if (told.size() < 3) continue;
      const std::string& note = told[2];
      if (told[1] == "-")  // a pick list: its choices stand as they are, a note after them is translated
        EXPECT_EQ(said[2].substr(0, said[2].find(';')), note.substr(0, note.find(';'))) << kind << ": " << told[0];
      // Picks out quoted texts and pairs such as Reason=Call. A quoted text is looked for between
      // guillemets on the Russian page, a pair unchanged.
      const std::regex kept("\"([^\"]*)\"|\\w+=\\w+");
      for (std::sregex_iterator m(note.begin(), note.end(), kept), end; m != end; ++m) {
        const std::string word = (*m)[1].matched ? "«" + (*m)[1].str() + "»" : m->str();
        EXPECT_NE(said[2].find(word), std::string::npos) << kind << ": " << told[0] << ": " << word << " in " << said[2];
      }
    }
  }
}

// What makes two sections the same, as the manual says it under each kind's
// table, is what "add KIND --help" says; the Russian page names the same
// fields and choices in the same order, each compared the same way.
TEST_F(ScriptTest, TheManualsIdentitiesAreTheHelps) {
  const std::pair<std::string, std::string> ways[] = {
      {"(case and surrounding blanks aside)", "(без учёта регистра и пробелов по краям)"},
      {"(as written)", "(как записано)"},
      {"(as a number)", "(как число)"},
      {"(as numbers)", "(как числа)"},
  };
  // After --skip-existing's note: the names (Latin, capitalised) and the ways, in their order.
  auto names = [&](const std::string& line, bool translate) {
    std::vector<std::string> said;
    // Starts at the first closing parenthesis after --skip-existing, leaving out the introductory
    // words. If either is missing, find gives npos and std::min turns it into the line's length,
    // so rest is empty instead of substr throwing.
    const std::string rest = line.substr(std::min(line.find(')', line.find("--skip-existing")), line.size()));
    // Matches a whole parenthesised remark or a single capitalised word, so the resulting list
    // keeps fields and ways in the order in which they are named.
    const std::regex part("\\([^)]*\\)|\\b[A-Z]\\w*");
    for (std::sregex_iterator m(rest.begin(), rest.end(), part), end; m != end; ++m) {
      std::string word = m->str();
      for (const auto& [en, ru] : ways)
        if (translate && word == en) word = ru;
      said.push_back(word);
    }
    return said;
  };
  const std::string english = Manual("kestrel-util.1"), russian = Manual("kestrel-util.ru.1");
  for (const char* kind : kKinds) {
    const std::string help = RunCommand({"add", kind, "--help"}).out;
    // Takes everything from this phrase to the end of the help, so it must be the last paragraph;
    // the newlines become blanks because the manual holds it on one line. Without the phrase
    // substr throws std::out_of_range.
    std::string told = help.substr(help.find("The same section"));
    std::replace(told.begin(), told.end(), '\n', ' ');
    while (!told.empty() && told.back() == ' ') told.pop_back();
    EXPECT_EQ(IdentityLine(english, kind), told) << kind;
    const std::string said = IdentityLine(russian, kind);
    EXPECT_EQ(names(said, false), names(told, true)) << kind << ": " << said;
    // The names lambda skips everything up to the parenthesis, so the opening words are checked
    // here.
    EXPECT_EQ(said.rfind("Повтором для BBS, который отвергается (с --skip-existing пропускается), ", 0), 0u) << said;
  }
}
