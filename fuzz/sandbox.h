// Each input runs in a directory of its own making, so that the files the
// program writes never mix with the fuzzer's corpus and logs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

struct FuzzSandbox {
  std::filesystem::path dir;
  int home = -1;  // the fuzzer's own directory

  explicit FuzzSandbox(const char* name) {
    std::string tmpl = std::string("/tmp/kestrel-fuzz-") + name + "-XXXXXX";
    dir = mkdtemp(tmpl.data());
    home = open(".", O_RDONLY | O_DIRECTORY);
  }
  ~FuzzSandbox() {  // at the end of the run
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Runs one input inside the sandbox, emptied first, and comes back.
  template <typename F>
  int Run(F input) const {
    std::filesystem::current_path(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    const int result = input();
    if (fchdir(home) != 0) std::abort();
    return result;
  }
};
