// The program as a sysop installs it: into a staging DESTDIR, then run from there.
#include <gtest/gtest.h>

#include <filesystem>

#include "pty_session.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

TEST(Install, IntoADestdirThenRunTheInstalledBinary) {
  const ScratchDir scratch("install");
  const fs::path& stage = scratch.path();
  const std::string cmd = "DESTDIR=" + stage.string() + " cmake --install " KESTREL_BUILD_DIR " --prefix /usr >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const fs::path binary = stage / "usr/bin/kestrel-util";
  ASSERT_TRUE(fs::exists(binary));
  EXPECT_TRUE(fs::exists(stage / "usr/share/man/man1/kestrel-util.1"));

  PtySession program(binary.string(), stage.string());
  EXPECT_TRUE(program.WaitFor("\xd0\x9a\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3:"));  // "Каталог:"
  program.Send("\x1b");
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_NE(program.Output().find("Have a nice kestrel..."), std::string::npos);
}
