// Every system call of a save, and of the util.cfg rewrite, failed in turn:
// once and from then on, with EIO, ENOSPC, EINTR, EAGAIN and a short write,
// into every shape of file. After each run the file must hold its old bytes
// or its old bytes up to the Ctrl-Z cut and the whole new section; the
// program must have said so exactly when the section is not in; and nothing
// of its own may be left beside the file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <map>

#include "forms/forms.h"
#include "harness.h"
#include "files/files.h"
#include "files/stop.h"
#include "script/script.h"
#include "script_harness.h"
#include "shell/change_dir_dialog.h"
#include "config/control_dir.h"

namespace {

enum class Fault { Eio, Enospc, Eintr, Eagain, Short };
const char* Name(Fault f) {
  switch (f) {
    case Fault::Eio: return "EIO";
    case Fault::Enospc: return "ENOSPC";
    case Fault::Eintr: return "EINTR";
    case Fault::Eagain: return "EAGAIN";
    case Fault::Short: return "short";
  }
  return "?";
}

// The fault to make: the call numbered at (1-based) fails, and with sticky
// every later call of the same function too (EINTR: the next 20, since an
// endless interruption is no fault a program can outlast).
struct Injector {
  int at = 0;
  Fault fault = Fault::Eio;
  bool sticky = false;
  int calls = 0;
  std::string stickyName;
  int stickyLeft = 0;
  std::vector<std::string> trace;
  std::function<void(const char*)> before;  // runs before a call, for a test's own deeds
  bool injected = false;

  // True when this call is to fail; errno is set.
  bool Hit(const char* name, bool canBeShort, bool& makeShort) {
    ++calls;
    trace.emplace_back(name);
    if (before) before(name);
    makeShort = false;
    bool fail = calls == at;
    if (!fail && !stickyName.empty() && stickyName == name && stickyLeft != 0) {
      fail = true;
      if (stickyLeft > 0) --stickyLeft;
    }
    if (!fail) return false;
    if (calls == at && sticky) {
      stickyName = name;
      stickyLeft = fault == Fault::Eintr ? 20 : -1;
    }
    if (fault == Fault::Short) {
      makeShort = canBeShort;
      injected = injected || canBeShort;
      return false;
    }
    injected = true;
    errno = fault == Fault::Eio ? EIO : fault == Fault::Enospc ? ENOSPC : fault == Fault::Eintr ? EINTR : EAGAIN;
    return true;
  }
};
Injector* Active = nullptr;

bool Hit(const char* name, bool canBeShort = false) {
  bool makeShort = false;
  if (Active == nullptr) return false;
  return Active->Hit(name, canBeShort, makeShort);
}
bool HitMaybeShort(const char* name, bool& makeShort) {
  makeShort = false;
  return Active != nullptr && Active->Hit(name, true, makeShort);
}

const FileSystemCalls kInjecting = {
    [](const char* p, int f, mode_t m) { return Hit("open") ? -1 : kRealFileSystemCalls.open(p, f, m); },
    [](int fd) {
      // A failed close has closed the descriptor all the same, as on Linux.
      const bool fail = Hit("close");
      const int r = kRealFileSystemCalls.close(fd);
      if (fail) errno = Active->fault == Fault::Eintr ? EINTR : EIO;
      return fail ? -1 : r;
    },
    [](int fd, void* b, size_t n, off_t at) -> ssize_t {
      bool s;
      if (HitMaybeShort("pread", s)) return -1;
      return kRealFileSystemCalls.pread(fd, b, s && n > 1 ? n / 2 : n, at);
    },
    [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
      bool s;
      if (HitMaybeShort("pwrite", s)) return -1;
      return kRealFileSystemCalls.pwrite(fd, b, s && n > 1 ? n / 2 : n, at);
    },
    [](int fd, struct stat* st) { return Hit("fstat") ? -1 : kRealFileSystemCalls.fstat(fd, st); },
    [](const char* p, struct stat* st) { return Hit("stat") ? -1 : kRealFileSystemCalls.stat(p, st); },
    [](const char* p, struct stat* st) { return Hit("lstat") ? -1 : kRealFileSystemCalls.lstat(p, st); },
    [](const char* p, char* b, size_t n) -> ssize_t { return Hit("readlink") ? -1 : kRealFileSystemCalls.readlink(p, b, n); },
    [](int fd, int op) { return Hit("flock") ? -1 : kRealFileSystemCalls.flock(fd, op); },
    [](int fd, int cmd, struct flock* l) { return Hit("fcntl") ? -1 : kRealFileSystemCalls.fcntlLock(fd, cmd, l); },
    [](int fd, off_t n) { return Hit("ftruncate") ? -1 : kRealFileSystemCalls.ftruncate(fd, n); },
    [](int fd) { return Hit("fsync") ? -1 : kRealFileSystemCalls.fsync(fd); },
    [](int fd, mode_t m) { return Hit("fchmod") ? -1 : kRealFileSystemCalls.fchmod(fd, m); },
    [](int fd, uid_t u, gid_t g) { return Hit("fchown") ? -1 : kRealFileSystemCalls.fchown(fd, u, g); },
    [](int fd) { return Hit("dup") ? -1 : kRealFileSystemCalls.dup(fd); },
    [](const char* a, const char* b) { return Hit("rename") ? -1 : kRealFileSystemCalls.rename(a, b); },
    [](const char* p) { return Hit("unlink") ? -1 : kRealFileSystemCalls.unlink(p); },
    [](const char* p, int m) { return Hit("access") ? -1 : kRealFileSystemCalls.access(p, m); },
    [](int fd, void* b, size_t n) -> ssize_t {
      bool s;
      if (HitMaybeShort("read", s)) return -1;
      return kRealFileSystemCalls.read(fd, b, s && n > 1 ? n / 2 : n);
    },
    // The save's last steps in this process, where the injector sees them.
    []() -> pid_t {
      errno = ENOSYS;
      return -1;
    },
    [] { return kRealFileSystemCalls.pendingStop(); },
};

// Which step's place a failing call reports: saving a section (0003:…)
// and rewriting util.cfg (0002:…).
const std::map<std::string, int> kSaveSites = {
    {"flock", 1}, {"stat", 1}, {"fstat", 2}, {"pread", 2}, {"pwrite", 3}, {"ftruncate", 3}, {"fsync", 4}, {"close", 5},
};
const std::map<std::string, int> kRewriteSites = {
    {"open", 1}, {"stat", 1}, {"lstat", 1}, {"access", 1}, {"fchown", 2}, {"fchmod", 2}, {"pwrite", 2}, {"fsync", 3}, {"close", 3}, {"rename", 4},
};

struct Shape {
  const char* name;
  std::optional<std::string> bytes;  // nullopt: the file does not exist
};

std::vector<Shape> Shapes() {
  std::string nearPage(4096 - 30, 'x');
  for (std::size_t i = 70; i < nearPage.size(); i += 72) nearPage.replace(i, 2, "\r\n");
  nearPage += "\r\n";
  return {
      {"absent", std::nullopt},
      {"ending in CR LF", ";\r\n[FileGroup]\r\nName           \"old\"\r\n"},
      {"without a final CR LF", ";\r\n[FileGroup]\r\nName           \"old\""},
      {"with a Ctrl-Z", ";\r\n[FileGroup]\r\nName           \"old\"\r\n\x1a"},
      {"with a Ctrl-Z and bytes after it", ";\r\n[FileGroup]\r\nName \"old\"\r\n\x1a junk after the mark"},
      {"whose section crosses a 4096-byte boundary", nearPage},
  };
}

std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Outcome {
  std::optional<std::string> bytes;
  bool reported = false, boxShown = false;
  CodeSite site{0, 0};
  std::vector<std::string> files;
};

class FileFaults : public ProgramTest {
 protected:
  void TearDown() override {
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    ProgramTest::TearDown();
  }

  // One run of procedure in an emptied directory where file holds old (or
  // is absent), its keys queued, every file call under the injector: what
  // the file then holds, what was told, and what the directory holds.
  Outcome Attempt(const char* file, const std::optional<std::string>& old, std::string_view keys,
                  void (*procedure)(), uint16_t segment, Injector* injector) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    if (old) WriteFile(file, *old);
    StartUp();
    Keys(keys);
    Outcome o;
    Active = injector;
    FileCalls = kInjecting;
    try {
      procedure();
    } catch (const IoErrorStop& stop) {
      o.reported = true;
      o.site = stop.site;
      EXPECT_EQ(stop.site.segment, segment) << "the report names the right family of places";
    } catch (const NoMoreKeys&) {
      o.boxShown = RowText(11).find("Путь не найден!") != std::string::npos;  // it waits for a key
    }
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    if (fs::exists(file)) o.bytes = ReadFile(file);
    o.files = Listing();
    return o;
  }

  // One save of a file group into a file of the shape.
  Outcome Save(const Shape& shape, Injector* injector) {
    return Attempt("fgroups.ctl", shape.bytes, "Archives\rARC\r100\ry", FileGroupForm, 3, injector);
  }
  // One rewrite of util.cfg, old or absent.
  Outcome Rewrite(const std::optional<std::string>& old, Injector* injector) {
    return Attempt("util.cfg", old, "/new/\r", ChangeDirDialog, 2, injector);
  }
};

}  // namespace

TEST_F(FileFaults, EverySaveCallFailedInTurnLeavesOldOrWholeAndSaysWhich) {
  const Fault faults[] = {Fault::Eio, Fault::Enospc, Fault::Eintr, Fault::Eagain, Fault::Short};
  std::map<std::string, int> counts;
  for (const Shape& shape : Shapes()) {
    Injector counting;
    const Outcome clean = Save(shape, &counting);
    ASSERT_TRUE(clean.bytes) << shape.name;
    ASSERT_FALSE(clean.reported || clean.boxShown) << shape.name;
    const std::string whole = *clean.bytes;
    const std::vector<std::string> filesAfter = clean.files;
    const std::vector<std::string> filesBefore = shape.bytes ? std::vector<std::string>{"fgroups.ctl"} : std::vector<std::string>{};
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : faults)
        for (bool sticky : {false, true}) {
          Injector inj{.at = at, .fault = fault, .sticky = sticky};
          const Outcome o = Save(shape, &inj);
          const std::string what = std::string(shape.name) + ": call " + std::to_string(at) + " (" +
                                   counting.trace[static_cast<std::size_t>(at - 1)] + ") " + Name(fault) +
                                   (sticky ? " from then on" : " once");
          const bool isWhole = o.bytes == whole;
          const bool isOld = o.bytes == shape.bytes;
          const bool told = o.reported || o.boxShown;
          ++counts["runs"];
          if (!isWhole && !isOld) ++counts["torn files"];
          if (isWhole && told) ++counts["false alarms"];
          if (!isWhole && !told) ++counts["false successes"];
          if (o.files != (isWhole ? filesAfter : filesBefore)) ++counts["stray files"];
          if ((fault == Fault::Eintr || fault == Fault::Short) && !isWhole) ++counts["interruptions not outlasted"];
          EXPECT_TRUE(isWhole || isOld) << what;
          EXPECT_EQ(told, !isWhole) << what;
          EXPECT_EQ(o.files, isWhole ? filesAfter : filesBefore) << what;
          if (fault == Fault::Eintr || fault == Fault::Short) EXPECT_TRUE(isWhole) << what << ": retried";
          // The report names the step that failed (README, "Exit status").
          const std::string call = counting.trace[static_cast<std::size_t>(at - 1)];
          if (o.reported && !sticky && kSaveSites.count(call))
            EXPECT_EQ(o.site.offset, kSaveSites.at(call)) << what;
        }
  }
  std::string table;
  for (const auto& [k, v] : counts) table += "  " + k + ": " + std::to_string(v) + "\n";
  std::printf("save faults:\n%s", table.c_str());
  EXPECT_EQ(counts["torn files"], 0);
  EXPECT_GT(counts["runs"], 500);
}

TEST_F(FileFaults, EveryRewriteCallFailedInTurnLeavesOldOrNewAndSaysWhich) {
  const Fault faults[] = {Fault::Eio, Fault::Enospc, Fault::Eintr, Fault::Eagain, Fault::Short};
  int runs = 0;
  for (const std::optional<std::string>& old : {std::optional<std::string>{}, std::optional<std::string>{"/old/\r\n"}}) {
    Injector counting;
    const Outcome clean = Rewrite(old, &counting);
    ASSERT_EQ(clean.bytes, std::optional<std::string>{"/new/\r\n"});
    ASSERT_FALSE(clean.reported);
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : faults)
        for (bool sticky : {false, true}) {
          Injector inj{.at = at, .fault = fault, .sticky = sticky};
          const Outcome o = Rewrite(old, &inj);
          const std::string what = std::string(old ? "util.cfg" : "no util.cfg") + ": call " + std::to_string(at) +
                                   " (" + counting.trace[static_cast<std::size_t>(at - 1)] + ") " + Name(fault) +
                                   (sticky ? " from then on" : " once");
          const bool isNew = o.bytes == clean.bytes, isOld = o.bytes == old;
          ++runs;
          EXPECT_TRUE(isNew || isOld) << what;
          EXPECT_EQ(o.reported, !isNew) << what;
          EXPECT_EQ(o.files, (isNew || old) ? std::vector<std::string>{"util.cfg"} : std::vector<std::string>{})
              << what << ": nothing beside it";
          if (fault == Fault::Eintr || fault == Fault::Short) EXPECT_TRUE(isNew) << what << ": retried";
          const std::string call = counting.trace[static_cast<std::size_t>(at - 1)];
          if (o.reported && !sticky && kRewriteSites.count(call))
            EXPECT_EQ(o.site.offset, kRewriteSites.at(call)) << what;
        }
  }
  std::printf("util.cfg rewrite faults: %d runs\n", runs);
}

// What no fault shows: the calls that make a save durable and safe.
TEST_F(FileFaults, SavesAndRewritesFlushWhatTheyWrite) {
  Injector save;
  Save(Shapes()[1], &save);
  const auto& t = save.trace;
  auto after = [&](const std::vector<std::string>& trace, const char* first, const char* then) {
    const auto a = std::find(trace.rbegin(), trace.rend(), first);
    return a != trace.rend() && std::find(trace.rbegin(), a, then) != a;
  };
  EXPECT_TRUE(after(t, "pwrite", "fsync")) << "the section is flushed before the file is closed";
  Injector rewrite;
  Rewrite(std::string("/old/\r\n"), &rewrite);
  const auto& r = rewrite.trace;
  const auto renamed = std::find(r.begin(), r.end(), "rename");
  ASSERT_NE(renamed, r.end());
  EXPECT_NE(std::find(r.begin(), renamed, "fsync"), renamed) << "the new util.cfg is flushed before the rename";
  EXPECT_NE(std::find(renamed, r.end(), "fsync"), r.end()) << "and its directory after it";
}

TEST_F(FileFaults, AFileReplacedWhileWaitingForTheLockIsNotTheOneSavedInto) {
  WriteFile("fgroups.ctl", "old\r\n");
  WriteFile("other", "new file\r\n");
  Injector inj;
  bool swapped = false;
  inj.before = [&](const char* call) {
    // While this copy waits for the lock, another one replaces the file.
    if (!swapped && std::string(call) == "flock") {
      swapped = true;
      kRealFileSystemCalls.rename("other", "fgroups.ctl");
    }
  };
  StartUp();
  Keys("Archives\rARC\r100\ry");
  Active = &inj;
  FileCalls = kInjecting;
  FileGroupForm();
  FileCalls = kRealFileSystemCalls;
  Active = nullptr;
  const std::string bytes = ReadFile("fgroups.ctl");
  EXPECT_EQ(bytes.substr(0, 10), "new file\r\n") << "the section went into the file that now has the name";
  EXPECT_NE(bytes.find("Archives"), std::string::npos);
}

namespace {

// Another holder keeps the lock. The save's wait for it is a flock that a
// signal ends again and again (EINTR), as a real blocking one does, until
// the stop comes through the table; the stop counts only once the lock was
// found held, so the wait has begun before it ends.
struct LockWait {
  int refused = 0;    // tries that found the lock held
  int stopAfter = 3;  // the stop comes after this many
  int signal = SIGTERM;
};
LockWait* Waiting = nullptr;

FileSystemCalls LockHeldElsewhere() {
  FileSystemCalls calls = kRealFileSystemCalls;
  calls.flock = [](int fd, int op) {
    if (kRealFileSystemCalls.flock(fd, op | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return -1;
    // A wait that never looks for the stop fails here instead of hanging.
    errno = ++Waiting->refused > 100 ? EIO : EINTR;
    return -1;
  };
  calls.pendingStop = [] { return Waiting->refused >= Waiting->stopAfter ? Waiting->signal : 0; };
  return calls;
}

}  // namespace

TEST_F(FileFaults, AStopEndsTheWaitForALockAnotherHolderKeepsAndNothingIsWritten) {
  struct Case {
    const char* how;
    std::function<void()> save;
  };
  const Case cases[] = {
      {"the form", [] {
         Keys("Archives\rARC\r100\ry");
         FileGroupForm();
       }},
      {"the add command", [] { RunScript({"add", "filegroup", "--dir", ".", "Name=Archives"}); }},
      // The reading commands wait for the save to finish, never seeing part of it.
      {"the list command", [] { RunScript({"list", "filegroup", "--dir", "."}); }},
      {"the check command", [] { RunScript({"check", "--dir", "."}); }},
  };
  for (const Case& c : cases)
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
      const std::string what = std::string(c.how) + ", signal " + std::to_string(sig);
      for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
      WriteFile("fgroups.ctl", "old\r\n");
      const int held = open("fgroups.ctl", O_RDWR | O_CLOEXEC);
      ASSERT_EQ(flock(held, LOCK_EX), 0) << "another copy is saving";
      StartUp();
      LockWait wait{.signal = sig};
      Waiting = &wait;
      FileCalls = LockHeldElsewhere();
      int stoppedBy = 0;
      try {
        c.save();
      } catch (const SignalStop& stop) {
        stoppedBy = stop.signal;
      } catch (const IoErrorStop& stop) {
        ADD_FAILURE() << what << ": an I/O error at " << stop.site.segment << ":" << stop.site.offset;
      }
      FileCalls = kRealFileSystemCalls;
      Waiting = nullptr;
      close(held);
      EXPECT_EQ(stoppedBy, sig) << what << ": the save ends with the stop";
      EXPECT_EQ(wait.refused, wait.stopAfter) << what << ": it waited until the stop, and not a try longer";
      EXPECT_EQ(ReadFile("fgroups.ctl"), "old\r\n") << what;
      EXPECT_EQ(Listing(), std::vector<std::string>{"fgroups.ctl"}) << what << ": nothing of the save is left";
    }
}

TEST_F(FileFaults, UtilCfgThatCannotBeLookedAtStopsTheProgramRatherThanSavingElsewhere) {
  WriteFile("util.cfg", "ctl/\r\n");
  Injector counting;
  FileCalls = kInjecting;
  Active = &counting;
  StartUp();
  const auto first = std::find(counting.trace.begin(), counting.trace.end(), "stat");
  ASSERT_NE(first, counting.trace.end());
  Injector inj{.at = static_cast<int>(first - counting.trace.begin()) + 1, .fault = Fault::Eio};
  Active = &inj;
  try {
    StartUp();
    ADD_FAILURE() << "a util.cfg that cannot be looked at must stop the program";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(stop.site.segment, 1);
    EXPECT_EQ(stop.code, 100);
  }
  FileCalls = kRealFileSystemCalls;
  Active = nullptr;
}

// The same faults under an import of three rows: the whole import is one
// save, so the file holds its old bytes or its old bytes and all three
// sections, and the command's status says which.
TEST_F(FileFaults, EveryImportCallFailedInTurnLeavesOldOrAllThreeSections) {
  const std::string rows = "Name,Group_Tag,Show_Security\r\none,ONE,1\r\n\"two, too\",TWO,2\r\nthree,THREE,3\r\n";
  auto import = [&](const Shape& shape, Injector* injector) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    if (shape.bytes) WriteFile("fgroups.ctl", *shape.bytes);
    WriteFile("rows.csv", rows);
    FILE* quiet = std::fopen("/dev/null", "w");
    Active = injector;
    FileCalls = kInjecting;
    Outcome o;
    o.reported = RunScript({"import", "filegroup", "rows.csv", "--dir", "."}, {.out = quiet, .err = quiet}) != 0;
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    std::fclose(quiet);
    if (fs::exists("fgroups.ctl")) o.bytes = ReadFile("fgroups.ctl");
    o.files = Listing();
    return o;
  };
  const Fault faults[] = {Fault::Eio, Fault::Enospc, Fault::Eintr, Fault::Eagain, Fault::Short};
  std::map<std::string, int> counts;
  for (const Shape& shape : Shapes()) {
    Injector counting;
    const Outcome clean = import(shape, &counting);
    ASSERT_FALSE(clean.reported) << shape.name;
    std::string three;
    for (const char* row : {"one\"\r\nGroup_Tag      ONE\r\nShow_Security  1", "two, too\"\r\nGroup_Tag      TWO\r\nShow_Security  2",
                            "three\"\r\nGroup_Tag      THREE\r\nShow_Security  3"})
      three += std::string(";\r\n[FileGroup]\r\nName           \"") + row + "\r\n";
    ASSERT_TRUE(clean.bytes && clean.bytes->ends_with(three)) << shape.name;
    if (counts.empty()) {
      std::string calls;
      for (const std::string& c : counting.trace) calls += " " + c;
      std::printf("the calls of an import into a file %s:%s\n", shape.name, calls.c_str());
    }
    const std::string whole = *clean.bytes;
    const std::vector<std::string> before =
        shape.bytes ? std::vector<std::string>{"fgroups.ctl", "rows.csv"} : std::vector<std::string>{"rows.csv"};
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : faults)
        for (bool sticky : {false, true}) {
          Injector inj{.at = at, .fault = fault, .sticky = sticky};
          const Outcome o = import(shape, &inj);
          const std::string what = std::string(shape.name) + ": call " + std::to_string(at) + " (" +
                                   counting.trace[static_cast<std::size_t>(at - 1)] + ") " + Name(fault) +
                                   (sticky ? " from then on" : " once");
          const bool isWhole = o.bytes == whole, isOld = o.bytes == shape.bytes;
          ++counts["runs"];
          counts[isWhole ? "old plus all three" : isOld ? "old" : "torn"]++;
          EXPECT_TRUE(isWhole || isOld) << what;
          EXPECT_EQ(o.reported, !isWhole) << what;
          EXPECT_EQ(o.files, isWhole ? clean.files : before) << what;
          if (fault == Fault::Eintr || fault == Fault::Short) EXPECT_TRUE(isWhole) << what << ": retried";
        }
  }
  std::string table;
  for (const auto& [k, v] : counts) table += "  " + k + ": " + std::to_string(v) + "\n";
  std::printf("import faults:\n%s", table.c_str());
  EXPECT_EQ(counts["torn"], 0);
  EXPECT_GT(counts["old"], 100);
  EXPECT_GT(counts["old plus all three"], 100);
}

namespace {

// Another program holds a POSIX write lock on the file (the board, an
// editor): the wait for a read lock is a try that a signal ends again and
// again, until the stop comes.
FileSystemCalls RecordLockHeldElsewhere() {
  FileSystemCalls calls = kRealFileSystemCalls;
  calls.fcntlLock = [](int fd, int cmd, struct flock* lock) {
    if (kRealFileSystemCalls.fcntlLock(fd, cmd == F_SETLKW ? F_SETLK : cmd, lock) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return -1;
    errno = ++Waiting->refused > 100 ? EIO : EINTR;
    return -1;
  };
  calls.pendingStop = [] { return Waiting->refused >= Waiting->stopAfter ? Waiting->signal : 0; };
  return calls;
}

}  // namespace

TEST_F(FileFaults, ListAndCheckWaitForARecordLockOfAnotherProgram) {
  WriteFile("fgroups.ctl", ";\r\n[FileGroup]\r\nName           \"old\"\r\n");
  // The other program: a child holding a write lock until it is told.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open("fgroups.ctl", O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &range) != 0) _exit(1);
    char c = 1;
    if (write(locked[1], &c, 1) != 1 || read(go[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(locked[0], &c, 1), 1) << "the other program holds its lock";
  for (const char* command : {"list", "check"}) {
    LockWait wait;
    Waiting = &wait;
    FileCalls = RecordLockHeldElsewhere();
    int stoppedBy = 0;
    try {
      RunScript({command, "filegroup", "--dir", "."});
    } catch (const SignalStop& stop) {
      stoppedBy = stop.signal;
    }
    FileCalls = kRealFileSystemCalls;
    Waiting = nullptr;
    EXPECT_EQ(stoppedBy, SIGTERM) << command << ": it waited for the lock until the stop";
    EXPECT_EQ(wait.refused, wait.stopAfter) << command;
  }
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {go[0], go[1], locked[0], locked[1]}) close(fd);
  // Let go, the same command reads at once.
  EXPECT_EQ(RunCommand({"check", "filegroup", "--dir", "."}).status, 1) << "its faults told: the file has no Group_Tag";
}

// list and check with each of their calls failed in turn: all the output
// and the clean status, or nothing on standard output and the DOS number
// with the file named; the file is never written.
TEST_F(FileFaults, EveryListAndCheckCallFailedInTurnTellsAllOrNothingAndWhy) {
  const std::string file = ";\r\n[FileGroup]\r\nName           \"one\"\r\nGroup_Tag      ONE\r\nShow_Security  1\n"
                           ";\r\n[FileGroup]\r\nName           \"ONE\"\r\nGroup_Tag      TWO\r\nShow_Security  2\r\n\x1a";
  const Fault faults[] = {Fault::Eio, Fault::Enospc, Fault::Eintr, Fault::Eagain, Fault::Short};
  int runs = 0, told = 0;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "filegroup", "--csv", "--dir", "."},
                                              std::vector<std::string>{"check", "filegroup", "--dir", "."}}) {
    WriteFile("fgroups.ctl", file);
    auto run = [&](Injector* injector) {
      Active = injector;
      FileCalls = kInjecting;
      const ScriptRun r = RunCommand(args);
      FileCalls = kRealFileSystemCalls;
      Active = nullptr;
      return r;
    };
    Injector counting;
    const ScriptRun clean = run(&counting);
    ASSERT_FALSE(clean.out.empty()) << args[0];
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : faults)
        for (bool sticky : {false, true}) {
          Injector inj{.at = at, .fault = fault, .sticky = sticky};
          const ScriptRun r = run(&inj);
          const std::string what = args[0] + ": call " + std::to_string(at) + " (" + counting.trace[static_cast<std::size_t>(at - 1)] +
                                   ") " + Name(fault) + (sticky ? " from then on" : " once");
          ++runs;
          EXPECT_EQ(ReadFile("fgroups.ctl"), file) << what << ": never written";
          if (fault == Fault::Eintr || fault == Fault::Short) {
            EXPECT_EQ(r.status, clean.status) << what << ": outlasted";
            EXPECT_EQ(r.out, clean.out) << what;
            continue;
          }
          if (r.status == clean.status && r.out == clean.out && r.err == clean.err) continue;
          ++told;
          EXPECT_EQ(r.out, "") << what << ": nothing of a listing cut short";
          EXPECT_TRUE(r.status == 100 || r.status == 5 || r.status == 101) << what << ": " << r.status;
          EXPECT_EQ(r.err.rfind("kestrel-util: ./fgroups.ctl: ", 0), 0u) << what << ": " << r.err;
        }
  }
  std::printf("list and check faults: %d runs, %d told as failures\n", runs, told);
  EXPECT_GT(told, 10);
}
