// A fresh directory under /tmp for one test, removed with all it holds when
// the test ends, even where the test left a file immutable.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A file's bytes, all of them; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A control file's bytes once no save holds it: as another copy of the
// program would find them, after the lock of any save under way (whose
// writer may outlive a killed program) is let go. Empty when there is none.
inline std::string SettledBytes(const std::filesystem::path& p) {
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  flock(fd, LOCK_EX);
  std::string bytes = FileBytes(p);
  close(fd);
  return bytes;
}

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    std::string tmpl = "/tmp/kestrel-" + name + "-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    if (std::filesystem::remove_all(path_, ec) == static_cast<std::uintmax_t>(-1) || ec) {
      std::system(("chattr -R -i '" + path_.string() + "' 2>/dev/null").c_str());
      std::filesystem::remove_all(path_, ec);
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
