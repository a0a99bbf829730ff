// The read side as a sysop meets it: hand-edited control files listed and
// checked (what list prints, what check reports), a file of every fault,
// the reader's sections whatever pieces the file comes in, the statuses of
// list and check, and the sections found the same in bounded memory.
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "forms/forms.h"
#include "forms/form_tables.h"
#include "forms/section_reader.h"
#include "harness.h"
#include "script/kinds.h"
#include "script/same_sections.h"
#include "script_harness.h"

namespace {

const std::string kGroup = ";\r\n[FileGroup]\r\nName           \"Archives\"\r\nGroup_Tag      ARC\r\nShow_Security  10\r\n";

// Takes its text by value, so kGroup itself keeps its CR LF ends.
std::string Lf(std::string crlf) {
  // Only the CR of each pair is erased, so every round leaves one pair fewer and the loop ends.
  for (std::size_t at; (at = crlf.find("\r\n")) != std::string::npos;) crlf.erase(at, 1);
  return crlf;
}

class ReadSide : public ProgramTest {};

}  // namespace

// Hand-edited sections: each listed (the plain line, what --csv leaves out)
// and checked. The table is printed, for the record.
TEST_F(ReadSide, HandEditedSectionsAreReadAndTheirFaultsTold) {
  struct Case {
    const char* name;
    const char* kind;
    std::string bytes;
    std::string listed;    // list's plain output
    std::string leftOut;   // what list --csv says it left out (its standard error)
    std::string reported;  // check's output, without the file's name
  };
  // list puts Group_Tag before Name whatever order the file has them in, so many differently
  // edited files share this one expected line.
  const std::string line3 = "Group_Tag=ARC  Name=Archives  Show_Security=10\n";
  // Line numbers count from 1 and a missing key is told on its section's header line. Plain list
  // still shows a value that --csv leaves out, such as the seven digits of Show_Security. In the
  // LF case one report stands for all five lines, the first plus "4 more". In the case of the far
  // Ctrl-Z, two more copies of kGroup follow it: 82 + 82 = 164 bytes after it, 165 with the Ctrl-Z
  // itself. With only "junk" behind it, the distance is not reported.
  const Case cases[] = {
      {"as the program writes it", "filegroup", kGroup, line3, "", ""},
      {"LF line ends", "filegroup", Lf(kGroup), line3, "", ":1: the line ends in LF alone, not CR LF (and 4 more lines after it)\n"},
      {"keys in another order", "filegroup", ";\r\n[FileGroup]\r\nShow_Security  10\r\nGroup_Tag      ARC\r\nName           \"Archives\"\r\n",
       line3, "", ""},
      {"header and keys in other cases, fewer blanks", "filegroup", "[filegroup]\r\nNAME \"Archives\"\r\ngroup_tag ARC\r\nshow_security 10\r\n",
       line3, "", ""},
      {"comments and blank lines", "filegroup", "; groups\r\n\r\n[FileGroup]\r\n; the archive\r\nName           \"Archives\"\r\n\r\nGroup_Tag      ARC\r\nShow_Security  10\r\n",
       line3, "", ""},
      {"a Ctrl-Z at the end", "filegroup", kGroup + "\x1a", line3, "", ""},
      {"no line end on the last line", "filegroup", kGroup.substr(0, kGroup.size() - 2), line3, "", ":5: the last line has no line end\n"},
      {"an unknown key", "filegroup", kGroup + "Color          red\r\n", "Group_Tag=ARC  Name=Archives  Show_Security=10  Color=red\n",
       ":6: 'Color' is not a key of [FileGroup]; left out\n", ":6: 'Color' is not a key of [FileGroup]\n"},
      {"a key missing", "filegroup", ";\r\n[FileGroup]\r\nName           \"Archives\"\r\nGroup_Tag      ARC\r\n", "Group_Tag=ARC  Name=Archives\n", "",
       ":2: [FileGroup] without its Show_Security line\n"},
      {"a key given twice", "filegroup", kGroup + "Group_Tag      OTHER\r\n", line3, "", ":6: Group_Tag again (first on line 4)\n"},
      {"a name without its quotes", "filegroup", ";\r\n[FileGroup]\r\nName Archives\r\nGroup_Tag      ARC\r\nShow_Security  10\r\n", line3, "",
       ":3: Name: the value is not in double quotes\n"},
      {"a value longer than its input", "filegroup", ";\r\n[FileGroup]\r\nName           \"Archives\"\r\nGroup_Tag      ARC\r\nShow_Security  1234567\r\n",
       "Group_Tag=ARC  Name=Archives  Show_Security=1234567\n", ":5: Show_Security: 7 characters, at most 6; left out\n",
       ":5: Show_Security: 7 characters, at most 6\n"},
      {"a tab between key and value", "filegroup", ";\r\n[FileGroup]\r\nName\t\"Archives\"\r\nGroup_Tag      ARC\r\nShow_Security  10\r\n", line3, "",
       ":3: a byte outside CP866's printable characters (0x09)\n"},
      {"a control character in a value", "filegroup", ";\r\n[FileGroup]\r\nName           \"Archives\"\r\nGroup_Tag      A\x01RC\r\nShow_Security  10\r\n",
       "Group_Tag=A\xe2\x98\xbaRC  Name=Archives  Show_Security=10\n",
       ":4: Group_Tag: a byte outside CP866's printable characters (0x01); left out\n",
       ":4: a byte outside CP866's printable characters (0x01)\n"},
      {"text outside a section", "filegroup", "groups\r\n" + kGroup, line3, ":1: text outside a section; left out\n", ":1: text outside a section\n"},
      {"a section of another file", "filegroup", kGroup + ";\r\n[MsgGroup]\r\nName           \"Fido\"\r\n", line3,
       ":7: a [MsgGroup] section in fgroups.ctl; left out\n", ":7: a [MsgGroup] section, which fgroups.ctl does not hold\n"},
      {"bytes after the Ctrl-Z", "filegroup", kGroup + "\x1a" "junk", line3, "", ":6: 4 bytes after the Ctrl-Z, which the board does not read\n"},
      {"a Ctrl-Z further than 128 bytes from the end", "filegroup", kGroup + "\x1a" + kGroup + kGroup, line3, "",
       ":6: a Ctrl-Z 165 bytes before the end: the board reads no further, and a save appends after the last byte\n"
       ":6: 164 bytes after the Ctrl-Z, which the board does not read\n"},
      {"the same group twice, a name in another case", "filegroup",
       kGroup + ";\r\n[FileGroup]\r\nName           \" archives\"\r\nGroup_Tag      TWO\r\nShow_Security  10\r\n",
       line3 + "Group_Tag=TWO  Name= archives  Show_Security=10\n", "", ":7: Name: the same as on line 2\n"},
      {"a choice in another case", "filearea",
       "\r\n[FileArea]\r\nName           \"Files\"\r\nDLPath         /f/\r\nFileList       \r\nULPath         \r\nScan_NewFiles  yes\r\nDl_Security    \r\nList_Security  \r\n",
       "Name=Files  DLPath=/f/  FileList=  ULPath=  Scan_NewFiles=YES  Dl_Security=  List_Security=\n", "", ""},
      {"a choice that is none", "msgarea", "\r\n[MsgArea]\r\nName           \"Local\"\r\nBaseType       Squash\r\n",
       "Name=Local  BaseType=Squash\n", ":4: BaseType: 'Squash' is not one of Hudson, JAM, Fido, Squish; left out\n",
       ":2: [MsgArea] without its UseAddress line\n:2: [MsgArea] without its Origin line\n:2: [MsgArea] without its BasePath line\n"
       ":2: [MsgArea] without its BoardNum line\n:2: [MsgArea] without its Scan_PrivMail line\n:2: [MsgArea] without its Read_Security line\n"
       ":2: [MsgArea] without its Write_Security line\n:2: [MsgArea] without its SysOp_Security line\n"
       ":4: BaseType: 'Squash' is not one of Hudson, JAM, Fido, Squish\n"},
      {"a box's answer longer than the box takes", "upgrade",
       ";\r\n[Upgrade]\r\nReason         Call (1234)\r\nInform_Via     Display\r\nFileName       up.txt\r\nSecurity       +10\r\nCheck          20\r\n",
       "Reason=Call  Inform_Via=Display  FileName=up.txt  Security=10  Check=20  CallCount=1234\n",
       ":3: CallCount: 4 characters, at most 3; left out\n", ":3: CallCount: 4 characters, at most 3\n"},
  };
  std::printf("%-46s | %-60s | %s\n", "hand-edited", "list prints", "check reports");
  for (const Case& c : cases) {
    // The result is dereferenced at once, so a new row must use a kind that FindKind knows.
    const Kind& kind = *FindKind(c.kind);
    WriteFile(kind.file.name, c.bytes);
    const ScriptRun list = RunCommand({"list", c.kind, "--dir", "."});
    // Faults in the file do not make list fail: its status is 0 in every row, and only check turns
    // them into a status.
    EXPECT_EQ(list.status, 0) << c.name << ": " << list.err;
    EXPECT_EQ(list.out, c.listed) << c.name;
    const ScriptRun csv = RunCommand({"list", c.kind, "--csv", "--dir", "."});
    std::string leftOut = csv.err;
    // Each note begins with the program's name and the path. Cutting these off lets the table give
    // only the part from the line number on; the loop is there because one file may bring several
    // notes.
    for (std::string prefix = "kestrel-util: ./" + std::string(kind.file.name); leftOut.find(prefix) != std::string::npos;)
      leftOut.erase(leftOut.find(prefix), prefix.size());
    EXPECT_EQ(leftOut, c.leftOut) << c.name;
    // check writes its reports to standard output, without the program's name in front, so the
    // prefix cut off below is shorter than the one for list.
    const ScriptRun check = RunCommand({"check", c.kind, "--dir", "."});
    std::string reported = check.out;
    for (std::string prefix = "./" + std::string(kind.file.name); reported.find(prefix) != std::string::npos;)
      reported.erase(reported.find(prefix), prefix.size());
    EXPECT_EQ(reported, c.reported) << c.name;
    // The status follows from the reports: 1 as soon as there is one, 0 when there is none.
    EXPECT_EQ(check.status, c.reported.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(ReadFile(kind.file.name), c.bytes) << c.name << ": never written";
    // Only the first line goes into the printed table. If there is no line end, find gives npos
    // and substr takes the whole text.
    std::string shown = list.out.substr(0, list.out.find('\n'));
    std::printf("%-46s | %-60s | %s\n", c.name, shown.substr(0, 60).c_str(),
                reported.empty() ? "nothing" : reported.substr(0, reported.find('\n')).c_str());
    // The next case starts without this one's file.
    fs::remove(kind.file.name);
  }
}

// One file holding every fault check knows: each told once, on its line.
TEST_F(ReadSide, CheckTellsEveryFaultOfAFileOnceWithItsLine) {
  const std::string file =
      "stray text\r\n"                                   // 1
      ";\r\n[FileGroup]\r\n"                             // 2, 3
      "Name           \"Archives\"\r\n"                  // 4
      "Group_Tag      ARC\r\n"                           // 5
      "Show_Security  1234567\r\n"                       // 6: too long
      "Color          red\r\n"                           // 7: unknown key
      ";\r\n[FileGroup]\r\n"                             // 8, 9: Show_Security missing
      "Name           \"archives\"\n"                    // 10: LF alone; the same name as line 3
      "Group_Tag      T\tB\r\n"                          // 11: a tab
      ";\r\n[MsgGroup]\r\nName \"x\"\r\n"                // 12, 13: another file's section
      ";\r\n[FileGroup]\r\n"                             // 15, 16
      "Name           \"Tools\"\r\n"                     // 17
      "Group_Tag      arc\r\n"                           // 18: the same tag as line 3
      "Show_Security  5\x1a" +                           // 19: no line end; the Ctrl-Z 200 bytes from the end
      std::string(199, 'z');
  WriteFile("fgroups.ctl", file);
  // With no kind named, check goes through the files of all kinds; those that are absent here add
  // nothing to the output.
  const ScriptRun check = RunCommand({"check", "--dir", "."});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out,
            "./fgroups.ctl:1: text outside a section\n"
            "./fgroups.ctl:6: Show_Security: 7 characters, at most 6\n"
            "./fgroups.ctl:7: 'Color' is not a key of [FileGroup]\n"
            "./fgroups.ctl:9: [FileGroup] without its Show_Security line\n"
            "./fgroups.ctl:11: a byte outside CP866's printable characters (0x09)\n"
            "./fgroups.ctl:13: a [MsgGroup] section, which fgroups.ctl does not hold\n"
            "./fgroups.ctl:19: the last line has no line end\n"
            "./fgroups.ctl:19: a Ctrl-Z 200 bytes before the end: the board reads no further, and a save appends after the last byte\n"
            "./fgroups.ctl:19: 199 bytes after the Ctrl-Z, which the board does not read\n"
            "./fgroups.ctl:10: the line ends in LF alone, not CR LF\n"
            "./fgroups.ctl:9: Name: the same as on line 3\n"
            "./fgroups.ctl:16: Group_Tag: the same as on line 3\n");
  EXPECT_EQ(ReadFile("fgroups.ctl"), file) << "never written";
}

// The reader gives the same sections and notes whatever pieces the file
// comes in, a byte at a time included.
TEST_F(ReadSide, TheReaderReadsTheSameInAnyPieces) {
  const std::string file = "junk\n;\r\n[FileGroup]\r\nName \"a b\"\r\nGroup_Tag      \t  x  \r\nShow_Security  +1\r\nOdd  v\rw\r\n"
                           "[MsgGroup]\r\nName y\r\n[filegroup]\nname           \"\"\r\nGROUP_TAG\r\n" + std::string(70000, 'L') +
                           "\x01\r\n\x1a tail";
  // Turns everything the reader reports, sections and notes in the order they come, into one text.
  // Two readings are then the same exactly when their texts are equal.
  auto read = [&](std::size_t piece) {
    std::string out;
    SectionReader reader(
        FileGroupFile,
        [&](const SectionRead& s) {
          out += "section " + std::to_string(s.line) + ":";
          for (std::size_t k = 0; k < s.values.size(); ++k) out += " [" + std::string(s.values[k]) + "]@" + std::to_string(s.lines[k]);
          for (const UnknownKey& u : s.unknown) out += " " + std::string(u.key) + "=" + std::string(u.value) + "@" + std::to_string(u.line);
          out += "\n";
        },
        [&](const ReadNoteAt& n) {
          out += "note " + std::to_string(static_cast<int>(n.note)) + "@" + std::to_string(n.line) + " " + std::string(n.text) + " " +
                 std::to_string(n.number) + "\n";
        },
        true);
    // substr shortens the last piece by itself when fewer bytes are left.
    for (std::size_t at = 0; at < file.size(); at += piece) reader.Feed(std::string_view(file).substr(at, piece));
    // The file ends in the middle of a line, so the reader must be told that no more will come.
    reader.Finish();
    return out;
  };
  // The whole file in a single piece is the reference for all the others.
  const std::string whole = read(file.size());
  // Failure messages show only this much, since the text may be long.
  const std::string start = whole.substr(0, 400);
  // The quotes are gone from the name and the blanks before a value are skipped, but a tab is not
  // such a blank and trailing blanks stay. The lone CR in the odd value does not end the line.
  EXPECT_NE(whole.find("section 3: [a b]@4 [\t  x  ]@5 [+1]@6 Odd=v\rw@7"), std::string::npos) << start;
  EXPECT_EQ(whole.find("note 8@3"), std::string::npos) << "no key missing from the first section:\n" << start;
  EXPECT_NE(whole.find("section 10: []@11 []@12 []@0"), std::string::npos) << start;
  EXPECT_NE(whole.find("note 2@13 "), std::string::npos) << "the byte after the long line's kept start";
  // Every size is smaller than the file, so each one really splits it, and the different sizes put
  // the cuts inside keys, line ends and values alike.
  for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u, 4096u, 65536u})
    if (const std::string r = read(piece); r != whole) {
      // This form of mismatch stops at the end of the shorter text, so the position is never past
      // either end and the two substr calls below cannot throw, even if one text is only the
      // beginning of the other.
      const auto at = static_cast<std::size_t>(std::mismatch(r.begin(), r.end(), whole.begin(), whole.end()).first - r.begin());
      ADD_FAILURE() << "pieces of " << piece << " differ at " << at << ": " << r.substr(at, 80) << "\ninstead of " << whole.substr(at, 80);
    }
}

// list and check read, never write; absent is empty; the DOS numbers for a
// file that cannot be read.
TEST_F(ReadSide, ListAndCheckStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> arrange;
    int status;
    std::string out, err;
  };
  // Status 0 is no fault, 1 faults found, 2 a wrong command line, 3 a missing directory, 5 a file
  // that is there but cannot be read. An absent file in a directory that exists is not an error,
  // so it gives 0 where a missing directory gives 3.
  const Case cases[] = {
      {"an absent file lists nothing", {"list", "filegroup", "--dir", "."}, [] {}, 0, "", ""},
      {"an absent file lists the header", {"list", "filegroup", "--csv", "--dir", "."}, [] {}, 0, "Name,Group_Tag,Show_Security\r\n", ""},
      {"absent files have no faults", {"check", "--dir", "."}, [] {}, 0, "", ""},
      {"a missing directory", {"list", "limit", "--dir", "nowhere"}, [] {}, 3, "", "kestrel-util: nowhere/limits.ctl: No such file or directory\n"},
      {"a missing directory checked", {"check", "limit", "-d", "nowhere"}, [] {}, 3, "", "kestrel-util: nowhere/limits.ctl: No such file or directory\n"},
      {"a directory where the file should be", {"check", "limit", "--dir", "."}, [] { fs::create_directory("limits.ctl"); }, 5, "",
       "kestrel-util: ./limits.ctl: Is a directory\n"},
      {"a file of no access", {"list", "filegroup", "--dir", "."}, [] { WriteFile("fgroups.ctl", kGroup); chmod("fgroups.ctl", 0); }, 5, "",
       "kestrel-util: ./fgroups.ctl: Permission denied\n"},
      {"a fault in one file, the other files checked", {"check", "--dir", "."},
       [] {
         // Both files have faults, and both must be reported in the one run; the first does not
         // stop the second from being read.
         WriteFile("fgroups.ctl", Lf(kGroup));
         WriteFile("limits.ctl", ";\r\n[Limit]\r\nLevel         10\r\n");
       },
       1, "./fgroups.ctl:1: the line ends in LF alone, not CR LF (and 4 more lines after it)\n"
          "./limits.ctl:2: [Limit] without its TimeLimit line\n./limits.ctl:2: [Limit] without its KBLimit line\n"
          "./limits.ctl:2: [Limit] without its Login_Time line\n./limits.ctl:2: [Limit] without its Max_Session line\n", ""},
      {"a kind it does not know", {"list", "files", "--dir", "."}, [] {}, 2, "", "unknown kind 'files'"},
      {"list of no kind", {"list"}, [] {}, 2, "", "no KIND given"},
      {"list of two kinds", {"list", "limit", "upgrade"}, [] {}, 2, "", "one KIND only"},
      {"an option of another command", {"check", "--csv"}, [] {}, 2, "", "option '--csv' is not one of check's"},
      {"a duplicate option of add for list", {"list", "limit", "--skip-existing"}, [] {}, 2, "", "option '--skip-existing' is not one of list's"},
      {"list's help", {"list", "--help"}, [] {}, 0, "Usage: kestrel-util list KIND", ""},
      {"check's help", {"check", "-h"}, [] {}, 0, "Usage: kestrel-util check [KIND]...", ""},
  };
  // Root is not held back by the permission bits, so the expected "Permission denied" would not
  // come.
  if (geteuid() == 0) std::printf("(as root, the file of no access is read all the same: that case is skipped)\n");
  for (const Case& c : cases) {
    // Empties the current directory, so that no case sees the files of the one before. It deletes
    // whatever it finds, so the test may run only in a directory kept for it.
    for (const auto& e : fs::directory_iterator(".")) {
      // Access is given back first, because a directory closed to its owner could not be emptied.
      chmod(e.path().c_str(), 0700);
      fs::remove_all(e.path());
    }
    c.arrange();
    if (geteuid() == 0 && std::string(c.name) == "a file of no access") continue;
    const ScriptRun run = RunCommand(c.args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    // Usage errors and help texts are checked only for a part of their text. In these rows one of
    // out and err is empty, so joining them gives just the part to look for, whichever stream it
    // was printed on.
    if (c.status == 2 || c.name == std::string("list's help") || c.name == std::string("check's help")) {
      EXPECT_NE((run.out + run.err).find(c.out + c.err), std::string::npos) << c.name << ": " << run.out << run.err;
    } else {
      EXPECT_EQ(run.out, c.out) << c.name;
      EXPECT_EQ(run.err, c.err) << c.name;
    }
  }
}

// A file of more keys than the room for them is read again in shares: the
// same sections found the same, each once, as with room for all.
TEST_F(ReadSide, SectionsTheSameAreFoundInSharesWhenTheRoomIsSmall) {
  std::mt19937 rng(7);
  std::vector<std::pair<std::size_t, std::string>> keys;  // identity, key, by line
  // There are 2 x 3000 = 6000 possible pairs for 5000 lines, so roughly 3400 different ones and
  // 1600 repeats are to be expected. That is far more than the small room of 500 below holds, and
  // enough repeats for the comparison to mean something. The same key text under the other
  // identity is not a repeat.
  for (int i = 0; i < 5000; ++i) keys.emplace_back(rng() % 2, "key " + std::to_string(rng() % 3000));
  // Plays the part of a caller with room for the given number of keys, and returns what was found
  // together with how often the keys had to be gone through.
  auto find = [&](std::size_t most) {
    std::vector<std::string> found;
    SameSections same(1 << 20, [&](long long line, long long first, std::size_t id) {
      found.push_back(std::to_string(line) + " " + std::to_string(first) + " " + std::to_string(id));
    }, most);
    int readings = 1;
    // Lines count from 1, hence i + 1.
    for (std::size_t i = 0; i < keys.size(); ++i) same.Add(keys[i].first, keys[i].second, static_cast<long long>(i + 1));
    // A false End means the room did not suffice. The caller must then ask for the number of
    // shares and go through all the keys once more for each.
    if (!same.End()) {
      const std::size_t shares = same.Shares();
      // readings starts at 1 for the first pass and grows by one for each share, so four shares
      // make five readings.
      for (std::size_t share = 0; share < shares; ++share, ++readings) {
        same.Begin(share, shares);
        // Every key is handed over in every share; the loop does not choose, that is left to
        // SameSections after Begin has told it which share it is.
        for (std::size_t i = 0; i < keys.size(); ++i) same.Add(keys[i].first, keys[i].second, static_cast<long long>(i + 1));
        same.End();
      }
    }
    // Shares find the repeats in another order than a single pass does, so both lists are sorted
    // before they are compared. Being lists and not sets, they would still differ if a repeat were
    // told twice.
    std::sort(found.begin(), found.end());
    return std::make_pair(found, readings);
  };
  const auto [all, once] = find(SameSections::kMostKeys);
  EXPECT_EQ(once, 1);
  // Without this, two empty lists would pass as equal.
  EXPECT_GT(all.size(), 1000u);
  const auto [shared, readings] = find(500);
  EXPECT_GT(readings, 4) << "the room of 500 keys is read again in shares";
  EXPECT_EQ(shared, all);
}

// A spreadsheet's formatted empty row (,,) is passed over; a row of empty
// cells in quotes is a section of empty values, as list --csv writes one.
TEST_F(ReadSide, ARowOfEmptyCellsInQuotesIsASection) {
  // Three rows under the header: one of bare commas, one whose first cell is a pair of quotes, one
  // ordinary. A single quoted cell is enough to make a row count.
  WriteFile("rows.csv", "Name,Group_Tag,Show_Security\r\n,,\r\n\"\",,\r\nArchives,ARC,10\r\n");
  const ScriptRun run = RunCommand({"import", "filegroup", "rows.csv", "--dir", ".", "-v"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "./fgroups.ctl: 2 sections appended, 1 empty row skipped\n");
  // The bare row is gone, and the empty section comes back with its quotes, so that importing this
  // output again would keep it.
  EXPECT_EQ(RunCommand({"list", "filegroup", "--csv", "--dir", "."}).out,
            "Name,Group_Tag,Show_Security\r\n\"\",,\r\nArchives,ARC,10\r\n");
}
