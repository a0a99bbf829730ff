// The save's last steps and the writer process that makes them.
//
// The kernel stops a killed process's write to a file at a page boundary,
// so a SIGKILL of the program inside a write of more than a page would
// leave part of a section. The write, the cut of the old tail, the flush and
// the close are therefore made by a writer of the program's own, which the
// program's kill does not reach: it leaves the process group, ignores every
// signal it can, holds nothing of the program's open but the file and its
// report's pipe, and ends when the save is done. The program keeps its own
// descriptor of the file, which holds the locks, and undoes the save itself
// if the writer ends without a report.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/file_helpers.h"
#include "files/io_error.h"
#include "files/save_steps.h"

namespace {

// Puts the file back as it was before the save through fd, which holds the
// lock: the tail written back and the file cut to its old size, or the file
// removed where the save made it. False when the system would not let us.
bool Undo(const AppendFile& file, int fd) {
  if (file.created) return FileCalls.unlink(file.name.c_str()) == 0;
  const bool tailBack = file.tail.empty() || WriteAll(fd, file.tail, file.writeAt);
  // A tail that cannot go back: the file is at least cut where the section began.
  const long long size = tailBack ? file.oldSize : file.writeAt;
  bool ok = Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(size)); }) == 0 && tailBack;
  ok = Retry([&] { return FileCalls.fsync(fd); }) == 0 && ok;
  return ok;
}

// The save's last steps in this process (file.fd is closed, and set to -1).
void WriteSectionAndClose(AppendFile& file, std::string_view section) {
  const int fd = file.fd;
  file.fd = -1;
  bool touched = false;  // whether the file may differ from its old bytes
  auto fail = [&](int e, CodeSite site) {
    const bool putBack = !(touched || file.created) || Undo(file, fd);
    CloseFd(fd);
    StopSave(e, site, file.name, putBack);
  };
  // The section over the Ctrl-Z in one write: killed before it, the file is
  // as it was; after it, what remains of the tail is cut.
  std::size_t done = 0;
  if (!WriteAll(fd, section.data(), section.size(), file.writeAt, done)) {
    touched = done > 0;
    fail(errno, kSaveWrite);
  }
  touched = true;
  const long long end = file.writeAt + static_cast<long long>(section.size());
  if (end < file.oldSize && Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(end)); }) != 0)
    fail(errno, kSaveWrite);
  if (Retry([&] { return FileCalls.fsync(fd); }) != 0) fail(errno, kSaveSync);
  // A second handle keeps the lock if the close fails, for the undo.
  const int keep = Retry([&] { return FileCalls.dup(fd); });
  if (CloseFd(fd) != 0) {
    const int e = errno;
    bool putBack = false;  // without a handle, what the file holds cannot be told
    if (keep >= 0) {
      putBack = Undo(file, keep);
      CloseFd(keep);
    }
    StopSave(e, kSaveClose, file.name, putBack);
  }
  if (keep >= 0) CloseFd(keep);
}

constexpr int kForkTries = 20;                 // a passing lack of processes is waited out
constexpr long kForkPauseNs = 10'000'000;      // so, 200 ms at most
constexpr int kLookEveryMs = 100;              // how often a wait for the writer asks for a stop

// What the writer found, sent back whole through a pipe.
struct WriterReport {
  int code = 0;  // 0: the section is in, flushed; else the stop's code
  CodeSite site{0, 0};
  int error = 0;
};

void CloseAllBut(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a > 0) close_range(0, static_cast<unsigned>(a - 1), 0);
  if (b > a + 1) close_range(static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0);
  close_range(static_cast<unsigned>(b + 1), ~0U, 0);
}

// The writer. It starts with every signal blocked, as the fork left it, and
// before anything else ignores them all, so that none is ever handled in
// it by the program's own handlers; no exception leaves it.
[[noreturn]] void RunWriter(AppendFile& file, std::string_view section, int reportTo) {
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_IGN);
  CloseAllBut(file.fd, reportTo);  // the terminal, the wake pipe, the command's input
  FileCalls.setpgid(0, 0);         // out of reach of a kill of the program's group
  WriterReport report;
  try {
    WriteSectionAndClose(file, section);
  } catch (const IoErrorStop& stop) {
    report = {stop.code, stop.site, stop.error};
  } catch (...) {
    _exit(1);  // no report: the program puts the file back
  }
  const ssize_t sent = Retry([&] { return FileCalls.write(reportTo, &report, sizeof report); });
  _exit(sent == static_cast<ssize_t>(sizeof report) ? 0 : 1);
}

struct Writer {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
  bool killedByUs = false;
};

// The writer forked with every signal blocked; -1 where none can be made.
pid_t StartWriter(AppendFile& file, std::string_view section, const int pipeFds[2]) {
  for (int tries = 1;; ++tries) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const pid_t pid = FileCalls.fork();
    if (pid == 0) RunWriter(file, section, pipeFds[1]);
    const int e = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (pid > 0 || e != EAGAIN || tries == kForkTries) return pid;
    const timespec pause{0, kForkPauseNs};
    FileCalls.nanosleep(&pause, nullptr);
  }
}

// Whether someone has stopped the writer (SIGSTOP); it may be reaped here.
bool Stopped(Writer& w) {
  int status = 0;
  const pid_t r = FileCalls.waitpid(w.pid, &status, WNOHANG | WUNTRACED);
  if (r != w.pid) return false;
  if (WIFSTOPPED(status)) return true;
  w.reaped = true;
  w.status = status;
  return false;
}

// The writer's report; false when it ended without one. A stop signal
// meanwhile is only noted, and the save under way finishes: a writer that
// someone has stopped is let go again, so that the stop is not waited on
// for ever.
bool AwaitWriter(Writer& w, int from, WriterReport& report) {
  std::size_t have = 0;
  auto* into = reinterpret_cast<char*>(&report);
  for (;;) {
    pollfd ready{from, POLLIN, 0};
    const int n = FileCalls.poll(&ready, 1, kLookEveryMs);
    if (n > 0 || (n < 0 && errno != EINTR)) {  // the report, its end, or no way to tell but reading
      const ssize_t got = FileCalls.read(from, into + have, sizeof report - have);
      if (got == 0) return false;
      if (got > 0 && (have += static_cast<std::size_t>(got)) == sizeof report) return true;
      if (got < 0 && errno != EINTR) {  // it cannot be heard: it must not go on alone
        if (!w.reaped) kill(w.pid, SIGKILL);
        w.killedByUs = true;
        return false;
      }
    }
    if (FileCalls.pendingStop() != 0 && !w.reaped && Stopped(w)) kill(w.pid, SIGCONT);
  }
}

int Reap(Writer& w) {
  while (!w.reaped) {
    if (FileCalls.waitpid(w.pid, &w.status, 0) >= 0 || errno != EINTR) w.reaped = true;
  }
  return w.status;
}

}  // namespace

void AppendAndClose(AppendFile& file, std::string_view section) {
  int pipeFds[2];
  if (Retry([&] { return FileCalls.pipe2(pipeFds, O_CLOEXEC); }) != 0) return WriteSectionAndClose(file, section);
  Writer writer;
  writer.pid = StartWriter(file, section, pipeFds);
  CloseFd(pipeFds[1]);
  if (writer.pid < 0) {  // no writer to be had: the steps are done here
    CloseFd(pipeFds[0]);
    return WriteSectionAndClose(file, section);
  }
  WriterReport report;
  const bool told = AwaitWriter(writer, pipeFds[0], report);
  CloseFd(pipeFds[0]);
  // Told, it has nothing left to do but end: nothing of it may linger, stopped or not.
  // (Once reaped, its number may be another process's.)
  if (told && !writer.reaped) kill(writer.pid, SIGKILL);
  const int status = Reap(writer);
  // Our descriptor still holds the locks: the writer's close was not the last.
  const int fd = file.fd;
  file.fd = -1;
  if (!told) {  // ended before it could tell: the file is put back
    const bool putBack = Undo(file, fd);
    CloseFd(fd);
    if (!putBack) StopSave(EIO, kSaveWrite, file.name, false);
    if (WIFSIGNALED(status) && !writer.killedByUs)
      throw IoErrorStop{128 + WTERMSIG(status), kSaveWrite, 0, file.name, WTERMSIG(status)};
    StopWithIoError(EIO, IoAction::Write, kSaveWrite);
  }
  CloseFd(fd);
  if (report.code != 0)
    throw IoErrorStop{report.code, report.site, report.error, report.code == kNotPutBackError ? file.name : "", 0};
}
