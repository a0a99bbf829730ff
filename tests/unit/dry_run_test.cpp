// A dry run goes as far as the save would without writing: where the save
// would fail, the dry run fails with the same line and the same status, and
// it never creates or changes a thing, whatever it finds.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "harness.h"
#include "script_harness.h"

namespace {

// Every entry under dir with its type and, for a regular file, its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  // Keyed by path and so sorted: two snapshots compare equal whatever order the directory is read
  // in, and an entry made or removed shows as a difference.
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    // Does not follow links, so a link to nothing is recorded as a link and one replaced by a
    // plain file is noticed.
    const fs::file_status st = fs::symlink_status(it->path());
    std::string what = std::to_string(static_cast<int>(st.type())) + " " + std::to_string(static_cast<int>(st.permissions()));
    // Only regular files are opened: opening the pipe of one case for reading would wait for a
    // writer that never comes.
    if (st.type() == fs::file_type::regular) {
      std::ifstream in(it->path(), std::ios::binary);
      what += " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    if (st.type() == fs::file_type::symlink || st.type() == fs::file_type::socket) it.disable_recursion_pending();
    tree[it->path().string()] = what;
  }
  return tree;
}

bool UnixSocketAt(const char* path) {
  // If no socket can be made, fd is -1, bind fails too, and the caller gets false.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  // bind is what makes the entry in the directory. It outlives the close below, which leaves a
  // socket file nobody listens on.
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return bound;
}

// A directory the user may not write: its mode for a user, a read-only
// mount for root, whom no mode stops.
bool Unwritable(const char* dir) {
  fs::create_directory(dir);
  // Mode 0555 still lets the directory be listed and entered; only making entries in it is
  // refused.
  if (geteuid() != 0) return chmod(dir, 0555) == 0;
  // Where root may not mount, as in many containers, the command fails and the case is passed over
  // as one that cannot be arranged.
  return std::system(("mount -t tmpfs -o ro,size=16k tmpfs " + std::string(dir) + " 2>/dev/null").c_str()) == 0;
}

class DryRun : public ProgramTest {
 protected:
  // Runs after every test here, also when nothing was mounted or made immutable, so failures are
  // ignored. It comes before the base's TearDown because the paths are relative to the test's
  // directory, and a mount or an immutable file resists deletion.
  void TearDown() override {
    // Before the chmod, which would otherwise reach the read-only mount and not the directory
    // under it.
    std::system("umount ro 2>/dev/null");
    chmod("ro", 0755);
    Chattr("-i", "imm/fgroups.ctl");
    ProgramTest::TearDown();
  }
};

}  // namespace

TEST_F(DryRun, FailsWhereTheSaveWouldWithItsLineAndStatusAndChangesNothing) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::string dir;
    // Sets up the case in the current directory and returns false when this system or user cannot.
    // All cases share that directory, so each keeps to names of its own.
    std::function<bool()> arrange;
    int status;  // of the save, and so of the dry run
    std::string said;
  };
  const Case cases[] = {
      {"a new file in a directory that exists", "new", [] { return fs::create_directory("new"); }, 0, ""},
      {"a file that exists", "old", [] { fs::create_directory("old"); ProgramTest::WriteFile("old/fgroups.ctl", "old\r\n\x1a"); return true; }, 0, ""},
      {"a link to a file", "link",
       [] {
         fs::create_directory("link");
         ProgramTest::WriteFile("target.ctl", "old\r\n");
         // A link's target is resolved from the link's own directory, hence the "../" to reach
         // target.ctl beside it.
         return symlink("../target.ctl", "link/fgroups.ctl") == 0;
       },
       0, ""},
      {"a missing directory", "nowhere", [] { return true; }, 3, "nowhere/fgroups.ctl: No such file or directory"},
      {"a plain file as the directory", "plain", [] { ProgramTest::WriteFile("plain", "x"); return true; }, 3,
       "plain/fgroups.ctl: Not a directory"},
      {"a link to nothing", "dangling",
       [] { return fs::create_directory("dangling") && symlink("gone.ctl", "dangling/fgroups.ctl") == 0; }, 3,
       "dangling/fgroups.ctl: No such file or directory"},
      {"a directory named like the file", "d", [] { return fs::create_directories("d/fgroups.ctl"); }, 5,
       "d/fgroups.ctl: Is a directory"},
      {"a pipe where the file should be", "fifo", [] { return fs::create_directory("fifo") && mkfifo("fifo/fgroups.ctl", 0600) == 0; },
       5, "fifo/fgroups.ctl: Invalid argument"},
      {"a socket where the file should be", "sock", [] { return fs::create_directory("sock") && UnixSocketAt("sock/fgroups.ctl"); },
       5, "sock/fgroups.ctl: No such device or address"},
      {"a directory the user may not write", "ro", [] { return Unwritable("ro"); }, 5,
       root ? "ro/fgroups.ctl: Read-only file system" : "ro/fgroups.ctl: Permission denied"},
      {"an immutable file", "imm",
       [] {
         fs::create_directory("imm");
         ProgramTest::WriteFile("imm/fgroups.ctl", "old\r\n");
         // Last, since an immutable file could no longer be written by the line above.
         return Chattr("+i", "imm/fgroups.ctl");
       },
       5, "imm/fgroups.ctl: Operation not permitted"},
      {"a file of mode 0444 (root may write it all the same)", "r",
       [] {
         fs::create_directory("r");
         ProgramTest::WriteFile("r/fgroups.ctl", "old\r\n");
         return chmod("r/fgroups.ctl", 0444) == 0;
       },
       root ? 0 : 5, root ? "" : "r/fgroups.ctl: Permission denied"},
  };
  std::printf("%-52s %8s %8s\n", "control file", "dry run", "save");
  for (const Case& c : cases) {
    if (!c.arrange()) {
      std::printf("%-52s cannot be arranged here\n", c.name);
      continue;
    }
    // Taken after arrange, so what the case itself set up does not count as a change.
    const std::map<std::string, std::string> before = Tree(".");
    // The dry run goes first: a save that succeeds leaves a section named x, and the dry run would
    // then look at another file than the save did.
    const ScriptRun dry = RunCommand({"add", "filegroup", "--dir", c.dir, "Name=x", "--dry-run"});
    EXPECT_EQ(Tree("."), before) << c.name << ": the dry run changed nothing";
    const ScriptRun save = RunCommand({"add", "filegroup", "--dir", c.dir, "Name=x"});
    std::printf("%-52s %8d %8d\n", c.name, dry.status, save.status);
    EXPECT_EQ(save.status, c.status) << c.name << ": " << save.err;
    EXPECT_EQ(dry.status, save.status) << c.name << ": " << dry.err;
    // Compared with the save's own output and not only with the table, so the two must agree even
    // where the table is wrong about this system.
    EXPECT_EQ(dry.err, save.err) << c.name;
    EXPECT_EQ(save.err, c.said.empty() ? "" : "kestrel-util: " + c.said + "\n") << c.name;
    // Both sides are booleans: output must be there exactly when the status is 0.
    EXPECT_EQ(dry.out.empty(), dry.status != 0) << c.name << ": the sections shown only where they could go";
  }
}

// The other ways a dry run can end: a util.cfg line the menu would cut, and
// an import of no rows, which the save would not open a file for either.
TEST_F(DryRun, EndsAsTheSaveWouldWhenThereIsNothingToLookAt) {
  // No --dir is given below, so the directory comes from this first line, here 199 characters
  // against the 80 allowed.
  WriteFile("util.cfg", std::string(199, 'e') + "\r\n");
  for (const bool dry : {false, true}) {
    std::vector<std::string> args = {"add", "filegroup", "Name=y"};
    if (dry) args.push_back("-n");
    const ScriptRun run = RunCommand(args);
    EXPECT_EQ(run.status, 2) << dry;
    EXPECT_EQ(run.err, "kestrel-util: util.cfg: its first line is 199 characters long, and the menu takes only the first 80: "
                       "give the directory with --dir\n")
        << dry;
  }
  EXPECT_EQ(Tree(".").size(), 1u) << "nothing beside util.cfg, least of all the file its first 80 characters name";
  // 79 letters and the slash make exactly 80, the longest line taken; the run gets as far as the
  // directory and fails with 3.
  WriteFile("util.cfg", std::string(79, 'e') + "/\r\n");
  EXPECT_EQ(RunCommand({"add", "filegroup", "Name=y", "-n"}).status, 3) << "80 characters are taken: a directory, missing";
  WriteFile("util.cfg", std::string(5000, 'e'));
  EXPECT_NE(RunCommand({"add", "filegroup", "Name=y"}).err.find("its first line is over 4096 characters long"), std::string::npos);

  // The one row has two empty cells and is skipped. With nothing to append, the missing directory
  // goes unnoticed and the status is 0, where the table above has 3.
  WriteFile("rows.csv", "Name,Group_Tag\r\n,\r\n");
  for (const bool dry : {false, true}) {
    std::vector<std::string> args = {"import", "filegroup", "rows.csv", "--dir", "nowhere", "-v"};
    if (dry) args.push_back("-n");
    const ScriptRun run = RunCommand(args);
    EXPECT_EQ(run.status, 0) << dry << ": " << run.err;
    // The save reports on standard output and the dry run on standard error; joining the two
    // checks the report and that nothing else was said.
    EXPECT_EQ(run.out + run.err, std::string("nowhere/fgroups.ctl: 0 sections ") + (dry ? "would be appended" : "appended") +
                                     ", 1 empty row skipped\n");
  }
}
