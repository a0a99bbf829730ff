// The save into a control file: OpenForAppend, then AppendAndClose.
//
// It promises that afterwards the file holds exactly its old bytes, or its
// old bytes up to the Ctrl-Z cut and the whole new section, flushed; that
// two copies of the program saving into one file take turns; that a
// failure puts the file back (a file the save created is removed) before
// the program stops with the report; and that even a SIGKILL of the program
// cannot leave part of a section, since the write is made by a writer
// process of its own that the kill does not reach.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_helpers.h"
#include "files/files.h"
#include "files/io_error.h"
#include "files/stop.h"

namespace {

constexpr long long kCtrlZWindow = 128;

// The size of the locked file, and where the section goes: over the first
// Ctrl-Z of its last kCtrlZWindow bytes, or at its end.
template <typename Cleanup>
void FindEndOfFileMark(AppendFile& file, Cleanup cleanup) {
  struct stat st {};
  if (Retry([&] { return FileCalls.fstat(file.fd, &st); }) != 0) Fail(errno, IoAction::Read, kSaveRead, cleanup);
  file.oldSize = st.st_size;
  const long long from = file.oldSize > kCtrlZWindow ? file.oldSize - kCtrlZWindow : 0;
  std::string last(static_cast<std::size_t>(file.oldSize - from), '\0');
  if (!ReadAll(file.fd, last.data(), last.size(), from)) Fail(errno, IoAction::Read, kSaveRead, cleanup);
  const auto ctrlZ = last.find('\x1a');
  file.writeAt = ctrlZ == std::string::npos ? file.oldSize : from + static_cast<long long>(ctrlZ);
  file.tail = ctrlZ == std::string::npos ? std::string() : last.substr(ctrlZ);
}

}  // namespace

std::optional<AppendFile> OpenForAppend(const std::string& name) {
  if (name.empty() || HasNul(name)) {
    errno = ENOENT;
    return std::nullopt;
  }
  // Another copy may remove the file it had just created while we wait for
  // its lock; then we start again, a bounded number of times.
  for (int attempt = 0;; ++attempt) {
    AppendFile file;
    file.name = name;
    file.fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    file.created = file.fd >= 0;
    if (!file.created && errno == EEXIST)
      file.fd = Retry([&] { return FileCalls.open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0); });
    if (file.fd < 0) return std::nullopt;
    // What every failure from here does first: nothing of this save stays.
    auto cleanup = [&] {
      if (file.created) FileCalls.unlink(name.c_str());
      CloseFd(file.fd);
    };

    struct stat st {};
    if (Retry([&] { return FileCalls.fstat(file.fd, &st); }) != 0) Fail(errno, IoAction::Read, kSaveRead, cleanup);
    if (!S_ISREG(st.st_mode)) {
      cleanup();
      errno = EINVAL;  // a pipe or a device: no place for a section
      return std::nullopt;
    }
    // Another copy of the program may be saving into the same file. A stop
    // signal ends the wait: nothing is written yet.
    for (;;) {
      if (FileCalls.flock(file.fd, LOCK_EX) == 0) break;
      if (errno != EINTR) Fail(errno, IoAction::Write, kSaveLock, cleanup);
      if (const int sig = FileCalls.pendingStop()) {
        cleanup();
        throw SignalStop{sig};
      }
    }
    // That copy may have removed the file it had just created while we waited.
    struct stat now {};
    const int looked = Retry([&] { return FileCalls.stat(name.c_str(), &now); });
    if (looked != 0 && errno != ENOENT) Fail(errno, IoAction::Write, kSaveLock, cleanup);  // cannot tell: ours back
    if (looked != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      CloseFd(file.fd);  // not ours to remove any more: the name is someone else's now
      if (attempt >= 100) StopWithIoError(EIO, IoAction::Write, kSaveLock);
      if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
      continue;
    }
    FindEndOfFileMark(file, cleanup);
    return file;
  }
}

void CloseUnsaved(AppendFile& file) {
  if (file.fd < 0) return;
  // Still empty under our lock: no other copy has written into it, and it
  // goes again. A file with bytes in it is someone's: it stays.
  if (file.created && file.oldSize == 0) FileCalls.unlink(file.name.c_str());
  CloseFd(file.fd);
  file.fd = -1;
}

namespace {

// Puts the file back as it was before the save, through fd (which holds the
// lock); false when the system would not let us.
bool Undo(const AppendFile& file, int fd) {
  if (file.created) return FileCalls.unlink(file.name.c_str()) == 0;
  bool ok = file.tail.empty() || WriteAll(fd, file.tail, file.writeAt);
  ok = Retry([&] { return FileCalls.ftruncate(fd, static_cast<off_t>(file.oldSize)); }) == 0 && ok;
  ok = Retry([&] { return FileCalls.fsync(fd); }) == 0 && ok;
  return ok;
}

// The save's last steps, in whichever process does them: the section
// written, what remains of the tail cut, flushed and closed; or the file put
// back and the program stopped with the report.
void WriteSectionAndClose(AppendFile& file, std::string_view section) {
  const int fd = file.fd;
  file.fd = -1;
  bool touched = false;  // whether the file may differ from its old bytes
  auto fail = [&](int e, CodeSite site) {
    Fail(e, IoAction::Write, site, [&] {
      if (touched || file.created) Undo(file, fd);
      CloseFd(fd);
    });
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
    if (keep >= 0) {
      Undo(file, keep);
      CloseFd(keep);
    } else if (file.created) {
      FileCalls.unlink(file.name.c_str());
    }
    StopWithIoError(e, IoAction::Write, kSaveClose);
  }
  if (keep >= 0) CloseFd(keep);
}

// What the writer found, sent back whole through a pipe.
struct WriterReport {
  int code = 0;  // 0: the section is in, flushed
  CodeSite site{0, 0};
  int error = 0;
};

// The writer: a process of our own for the last steps. The kernel stops a
// killed process's write to a file at a page boundary, so a SIGKILL of the
// program inside a write of more than a page would leave part of it; the
// program's kill does not reach the writer, which leaves its process group
// and ignores every signal it can, and ends when the save is done.
[[noreturn]] void RunWriter(AppendFile& file, std::string_view section, int reportTo) {
  setpgid(0, 0);
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_IGN);
  WriterReport report;
  try {
    WriteSectionAndClose(file, section);
  } catch (const IoErrorStop& stop) {
    report = {stop.code, stop.site, stop.error};
  }
  [[maybe_unused]] const ssize_t sent = write(reportTo, &report, sizeof report);
  _exit(0);
}

// The writer's report, or false when it ended without one.
bool ReportOf(int from, WriterReport& report) {
  std::size_t have = 0;
  while (have < sizeof report) {
    const ssize_t n = read(from, reinterpret_cast<char*>(&report) + have, sizeof report - have);
    if (n > 0) have += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR) break;
  }
  return have == sizeof report;
}

}  // namespace

void AppendAndClose(AppendFile& file, std::string_view section) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return WriteSectionAndClose(file, section);
  const pid_t writer = FileCalls.fork();
  if (writer == 0) {
    close(pipeFds[0]);
    RunWriter(file, section, pipeFds[1]);
  }
  close(pipeFds[1]);
  if (writer < 0) {  // no writer to be had: the steps are done here
    close(pipeFds[0]);
    return WriteSectionAndClose(file, section);
  }
  // A stop signal meanwhile is only noted: the save under way finishes.
  WriterReport report;
  const bool told = ReportOf(pipeFds[0], report);
  close(pipeFds[0]);
  while (waitpid(writer, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Our handle on the file still holds the lock: the writer's close was not
  // the last.
  const int fd = file.fd;
  file.fd = -1;
  if (!told) {  // the writer was ended before it could tell: the file is put back
    Undo(file, fd);
    CloseFd(fd);
    StopWithIoError(EIO, IoAction::Write, kSaveWrite);
  }
  CloseFd(fd);
  if (report.code != 0) throw IoErrorStop{report.code, report.site, report.error};
}
