// What the change-directory dialog may replace: only a regular util.cfg (or
// the regular file its links lead to) that the user may write. Anything
// else stays exactly as it was, and the program stops with the report.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <optional>

#include "harness.h"
#include "config/control_dir.h"
#include "files/files.h"
#include "forms/forms.h"
#include "shell/change_dir_dialog.h"

namespace {

constexpr uid_t kNobody = 65534;

// What a name leads to, as the disk shows it.
struct OnDisk {
  mode_t type = 0, mode = 0;  // S_IFREG …, permission bits
  uid_t uid = 0;
  ino_t ino = 0;
  std::string bytes;          // a regular file's
  bool operator==(const OnDisk&) const = default;
};
std::optional<OnDisk> Lookup(const char* name) {
  struct stat st {};
  if (stat(name, &st) != 0) return std::nullopt;
  OnDisk d{st.st_mode & S_IFMT, st.st_mode & 07777, st.st_uid, st.st_ino, {}};
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    d.bytes = s.str();
  }
  return d;
}
std::string Describe(const std::optional<OnDisk>& d) {
  if (!d) return "nothing";
  char line[96];
  std::snprintf(line, sizeof line, "type %06o mode %04o owner %u, %zu bytes", d->type, d->mode, d->uid, d->bytes.size());
  return line;
}

// The dialog run in a child of its own, as uid when that is not us: the
// report's number, 0 when it ended without one.
int DialogAs(uid_t uid, const std::string& typed) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (uid != geteuid() && (syscall(SYS_setgroups, 0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(98);
    try {
      StartUp();
      PushKeyBytes(typed);
      ChangeDirDialog();
      _exit(0);
    } catch (const IoErrorStop& stop) {
      _exit(stop.code);
    } catch (...) {
      _exit(99);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

bool MakeSocket(const char* name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", name);
  const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return made;
}

void Own(const char* name, uid_t uid, mode_t mode) {
  ASSERT_EQ(chown(name, uid, uid), 0);
  ASSERT_EQ(chmod(name, mode), 0);
}

class UtilCfgRewrite : public ProgramTest {
 protected:
  void TearDown() override {
    FileCalls = kRealFileSystemCalls;
    ProgramTest::TearDown();
  }
};

}  // namespace

TEST_F(UtilCfgRewrite, WhatIsNotARegularFileTheUserMayWriteStaysAsItWas) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    bool needsRoot;
    uid_t as;  // who runs the dialog
    std::function<bool()> arrange;
    const char* target;  // what util.cfg leads to
  };
  const Case cases[] = {
      {"a link to a FIFO", false, geteuid(), [] { return mkfifo("fifo", 0644) == 0 && symlink("fifo", "util.cfg") == 0; }, "fifo"},
      {"a FIFO itself", false, geteuid(), [] { return mkfifo("util.cfg", 0644) == 0; }, "util.cfg"},
      {"a link to a socket", false, geteuid(), [] { return MakeSocket("sock") && symlink("sock", "util.cfg") == 0; }, "sock"},
      {"a link to a device", true, geteuid(),
       [] { return mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0 && symlink("null", "util.cfg") == 0; }, "null"},
      {"a link to a directory", false, geteuid(), [] { return mkdir("dir", 0755) == 0 && symlink("dir", "util.cfg") == 0; }, "dir"},
      {"a read-only file of another user's", true, kNobody,
       [] {
         WriteFile("util.cfg", "/old/\r\n");
         Own("util.cfg", 0, 0444);
         return true;
       },
       "util.cfg"},
      {"a file of another user's that only its owner may write", true, kNobody,
       [] {
         WriteFile("util.cfg", "/old/\r\n");
         Own("util.cfg", 0, 0644);
         return true;
       },
       "util.cfg"},
      {"a read-only file of the user's own", true, kNobody,
       [] {
         WriteFile("util.cfg", "/old/\r\n");
         Own("util.cfg", kNobody, 0444);
         return true;
       },
       "util.cfg"},
  };
  // The other user may write in the directory: only the file refuses.
  ASSERT_EQ(chmod(".", 0777), 0);
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    if (c.needsRoot && !root) {
      std::printf("skipped without root: %s\n", c.name);
      continue;
    }
    ASSERT_TRUE(c.arrange()) << c.name;
    const auto before = Lookup(c.target);
    const int code = DialogAs(c.as, "/new/\r");
    const auto after = Lookup(c.target);
    std::printf("%-55s -> Runtime error %03d; %s\n", c.name, code, Describe(after).c_str());
    EXPECT_EQ(code, 5) << c.name;
    EXPECT_TRUE(after == before) << c.name << ": was " << Describe(before) << ", is " << Describe(after);
    EXPECT_FALSE(fs::exists("util.cfg.new~" + std::to_string(getpid()))) << c.name;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
    EXPECT_LE(entries, 2u) << c.name << ": nothing of ours left beside it";
  }
}

// A file the user may write but whose owner a new file could not take is
// rewritten where it stands: the owner, the mode and the inode stay.
TEST_F(UtilCfgRewrite, AFileWhoseOwnerTheUserCannotGiveIsRewrittenInPlace) {
  WriteFile("util.cfg", "/old/and/longer/\r\n");
  const auto before = Lookup("util.cfg");
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(".", 0777), 0);
    Own("util.cfg", 0, 0666);
    EXPECT_EQ(DialogAs(kNobody, "/new/\r"), 0);
  } else {
    // Without root the same refusal comes from the fault harness's seam.
    FileCalls.fchown = [](int, uid_t, gid_t) {
      errno = EPERM;
      return -1;
    };
    EXPECT_EQ(DialogAs(geteuid(), "/new/\r"), 0);
  }
  const auto after = Lookup("util.cfg");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->bytes, "/new/\r\n");
  EXPECT_EQ(after->uid, geteuid() == 0 ? 0u : before->uid) << "the owner stays";
  EXPECT_EQ(after->ino, before->ino) << "the same file, rewritten";
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1u);
}

// Reading is as it was: what is not a regular file reads as no util.cfg.
TEST_F(UtilCfgRewrite, AUtilCfgThatIsNotARegularFileReadsAsAbsent) {
  ASSERT_EQ(mkfifo("util.cfg", 0644), 0);
  StartUp();
  EXPECT_EQ(ControlDir, "");
  EXPECT_EQ(ControlDirShown.substr(0, 15), "Текущий каталог"_cp);
}

namespace {

// What the disk was asked, in order, while the seam below is in place.
std::vector<std::string> Calls;

// A directory that takes no new file: every create refused as the system
// refuses it there; what reaches the disk noted.
void RefuseNewFiles() {
  Calls.clear();
  FileCalls.open = [](const char* path, int flags, mode_t mode) {
    if (flags & O_CREAT) {
      errno = EACCES;
      return -1;
    }
    return kRealFileSystemCalls.open(path, flags, mode);
  };
  FileCalls.pwrite = [](int fd, const void* b, size_t n, off_t at) {
    Calls.emplace_back("pwrite");
    return kRealFileSystemCalls.pwrite(fd, b, n, at);
  };
  FileCalls.fsync = [](int fd) {
    Calls.emplace_back("fsync");
    return kRealFileSystemCalls.fsync(fd);
  };
}

mode_t ModeOf(const char* name) {
  struct stat st {};
  stat(name, &st);
  return st.st_mode & 07777;
}

}  // namespace

// Where no new file may be made beside util.cfg (a directory the user may
// not write in), the old one is rewritten where it stands, and flushed.
TEST_F(UtilCfgRewrite, ADirectoryThatRefusesNewFilesGetsUtilCfgRewrittenInPlace) {
  WriteFile("util.cfg", "/old/and/longer/\r\n");
  const auto before = Lookup("util.cfg");
  if (geteuid() == 0) {
    // As another user, in a directory of theirs that they may not write in.
    Own(".", kNobody, 0555);
    Own("util.cfg", kNobody, 0644);
    EXPECT_EQ(DialogAs(kNobody, "/in/place/\r"), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
  }
  // And through the seam, where the order of the calls shows.
  WriteFile("util.cfg", "/old/and/longer/\r\n");
  RefuseNewFiles();
  StartUp();
  Keys("/in/place/\r");
  EXPECT_NO_THROW(ChangeDirDialog());
  FileCalls = kRealFileSystemCalls;
  EXPECT_EQ(ReadFile("util.cfg"), "/in/place/\r\n");
  EXPECT_EQ(Lookup("util.cfg")->ino, before->ino) << "rewritten where it stands";
  const auto lastWrite = std::find(Calls.rbegin(), Calls.rend(), "pwrite");
  ASSERT_NE(lastWrite, Calls.rend());
  EXPECT_NE(std::find(Calls.rbegin(), lastWrite, "fsync"), lastWrite) << "flushed after its last write";
}

// The rewrite tells its caller how it went: by a rename where a new file
// could be made beside the old one and take its owner, in place where not.
TEST_F(UtilCfgRewrite, TheRewriteTellsWhetherItRenamedOrWroteInPlace) {
  struct Case {
    const char* name;
    std::optional<std::string> old;  // nullopt: absent
    void (*seam)();
    Replaced way;
  };
  const Case cases[] = {
      {"an absent util.cfg", std::nullopt, [] {}, Replaced::Renamed},
      {"a util.cfg of the user's own", "/old/\r\n", [] {}, Replaced::Renamed},
      {"a directory that takes no new file", "/old/\r\n", RefuseNewFiles, Replaced::InPlace},
      {"an owner the new file cannot take", "/old/\r\n",
       [] {
         FileCalls.fchown = [](int, uid_t, gid_t) {
           errno = EPERM;
           return -1;
         };
       },
       Replaced::InPlace},
  };
  for (const Case& c : cases) {
    fs::remove("util.cfg");
    if (c.old) WriteFile("util.cfg", *c.old);
    c.seam();
    const Replaced way = ReplaceFile("util.cfg", "/new/\r\n");
    FileCalls = kRealFileSystemCalls;
    EXPECT_EQ(way, c.way) << c.name;
    EXPECT_EQ(ReadFile("util.cfg"), "/new/\r\n") << c.name;
  }
}

// A read-only file system refuses as a read-only file does: access denied.
TEST_F(UtilCfgRewrite, AReadOnlyFileSystemIsAccessDenied) {
  WriteFile("util.cfg", "/old/\r\n");
  FileCalls.access = [](const char*, int) {
    errno = EROFS;
    return -1;
  };
  StartUp();
  Keys("/new/\r");
  try {
    ChangeDirDialog();
    ADD_FAILURE() << "expected the I/O error stop";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(IoErrorReport(stop), "Runtime error 005 at 0002:0001.\n");
  }
  FileCalls = kRealFileSystemCalls;
  EXPECT_EQ(ReadFile("util.cfg"), "/old/\r\n");
}

// New files are for the board's other users as well: 0666 less the umask,
// as any program makes them.
TEST_F(UtilCfgRewrite, NewFilesTakeTheUmaskAsEveryProgramsDo) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    const mode_t was = umask(mask);
    StartUp();
    Keys("\r");  // an empty directory line: util.cfg made anew
    ChangeDirDialog();
    Keys("n\rt\rs\ry");
    FileGroupForm();
    umask(was);
    EXPECT_EQ(ModeOf("util.cfg"), 0666 & ~mask) << "umask " << std::oct << mask;
    EXPECT_EQ(ModeOf("fgroups.ctl"), 0666 & ~mask) << "umask " << std::oct << mask;
  }
}
