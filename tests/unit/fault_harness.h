// The headless program with its file calls in the test's hands: the
// injector's table swapped in where a test asks, the real one put back
// after every test however it ended, and the directory a save works in
// emptied and listed between the runs of a sweep.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "harness.h"

// The names in the current directory, sorted: what a save left beside its file.
inline std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How many descriptors the test's process holds: a command closes what it
// opened however it ends.
inline std::size_t OpenDescriptors() {
  std::size_t n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n;
}

class FaultsTest : public ProgramTest {
 protected:
  void TearDown() override {
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    ForkTheWriter = false;
    ProgramTest::TearDown();
  }

  static void Empty() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  }
};
