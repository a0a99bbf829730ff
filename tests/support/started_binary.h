// The real binary started without a terminal, in a directory of the test's,
// and the files it is given there: for tests that run copies of it side by
// side, kill them or stop their writers.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"

inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The binary started in dir with args and extra environment, not waited
// for: standard input on /dev/null, standard output into out and standard
// error into err, no other descriptor of the test's, and where given a
// limit (RLIMIT_FSIZE on what its files may grow to, RLIMIT_AS on its memory).
inline pid_t StartBinary(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, const std::string& out = "/dev/null",
                         const std::string& err = "/dev/null", int limit = -1, rlim_t value = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errTo = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(to, 1);
    dup2(errTo, 2);
    close_range(3, ~0U, 0);
    if (limit >= 0) {
      const rlimit l{value, value};
      setrlimit(limit, &l);
    }
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(KESTREL_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KESTREL_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for pid: its exit status, or 128 and the signal that ended it, as a shell tells it.
inline int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child of pid (its save's writer) once it has stopped itself; 0 when
// none has within timeout.
inline pid_t StoppedChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;)
      if (ProcessState(child) == 'T') return child;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return 0;
}
