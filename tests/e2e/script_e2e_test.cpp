// add and import as the real binary, run by a shell or killed by one: the
// locale's charset in and out, standard input, the kill loop over a
// 100-row import, imports and a form saving into one file at once, a
// stop signal in a lock wait, and the shell's completion.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "pty_session.h"
#include "scratch_dir.h"
#include "section_checker.h"
#include "started_binary.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kLocales = KESTREL_BUILD_DIR "/locales";

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A shell command in dir, standard output and error apart.
Outcome Shell(const fs::path& dir, const std::string& command) {
  const std::string out = (dir / ".out").string(), err = (dir / ".err").string();
  const int rc = std::system(("cd '" + dir.string() + "' && { " + command + "; } >" + out + " 2>" + err).c_str());
  Outcome o{WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc), FileBytes(out), FileBytes(err)};
  fs::remove(out);
  fs::remove(err);
  return o;
}

std::string GroupRows(const std::string& prefix, int n) {
  std::string csv = "Name,Group_Tag,Show_Security\r\n";
  for (int i = 0; i < n; ++i) csv += prefix + std::to_string(i) + ",TAG" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  return csv;
}

// The names of the file-group sections in a file, in order.
std::vector<std::string> SectionNames(const std::string& bytes) {
  std::vector<std::string> names;
  const std::string key = "Name           \"";
  for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
    const std::size_t from = at + key.size(), to = bytes.find("\"\r\n", from);
    names.push_back(bytes.substr(from, to - from));
  }
  return names;
}

class ScriptE2e : public ::testing::Test {
 protected:
  ScratchDir scratch_{"script"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

TEST_F(ScriptE2e, ValuesInTheLocalesCharsetAreStoredAsCp866AndShownBackInIt) {
  struct Case {
    const char* locale;
    std::string archive;  // "Архив" in the locale's charset
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2"},
      {"ru_RU.KOI8-R", "\xe1\xd2\xc8\xc9\xd7"},
      {"ru_RU.CP1251", "\xc0\xf0\xf5\xe8\xe2"},
      {"ru_RU.CP866", "\x80\xe0\xe5\xa8\xa2"},
  };
  for (const Case& c : cases) {
    if (!fs::exists(kLocales + "/" + c.locale)) GTEST_SKIP() << c.locale << " could not be made";
    const std::string env = "LOCPATH=" + kLocales + " LC_ALL=" + c.locale + " ";
    fs::remove(dir_ / "fgroups.ctl");
    const Outcome add = Shell(dir_, env + KESTREL_BINARY " add filegroup --dir . 'Name=" + c.archive + "'");
    EXPECT_EQ(add.status, 0) << c.locale << ": " << add.err;
    EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"), ";\r\n[FileGroup]\r\nName           \"\x80\xe0\xe5\xa8\xa2\"\r\nGroup_Tag      \r\nShow_Security  \r\n")
        << c.locale;
    fs::remove(dir_ / "fgroups.ctl");  // else the dry run finds the same name there
    const Outcome dry = Shell(dir_, env + KESTREL_BINARY " add filegroup -n 'Name=" + c.archive + "'");
    EXPECT_EQ(dry.out, ";\n[FileGroup]\nName           \"" + c.archive + "\"\nGroup_Tag      \nShow_Security  \n") << c.locale;
    // A refusal quotes the value and lists the choices in the same charset.
    const Outcome bad = Shell(dir_, env + KESTREL_BINARY " add msgarea BaseType='" + c.archive + "'");
    EXPECT_EQ(bad.status, 1) << c.locale;
    EXPECT_EQ(bad.err, "kestrel-util: BaseType: '" + c.archive + "' is not one of Hudson, JAM, Fido (*.MSG), Squish\n") << c.locale;
  }
}

TEST_F(ScriptE2e, ImportFromAPipeAndFromACp1251Spreadsheet) {
  const Outcome piped = Shell(dir_, "printf 'Name,Group_Tag\\r\\none,1\\r\\ntwo,2\\r\\n' | " KESTREL_BINARY " import filegroup - --dir . -v");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "./fgroups.ctl: 2 sections appended\n");
  EXPECT_EQ(SectionNames(FileBytes(dir_ / "fgroups.ctl")), (std::vector<std::string>{"one", "two"}));
  // What a spreadsheet saves as CSV in CP1251, read in a UTF-8 locale.
  WriteAll(dir_ / "areas.csv", "Name,DLPath,Scan_NewFiles\r\n\"\xc0\xf0\xf5\xe8\xe2, \xed\xee\xe2\xfb\xe9\",/files/a/,\xcd\xe5\xf2\r\n");
  const Outcome bad = Shell(dir_, "LC_ALL=C.UTF-8 " KESTREL_BINARY " import filearea areas.csv --charset=CP1251 --dir .");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "kestrel-util: areas.csv: row 2: Scan_NewFiles: 'Нет' is not one of YES (True(Да)), NO (False(Нет))\n");
  WriteAll(dir_ / "areas.csv", "Name,DLPath,Scan_NewFiles\r\n\"\xc0\xf0\xf5\xe8\xe2, \xed\xee\xe2\xfb\xe9\",/files/a/,False(\xcd\xe5\xf2)\r\n");
  const Outcome good = Shell(dir_, "LC_ALL=C.UTF-8 " KESTREL_BINARY " import filearea areas.csv --charset=CP1251 --dir .");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(FileBytes(dir_ / "filearea.ctl").rfind("\r\n[FileArea]\r\nName           \"\x80\xe0\xe5\xa8\xa2, \xad\xae\xa2\xeb\xa9\"\r\n", 0), 0u);
}

// An echo list from a pipe in the locale's charset, its masks as the shell
// passes them, and the list given back in that charset.
TEST_F(ScriptE2e, AnEchoListFromAPipeInTheLocalesCharsetAndBack) {
  struct Case {
    const char* locale;
    std::string sysops;  // "Сисопы" in the locale's charset
  };
  const Case cases[] = {{"ru_RU.UTF-8", "\xd0\xa1\xd0\xb8\xd1\x81\xd0\xbe\xd0\xbf\xd1\x8b"},
                        {"ru_RU.KOI8-R", "\xf3\xc9\xd3\xcf\xd0\xd9"}};
  for (const Case& c : cases) {
    if (!fs::exists(kLocales + "/" + c.locale)) GTEST_SKIP() << c.locale << " could not be made";
    const std::string env = "LOCPATH=" + kLocales + " LC_ALL=" + c.locale + " ";
    fs::remove(dir_ / "msgarea.ctl");
    WriteAll(dir_ / "list.na", "; the backbone\r\nRU.SYSOP\t" + c.sysops + "\r\nRU.LOCAL local\r\nSU.OLD old\r\n");
    const Outcome run = Shell(dir_, "cat list.na | " + env + KESTREL_BINARY +
                                        " import msgarea --echolist - --only 'ru.*' --dir . -v BaseType=JAM 'BasePath=/m/{tag_lower}'");
    EXPECT_EQ(run.status, 0) << c.locale << ": " << run.err;
    EXPECT_EQ(run.out, "./msgarea.ctl: 2 added, 0 already there, 1 left out by --only\n") << c.locale;
    EXPECT_NE(FileBytes(dir_ / "msgarea.ctl").find("Name           \"\x91\xa8\xe1\xae\xaf\xeb\"\r\n"), std::string::npos)
        << c.locale << ": stored in CP866";
    const Outcome listed = Shell(dir_, env + KESTREL_BINARY " list msgarea --echolist --dir .");
    EXPECT_EQ(listed.out, "ru.sysop                " + c.sysops + "\nru.local                local\n") << c.locale;
  }
}

// Killed at random moments of a 100-row import whose file calls are slowed:
// the file holds its old bytes, or its old bytes and all 100 sections, or -
// the one thing a save cannot stop - the kernel's cut of the one write at a
// page boundary of the file: a killed process's write to a file stops there,
// so a write of more than a page is whole against every signal but SIGKILL.
// Anything else (a cut elsewhere, some of the sections whole) is a fault.
// Killed at random moments, or while its writer is inside the one write,
// an import leaves the file as it was or with all its rows: the kernel stops
// a killed process's write at a page boundary, and the write is the
// writer's, which the program's kill does not reach.
TEST_F(ScriptE2e, KilledAtRandomMomentsAnImportLeavesOldOrAllItsRows) {
  const std::string old = ";\r\n[FileGroup]\r\nName           \"old\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n\x1a tail";
  WriteAll(dir_ / "rows.csv", GroupRows("row ", 100));
  WriteAll(dir_ / "fgroups.ctl", old);
  ASSERT_EQ(ExitCode(StartBinary(dir_, {"import", "filegroup", "rows.csv", "--dir", "."})), 0);
  const std::string whole = FileBytes(dir_ / "fgroups.ctl");
  ASSERT_EQ(CountSections("fgroups.ctl", whole), 101);
  ASSERT_GT(whole.size(), static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) << "the one write spans pages";
  const std::vector<std::string> args = {"import", "filegroup", "rows.csv", "--dir", "."};
  std::mt19937 rng(23);
  int untouched = 0, saved = 0;
  // A quarter of the rounds kill the import holding the file's lock with
  // nothing written, a quarter kill it while its writer waits at its write,
  // and the rest at a random moment.
  for (int round = 0; round < 500; ++round) {
    SettledBytes(dir_ / "fgroups.ctl");  // the last round's writer done
    WriteAll(dir_ / "fgroups.ctl", old);
    const int kind = round % 4;
    if (kind == 0) {
      const pid_t pid = StartBinary(dir_, args, {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_FLOCK=1"});
      for (int i = 0; i < 100000 && ProcessState(pid) != 'T'; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
      ASSERT_EQ(ProcessState(pid), 'T') << "round " << round << ": the import holding the lock";
      kill(pid, SIGKILL);
      ExitCode(pid);
    } else if (kind == 1) {
      // Its writer stops itself just before the write; the program is
      // killed, and then the writer let go.
      const pid_t pid = StartBinary(dir_, args, {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_PWRITE=1"});
      const pid_t writer = StoppedChild(pid, std::chrono::seconds(10));
      ASSERT_GT(writer, 0) << "round " << round << ": the writer at its write";
      kill(pid, SIGKILL);
      ExitCode(pid);
      kill(writer, SIGCONT);
    } else {
      const pid_t pid = StartBinary(dir_, args, {"LD_PRELOAD=" KESTREL_SLOW_IO});
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
      kill(pid, SIGKILL);
      ExitCode(pid);
    }
    const std::string bytes = SettledBytes(dir_ / "fgroups.ctl");
    if (bytes == old) {
      ++untouched;
    } else {
      ASSERT_TRUE(bytes == whole) << "round " << round << ": neither old nor whole, " << bytes.size() << " bytes";
      ++saved;
    }
    if (kind == 0) ASSERT_TRUE(bytes == old) << "round " << round << ": killed before its write";
    if (kind == 1) ASSERT_TRUE(bytes == whole) << "round " << round << ": the writer finished the write";
  }
  std::printf("500 kills of a 100-row import: %d files as they were, %d with all 100 new sections\n", untouched, saved);
}

// Two imports and the menu's saves into one file at once, the file calls
// slowed so that they meet: every section whole, each import's rows
// together and in their order.
TEST_F(ScriptE2e, TwoImportsAndAFormSavingIntoOneFileTakeTurns) {
  WriteAll(dir_ / "a.csv", GroupRows("A", 100));
  WriteAll(dir_ / "b.csv", GroupRows("B", 100));
  const std::vector<std::string> slow = {"LD_PRELOAD=" KESTREL_SLOW_IO};
  PtySession menu(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", slow);
  ASSERT_TRUE(menu.WaitFor("\x1b["));
  std::string keys;
  for (int i = 0; i < 60; ++i) keys += "\x1b[B\rform " + std::to_string(i) + "\rTAG\r1\ry";
  menu.Send(keys + "\x1b");
  constexpr int kRounds = 8;
  auto imports = [&](const char* file) {
    // The same rows again and again: duplicates let in, this is of the turns.
    for (int r = 0; r < kRounds; ++r)
      EXPECT_EQ(ExitCode(StartBinary(dir_, {"import", "filegroup", file, "--dir", ".", "--allow-duplicates"}, slow)), 0);
  };
  std::thread a(imports, "a.csv"), b(imports, "b.csv");
  a.join();
  b.join();
  EXPECT_EQ(menu.ExitCode(), 0);

  const std::string bytes = FileBytes(dir_ / "fgroups.ctl");
  ASSERT_EQ(CheckControlFile("fgroups.ctl", bytes), "");
  const std::vector<std::string> names = SectionNames(bytes);
  ASSERT_EQ(names.size(), 60u + 2u * kRounds * 100u);
  int forms = 0, runs = 0, formsBetweenImports = 0;
  for (std::size_t at = 0; at < names.size();) {
    if (names[at].rfind("form ", 0) == 0) {
      EXPECT_EQ(names[at], "form " + std::to_string(forms)) << "the form's saves in their order";
      ++forms;
      ++at;
      continue;
    }
    const char who = names[at][0];
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(names[at + static_cast<std::size_t>(i)], std::string(1, who) + std::to_string(i)) << "an import's rows together, at " << at;
    at += 100;
    ++runs;
    if (forms > 0 && forms < 60) ++formsBetweenImports;
  }
  EXPECT_EQ(forms, 60);
  EXPECT_EQ(runs, 2 * kRounds);
  std::printf("%d imports of 100 rows and 60 form saves: whole and unmixed; %d imports fell among the form's saves\n", runs,
              formsBetweenImports);
}

TEST_F(ScriptE2e, AStopSignalEndsAnImportsWaitForTheLockWithNothingWritten) {
  WriteAll(dir_ / "rows.csv", GroupRows("row ", 3));
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    WriteAll(dir_ / "fgroups.ctl", "old\r\n");
    const int held = open((dir_ / "fgroups.ctl").c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // a form is saving
    const pid_t pid = StartBinary(dir_, {"import", "filegroup", "rows.csv", "--dir", "."});
    bool waiting = false;  // in the lock's wait (its pause between tries), not before it
    for (int i = 0; i < 50000 && !waiting; ++i) {
      const auto call = SystemCallOf(pid);
      waiting = !call.empty() && call[0] == SYS_clock_nanosleep;
      if (!waiting) std::this_thread::sleep_for(100us);
    }
    ASSERT_TRUE(waiting) << "the import waits for the lock";
    kill(pid, sig);
    EXPECT_EQ(ExitCode(pid), 128 + sig);
    close(held);
    EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"), "old\r\n");
  }
}

// The completion the package installs, run by bash as it completes a word.
TEST_F(ScriptE2e, BashCompletesCommandsKindsAndFields) {
  if (std::system("command -v bash >/dev/null") != 0) GTEST_SKIP() << "no bash";
  struct Case {
    std::string line;  // the words typed so far, the last being completed
    std::set<std::string> offered;
  };
  const Case cases[] = {
      {"kestrel-util ", {"add", "import", "list", "check", "--no-mouse", "--help", "--version"}},
      {"kestrel-util l", {"list"}},
      {"kestrel-util list ", {"filearea", "filegroup", "msgarea", "msggroup", "limit", "upgrade"}},
      {"kestrel-util list filegroup ", {}},
      {"kestrel-util list filegroup --", {"--dir=", "--charset=", "--csv", "--echolist", "--help", "--version"}},
      {"kestrel-util list msgarea --echolist --d", {"--dir="}},
      {"kestrel-util import msgarea --ec", {"--echolist="}},
      {"kestrel-util import msgarea --echolist comp", {"complete.sh"}},
      {"kestrel-util import msgarea --echolist=comp", {"complete.sh"}},
      {"kestrel-util import msgarea --echolist list.na B", {"BaseType=", "BasePath=", "BoardNum="}},
      {"kestrel-util import --echolist=list.na --cut msgarea BaseType=JAM Na", {"Name="}},
      {"kestrel-util import filearea --only RU.* --echolist - Scan", {"Scan_NewFiles="}},
      {"kestrel-util import msgarea --echolist - basetype=", {"Hudson", "JAM", "Fido", "Squish"}},
      {"kestrel-util check limit m", {"msgarea", "msggroup"}},
      {"kestrel-util check --", {"--dir=", "--help", "--version"}},
      {"kestrel-util import filegroup rows.csv --sk", {"--skip-existing"}},
      {"kestrel-util --no", {"--no-mouse"}},
      {"kestrel-util im", {"import"}},
      {"kestrel-util add ", {"filearea", "filegroup", "msgarea", "msggroup", "limit", "upgrade"}},
      {"kestrel-util add m", {"msgarea", "msggroup"}},
      {"kestrel-util add filegroup ", {"Name=", "Group_Tag=", "Show_Security="}},
      {"kestrel-util add filegroup Name=x G", {"Group_Tag="}},
      {"kestrel-util add upgrade Inf", {"Inform_Via=", "InformArea="}},
      {"kestrel-util add msgarea --dir /tmp Scan_", {"Scan_PrivMail="}},
      {"kestrel-util add msgarea BaseType=", {"Hudson", "JAM", "Fido", "Squish"}},
      {"kestrel-util add filearea Scan_NewFiles=", {"YES", "NO"}},
      {"kestrel-util add upgrade reason=B", {"BirthDay"}},
      {"kestrel-util add filegroup --charset=K", {"KOI8-R", "KOI8-U"}},
      {"kestrel-util add filegroup --ch", {"--charset="}},
      {"kestrel-util import limit --", {"--dir=", "--charset=", "--separator=", "--dry-run", "--verbose", "--skip-existing",
                                        "--allow-duplicates", "--echolist=", "--only=", "--except=", "--cut", "--help",
                                        "--version"}},
      {"kestrel-util add limit --", {"--dir=", "--charset=", "--dry-run", "--verbose", "--skip-existing", "--allow-duplicates",
                                     "--help", "--version"}},
      {"kestrel-util import limit rows.csv --sep", {"--separator="}},
      {"kestrel-util import limit --separator ", {",", "\\;", "tab"}},
      {"kestrel-util import limit -s t", {"tab"}},
      {"kestrel-util add filegroup name", {"Name="}},
      {"kestrel-util add FileGroup sh", {"Show_Security="}},
      {"kestrel-util add filegroup Name=x ", {"Group_Tag=", "Show_Security="}},
      {"kestrel-util add filegroup NAME=x show_security=1 ", {"Group_Tag="}},
      {"kestrel-util add upgrade reason=Call inf", {"Inform_Via=", "InformArea="}},
      {"kestrel-util add msgarea basetype=fi", {"Fido"}},
      {"kestrel-util add filegroup --charset=koi", {"KOI8-R", "KOI8-U"}},
  };
  for (const Case& c : cases) {
    // The words as bash makes them: split at blanks, and at "=" (one of
    // its word breaks), which stands as a word of its own.
    std::istringstream split(c.line);
    std::vector<std::string> words;
    for (std::string w; split >> w;) {
      const auto equals = w.find('=');
      if (equals == std::string::npos || equals == 0) {
        words.push_back(w);
        continue;
      }
      words.push_back(w.substr(0, equals));
      words.push_back("=");
      if (equals + 1 < w.size()) words.push_back(w.substr(equals + 1));
    }
    if (c.line.back() == ' ') words.push_back("");
    std::string array;
    for (const std::string& w : words) array += " '" + w + "'";
    const std::string script = "source '" KESTREL_SOURCE_DIR "/completion/kestrel-util'; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _kestrel_util; printf '%s\\n' \"${COMPREPLY[@]}\"";
    WriteAll(dir_ / "complete.sh", script);
    const Outcome o = Shell(dir_, "bash complete.sh");
    std::set<std::string> offered;
    std::istringstream lines(o.out);
    for (std::string l; std::getline(lines, l);)
      if (!l.empty()) offered.insert(l);
    EXPECT_EQ(offered, c.offered) << c.line << "\n" << o.err;
  }
}

// The completion's fields are the program's own: for every kind, what
// "add KIND --help" lists.
TEST_F(ScriptE2e, TheCompletionsFieldsAreThoseOfTheHelpTable) {
  for (const char* kind : {"filearea", "filegroup", "msgarea", "msggroup", "limit", "upgrade"}) {
    const Outcome help = Shell(dir_, KESTREL_BINARY " add " + std::string(kind) + " --help");
    std::istringstream lines(help.out);
    std::string listed;
    bool table = false;
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind("Field ", 0) == 0) {
        table = true;
      } else if (table && l.empty()) {
        break;
      } else if (table) {
        listed += (listed.empty() ? "" : " ") + l.substr(0, l.find(' '));
      }
    }
    const Outcome completion = Shell(dir_, "bash -c \"source '" KESTREL_SOURCE_DIR "/completion/kestrel-util'; _kestrel_util_fields " +
                                               std::string(kind) + "\"");
    EXPECT_EQ(completion.out, listed + "\n") << kind;
  }
}

// The completion in a real interactive bash, where readline acts on what it
// offers: a directory completes to its "/" and waits for more, a file gets
// its space, a field name typed in another case becomes the field's.
TEST_F(ScriptE2e, ReadlineCompletesDirectoriesWithoutASpaceAndFieldsInAnyCase) {
  if (std::system("command -v bash tmux >/dev/null") != 0) GTEST_SKIP() << "no bash or tmux";
  fs::create_directory(dir_ / "sub1");
  WriteAll(dir_ / "rows.csv", "Name\r\n");
  const std::string socket = "kestrel-complete-" + std::to_string(getpid());
  auto tmux = [&](const std::string& args) { return Shell(dir_, "tmux -L " + socket + " " + args).out; };
  tmux("-f /dev/null new-session -d -x 120 -y 10 'bash --norc --noprofile -i'");
  tmux("send-keys \"source '" KESTREL_SOURCE_DIR "/completion/kestrel-util'; PS1='$ '\" Enter");
  struct Case {
    std::string typed;  // Tab follows, then an X
    std::string shown;
  };
  const Case cases[] = {
      {"kestrel-util import filegroup su", "$ kestrel-util import filegroup sub1/X"},
      {"kestrel-util import filegroup ro", "$ kestrel-util import filegroup rows.csv X"},
      {"kestrel-util add filegroup na", "$ kestrel-util add filegroup Name=X"},
      {"kestrel-util add msgarea BaseType=sq", "$ kestrel-util add msgarea BaseType=Squish X"},
      {"kestrel-util import filegroup --dir s", "$ kestrel-util import filegroup --dir sub1/X"},
  };
  for (const Case& c : cases) {
    tmux("send-keys C-u");
    tmux("send-keys -l \"" + c.typed + "\"");
    tmux("send-keys Tab");
    tmux("send-keys -l X");
    bool seen = false;
    std::string pane;
    for (int i = 0; i < 250 && !seen; ++i) {
      pane = tmux("capture-pane -p");
      std::istringstream lines(pane);
      for (std::string line; std::getline(lines, line);) seen = seen || line == c.shown;
      if (!seen) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen) << c.typed << ": wanted\n" << c.shown << "\nthe pane:\n" << pane;
  }
  tmux("kill-server");
}

// "add KIND" and no field: from a script, fields lost on the way, refused;
// on a terminal the fields are asked, and Enter at each and "y" give the
// section of empty values.
TEST_F(ScriptE2e, AddWithoutFieldsIsAUsageErrorUnlessOnATerminal) {
  const Outcome piped = Shell(dir_, "echo | " KESTREL_BINARY " add filegroup --dir .");
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.err, "kestrel-util: no FIELD=VALUE given (for a section of empty values, give one empty: Name=); try "
                       "'kestrel-util add --help'\n");
  EXPECT_FALSE(fs::exists(dir_ / "fgroups.ctl"));
  PtySession terminal(std::vector<std::string>{KESTREL_BINARY, "add", "filegroup", "--dir", "."}, dir_.string());
  terminal.Send("\r\r\ry\r");
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"), ";\r\n[FileGroup]\r\nName           \"\"\r\nGroup_Tag      \r\nShow_Security  \r\n");
}
