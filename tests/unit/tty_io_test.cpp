// The real terminal's Io on a pseudo-terminal of the test's own: what it
// tells of the terminal, and where it writes, is the terminal it owns,
// whatever the test's standard output is.
#include <fcntl.h>
#include <sys/ioctl.h>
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
