// Every system call of a save, and of the util.cfg rewrite, failed in turn:
// once and from then on, with EIO, ENOSPC, EINTR, EAGAIN, a short write and
// a short write followed by EIO (fault_injector.h says what each means),
// into every shape of file. After each run the file must hold its old bytes
// or its old bytes up to the Ctrl-Z cut and the whole new section, or the
// report must say that it could not be put back; the program must have said
// so exactly when the section is not in; and nothing of its own may be left
// beside the file, but where its removal was the call that failed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <map>

#include "fault_harness.h"
#include "forms/forms.h"
#include "files/files.h"
#include "files/stop.h"
#include "script/script.h"
#include "script_harness.h"
#include "shell/change_dir_dialog.h"
#include "config/control_dir.h"

namespace {

// Which step's place a failing call reports: saving a section (0003:…)
// and rewriting util.cfg (0002:…).
const std::map<std::string, int> kSaveSites = {
    {"flock", 1}, {"lockRecord", 1}, {"stat", 1}, {"fstat", 2}, {"pread", 2}, {"pwrite", 3},
    {"ftruncate", 3}, {"fsync", 4}, {"close", 5}, {"link", 6},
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

// What a run left and what it told.
struct Outcome {
  std::optional<std::string> bytes;
  bool reported = false, boxShown = false;
  int stoppedBy = 0;  // the stop signal that ended it
  int code = 0;       // the report's number, or the command's status
  CodeSite site{0, 0};
  std::string toldFile;  // the file a report of a file not put back names
  std::vector<std::string> files;
  bool Told() const { return reported || boxShown || stoppedBy != 0; }
};

constexpr Fault kFaults[] = {Fault::Eio, Fault::Enospc, Fault::Eintr, Fault::Eagain, Fault::Short, Fault::ShortThenEio};

// The runs of one sweep: the fault, the file's shape, and the clean run's result to judge by.
struct Judged {
  const char* shape;
  std::optional<std::string> old;
  std::string whole;
  std::vector<std::string> filesBefore, filesAfter;
  std::string controlFile;  // as a report names it
  std::map<std::string, int>& counts;

  void operator()(const Outcome& o, const Injector& inj, const std::string& call) const {
    const std::string what = std::string(shape) + ": call " + std::to_string(inj.at) + " (" + call + ") " + Name(inj.fault) +
                             (inj.sticky ? " from then on" : " once");
    const bool isWhole = o.bytes == whole, isOld = o.bytes == old, notPutBack = o.code == kNotPutBackError;
    ++counts["runs"];
    ++counts[isWhole ? "whole" : isOld ? "old" : "neither"];
    if (notPutBack) ++counts["reported as not put back"];
    if (o.stoppedBy != 0) ++counts["ended by the stop in a lock wait"];
    if (!isWhole && !o.Told()) ++counts["false successes"];
    if (!isWhole && !isOld && !notPutBack) ++counts["parts reported as the old file"];
    EXPECT_TRUE(isWhole || isOld || notPutBack) << what << ": a part, and not said";
    EXPECT_EQ(o.Told(), !isWhole) << what;
    if (notPutBack) EXPECT_EQ(o.toldFile, controlFile) << what << ": the report names the file";
    // Nothing of the save's own beside the file, but where removing it failed.
    std::vector<std::string> expected = o.bytes ? filesAfter : filesBefore;
    if (call == "unlink" && o.files != expected) {
      expected.push_back(fs::path(controlFile).filename().string() + ".new~" + std::to_string(getpid()));
      std::sort(expected.begin(), expected.end());
      ++counts["new files left where their removal failed"];
    }
    EXPECT_EQ(o.files, expected) << what;
    if (inj.fault == Fault::Eintr || inj.fault == Fault::Short) EXPECT_TRUE(isWhole) << what << ": retried";
    if (inj.fault == Fault::Eagain && IsLockCall(call)) {
      // A holder that lets go is waited for; one that keeps the lock, until the stop.
      if (inj.sticky) EXPECT_TRUE(o.stoppedBy == SIGTERM && isOld) << what << ": waited until the stop";
      else EXPECT_TRUE(isWhole) << what << ": waited for";
    }
    // The report names the step that failed (README, "Exit status").
    if (o.reported && o.site.segment != 0 && !inj.sticky && inj.fault != Fault::ShortThenEio && kSaveSites.count(call))
      EXPECT_EQ(o.site.offset, kSaveSites.at(call)) << what;
  }
};

void PrintCounts(const char* what, const std::map<std::string, int>& counts) {
  std::string table;
  for (const auto& [k, v] : counts) table += "  " + k + ": " + std::to_string(v) + "\n";
  std::printf("%s:\n%s", what, table.c_str());
}

class FileFaults : public FaultsTest {
 protected:
  // One run of procedure in an emptied directory where file holds old (or
  // is absent), its keys queued, every file call under the injector: what
  // the file then holds, what was told, and what the directory holds.
  Outcome Attempt(const char* file, const std::optional<std::string>& old, std::string_view keys,
                  void (*procedure)(), uint16_t segment, Injector* injector) {
    Empty();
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
      o.code = stop.code;
      o.toldFile = stop.file;
      EXPECT_EQ(stop.site.segment, segment) << "the report names the right family of places";
    } catch (const SignalStop& stop) {
      o.stoppedBy = stop.signal;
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

  // One command in the test's process, every file call under the injector,
  // its output dropped: every descriptor it opened closed again, its status
  // (or the stop that ended it), the file a report of a file not put back
  // names, and what file and the directory then hold.
  static Outcome CommandUnderFaults(const std::vector<std::string>& args, const char* file, Injector* injector) {
    FILE* quiet = std::fopen("/dev/null", "w");
    char* err = nullptr;
    std::size_t errSize = 0;
    FILE* said = open_memstream(&err, &errSize);
    Active = injector;
    FileCalls = kInjecting;
    Outcome o;
    const std::size_t open = OpenDescriptors();
    try {
      o.code = RunScript(args, {.out = quiet, .err = said});
      o.reported = o.code != 0;
    } catch (const SignalStop& stop) {
      o.stoppedBy = stop.signal;
    }
    EXPECT_EQ(OpenDescriptors(), open) << args[0] << " " << args[1] << ", call " << injector->at
                                       << ": the input and the file closed";
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    std::fclose(quiet);
    std::fclose(said);
    const std::string message(err, errSize);
    std::free(err);
    if (o.code == kNotPutBackError && message.find("could not be put back") != std::string::npos)
      o.toldFile = message.substr(std::strlen("kestrel-util: "), message.find(": ", 14) - std::strlen("kestrel-util: "));
    if (fs::exists(file)) o.bytes = ReadFile(file);
    o.files = Listing();
    return o;
  }

  // Every call of run's clean trace failed in turn, with every fault, judged.
  template <typename Run>
  void Sweep(const char* what, const Shape& shape, Run run, const std::string& controlFile,
             const std::vector<std::string>& inputs, std::map<std::string, int>& counts) {
    Injector counting;
    const Outcome clean = run(shape, &counting);
    ASSERT_TRUE(clean.bytes) << shape.name;
    ASSERT_FALSE(clean.Told()) << shape.name;
    if (counts.empty()) {
      std::string calls;
      for (const std::string& c : counting.trace) calls += " " + c;
      std::printf("the calls of %s into a file %s:%s\n", what, shape.name, calls.c_str());
    }
    std::vector<std::string> before = inputs;
    if (shape.bytes) before.push_back(fs::path(controlFile).filename().string());
    std::sort(before.begin(), before.end());
    const Judged judge{shape.name, shape.bytes, *clean.bytes, before, clean.files, controlFile, counts};
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : kFaults)
        for (bool sticky : {false, true}) {
          if (fault == Fault::ShortThenEio && sticky) continue;  // it is one of a kind
          Injector inj{.at = at, .fault = fault, .sticky = sticky};
          judge(run(shape, &inj), inj, counting.trace[static_cast<std::size_t>(at - 1)]);
        }
  }
};

}  // namespace

TEST_F(FileFaults, EverySaveCallFailedInTurnLeavesOldOrWholeAndSaysWhich) {
  std::map<std::string, int> counts;
  for (const Shape& shape : Shapes())
    Sweep("a save", shape, [&](const Shape& s, Injector* inj) { return Save(s, inj); }, "fgroups.ctl", {}, counts);
  PrintCounts("save faults", counts);
  EXPECT_EQ(counts["false successes"], 0);
  EXPECT_GT(counts["runs"], 900);
  EXPECT_GT(counts["reported as not put back"], 0) << "a short write, then EIO, defeats the undo of a Ctrl-Z tail";
}

// The program's half of the save with a real writer: its pipe, its fork
// (a passing EAGAIN waited out, a lasting one leaving the steps to the
// program), the wait for the report, the reaping. The writer's own calls go
// through; every one of the program's is failed in turn, and afterwards no
// writer is left unreaped but where the reaping itself was failed.
TEST_F(FileFaults, EveryCallOfTheProgramsHalfWithARealWriterFailedInTurn) {
  ForkTheWriter = true;
  std::map<std::string, int> counts;
  for (const Shape& shape : {Shapes()[4], Shapes()[0]}) {
    Sweep(
        "a save with its writer", shape,
        [&](const Shape& s, Injector* inj) {
          Outcome o = Save(s, inj);
          int left = 0;
          while (waitpid(-1, nullptr, WNOHANG) > 0) ++left;
          const bool waitFailed = inj->at > 0 && inj->trace.size() >= static_cast<std::size_t>(inj->at) &&
                                  inj->trace[static_cast<std::size_t>(inj->at - 1)] == "waitpid";
          if (!waitFailed) EXPECT_EQ(left, 0) << s.name << ": call " << inj->at << ": a writer left unreaped";
          return o;
        },
        "fgroups.ctl", {}, counts);
  }
  PrintCounts("faults in the program's half of a save with its writer", counts);
  EXPECT_EQ(counts["false successes"], 0);
  EXPECT_GT(counts["runs"], 100);
}

TEST_F(FileFaults, EveryRewriteCallFailedInTurnLeavesOldOrNewAndSaysWhich) {
  int runs = 0;
  for (const std::optional<std::string>& old : {std::optional<std::string>{}, std::optional<std::string>{"/old/\r\n"}}) {
    Injector counting;
    const Outcome clean = Rewrite(old, &counting);
    ASSERT_EQ(clean.bytes, std::optional<std::string>{"/new/\r\n"});
    ASSERT_FALSE(clean.reported);
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : kFaults)
        for (bool sticky : {false, true}) {
          if (fault == Fault::ShortThenEio && sticky) continue;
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
          if (o.reported && !sticky && fault != Fault::ShortThenEio && kRewriteSites.count(call))
            EXPECT_EQ(o.site.offset, kRewriteSites.at(call)) << what;
        }
  }
  std::printf("util.cfg rewrite faults: %d runs\n", runs);
}

// What no fault shows: the calls that make a save durable and safe.
TEST_F(FileFaults, SavesAndRewritesFlushWhatTheyWrite) {
  auto after = [&](const std::vector<std::string>& trace, const char* first, const char* then) {
    const auto a = std::find(trace.rbegin(), trace.rend(), first);
    return a != trace.rend() && std::find(trace.rbegin(), a, then) != a;
  };
  auto before = [&](const std::vector<std::string>& trace, const char* first, const char* then) {
    const auto a = std::find(trace.begin(), trace.end(), then);
    return a != trace.end() && std::find(trace.begin(), a, first) != a;
  };
  Injector save;
  Save(Shapes()[1], &save);
  EXPECT_TRUE(after(save.trace, "pwrite", "fsync")) << "the section is flushed before the file is closed";
  Injector create;
  Save(Shapes()[0], &create);
  EXPECT_TRUE(before(create.trace, "fsync", "link")) << "a new file is flushed before it is given its name";
  EXPECT_TRUE(after(create.trace, "link", "fsync")) << "and its directory after it";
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
// sections (or the status says it could not be put back), and the command's
// status says which.
TEST_F(FileFaults, EveryImportCallFailedInTurnLeavesOldOrAllThreeSections) {
  const std::string rows = "Name,Group_Tag,Show_Security\r\none,ONE,1\r\n\"two, too\",TWO,2\r\nthree,THREE,3\r\n";
  auto import = [&](const Shape& shape, Injector* injector) {
    Empty();
    if (shape.bytes) WriteFile("fgroups.ctl", *shape.bytes);
    WriteFile("rows.csv", rows);
    return CommandUnderFaults({"import", "filegroup", "rows.csv", "--dir", "."}, "fgroups.ctl", injector);
  };
  std::map<std::string, int> counts;
  for (const Shape& shape : Shapes()) {
    Injector counting;
    const Outcome clean = import(shape, &counting);
    std::string three;
    for (const char* row : {"one\"\r\nGroup_Tag      ONE\r\nShow_Security  1", "two, too\"\r\nGroup_Tag      TWO\r\nShow_Security  2",
                            "three\"\r\nGroup_Tag      THREE\r\nShow_Security  3"})
      three += std::string(";\r\n[FileGroup]\r\nName           \"") + row + "\r\n";
    ASSERT_TRUE(clean.bytes && clean.bytes->ends_with(three)) << shape.name;
    Sweep("an import", shape, import, "./fgroups.ctl", {"rows.csv"}, counts);
  }
  PrintCounts("import faults", counts);
  EXPECT_EQ(counts["false successes"], 0);
  EXPECT_GT(counts["old"], 100);
  EXPECT_GT(counts["whole"], 100);
}

// An echo list's import of Hudson areas, numbered from what the file holds
// while the save holds it: the reads under its lock failed in turn as well
// as the save's own calls.
TEST_F(FileFaults, EveryEchoListImportCallFailedInTurnLeavesOldOrAllItsAreas) {
  auto import = [&](const Shape& shape, Injector* injector) {
    Empty();
    if (shape.bytes) WriteFile("msgarea.ctl", *shape.bytes);
    WriteFile("list.na", "; the list\r\nRU.ONE one\r\nRU.TWO\ttwo\r\n");
    return CommandUnderFaults({"import", "msgarea", "--echolist", "list.na", "--dir", "."}, "msgarea.ctl", injector);
  };
  std::map<std::string, int> counts;
  for (Shape shape : Shapes()) {
    // The shape's sections as Hudson areas holding board number 1.
    const bool numbered = shape.bytes && shape.bytes->find("[FileGroup]") != std::string::npos;
    for (std::size_t at; shape.bytes && (at = shape.bytes->find("[FileGroup]")) != std::string::npos;)
      shape.bytes->replace(at, 11, "[MsgArea]\r\nBaseType       Hudson \r\nBoardNum       1");
    Injector counting;
    const Outcome clean = import(shape, &counting);
    ASSERT_TRUE(clean.bytes && clean.bytes->ends_with(std::string("BoardNum       ") + (numbered ? "3" : "2") +
                                                       "\r\nScan_PrivMail  YES\r\nRead_Security  \r\nWrite_Security \r\n"
                                                       "SysOp_Security \r\n"))
        << shape.name;
    Sweep("an echo list's import", shape, import, "./msgarea.ctl", {"list.na"}, counts);
  }
  PrintCounts("echo list import faults", counts);
  EXPECT_EQ(counts["false successes"], 0);
  EXPECT_GT(counts["old"], 100);
  EXPECT_GT(counts["whole"], 100);
}

// A dry run's every call failed in turn: it never writes, and it says yes
// only where every look it took was answered.
TEST_F(FileFaults, EveryDryRunCallFailedInTurnWritesNothingAndSaysNoWhereItCouldNotLook) {
  const std::string rows = "Name,Group_Tag\r\none,ONE\r\n";
  auto dryRun = [&](const Shape& shape, Injector* injector, std::string& out) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    if (shape.bytes) WriteFile("fgroups.ctl", *shape.bytes);
    WriteFile("rows.csv", rows);
    char* buf = nullptr;
    std::size_t size = 0;
    FILE* captured = open_memstream(&buf, &size);
    FILE* quiet = std::fopen("/dev/null", "w");
    Active = injector;
    FileCalls = kInjecting;
    int status = 0;
    const std::size_t open = OpenDescriptors();
    try {
      status = RunScript({"import", "filegroup", "rows.csv", "--dir", ".", "-n"}, {.out = captured, .err = quiet});
    } catch (const SignalStop& stop) {
      status = 128 + stop.signal;  // the operator ended a wait for a lock another holder keeps
    }
    EXPECT_EQ(OpenDescriptors(), open) << shape.name << ", call " << injector->at << ": the input and the file closed";
    FileCalls = kRealFileSystemCalls;
    Active = nullptr;
    std::fclose(quiet);
    std::fclose(captured);
    out.assign(buf, size);
    std::free(buf);
    return status;
  };
  int said = 0, refused = 0;
  for (const Shape& shape : Shapes()) {
    Injector counting;
    std::string shown;
    ASSERT_EQ(dryRun(shape, &counting, shown), 0) << shape.name;
    ASSERT_NE(shown.find("Name           \"one\""), std::string::npos) << shape.name;
    const std::vector<std::string> files = Listing();
    for (int at = 1; at <= counting.calls; ++at)
      for (Fault fault : {Fault::Eio, Fault::Eagain, Fault::Eintr, Fault::Short})
        for (bool sticky : {false, true}) {
          Injector inj{.at = at, .fault = fault, .sticky = sticky};
          std::string out;
          const int status = dryRun(shape, &inj, out);
          const std::string what = std::string(shape.name) + ": call " + std::to_string(at) + " (" +
                                   counting.trace[static_cast<std::size_t>(at - 1)] + ") " + Name(fault) +
                                   (sticky ? " from then on" : " once");
          EXPECT_EQ(Listing(), files) << what;
          if (shape.bytes) EXPECT_EQ(ReadFile("fgroups.ctl"), *shape.bytes) << what;
          // Retried, read on, or a call whose failure loses nothing: the
          // input's size (a guess at the room its sections take, its first
          // fstat), a close once all is read, a lock another holder let go.
          // The control file's own look (it is read for what is there
          // already) is told when it fails.
          const std::string call = counting.trace[static_cast<std::size_t>(at - 1)];
          const bool inputSize =
              call == "fstat" && std::find(counting.trace.begin(), counting.trace.end(), "fstat") - counting.trace.begin() == at - 1;
          const bool answered = fault == Fault::Eintr || fault == Fault::Short || (inputSize && (!sticky || !shape.bytes)) || call == "close" ||
                                (fault == Fault::Eagain && IsLockCall(call) && !sticky);
          EXPECT_EQ(status == 0, answered) << what;
          EXPECT_EQ(out, status == 0 ? shown : "") << what;
          (status == 0 ? said : refused)++;
        }
  }
  std::printf("dry runs with a call failed: %d shown, %d refused\n", said, refused);
  EXPECT_GT(refused, 20);
}

// list and check with each of their calls failed in turn: all the output
// and the clean status, or nothing on standard output and the DOS number
// with the file named (or, where another holder keeps the lock, the stop
// that ends the wait); the file is never written.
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
      const std::size_t open = OpenDescriptors();
      const ScriptRun r = RunCommand(args);
      EXPECT_EQ(OpenDescriptors(), open) << args[0] << ", call " << injector->at << ": the file closed";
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
          const std::string call = counting.trace[static_cast<std::size_t>(at - 1)];
          const std::string what = args[0] + ": call " + std::to_string(at) + " (" + call + ") " + Name(fault) +
                                   (sticky ? " from then on" : " once");
          ++runs;
          EXPECT_EQ(ReadFile("fgroups.ctl"), file) << what << ": never written";
          if (r.status == clean.status && r.out == clean.out && r.err == clean.err) continue;
          EXPECT_FALSE(fault == Fault::Eintr || fault == Fault::Short) << what << ": outlasted";
          EXPECT_FALSE(fault == Fault::Eagain && IsLockCall(call) && !sticky) << what << ": the holder let go";
          ++told;
          EXPECT_EQ(r.out, "") << what << ": nothing of a listing cut short";
          if (r.signal != 0) {
            EXPECT_TRUE(fault == Fault::Eagain && IsLockCall(call)) << what << ": stopped in a wait it was kept in";
            continue;
          }
          EXPECT_TRUE(r.status == 100 || r.status == 5 || r.status == 101) << what << ": " << r.status;
          EXPECT_EQ(r.err.rfind("kestrel-util: ./fgroups.ctl: ", 0), 0u) << what << ": " << r.err;
        }
  }
  std::printf("list and check faults: %d runs, %d told as failures\n", runs, told);
  EXPECT_GT(told, 10);
}
