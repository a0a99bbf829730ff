// The save against what happens beside it, headless: another holder's lock
// of every kind, another copy making the file first, a file system that
// takes no second name, the writer process killed, stopped or interrupted,
// an undo that fails too, and the statuses a command then ends with.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <dirent.h>

#include <atomic>
#include <functional>

#include "fault_harness.h"
#include "files/files.h"
#include "files/stop.h"
#include "forms/forms.h"
#include "script/script.h"
#include "script_harness.h"

namespace {

const std::string kOld = ";\r\n[FileGroup]\r\nName           \"old\"\r\n";
const std::string kKeys = "Archives\rARC\r100\ry";
const std::string kSection = ";\r\n[FileGroup]\r\nName           \"Archives\"\r\nGroup_Tag      ARC\r\nShow_Security  100\r\n";

// What a save through the form or the add command ended with.
struct Ended {
  int status = 0;  // the command's, or the I/O error stop's code
  int signal = 0;  // the stop that ended it
  std::string said;  // the report, or the command's standard error
  bool boxShown = false;
};

enum class Saver { Form, Add };
const char* Name(Saver s) { return s == Saver::Form ? "the form" : "the add command"; }

Ended SaveBy(Saver saver) {
  Ended e;
  try {
    if (saver == Saver::Form) {
      PushKeyBytes(kKeys);
      FileGroupForm();
    } else {
      const ScriptRun run = RunCommand({"add", "filegroup", "--dir", ".", "Name=Archives", "Group_Tag=ARC", "Show_Security=100"});
      e.status = run.status;
      e.said = run.err;
      e.signal = run.signal;
    }
  } catch (const IoErrorStop& stop) {
    e.status = stop.code;
    e.said = IoErrorReport(stop);
  } catch (const SignalStop& stop) {
    e.signal = stop.signal;
  } catch (const NoMoreKeys&) {
    e.boxShown = true;
  }
  return e;
}

class SaveRaces : public FaultsTest {};

// ---- another holder's lock ----------------------------------------------------

// How the other program holds the file: each takes a lock the save must
// wait for, on a descriptor of its own.
struct Holder {
  const char* how;
  bool (*take)(int fd);
  void (*release)(int fd);
};
bool RecordLockOf(int fd, int cmd, short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return fcntl(fd, cmd, &l) == 0;
}
const Holder kHolders[] = {
    {"flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }, [](int fd) { flock(fd, LOCK_UN); }},
    {"a process's fcntl lock (F_SETLK)", [](int fd) { return RecordLockOf(fd, F_SETLK, F_WRLCK); },
     [](int fd) { RecordLockOf(fd, F_SETLK, F_UNLCK); }},
    {"a shared fcntl lock (a reader)", [](int fd) { return RecordLockOf(fd, F_SETLK, F_RDLCK); },
     [](int fd) { RecordLockOf(fd, F_SETLK, F_UNLCK); }},
    {"an open file description's lock", [](int fd) { return RecordLockOf(fd, F_OFD_SETLK, F_WRLCK); },
     [](int fd) { RecordLockOf(fd, F_OFD_SETLK, F_UNLCK); }},
    {"lockf", [](int fd) { return lockf(fd, F_TLOCK, 0) == 0; }, [](int fd) { lockf(fd, F_ULOCK, 0); }},
};

// The wait, seen through the table: each refused round asks for a stop;
// after stopAfter of them the holder either lets go or the operator stops.
struct Wait {
  int rounds = 0;
  int stopAfter = 3;
  int signal = 0;  // 0: the holder lets go instead
  const Holder* holder = nullptr;
  int heldFd = -1;
  // A third description of the file, open all along: closing one would
  // drop a process's fcntl lock held by the same process.
  int probeFd = -1;
  bool flockFreeMeanwhile = true;  // the save holds nothing while it waits
};
Wait* Waiting = nullptr;

FileSystemCalls WaitingTable() {
  FileSystemCalls calls = kRealFileSystemCalls;
  calls.pendingStop = [] {
    Wait& w = *Waiting;
    // Asked only where a lock was refused: another description can take the flock meanwhile.
    if (std::string(w.holder->how) != "flock") {
      if (flock(w.probeFd, LOCK_EX | LOCK_NB) != 0) w.flockFreeMeanwhile = false;
      flock(w.probeFd, LOCK_UN);
    }
    if (++w.rounds < w.stopAfter) return 0;
    if (w.signal != 0) return w.signal;
    if (w.heldFd >= 0) w.holder->release(w.heldFd);
    return 0;
  };
  return calls;
}

}  // namespace

TEST_F(SaveRaces, EveryKindOfLockAnotherProgramHoldsIsWaitedForAndAStopEndsTheWait) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int n = 0;
  for (const Holder& holder : kHolders)
    for (const Saver saver : {Saver::Form, Saver::Add})
      for (const bool stopped : {true, false}) {
        const std::string what = std::string(Name(saver)) + ", " + holder.how + (stopped ? ", stopped" : ", let go");
        Empty();
        WriteFile("fgroups.ctl", kOld);
        const int held = open("fgroups.ctl", O_RDWR | O_CLOEXEC), probe = open("fgroups.ctl", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(holder.take(held)) << what;
        StartUp();
        Wait wait{.signal = stopped ? signals[n++ % 3] : 0, .holder = &holder, .heldFd = held, .probeFd = probe};
        Waiting = &wait;
        FileCalls = WaitingTable();
        const Ended e = SaveBy(saver);
        FileCalls = kRealFileSystemCalls;
        Waiting = nullptr;
        close(probe);
        close(held);
        EXPECT_EQ(e.signal, wait.signal) << what;
        EXPECT_GE(wait.rounds, wait.stopAfter) << what << ": it waited";
        if (stopped) EXPECT_EQ(wait.rounds, wait.stopAfter) << what << ": until the stop, and not a try longer";
        EXPECT_TRUE(wait.flockFreeMeanwhile) << what << ": no lock of ours held while waiting for the other";
        EXPECT_EQ(ReadFile("fgroups.ctl"), stopped ? kOld : kOld + kSection) << what;
        EXPECT_EQ(Listing(), std::vector<std::string>{"fgroups.ctl"}) << what << ": nothing of the save is left";
      }
}

// The reading commands wait as the save does for every kind of lock
// another program holds for writing; a shared one they share.
TEST_F(SaveRaces, ListAndCheckWaitForEveryWritersLockAndAStopEndsTheWait) {
  for (const Holder& holder : kHolders)
    for (const char* command : {"list", "check"})
      for (const bool stopped : {true, false}) {
        const bool shared = std::string(holder.how).find("shared") != std::string::npos;
        const std::string what = std::string(command) + ", " + holder.how + (stopped ? ", stopped" : ", let go");
        Empty();
        WriteFile("fgroups.ctl", kSection);
        const int held = open("fgroups.ctl", O_RDWR | O_CLOEXEC), probe = open("fgroups.ctl", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(holder.take(held)) << what;
        Wait wait{.signal = stopped ? SIGTERM : 0, .holder = &holder, .heldFd = held, .probeFd = probe};
        Waiting = &wait;
        FileCalls = WaitingTable();
        const ScriptRun run = RunCommand({command, "filegroup", "--dir", "."});
        FileCalls = kRealFileSystemCalls;
        Waiting = nullptr;
        close(probe);
        close(held);
        if (shared) {  // a reader's lock is shared: no wait, nothing to stop
          EXPECT_EQ(run.signal, 0) << what;
          EXPECT_EQ(run.status, 0) << what << ": " << run.err;
          continue;
        }
        EXPECT_EQ(run.signal, wait.signal) << what;
        EXPECT_GE(wait.rounds, wait.stopAfter) << what << ": it waited";
        EXPECT_EQ(run.out, stopped ? "" : std::string(command) == "list" ? "Group_Tag=ARC  Name=Archives  Show_Security=100\n" : "")
            << what;
        if (!stopped) EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        EXPECT_EQ(ReadFile("fgroups.ctl"), kSection) << what << ": never written";
      }
}

// ---- the file made whole, and the race to make it -----------------------------

namespace {

// Another copy's one section, the one that made the file first.
const std::string kTheirs = ";\r\n[FileGroup]\r\nName           \"theirs\"\r\nGroup_Tag      T\r\nShow_Security  1\r\n";

// The calls of a race: before our link (or our first lock try) the other
// copy's deed; our section's writes into the control file fail where asked.
struct Race {
  const char* at = "link";  // the call before which the other copy acts
  std::function<void()> deed;
  bool failOurWrite = false;
  bool linkRefused = false, renameRefused = false;
  bool done = false;
  int sectionsAsked = 0;
};
Race* Racing = nullptr;

FileSystemCalls RaceTable() {
  FileSystemCalls calls = kRealFileSystemCalls;
  calls.fork = [] {
    errno = ENOSYS;  // the last steps here, where the failing write is ours
    return pid_t{-1};
  };
  calls.link = [](const char* a, const char* b) {
    if (!Racing->done && std::string(Racing->at) == "link") Racing->deed(), Racing->done = true;
    if (Racing->linkRefused) return errno = EPERM, -1;
    return kRealFileSystemCalls.link(a, b);
  };
  calls.renameNoReplace = [](const char* a, const char* b) {
    if (Racing->renameRefused) return errno = EINVAL, -1;
    return kRealFileSystemCalls.renameNoReplace(a, b);
  };
  calls.flock = [](int fd, int op) {
    if (!Racing->done && std::string(Racing->at) == "flock") Racing->deed(), Racing->done = true;
    return kRealFileSystemCalls.flock(fd, op);
  };
  calls.pwrite = [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
    // Our section into the control file, not into the new file beside it.
    struct stat st {}, name {};
    const bool control = fstat(fd, &st) == 0 && stat("fgroups.ctl", &name) == 0 && st.st_ino == name.st_ino;
    if (control && Racing->failOurWrite) return errno = EFBIG, -1;
    return kRealFileSystemCalls.pwrite(fd, b, n, at);
  };
  return calls;
}

// The other copy's save as it reaches the disk: the file made whole with
// its section, or that section appended under its lock.
void TheyMakeTheFile() { std::ofstream("fgroups.ctl", std::ios::binary) << kTheirs; }
void TheyAppend() { std::ofstream("fgroups.ctl", std::ios::binary | std::ios::app) << kTheirs; }

}  // namespace

// The file is absent when both copies look. The other makes it first: our
// link finds the name taken, and our save goes the append way into the file
// that won, asking again what to append, now of that file. If our save then
// fails, only what we wrote is undone: their section stays.
TEST_F(SaveRaces, AnotherCopyMakingTheFileFirstKeepsItsSectionWhateverBecomesOfOurs) {
  for (const bool weFail : {false, true}) {
    Empty();
    Race race{.deed = TheyMakeTheFile, .failOurWrite = weFail};
    Racing = &race;
    FileCalls = RaceTable();
    std::vector<std::string> seen;  // what each asking found the file to hold
    Ended e;
    try {
      SaveIntoFile("fgroups.ctl", [&](int fd) {
        std::string held;
        if (fd >= 0) {
          struct stat st {};
          fstat(fd, &st);
          held.resize(static_cast<std::size_t>(st.st_size));
          pread(fd, held.data(), held.size(), 0);
        }
        seen.push_back(fd < 0 ? "(no file)" : held);
        return std::string_view(kSection);
      });
    } catch (const IoErrorStop& stop) {
      e.status = stop.code;
    }
    FileCalls = kRealFileSystemCalls;
    EXPECT_EQ(seen, (std::vector<std::string>{"(no file)", kTheirs})) << "asked again, of the file that won";
    EXPECT_EQ(e.status, weFail ? 101 : 0);
    EXPECT_EQ(ReadFile("fgroups.ctl"), weFail ? kTheirs : kTheirs + kSection);
    EXPECT_EQ(Listing(), std::vector<std::string>{"fgroups.ctl"}) << "our new file removed";
  }
}

// Where the file system keeps no second name (EPERM from link), a rename
// that refuses to replace gives the name instead. Where it refuses that
// too, the file is made under its name and filled under the lock: its
// failure removes the file it made, but never one another copy has
// written into before we had the lock.
TEST_F(SaveRaces, AFileSystemWithoutLinksStillNeverLosesAnotherCopysSection) {
  struct Case {
    const char* what;
    bool renameRefused, failOurWrite;
    void (*theirs)();  // their deed before our first lock try, or none
    std::optional<std::string> left;
    int status;
  };
  const Case cases[] = {
      {"the rename way", false, false, nullptr, kSection, 0},
      {"made under its name", true, false, nullptr, kSection, 0},
      {"made under its name, our write failing", true, true, nullptr, std::nullopt, 101},
      {"made under its name, theirs in first, ours failing", true, true, TheyAppend, kTheirs, 101},
      {"made under its name, theirs in first", true, false, TheyAppend, kTheirs + kSection, 0},
  };
  for (const Case& c : cases) {
    Empty();
    Race race{.at = "flock", .deed = c.theirs ? c.theirs : [] {}, .failOurWrite = c.failOurWrite,
              .linkRefused = true, .renameRefused = c.renameRefused};
    Racing = &race;
    FileCalls = RaceTable();
    int status = 0;
    try {
      EXPECT_TRUE(SaveIntoFile("fgroups.ctl", [](int) { return std::string_view(kSection); })) << c.what;
    } catch (const IoErrorStop& stop) {
      status = stop.code;
    }
    FileCalls = kRealFileSystemCalls;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(fs::exists("fgroups.ctl") ? std::optional<std::string>(ReadFile("fgroups.ctl")) : std::nullopt, c.left)
        << c.what;
    EXPECT_EQ(Listing().size(), fs::exists("fgroups.ctl") ? 1u : 0u) << c.what << ": nothing beside it";
  }
}

// A double fault on a new file: its write fails (a size limit), and so
// does its removal. The control file never appears, so the report is the
// plain one; the new file beside it goes with the next save.
TEST_F(SaveRaces, ANewFileWhoseWriteAndRemovalBothFailNeverBecomesTheControlFile) {
  FileCalls = kRealFileSystemCalls;
  FileCalls.pwrite = [](int, const void*, size_t, off_t) -> ssize_t { return errno = EFBIG, -1; };
  FileCalls.unlink = [](const char*) { return errno = EIO, -1; };
  Keys(kKeys);
  int code = 0;
  try {
    FileGroupForm();
  } catch (const IoErrorStop& stop) {
    code = stop.code;
  }
  FileCalls = kRealFileSystemCalls;
  EXPECT_EQ(code, 101);
  EXPECT_FALSE(fs::exists("fgroups.ctl"));
  EXPECT_EQ(Listing(), std::vector<std::string>{"fgroups.ctl.new~" + std::to_string(getpid())});
  Keys(kKeys);
  FileGroupForm();
  EXPECT_EQ(ReadFile("fgroups.ctl"), kSection);
  EXPECT_EQ(Listing(), std::vector<std::string>{"fgroups.ctl"});
}

// A copy killed before it gave its new file the name leaves that file
// beside it; the next save removes it, as it removes its own whose removal
// failed, and leaves one of a copy still running.
TEST_F(SaveRaces, NewFilesLeftByKilledCopiesAreRemovedByTheNextSave) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = "fgroups.ctl.new~" + std::to_string(gone);
  const std::string mine = "fgroups.ctl.new~" + std::to_string(getpid());
  const std::string running = "fgroups.ctl.new~1";  // init never ends
  for (const std::string& name : {dead, mine, running}) WriteFile(name, ";\r\n[FileGroup]\r\nName           \"ha");
  Keys(kKeys);
  FileGroupForm();
  EXPECT_EQ(ReadFile("fgroups.ctl"), kSection);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"fgroups.ctl", running}));
}

// ---- the writer ---------------------------------------------------------------

namespace {

// The writer as the tests see it: its number in the program, and in the
// writer itself whether this is it. What the writer does to itself is asked
// through Writes: at its report, after its flush.
pid_t WriterPid = 0;
bool InWriter = false;
enum class WriterDeed { None, InterruptedReport, KilledAtReport, ReportFails, StopsAfterFlush, DescribesItself };
WriterDeed Deed = WriterDeed::None;
int ReportTries = 0;
// What the program's wait asks for once the writer is stopped: it kills the
// writer (someone did), or a stop signal has come.
enum class WhileStopped { Nothing, KillIt, StopSignal };
WhileStopped OnStopped = WhileStopped::Nothing;
int StopGiven = 0;  // a stop, once come, stays until it is acted on
int Forks = 0, ForkRefusals = 0;

char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : 0;
}

// The writer's descriptors, its blocked and ignored signals and whether it
// has a process group of its own, into writer.txt.
void DescribeWriter() {
  std::string text;
  DIR* dir = opendir("/proc/self/fd");
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(dir)) text += std::string("fd ") + e->d_name + "\n";
  closedir(dir);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) text += line + "\n";
  text += getpgrp() == getpid() ? "own group\n" : "the program's group\n";
  std::ofstream("writer.txt") << text;
}

FileSystemCalls WriterTable() {
  FileSystemCalls calls = kRealFileSystemCalls;
  calls.fork = []() -> pid_t {
    ++Forks;
    if (ForkRefusals > 0 && ForkRefusals-- > 0) return errno = EAGAIN, -1;
    const pid_t pid = kRealFileSystemCalls.fork();
    if (pid == 0) InWriter = true;
    if (pid > 0) WriterPid = pid;
    return pid;
  };
  calls.write = [](int fd, const void* b, size_t n) -> ssize_t {
    if (InWriter) {
      ++ReportTries;
      if (Deed == WriterDeed::InterruptedReport && ReportTries <= 3) return errno = EINTR, -1;
      if (Deed == WriterDeed::ReportFails) return errno = EIO, -1;
      if (Deed == WriterDeed::KilledAtReport) raise(SIGKILL);
    }
    return kRealFileSystemCalls.write(fd, b, n);
  };
  calls.pwrite = [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
    if (InWriter && Deed == WriterDeed::DescribesItself) DescribeWriter();
    return kRealFileSystemCalls.pwrite(fd, b, n, at);
  };
  calls.fsync = [](int fd) {
    const int r = kRealFileSystemCalls.fsync(fd);
    if (InWriter && Deed == WriterDeed::StopsAfterFlush) raise(SIGSTOP);
    return r;
  };
  calls.pendingStop = [] {
    if (StopGiven != 0 || WriterPid == 0 || (StateOf(WriterPid) != 't' && StateOf(WriterPid) != 'T')) return StopGiven;
    if (OnStopped == WhileStopped::KillIt) kill(WriterPid, SIGKILL);
    if (OnStopped == WhileStopped::StopSignal) StopGiven = SIGTERM;
    return StopGiven;
  };
  return calls;
}

class TheWriter : public SaveRaces {
 protected:
  void SetUp() override {
    SaveRaces::SetUp();
    WriterPid = 0;
    InWriter = false;
    Deed = WriterDeed::None;
    ReportTries = 0;
    OnStopped = WhileStopped::Nothing;
    Forks = ForkRefusals = 0;
  }
  // One save by saver into fgroups.ctl holding kOld, through the writer table.
  Ended Run(Saver saver) {
    Empty();
    WriteFile("fgroups.ctl", kOld);
    StartUp();
    WriterPid = 0;
    StopGiven = 0;
    FileCalls = WriterTable();
    const Ended e = SaveBy(saver);
    FileCalls = kRealFileSystemCalls;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the writer reaped";
    return e;
  }
};

}  // namespace

TEST_F(TheWriter, HoldsOnlyTheFileAndItsReportAndHearsNoSignalOfTheProgramsInItsOwnGroup) {
  const int extra = open("/dev/null", O_RDONLY);  // as the terminal and the wake pipe are
  Deed = WriterDeed::DescribesItself;
  const Ended e = Run(Saver::Form);
  close(extra);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(ReadFile("fgroups.ctl"), kOld + kSection);
  const std::string described = ReadFile("writer.txt");
  int fds = 0;
  for (std::size_t at = 0; (at = described.find("fd ", at)) != std::string::npos; ++at) ++fds;
  EXPECT_EQ(fds, 2) << "the file and its report's pipe, at its write\n" << described;
  auto mask = [&](const char* line) {
    const auto at = described.find(line);
    return at == std::string::npos ? 0ULL : std::stoull(described.substr(at + std::strlen(line)), nullptr, 16);
  };
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGALRM, SIGPIPE, SIGRTMIN + 1}) {
    const unsigned long long bit = 1ULL << (sig - 1);
    EXPECT_TRUE(mask("SigBlk:\t") & bit) << "signal " << sig << " blocked\n" << described;
    EXPECT_TRUE(mask("SigIgn:\t") & bit) << "signal " << sig << " ignored\n" << described;
  }
  EXPECT_NE(described.find("own group"), std::string::npos) << described;
}

// The writer ended before it could tell how the save went: the program,
// which still holds the locks, puts the file back and says what ended the
// writer, or, where the writer could not send its report, that the save failed.
TEST_F(TheWriter, EndedBeforeItCouldTellIsUndoneAndSaidSo) {
  struct Case {
    const char* what;
    WriterDeed deed;
    WhileStopped whileStopped;
    Saver saver;
    int status;
    std::string said;
  };
  const std::string ended = "The save's writer process was ended by SIGKILL: fgroups.ctl is as it was.\n";
  const std::string endedCommand = "kestrel-util: ./fgroups.ctl: the save's writer process was ended by SIGKILL; the file is as it was\n";
  const Case cases[] = {
      {"killed after its write, before its report", WriterDeed::KilledAtReport, WhileStopped::Nothing, Saver::Form, 137, ended},
      {"killed after its write, before its report", WriterDeed::KilledAtReport, WhileStopped::Nothing, Saver::Add, 137, endedCommand},
      {"stopped after its flush, then killed", WriterDeed::StopsAfterFlush, WhileStopped::KillIt, Saver::Form, 137, ended},
      {"stopped after its flush, then killed", WriterDeed::StopsAfterFlush, WhileStopped::KillIt, Saver::Add, 137, endedCommand},
      {"its report not sent", WriterDeed::ReportFails, WhileStopped::Nothing, Saver::Form, 101, "Runtime error 101 at 0003:0003.\n"},
      {"its report not sent", WriterDeed::ReportFails, WhileStopped::Nothing, Saver::Add, 101,
       "kestrel-util: ./fgroups.ctl: Input/output error\n"},
  };
  for (const Case& c : cases) {
    Deed = c.deed;
    OnStopped = c.whileStopped;
    const Ended e = Run(c.saver);
    EXPECT_EQ(e.status, c.status) << c.what << ", " << Name(c.saver);
    EXPECT_EQ(e.said, c.said) << c.what << ", " << Name(c.saver);
    EXPECT_EQ(ReadFile("fgroups.ctl"), kOld) << c.what << ", " << Name(c.saver);
  }
}

// A stop signal while the writer works is only noted and the save
// finishes; a writer that someone has stopped is let go again, so that the
// program does not wait on it for ever. Then the command says what went in
// and ends with the stop; the form returns to the menu, which acts on it.
TEST_F(TheWriter, AStopSignalWhileItIsStoppedLetsItFinishThenTheCommandSaysWhatWentIn) {
  for (const Saver saver : {Saver::Form, Saver::Add}) {
    Deed = WriterDeed::StopsAfterFlush;
    OnStopped = WhileStopped::StopSignal;
    const Ended e = Run(saver);
    EXPECT_EQ(ReadFile("fgroups.ctl"), kOld + kSection) << Name(saver);
    EXPECT_EQ(e.signal, saver == Saver::Add ? SIGTERM : 0) << Name(saver) << ": " << e.said;
    EXPECT_EQ(e.said, saver == Saver::Add ? "kestrel-util: 1 section appended to ./fgroups.ctl before the stop\n" : "")
        << Name(saver);
  }
}

// A report interrupted by a signal is sent again; a lack of processes is
// waited out a little, and where it lasts the steps are done here.
TEST_F(TheWriter, InterruptionsAndAPassingLackOfProcessesAreOutlasted) {
  struct Case {
    const char* what;
    WriterDeed deed;
    int forkRefusals, forks;
  };
  const Case cases[] = {
      {"its report interrupted three times", WriterDeed::InterruptedReport, 0, 1},
      {"no process to be had three times", WriterDeed::None, 3, 4},
      {"no process to be had at all", WriterDeed::None, 1000, 20},
  };
  for (const Case& c : cases) {
    Deed = c.deed;
    ForkRefusals = c.forkRefusals;
    Forks = 0;
    const Ended e = Run(Saver::Form);
    EXPECT_EQ(e.status, 0) << c.what << ": " << e.said;
    EXPECT_EQ(ReadFile("fgroups.ctl"), kOld + kSection) << c.what;
    EXPECT_EQ(Forks, c.forks) << c.what;
  }
}

// ---- what the report and the status then say ----------------------------------

// The section's write takes half and then every write fails: the undo
// cannot write the Ctrl-Z tail back, so the file is cut where the section
// began, and the report says that it could not be put back, naming it.
TEST_F(SaveRaces, AnUndoThatFailsTooIsReportedAsSuchAndTheFileIsAsTheReportSays) {
  const std::string old = kOld + "\x1a tail";
  struct Case {
    Saver saver;
    std::string said;
  };
  const Case cases[] = {
      {Saver::Form, "Runtime error 029 at 0003:0003.\nfgroups.ctl could not be put back as it was: it may hold part of the section.\n"},
      {Saver::Add, "kestrel-util: ./fgroups.ctl: Input/output error; the file could not be put back as it was: it may hold "
                   "part of the sections\n"},
  };
  for (const Case& c : cases) {
    Empty();
    WriteFile("fgroups.ctl", old);
    StartUp();
    Injector counting;
    Active = &counting;
    FileCalls = kInjecting;
    SaveBy(c.saver);
    Active = nullptr;
    const auto write = std::find(counting.trace.begin(), counting.trace.end(), "pwrite");
    ASSERT_NE(write, counting.trace.end());
    Injector inj{.at = static_cast<int>(write - counting.trace.begin()) + 1, .fault = Fault::ShortThenEio};
    FileCalls = kRealFileSystemCalls;
    Empty();
    WriteFile("fgroups.ctl", old);
    StartUp();
    FileCalls = kInjecting;
    Active = &inj;
    const Ended e = SaveBy(c.saver);
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    EXPECT_EQ(e.status, kNotPutBackError) << Name(c.saver);
    EXPECT_EQ(e.said, c.said) << Name(c.saver);
    EXPECT_EQ(ReadFile("fgroups.ctl"), kOld) << Name(c.saver) << ": cut where the section began, nothing of it left";
  }
}

// After the sections went in, what -v says may find no place: a full
// device, a pipe nobody reads. The status says so, and is not the one of a
// save that failed, so that a script does not save twice.
TEST_F(SaveRaces, VerboseOutputLostAfterTheSaveHasAStatusOfItsOwn) {
  int unread[2];
  ASSERT_EQ(pipe(unread), 0);
  close(unread[0]);
  struct Case {
    const char* where;
    FILE* out;
  };
  const Case cases[] = {{"/dev/full", std::fopen("/dev/full", "w")}, {"a closed pipe", fdopen(unread[1], "w")}};
  for (const Case& c : cases) {
    Empty();
    FILE* err = std::fopen("/dev/null", "w");
    const int status = RunScript({"add", "filegroup", "--dir", ".", "-v", "Name=Archives", "Group_Tag=ARC", "Show_Security=100"},
                                 {.out = c.out, .err = err});
    std::fclose(err);
    std::fclose(c.out);
    EXPECT_EQ(status, kOutputLostStatus) << c.where;
    EXPECT_EQ(ReadFile("fgroups.ctl"), kSection) << c.where;
  }
}
