// The save raced and faulted from outside, on the real binary: two copies
// making one file, kills between a new file's making and its name, the
// writer killed or stopped by someone, stop signals while it works, another
// program's fcntl lock, the menu's writers reaped, and the statuses of
// lost output and short memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "pty_session.h"
#include "scratch_dir.h"
#include "section_checker.h"
#include "started_binary.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string GroupRows(const std::string& prefix, int n) {
  std::string csv = "Name,Group_Tag,Show_Security\r\n";
  for (int i = 0; i < n; ++i) csv += prefix + std::to_string(i) + ",TAG" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  return csv;
}

const std::string kOld = ";\r\n[FileGroup]\r\nName           \"old\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n";

// The binary started in dir as StartBinary starts it, its standard error
// into the file errName names in dir, where given.
struct Started {
  pid_t pid;
  fs::path err;
};
Started Start(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& errName = "", int limit = -1, rlim_t value = 0) {
  const fs::path err = errName.empty() ? fs::path("/dev/null") : dir / errName;
  return {StartBinary(dir, args, env, "/dev/null", err.string(), limit, value), err};
}
// Waits until pred holds, up to timeout; whether it came to hold.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}
// pid itself once it has stopped, or (child) its stopped writer; 0 when
// neither has within the timeout.
pid_t StoppedOf(pid_t pid, bool child) {
  if (child) return StoppedChild(pid, 10s);
  return WaitUntil([&] { return ProcessState(pid) == 'T'; }) ? pid : 0;
}
// The names in dir that are not the inputs or the standard error the test made.
std::vector<std::string> LeftIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.ends_with(".csv") || n.ends_with(".err")) continue;
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Races : public ::testing::Test {
 protected:
  ScratchDir scratch_{"races"};
  const fs::path& dir_ = scratch_.path();
  const fs::path ctl_ = dir_ / "fgroups.ctl";
};

}  // namespace

// The file is absent. Copy A has written and flushed its new file beside
// the name and is stopped before giving it the name; copy B makes the file
// and ends. A then finds the name taken, appends to B's file instead, and
// fails there (its files may not grow past a limit B's section has used):
// B's section stays, A says it failed, and nothing of A is left.
TEST_F(Races, TheCopyThatLosesTheRaceToMakeTheFileNeverTakesTheWinnersSectionWithIt) {
  WriteAll(dir_ / "a.csv", GroupRows("A", 20));
  const std::vector<std::string> a = {"import", "filegroup", "a.csv", "--dir", "."};
  ASSERT_EQ(ExitCode(Start(dir_, a).pid), 0);
  const std::size_t aBytes = FileBytes(ctl_).size();
  fs::remove(ctl_);
  const Started first = Start(dir_, a, {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_LINK=1"}, "a.err", RLIMIT_FSIZE, aBytes + 10);
  ASSERT_EQ(StoppedOf(first.pid, false), first.pid) << "A stopped before its link";
  EXPECT_FALSE(fs::exists(ctl_)) << "nothing under the name yet";
  ASSERT_EQ(ExitCode(Start(dir_, {"add", "filegroup", "--dir", ".", "Name=theirs", "Group_Tag=B", "Show_Security=1"}).pid), 0);
  const std::string theirs = FileBytes(ctl_);
  ASSERT_EQ(CountSections("fgroups.ctl", theirs), 1);
  kill(first.pid, SIGCONT);
  EXPECT_EQ(ExitCode(first.pid), 101);
  EXPECT_EQ(FileBytes(first.err), "kestrel-util: ./fgroups.ctl: File too large\n");
  EXPECT_EQ(FileBytes(ctl_), theirs) << "B's section stays";
  EXPECT_EQ(LeftIn(dir_), std::vector<std::string>{"fgroups.ctl"});
}

// Killed while its new file is written, or after it is flushed and before
// it is given the name: no control file appears, not even an empty one;
// the next save makes it whole and removes what the killed one left.
TEST_F(Races, AKillBetweenMakingANewFileAndNamingItLeavesNoFile) {
  for (const char* moment : {"KESTREL_STOP_AT_PWRITE=1", "KESTREL_STOP_AT_LINK=1"}) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    WriteAll(dir_ / "rows.csv", GroupRows("row ", 100));
    const std::vector<std::string> import = {"import", "filegroup", "rows.csv", "--dir", "."};
    const Started killed = Start(dir_, import, {"LD_PRELOAD=" KESTREL_SLOW_IO, moment});
    ASSERT_EQ(StoppedOf(killed.pid, false), killed.pid) << moment;
    kill(killed.pid, SIGKILL);
    ExitCode(killed.pid);
    EXPECT_FALSE(fs::exists(ctl_)) << moment;
    ASSERT_EQ(ExitCode(Start(dir_, import).pid), 0) << moment;
    EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(ctl_)), 100) << moment;
    EXPECT_EQ(LeftIn(dir_), std::vector<std::string>{"fgroups.ctl"}) << moment << ": the killed one's new file removed";
  }
}

// The writer stops itself after its flush, and is killed there: the
// program, which still holds the lock, puts the file back and says that its
// writer was ended, and by what.
TEST_F(Races, AWriterKilledAfterItsFlushIsUndoneAndTheProgramSaysSo) {
  WriteAll(dir_ / "rows.csv", GroupRows("row ", 100));
  WriteAll(ctl_, kOld);
  const Started s = Start(dir_, {"import", "filegroup", "rows.csv", "--dir", "."},
                          {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_FSYNC=1"}, "import.err");
  const pid_t writer = StoppedOf(s.pid, true);
  ASSERT_GT(writer, 0) << "the writer stopped after its flush";
  EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(ctl_)), 101) << "the rows are in, flushed";
  kill(writer, SIGKILL);
  EXPECT_EQ(ExitCode(s.pid), 128 + SIGKILL);
  EXPECT_EQ(FileBytes(s.err), "kestrel-util: ./fgroups.ctl: the save's writer process was ended by SIGKILL; the file is as it was\n");
  EXPECT_EQ(SettledBytes(ctl_), kOld);
}

// A stop signal while the writer works: the import's 100 rows go in whole
// (the program lets its writer, stopped here by the shim, go on), and then
// it says what went in and ends with the signal.
TEST_F(Races, AStopSignalWhileTheWriterWorksEndsTheImportAfterItSaysWhatWentIn) {
  WriteAll(dir_ / "rows.csv", GroupRows("row ", 100));
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SettledBytes(ctl_);
    WriteAll(ctl_, kOld);
    const Started s = Start(dir_, {"import", "filegroup", "rows.csv", "--dir", "."},
                            {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_FSYNC=1"}, "import.err");
    ASSERT_GT(StoppedOf(s.pid, true), 0) << "the writer at work";
    kill(s.pid, sig);
    EXPECT_EQ(ExitCode(s.pid), 128 + sig);
    EXPECT_EQ(FileBytes(s.err), "kestrel-util: 100 sections appended to ./fgroups.ctl before the stop\n") << sig;
    const std::string bytes = SettledBytes(ctl_);
    EXPECT_EQ(CountSections("fgroups.ctl", bytes), 101) << sig;
    EXPECT_EQ(CheckControlFile("fgroups.ctl", bytes), "") << sig;
  }
}

// Another program that holds a whole-file fcntl lock (as lockf takes one)
// until told: its process number. A process of its own, since any close of
// the file in the test's process would drop the test's own lock.
struct FcntlHolder {
  pid_t pid = -1;
  int letGo = -1;
  explicit FcntlHolder(const fs::path& file) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid = fork();
    if (pid == 0) {
      const int fd = open(file.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const char ok = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
      char b;
      close(go[1]);
      n = read(go[0], &b, 1);  // until the test lets go
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    letGo = go[1];
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
    close(ready[0]);
  }
  void LetGo() {
    if (letGo >= 0) close(letGo);
    letGo = -1;
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~FcntlHolder() { LetGo(); }
};

// Another program holds the file the POSIX way: the import waits, says
// after a second who holds it, and a stop ends the wait with nothing
// written; let go, the import goes in.
TEST_F(Races, AnotherProgramsFcntlLockIsWaitedForAndTheWaitSaysWhoHoldsIt) {
  WriteAll(dir_ / "rows.csv", GroupRows("row ", 3));
  for (const bool stopped : {true, false}) {
    WriteAll(ctl_, kOld);
    FcntlHolder holder(ctl_);
    ASSERT_GT(holder.pid, 0);
    const auto began = std::chrono::steady_clock::now();
    const Started s = Start(dir_, {"import", "filegroup", "rows.csv", "--dir", "."}, {}, "import.err");
    const std::string line = "kestrel-util: ./fgroups.ctl is locked by process " + std::to_string(holder.pid) + "; waiting\n";
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(s.err) == line; })) << FileBytes(s.err);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1s) << "not before a second";
    EXPECT_EQ(FileBytes(ctl_), kOld) << "nothing written while it waits";
    if (stopped) {
      kill(s.pid, SIGTERM);
      EXPECT_EQ(ExitCode(s.pid), 128 + SIGTERM);
      EXPECT_EQ(FileBytes(ctl_), kOld);
    } else {
      holder.LetGo();
      EXPECT_EQ(ExitCode(s.pid), 0);
      EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(ctl_)), 4);
    }
    EXPECT_EQ(FileBytes(s.err), line) << "said once";
  }
}

// Three saves from the menu, and no writer of theirs is left, not even as
// a zombie, when the menu waits for its next key.
TEST_F(Races, TheMenuLeavesNoWriterBehindItsSaves) {
  PtySession program(KESTREL_BINARY, dir_.string());
  ASSERT_TRUE(program.WaitFor("\x1b["));
  for (int i = 0; i < 3; ++i) program.Send("\x1b[B\rgroup " + std::to_string(i) + "\rTAG\r1\ry");
  ASSERT_TRUE(WaitUntil([&] { return CountSections("fgroups.ctl", FileBytes(ctl_)) == 3; }));
  ASSERT_TRUE(WaitUntil([&] {
    const auto call = program.SystemCall();
    return !call.empty() && call[0] == SYS_poll && program.Family().size() == 1;
  })) << "waiting for a key with " << program.Family().size() - 1 << " children";
  program.Send("\x1b");
  EXPECT_EQ(program.ExitCode(), 0);
}

// A memory limit too small for an import's sections: one line naming the
// file, nothing written, DOS's 8. One its sections fit in goes in: the
// import reserves room for what its rows make, not for what they could.
TEST_F(Races, AnImportShortOfMemoryEndsWithEightAndNothingWritten) {
  WriteAll(dir_ / "rows.csv", GroupRows("row ", 200000));
  const std::vector<std::string> import = {"import", "filegroup", "rows.csv", "--dir", "."};
  const Started tight = Start(dir_, import, {}, "tight.err", RLIMIT_AS, 12u << 20);
  EXPECT_EQ(ExitCode(tight.pid), 8);
  EXPECT_EQ(FileBytes(tight.err), "kestrel-util: rows.csv: Cannot allocate memory\n");
  EXPECT_FALSE(fs::exists(ctl_));
  const Started roomy = Start(dir_, import, {}, "roomy.err", RLIMIT_AS, 48u << 20);
  EXPECT_EQ(ExitCode(roomy.pid), 0) << FileBytes(roomy.err);
  EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(ctl_)), 200000);
}
