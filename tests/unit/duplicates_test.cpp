// Imports that are safe to run twice: each kind's identity refused, left
// out with --skip-existing, let in with --allow-duplicates; rows the same as
// each other; the same import run twice; a refusal or a skip that leaves
// the file untouched; and a section another copy saved while this one
// waited for the lock, found.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "harness.h"
#include "files/files.h"
#include "script/kinds.h"
#include "script_harness.h"

namespace {

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Duplicates : public ProgramTest {
 protected:
  static std::vector<std::string> Add(const char* kind, std::vector<std::string> fields, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"add", kind, "--dir", "."};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), fields.begin(), fields.end());
    return args;
  }
  static struct timespec Modified(const char* file) {
    struct stat st {};
    stat(file, &st);
    return st.st_mtim;
  }
};

}  // namespace

TEST_F(Duplicates, EachIdentityIsRefusedSkippedOrLetIn) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<std::string> existing, row;
    const char* field;  // the identity that makes them the same; nullptr: they are not
  };
  const Case cases[] = {
      {"a file area's name, case and blanks aside", "filearea", {"Name=Files", "DLPath=/f/"}, {"Name= FILES ", "DLPath=/g/"}, "Name"},
      {"a file area's download path", "filearea", {"Name=Files", "DLPath=/f/"}, {"Name=Other", "DLPath=/f/"}, "DLPath"},
      {"a path in another case is another", "filearea", {"Name=Files", "DLPath=/f/"}, {"Name=Other", "DLPath=/F/"}, nullptr},
      {"a file group's tag", "filegroup", {"Name=Archives", "Group_Tag=ARC"}, {"Name=Old", "Group_Tag=arc"}, "Group_Tag"},
      {"a file group's name", "filegroup", {"Name=Archives", "Group_Tag=ARC"}, {"Name=archives", "Group_Tag=OLD"}, "Name"},
      {"empty names name nothing", "filegroup", {"Show_Security=1"}, {"Show_Security=2"}, nullptr},
      {"a message group's tag", "msggroup", {"Name=Fido", "Group_Tag=FIDO"}, {"Name=Local", "Group_Tag=Fido"}, "Group_Tag"},
      {"a message area's name", "msgarea", {"Name=Local", "BasePath=/m/local"}, {"Name=LOCAL", "BasePath=/m/other"}, "Name"},
      {"a JAM base's path, against a Squish area", "msgarea", {"Name=A", "BaseType=JAM", "BasePath=/m/a"},
       {"Name=B", "BaseType=Squish", "BasePath=/m/a"}, "BasePath"},
      {"Hudson areas share their base's path", "msgarea", {"Name=A", "BasePath=/m/", "BoardNum=1"},
       {"Name=B", "BasePath=/m/", "BoardNum=2"}, nullptr},
      {"a Hudson board number, as a number", "msgarea", {"Name=A", "BasePath=/m/", "BoardNum=7"},
       {"Name=B", "BasePath=/m/", "BoardNum=007"}, "BoardNum"},
      {"a board number of JAM areas is none", "msgarea", {"Name=A", "BaseType=JAM", "BasePath=/m/a", "BoardNum=5"},
       {"Name=B", "BaseType=JAM", "BasePath=/m/b", "BoardNum=5"}, nullptr},
      {"an access level, as a number", "limit", {"Level=20", "TimeLimit=60"}, {"Level=020", "TimeLimit=90"}, "Level"},
      {"another access level", "limit", {"Level=20"}, {"Level=21"}, nullptr},
      {"an upgrade condition the same in everything", "upgrade", {"Reason=Call", "CallCount=5", "Security=10", "Check=20"},
       {"Reason=call", "Security=10", "Check=20"}, "all its keys"},
      {"an upgrade condition of another level", "upgrade", {"Reason=Call", "Security=10", "Check=20"},
       {"Reason=Call", "Security=10", "Check=30"}, nullptr},
  };
  for (const Case& c : cases) {
    const Kind& kind = *FindKind(c.kind);
    fs::remove(kind.file.name);
    ASSERT_EQ(RunCommand(Add(c.kind, c.existing)).status, 0) << c.name;
    const std::string old = ReadFile(kind.file.name);
    const ScriptRun refused = RunCommand(Add(c.kind, c.row));
    if (c.field == nullptr) {
      EXPECT_EQ(refused.status, 0) << c.name << ": " << refused.err;
      EXPECT_GT(ReadFile(kind.file.name).size(), old.size()) << c.name;
      continue;
    }
    EXPECT_EQ(refused.status, 1) << c.name;
    EXPECT_EQ(Lines(refused.err), 1u) << c.name << ": " << refused.err;
    EXPECT_EQ(refused.err.rfind("kestrel-util: " + std::string(c.field) + ": ", 0), 0u) << c.name << ": " << refused.err;
    EXPECT_NE(refused.err.find(std::string("the same as on line 2 of ./") + kind.file.name + "\n"), std::string::npos)
        << c.name << ": " << refused.err;
    EXPECT_EQ(ReadFile(kind.file.name), old) << c.name << ": nothing written";

    const ScriptRun skipped = RunCommand(Add(c.kind, c.row, {"--skip-existing", "-v"}));
    EXPECT_EQ(skipped.status, 0) << c.name << ": " << skipped.err;
    EXPECT_EQ(skipped.out, "./" + std::string(kind.file.name) + ": 0 sections appended, 1 already there\n") << c.name;
    EXPECT_EQ(ReadFile(kind.file.name), old) << c.name << ": left out";

    const ScriptRun allowed = RunCommand(Add(c.kind, c.row, {"--allow-duplicates"}));
    EXPECT_EQ(allowed.status, 0) << c.name << ": " << allowed.err;
    EXPECT_EQ(ReadFile(kind.file.name).substr(0, old.size()), old) << c.name;
    EXPECT_GT(ReadFile(kind.file.name).size(), old.size()) << c.name << ": let in";
  }
}

// The same import run twice: the second time nothing goes in, and the file
// is as the first run left it, to the byte and to the time it was written.
TEST_F(Duplicates, TheSameImportRunTwiceAppendsNothingTheSecondTime) {
  WriteFile("rows.csv", "Name,Group_Tag,Show_Security\r\nArchives,ARC,10\r\nTools,TLS,20\r\narchives,OLD,30\r\nFido,FIDO,5\r\n");
  const ScriptRun refused = RunCommand({"import", "filegroup", "rows.csv", "--dir", "."});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kestrel-util: rows.csv: row 4: Name: 'archives', the same as in row 2\n");
  EXPECT_FALSE(fs::exists("fgroups.ctl")) << "nothing written, not even the file made";

  const ScriptRun first = RunCommand({"import", "filegroup", "rows.csv", "--dir", ".", "--skip-existing", "-v"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "./fgroups.ctl: 3 sections appended, 1 already there\n");
  const std::string once = ReadFile("fgroups.ctl");
  EXPECT_EQ(CountOf(once, "[FileGroup]"), 3);
  const struct timespec written = Modified("fgroups.ctl");

  const ScriptRun second = RunCommand({"import", "filegroup", "rows.csv", "--dir", ".", "--skip-existing", "-v"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "./fgroups.ctl: 0 sections appended, 4 already there\n");
  EXPECT_EQ(ReadFile("fgroups.ctl"), once);
  const struct timespec again = Modified("fgroups.ctl");
  EXPECT_TRUE(again.tv_sec == written.tv_sec && again.tv_nsec == written.tv_nsec) << "not written at all";

  // Without --skip-existing a row already there refuses the import, naming
  // the row, the field and the section's line.
  WriteFile("again.csv", "Name,Group_Tag\r\nNew,NEW\r\nTools,TLS\r\n");
  const ScriptRun twice = RunCommand({"import", "filegroup", "again.csv", "--dir", "."});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "kestrel-util: again.csv: row 3: Group_Tag: 'TLS', the same as on line 7 of ./fgroups.ctl\n");
  EXPECT_EQ(ReadFile("fgroups.ctl"), once);

  // A dry run tells what the real one would do.
  const ScriptRun dry = RunCommand({"import", "filegroup", "rows.csv", "--dir", ".", "-n", "--skip-existing", "-v"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, "");
  EXPECT_EQ(dry.err, "./fgroups.ctl: 0 sections would be appended, 4 already there\n");
  EXPECT_EQ(RunCommand({"import", "filegroup", "rows.csv", "--dir", ".", "-n"}).status, 1);
}

namespace {

// Another copy of the program saves the same group while this one waits
// for the file's lock: the lock is granted right after that save is in.
bool OtherSaved = false;
FileSystemCalls AnotherCopySavesFirst() {
  FileSystemCalls calls = kRealFileSystemCalls;
  calls.flock = [](int fd, int op) {
    if ((op & LOCK_EX) && !OtherSaved) {
      OtherSaved = true;
      const int other = open("fgroups.ctl", O_WRONLY | O_APPEND);
      const std::string section = ";\r\n[FileGroup]\r\nName           \"Archives\"\r\nGroup_Tag      ARC\r\nShow_Security  \r\n";
      if (write(other, section.data(), section.size()) != static_cast<ssize_t>(section.size())) return -1;
      close(other);
    }
    return kRealFileSystemCalls.flock(fd, op);
  };
  return calls;
}

}  // namespace

// What is already there is looked at under the save's own lock: a section
// another copy saved while this one waited is found, not written again.
TEST_F(Duplicates, TheFileIsLookedAtUnderTheSavesLock) {
  for (const bool skip : {false, true}) {
    WriteFile("fgroups.ctl", "");
    OtherSaved = false;
    FileCalls = AnotherCopySavesFirst();
    const ScriptRun run = RunCommand({"add", "filegroup", "--dir", ".", "Name=Archives", "Group_Tag=arc", skip ? "--skip-existing" : "-v"});
    FileCalls = kRealFileSystemCalls;
    EXPECT_TRUE(OtherSaved);
    EXPECT_EQ(run.status, skip ? 0 : 1) << run.err;
    EXPECT_EQ(CountOf(ReadFile("fgroups.ctl"), "[FileGroup]"), 1) << (skip ? "left out" : "refused");
  }
}
