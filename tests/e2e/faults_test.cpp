// The real program killed at random moments, stopped by signals in the
// middle of its work, and flooded with typed-ahead keys: every control file
// it leaves holds only whole sections.
#include <gtest/gtest.h>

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

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keys for one save from the main menu: a file group or an access level.
std::string FileGroupSave(int i) { return "\x1b[B\r" + std::string("group ") + std::to_string(i) + "\rTAG\r" + std::to_string(i) + "\ry"; }
std::string LimitSave(int i) { return "\x1b[B\x1b[B\x1b[B\x1b[B\r" + std::to_string(i) + "\r60\r1024\r08-20\r0\ry"; }

class Faults : public ::testing::Test {
 protected:
  void ExpectWholeSections(int* total = nullptr) const {
    int sum = 0;
    for (const char* name : {"fgroups.ctl", "limits.ctl"}) {
      if (!fs::exists(dir_ / name)) continue;
      const std::string bytes = ReadAll(dir_ / name);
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

TEST_F(Faults, StopSignalsLetTheSaveFinishAndEndPromptly) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove(dir_ / "fgroups.ctl");
    PtySession program(KESTREL_BINARY, dir_.string());
    ASSERT_TRUE(program.WaitFor("\x1b["));
    std::string keys;
    for (int i = 0; i < 200; ++i) keys += FileGroupSave(i);
    program.Send(keys);
    std::this_thread::sleep_for(5ms);
    program.Signal(sig);
    EXPECT_EQ(program.ExitCode(), 128 + sig);
    int sections = 0;
    ExpectWholeSections(&sections);
    EXPECT_LT(sections, 200) << "it stopped before the typed-ahead keys ran out";
    EXPECT_NE(program.Output().find("\x1b[?1049l"), std::string::npos) << "the main screen given back";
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
  const std::string bytes = ReadAll(dir_ / "fgroups.ctl");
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
  EXPECT_EQ(CountSections("fgroups.ctl", ReadAll(dir_ / "fgroups.ctl")), 100);
}
