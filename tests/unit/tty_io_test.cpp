// The real terminal's Io on a pseudo-terminal of the test's own: what it
// tells of the terminal, and where it writes, is the terminal it owns,
// whatever the test's standard output is.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "terminal/tty_io.h"

namespace {

// A pseudo-terminal of 97 x 31: the side the program would own, and the
// side a terminal emulator reads.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    owned = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{};
    ws.ws_col = 97;
    ws.ws_row = 31;
    if (owned >= 0) ioctl(owned, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (owned >= 0) close(owned);
    if (master >= 0) close(master);
  }
  int master = -1, owned = -1;
};

}  // namespace

TEST(TtyIo, TheSizeTheDescriptorAndTheBytesAreOfTheTerminalItOwns) {
  Pty pty;
  ASSERT_GE(pty.owned, 0) << "no pseudo-terminal";
  {
    TtyIo io(pty.owned, pty.owned);
    int cols = 0, rows = 0;
    ASSERT_TRUE(io.Size(cols, rows));
    EXPECT_EQ(cols, 97);
    EXPECT_EQ(rows, 31);
    EXPECT_EQ(io.Descriptor(), pty.owned) << "terminfo is read by the terminal it owns";
    io.Write("seen");
    char got[16] = {};
    EXPECT_EQ(read(pty.master, got, sizeof got), 4);
    EXPECT_EQ(std::string(got), "seen");
  }
  TtyIo standard;  // the program's own again, for whatever runs next
  EXPECT_EQ(standard.Descriptor(), STDOUT_FILENO);
}

// Keys typed while the program runs, and never read by it, are dropped as
// the modes go back: the shell reads the terminal next, and would run them
// as a command line. The terminal is taken in a process of its own, since
// taking it catches every signal.
TEST(TtyIo, KeysTypedAheadNeverReachTheShellOnceTheModesGoBack) {
  Pty pty;
  ASSERT_GE(pty.owned, 0) << "no pseudo-terminal";
  const std::string typed = "echo typed ahead\n";
  int ready[2], typedIn[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(typedIn), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TtyIo io(pty.owned, pty.owned);
    std::string why;
    if (!io.Take(why)) _exit(2);
    char b = 1;
    if (write(ready[1], &b, 1) != 1 || read(typedIn[0], &b, 1) != 1) _exit(2);
    // Every typed byte in the terminal's input queue, not read.
    for (int waited = 0, queued = 0; ioctl(pty.owned, FIONREAD, &queued) == 0 && queued < static_cast<int>(typed.size());
         ++waited) {
      if (waited == 600) _exit(3);
      pollfd in{pty.owned, POLLIN, 0};
      poll(&in, 1, 100);
    }
    io.GiveBack();
    // The shell's read, in the modes as they were found.
    fcntl(pty.owned, F_SETFL, fcntl(pty.owned, F_GETFL) | O_NONBLOCK);
    char got[64];
    _exit(read(pty.owned, got, sizeof got) > 0 ? 1 : 0);
  }
  char b = 0;
  ASSERT_EQ(read(ready[0], &b, 1), 1) << "the terminal was not taken";
  ASSERT_EQ(write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_EQ(write(typedIn[1], &b, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1   ? "the shell read the keys typed ahead"
                                        : WEXITSTATUS(status) == 3 ? "the typed keys never arrived"
                                                                   : "the terminal could not be taken");
  for (int fd : {ready[0], ready[1], typedIn[0], typedIn[1]}) close(fd);
}
