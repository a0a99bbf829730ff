// The real program killed at random moments, stopped by signals in the
// middle of its work, and flooded with typed-ahead keys: every control file
// it leaves holds only whole sections.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "pty_session.h"
#include "scratch_dir.h"
#include "section_checker.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Keys for one save from the main menu: a file group or an access level.
std::string FileGroupSave(int i) { return "\x1b[B\r" + std::string("group ") + std::to_string(i) + "\rTAG\r" + std::to_string(i) + "\ry"; }
std::string LimitSave(int i) { return "\x1b[B\x1b[B\x1b[B\x1b[B\r" + std::to_string(i) + "\r60\r1024\r08-20\r0\ry"; }

class Faults : public ::testing::Test {
 protected:
  void ExpectWholeSections(int* total = nullptr) const {
    int sum = 0;
    for (const char* name : {"fgroups.ctl", "limits.ctl"}) {
      if (!fs::exists(dir_ / name)) continue;
      const std::string bytes = SettledBytes(dir_ / name);
      EXPECT_EQ(CheckControlFile(name, bytes), "") << name;
      sum += std::max(0, CountSections(name, bytes));
    }
    if (total) *total = sum;
  }
  ScratchDir scratch_{"faults"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

TEST_F(Faults, KilledAtRandomMomentsLeavesOnlyWholeSections) {
  std::mt19937 rng(2026);
  int sections = 0;
  for (int round = 0; round < 40; ++round) {
    PtySession program(KESTREL_BINARY, dir_.string());
    ASSERT_TRUE(program.WaitFor("\x1b[")) << "round " << round;
    std::string keys;
    for (int i = 0; i < 30; ++i) keys += i % 3 ? FileGroupSave(i) : LimitSave(i);
    program.Send(keys);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
    program.Signal(SIGKILL);
    EXPECT_EQ(program.ExitCode(), 128 + SIGKILL);
    ExpectWholeSections(&sections);
    if (HasFailure()) return;
  }
  EXPECT_GT(sections, 0) << "some saves happened before the kills";
}

TEST_F(Faults, AThousandKillsInSlowedSavesIntoCtrlZFilesLeaveOldOrWhole) {
  // The file as an editor of the board left it: one section, a Ctrl-Z, and
  // bytes after the mark.
  const std::string old = ";\r\n[FileGroup]\r\nName           \"old\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n\x1a tail";
  const std::string kept = old.substr(0, old.find('\x1a'));
  // Where each kill lands. Two moments are fixed, whatever the machine's
  // load: the first save holding the file's lock with nothing written, and
  // its writer at its write. The other rounds kill at a random moment.
  enum class Kill { HoldingTheLock, AtTheWrite, AtRandom };
  std::mt19937 rng(1000);
  int untouched = 0, saved = 0;
  for (int round = 0; round < 1000; ++round) {
    const Kill when = round % 4 == 0 ? Kill::HoldingTheLock : round % 4 == 1 ? Kill::AtTheWrite : Kill::AtRandom;
    SettledBytes(dir_ / "fgroups.ctl");  // the last round's writer done
    std::ofstream(dir_ / "fgroups.ctl", std::ios::binary | std::ios::trunc) << old;
    std::vector<std::string> env = {"LD_PRELOAD=" KESTREL_SLOW_IO};
    if (when == Kill::HoldingTheLock) env.push_back("KESTREL_STOP_AT_FLOCK=1");
    if (when == Kill::AtTheWrite) env.push_back("KESTREL_STOP_AT_PWRITE=1");
    PtySession program(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", env);
    ASSERT_TRUE(program.WaitFor("\x1b[")) << "round " << round;
    program.Send(FileGroupSave(round) + FileGroupSave(round + 1));
    if (when == Kill::AtRandom) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
      program.Signal(SIGKILL);
    } else {
      pid_t stopped = 0;
      for (int i = 0; i < 100000 && stopped == 0; ++i) {
        for (const pid_t p : program.Family())
          if (ProcessState(p) == 'T') stopped = p;
        if (stopped == 0) std::this_thread::sleep_for(100us);
      }
      ASSERT_GT(stopped, 0) << "round " << round << ": stopped at its moment";
      ASSERT_EQ(stopped == program.Pid(), when == Kill::HoldingTheLock) << "round " << round;
      program.Signal(SIGKILL);
      if (when == Kill::AtTheWrite) kill(stopped, SIGCONT);
    }
    program.Wait();
    const std::string bytes = SettledBytes(dir_ / "fgroups.ctl");
    if (when == Kill::HoldingTheLock) ASSERT_TRUE(bytes == old) << "round " << round << ": killed before its write";
    if (bytes == old) {
      ++untouched;
      continue;
    }
    ASSERT_EQ(bytes.substr(0, kept.size()), kept) << "round " << round;
    ASSERT_GT(CountSections("fgroups.ctl", bytes), 1) << "round " << round << ": cut, yet no new section";
    ASSERT_EQ(CheckControlFile("fgroups.ctl", bytes), "") << "round " << round;
    if (when == Kill::AtTheWrite) ASSERT_EQ(CountSections("fgroups.ctl", bytes), 2) << "round " << round << ": the first save whole";
    ++saved;
  }
  std::printf("1000 kills: %d files as they were, %d with whole new sections\n", untouched, saved);
}

// The save's write is made by a writer process of the program's own, which
// a SIGKILL of the program does not reach: the kernel would stop a killed
// process's write at a page boundary and leave part of the section. The
// file's last page nearly full, the section crosses into the next one; the
// writer stops itself just before its write, and then one of the two is
// killed.
TEST_F(Faults, ASigkillInsideTheWriteLeavesTheWholeSectionOrTheOldFile) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::string frame = ";\r\n[FileGroup]\r\nName           \"\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n";
  const std::string old = ";\r\n[FileGroup]\r\nName           \"" + std::string(static_cast<std::size_t>(page) - 20 - frame.size(), 'o') +
                          "\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n";
  struct Case {
    const char* killed;
    bool programKilled;  // else the writer
  };
  for (const Case c : {Case{"the program", true}, Case{"its writer", false}}) {
    std::ofstream(dir_ / "fgroups.ctl", std::ios::binary | std::ios::trunc) << old;
    PtySession program(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color",
                       {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_PWRITE=1"});
    ASSERT_TRUE(program.WaitFor("\x1b["));
    program.Send(FileGroupSave(1));
    pid_t writer = 0;
    for (int i = 0; i < 10000 && writer == 0; ++i) {
      for (const pid_t p : program.Family())
        if (p != program.Pid() && ProcessState(p) == 'T') writer = p;
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(writer, 0) << c.killed << ": the writer at its write";
    if (c.programKilled) {
      program.Signal(SIGKILL);
      EXPECT_EQ(program.ExitCode(), 128 + SIGKILL);
      kill(writer, SIGCONT);
    } else {
      kill(writer, SIGKILL);
      EXPECT_EQ(program.ExitCode(), 128 + SIGKILL) << "the save failed, and the program says how";
      EXPECT_NE(program.Output().find("The save's writer process was ended by SIGKILL: fgroups.ctl is as it was."),
                std::string::npos);
    }
    const std::string bytes = SettledBytes(dir_ / "fgroups.ctl");
    if (c.programKilled) {
      ASSERT_GT(bytes.size(), static_cast<std::size_t>(page)) << "the section crossed the page";
      EXPECT_EQ(bytes.substr(0, old.size()), old);
      EXPECT_EQ(CountSections("fgroups.ctl", bytes), 2) << c.killed << ": the whole section is in";
      EXPECT_EQ(CheckControlFile("fgroups.ctl", bytes), "");
    } else {
      EXPECT_TRUE(bytes == old) << c.killed << ": the file put back, " << bytes.size() << " bytes";
    }
  }
}

TEST_F(Faults, AStopSignalEndsAWaitForAnotherCopysLock) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::ofstream(dir_ / "fgroups.ctl", std::ios::binary | std::ios::trunc) << "old\r\n";
    const int held = open((dir_ / "fgroups.ctl").c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // another copy is saving
    PtySession program(KESTREL_BINARY, dir_.string());
    ASSERT_TRUE(program.WaitFor("\x1b["));
    program.Send(FileGroupSave(1));
    ASSERT_TRUE(program.WaitUntilWaitingForALock()) << "the save question answered: it waits for the lock";
    program.Signal(sig);
    EXPECT_EQ(program.ExitCode(), 128 + sig) << "ended while waiting, the lock still held";
    close(held);
    EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"), "old\r\n");
    EXPECT_NE(program.Output().find("\x1b[?1049l"), std::string::npos) << "the main screen given back";
  }
}

// The terminal's Ctrl-C and Ctrl-\ make no signal while the program runs:
// it reads them, in the legacy bytes and in the keyboard protocol's forms,
// beside the lock it waits for, and the wait ends as a signal ends it.
TEST_F(Faults, TheTerminalsSignalKeysEndAWaitForAnotherCopysLock) {
  const StopWay cases[] = {
      kStopByCtrlCInProtocol,
      kStopByCtrlC,
      {"Ctrl-\\ in the keyboard protocol's form", 0, "\x1b[92;5u", true, 131},
      {"Ctrl-\\'s byte", 0, "\x1c", false, 131},
  };
  for (const StopWay& c : cases) {
    std::ofstream(dir_ / "fgroups.ctl", std::ios::binary | std::ios::trunc) << "old\r\n";
    const int held = open((dir_ / "fgroups.ctl").c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // another copy is saving
    PtySession program(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", {}, true,
                       c.protocol);
    ASSERT_TRUE(program.WaitFor("Каталог:")) << c.what;
    program.Send(FileGroupSave(1));
    ASSERT_TRUE(program.WaitUntilWaitingForALock()) << c.what << ": the save question answered, it waits";
    const auto sent = std::chrono::steady_clock::now();
    program.Send(c.key);
    const auto code = program.ExitWithin(5s);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(code) << c.what << ": ended while the lock is still held";
    std::printf("%s -> the end of a lock wait: %.1f ms\n", c.what, ms);
    EXPECT_EQ(*code, c.code) << c.what;
    close(held);
    program.Wait();  // and all it wrote read
    EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"), "old\r\n") << c.what << ": nothing written";
    EXPECT_NE(program.Output().find("\x1b[?1049l"), std::string::npos) << c.what << ": the main screen given back";
  }
}

// Ctrl-Z during the wait for another copy's lock suspends the program as
// anywhere else (with no shell to stop it for, it goes on at once: its
// terminal given back and taken again, the picture drawn anew), and the
// wait goes on; once the lock is let go, the section is saved.
TEST_F(Faults, CtrlZInAWaitForAnotherCopysLockSuspendsAndTheWaitGoesOn) {
  std::ofstream(dir_ / "fgroups.ctl", std::ios::binary | std::ios::trunc) << "old\r\n";
  const int held = open((dir_ / "fgroups.ctl").c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // another copy is saving
  PtySession program(KESTREL_BINARY, dir_.string());
  ASSERT_TRUE(program.WaitFor("Каталог:"));
  program.Send(FileGroupSave(1));
  ASSERT_TRUE(program.WaitUntilWaitingForALock());
  const std::size_t from = program.OutputSize();
  program.Send("\x1a");
  ASSERT_TRUE(program.WaitFor("\x1b[?1049l", from)) << "the terminal given back for the suspension";
  ASSERT_TRUE(program.WaitFor("Сохранить настройки?(Y/N)", from)) << "and the picture drawn anew after it";
  ASSERT_TRUE(program.WaitUntilWaitingForALock()) << "still waiting";
  EXPECT_EQ(FileBytes(dir_ / "fgroups.ctl"), "old\r\n");
  close(held);
  ASSERT_TRUE(program.WaitFor("Каталог:", program.OutputSize())) << "saved, and the menu again";
  program.Send("\x1b");
  EXPECT_EQ(program.ExitCode(), 0);
  const std::string bytes = FileBytes(dir_ / "fgroups.ctl");
  EXPECT_EQ(bytes.substr(0, 5), "old\r\n");
  EXPECT_NE(bytes.find("Name           \"group 1\""), std::string::npos) << "the section after the old bytes";
}

// A stop is taken before the next key, even with keys queued: the program
// stops itself inside its fifth of a hundred typed-ahead saves (at its
// sixth flush: the first save, which makes the file, flushes it and its
// directory), is signalled (or the terminal sends Ctrl-C behind the saves),
// and let go; the save it was in finishes, and no other.
TEST_F(Faults, StopSignalsAreTakenBeforeTheNextQueuedKey) {
  const StopWay cases[] = {
      kStopBySigterm,
      {"SIGINT", SIGINT, "", false, 130},
      {"SIGHUP", SIGHUP, "", false, 129},
      kStopByCtrlC,
      kStopByCtrlCInProtocol,
  };
  for (const StopWay& c : cases) {
    fs::remove(dir_ / "fgroups.ctl");
    PtySession program(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color",
                       {"LD_PRELOAD=" KESTREL_SLOW_IO, "KESTREL_STOP_AT_FSYNC=6"}, true, c.protocol);
    ASSERT_TRUE(program.WaitFor("Каталог:")) << c.what;
    std::string keys;
    for (int i = 0; i < 100; ++i) keys += FileGroupSave(i);
    program.Send(keys);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!program.Stopped() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(program.Stopped()) << c.what << ": stopped inside the fifth save";
    EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(dir_ / "fgroups.ctl")), 5);
    SendStop(program, c);
    program.SignalFamily(SIGCONT);
    const auto code = program.ExitWithin(10s);
    if (!code) program.Signal(SIGKILL);
    program.Wait();  // and all it wrote read
    EXPECT_EQ(code.value_or(-1), c.code) << c.what << ": ended before its next key";
    int after = 0;
    ExpectWholeSections(&after);
    EXPECT_EQ(after, 5) << c.what << ": the save under way finished, then the program ended with 95 keys' saves queued";
    EXPECT_NE(program.Output().find("\x1b[?1049l"), std::string::npos) << c.what << ": the main screen given back";
  }
}

TEST_F(Faults, ThousandsOfKeysTypedAheadAreTakenInOrder) {
  PtySession program(KESTREL_BINARY, dir_.string());
  ASSERT_TRUE(program.WaitFor("\x1b["));
  // A paste of 5000 characters into the 40-character name, then 100 saves.
  std::string keys = "\x1b[B\r" + std::string(5000, 'x') + "\rT\r1\ry";
  for (int i = 0; i < 100; ++i) keys += FileGroupSave(i);
  keys += "\x1b";
  program.Send(keys);
  EXPECT_EQ(program.ExitCode(), 0);
  const std::string bytes = FileBytes(dir_ / "fgroups.ctl");
  EXPECT_EQ(CountSections("fgroups.ctl", bytes), 101);
  const std::string first = ";\r\n[FileGroup]\r\nName           \"" + std::string(40, 'x') + "\"\r\n";
  EXPECT_EQ(bytes.substr(0, first.size()), first);
  std::size_t at = 0;
  for (int i = 0; i < 100; ++i) {
    at = bytes.find("\"group " + std::to_string(i) + "\"", at);
    ASSERT_NE(at, std::string::npos) << "section " << i << " in its place";
  }
}

TEST_F(Faults, TwoRunningCopiesSavingIntoTheSameFilesLoseNothing) {
  PtySession first(KESTREL_BINARY, dir_.string()), second(KESTREL_BINARY, dir_.string());
  ASSERT_TRUE(first.WaitFor("\x1b["));
  ASSERT_TRUE(second.WaitFor("\x1b["));
  std::string keys;
  for (int i = 0; i < 100; ++i) keys += i % 2 ? FileGroupSave(i) : LimitSave(i);
  keys += "\x1b";
  first.Send(keys);
  second.Send(keys);
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_EQ(second.ExitCode(), 0);
  int sections = 0;
  ExpectWholeSections(&sections);
  EXPECT_EQ(sections, 200);
  EXPECT_EQ(CountSections("fgroups.ctl", FileBytes(dir_ / "fgroups.ctl")), 100);
}
