// list, check and the duplicate guard as the real binary, among other
// copies of it: a listing during a save stopped halfway through its write,
// listings at random moments of slowed imports, two imports of the same
// rows at once, and a listing fitted to the terminal it is shown on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "pty_session.h"
#include "scratch_dir.h"
#include "section_checker.h"
#include "started_binary.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether pid comes to wait in the system call within timeout: a wait for
// a lock is its pause between tries (clock_nanosleep).
bool WaitsIn(pid_t pid, unsigned long long call, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    const auto now = SystemCallOf(pid);
    if (!now.empty() && now[0] == call) return true;
    std::this_thread::sleep_for(100us);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

std::string GroupRows(const std::string& prefix, int n) {
  std::string csv = "Name,Group_Tag,Show_Security\r\n";
  for (int i = 0; i < n; ++i) csv += prefix + std::to_string(i) + "," + prefix + "TAG" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  return csv;
}

// The rows of a listing as CSV, each checked to be whole: its three fields,
// its name and tag of one row.
int WholeRows(const std::string& csv, std::string& wrong) {
  std::istringstream lines(csv);
  std::string line;
  int rows = -1;  // the header
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++rows;
    if (rows == 0) continue;
    const auto comma = line.find(','), second = line.find(',', comma + 1);
    const std::string name = line.substr(0, comma), tag = line.substr(comma + 1, second - comma - 1);
    const std::string number = name.substr(name.find_last_not_of("0123456789") + 1);
    if (second == std::string::npos || tag != name.substr(0, name.size() - number.size()) + "TAG" + number ||
        line.substr(second + 1) != number)
      wrong = line;
  }
  return rows;
}

class ReadSideE2e : public ::testing::Test {
 protected:
  ScratchDir scratch_{"read-side"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

// An import stopped halfway through the one write of its sections, part of
// them in the file: list and check wait for its lock, and then see them all.
TEST_F(ReadSideE2e, AListingDuringASaveWaitsAndNeverShowsPartOfIt) {
  WriteAll(dir_ / "old.csv", GroupRows("old", 3));
  ASSERT_EQ(ExitCode(StartBinary(dir_, {"import", "filegroup", "old.csv", "--dir", "."})), 0);
  const std::uintmax_t before = fs::file_size(dir_ / "fgroups.ctl");
  WriteAll(dir_ / "rows.csv", GroupRows("new", 100));
  const pid_t import = StartBinary(dir_, {"import", "filegroup", "rows.csv", "--dir", "."},
                             {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_IN_PWRITE=1"});
  const pid_t writer = StoppedChild(import, 10s);
  ASSERT_GT(writer, 0) << "the writer stopped halfway through its write";
  ASSERT_GT(fs::file_size(dir_ / "fgroups.ctl"), before) << "part of the sections is in the file";
  const pid_t list = StartBinary(dir_, {"list", "filegroup", "--csv", "--dir", "."}, {}, (dir_ / "listed").string());
  const pid_t check = StartBinary(dir_, {"check", "--dir", "."}, {}, (dir_ / "checked").string());
  EXPECT_TRUE(WaitsIn(list, SYS_clock_nanosleep, 10s)) << "list waits for the save's lock";
  EXPECT_TRUE(WaitsIn(check, SYS_clock_nanosleep, 10s)) << "check waits for the save's lock";
  kill(writer, SIGCONT);
  EXPECT_EQ(ExitCode(import), 0);
  EXPECT_EQ(ExitCode(list), 0);
  EXPECT_EQ(ExitCode(check), 0) << FileBytes(dir_ / "checked");
  std::string wrong;
  EXPECT_EQ(WholeRows(FileBytes(dir_ / "listed"), wrong), 103);
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(FileBytes(dir_ / "checked"), "") << "nothing cut";
}

// Listings at random moments of imports slowed call by call: each shows
// the file as it was or with all of an import's rows, every row whole.
TEST_F(ReadSideE2e, ListingsAtRandomMomentsOfSlowedImportsShowWholeImports) {
  WriteAll(dir_ / "fgroups.ctl", "");
  std::mt19937 rng(5);
  int seen[2] = {0, 0};  // listings that found the import's rows, and that did not
  int listings = 0;
  for (int round = 0; round < 12; ++round) {
    WriteAll(dir_ / "rows.csv", GroupRows("r" + std::to_string(round) + "x", 50));
    const pid_t import = StartBinary(dir_, {"import", "filegroup", "rows.csv", "--dir", "."}, {"LD_PRELOAD=" KESTREL_SLOW_IO});
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
      const std::string out = (dir_ / ("listed" + std::to_string(i))).string();
      ASSERT_EQ(ExitCode(StartBinary(dir_, {"list", "filegroup", "--csv", "--dir", "."}, {}, out)), 0);
      std::string wrong;
      const int rows = WholeRows(FileBytes(out), wrong);
      EXPECT_EQ(wrong, "") << "round " << round;
      EXPECT_TRUE(rows == 50 * round || rows == 50 * (round + 1)) << "round " << round << ": " << rows << " rows";
      ++seen[rows == 50 * (round + 1) ? 1 : 0];
      ++listings;
    }
    ASSERT_EQ(ExitCode(import), 0);
  }
  std::printf("%d listings during slowed imports: each the file before or after one import (%d after, %d before)\n", listings,
              seen[1], seen[0]);
}

// Two copies importing the same rows at once: the second finds the first's
// rows under its own lock. The first is stopped holding the lock with nothing
// written, the second seen waiting for it, then the first let go.
TEST_F(ReadSideE2e, TwoImportsOfTheSameRowsAtOnceLeaveThemOnce) {
  WriteAll(dir_ / "rows.csv", GroupRows("g", 40));
  for (const bool skip : {true, false}) {
    WriteAll(dir_ / "fgroups.ctl", "");  // there, so that the first locks it (a new file is made whole, unlocked)
    std::vector<std::string> args = {"import", "filegroup", "rows.csv", "--dir", "."};
    if (skip) args.push_back("--skip-existing");
    const pid_t first = StartBinary(dir_, args, {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_FLOCK=1"});
    for (int i = 0; i < 100000 && ProcessState(first) != 'T'; ++i) std::this_thread::sleep_for(100us);
    ASSERT_EQ(ProcessState(first), 'T') << "the first holds the lock";
    const pid_t second = StartBinary(dir_, args);
    ASSERT_TRUE(WaitsIn(second, SYS_clock_nanosleep, 10s)) << "the second waits for it";
    kill(first, SIGCONT);
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_EQ(ExitCode(second), skip ? 0 : 1) << (skip ? "its rows left out" : "refused");
    const std::string bytes = SettledBytes(dir_ / "fgroups.ctl");
    EXPECT_EQ(CountSections("fgroups.ctl", bytes), 40) << (skip ? "--skip-existing" : "refused");
  }
  // And unsynchronised, slowed: always once.
  for (int round = 0; round < 10; ++round) {
    fs::remove(dir_ / "fgroups.ctl");
    const std::vector<std::string> args = {"import", "filegroup", "rows.csv", "--dir", ".", "--skip-existing"};
    const pid_t a = StartBinary(dir_, args, {"LD_PRELOAD=" KESTREL_SLOW_IO});
    const pid_t b = StartBinary(dir_, args, {"LD_PRELOAD=" KESTREL_SLOW_IO});
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(dir_ / "fgroups.ctl")), 40) << "round " << round;
  }
}

// On a terminal each line is cut at its width; into a pipe it is whole.
TEST_F(ReadSideE2e, AListingIsFittedToTheTerminalItIsShownOn) {
  WriteAll(dir_ / "areas.csv", "Name,DLPath,FileList\r\nArchives,/bbs/files/archives/of/old/,/bbs/lists/archives/of/old/files.bbs\r\n"
                               "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2,/a/,\r\n");
  ASSERT_EQ(ExitCode(StartBinary(dir_, {"import", "filearea", "areas.csv", "--dir", "."})), 0);
  const std::string whole = "Name=Archives  DLPath=/bbs/files/archives/of/old/  FileList=/bbs/lists/archives/of/old/files.bbs  "
                            "ULPath=  Scan_NewFiles=YES  Dl_Security=  List_Security=";
  for (const int cols : {80, 40}) {
    PtySession p({KESTREL_BINARY, "list", "filearea", "--dir", "."}, dir_.string(), cols, 25, "xterm-256color", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(p.ExitCode(), 0);
    std::istringstream lines(p.Output());
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);) shown.push_back(line.substr(0, line.find('\r')));
    ASSERT_EQ(shown.size(), 2u) << p.Output();
    EXPECT_EQ(shown[0], whole.substr(0, static_cast<std::size_t>(cols))) << cols << " columns";
    // The first cols characters: a Cyrillic letter is two bytes and one column.
    const std::string second = "Name=\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2  DLPath=/a/  FileList=  ULPath=  Scan_NewFiles=YES  "
                               "Dl_Security=  List_Security=";
    EXPECT_EQ(shown[1], second.substr(0, static_cast<std::size_t>(cols) + 5)) << cols << " columns";
  }
  const pid_t piped = StartBinary(dir_, {"list", "filearea", "--dir", "."}, {}, (dir_ / "piped").string());
  EXPECT_EQ(ExitCode(piped), 0);
  EXPECT_EQ(FileBytes(dir_ / "piped").substr(0, whole.size() + 1), whole + "\n");
}
