// The program as a sysop installs it: into a staging DESTDIR, then run from
// there; and the Debian package as an archive would take it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "pty_session.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

TEST(Install, IntoADestdirThenRunTheInstalledBinary) {
  const ScratchDir scratch("install");
  const fs::path& stage = scratch.path();
  const std::string cmd = "DESTDIR=" + stage.string() + " cmake --install " KESTREL_BUILD_DIR " --prefix /usr >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const fs::path binary = stage / "usr/bin/kestrel-util";
  ASSERT_TRUE(fs::exists(binary));
  EXPECT_TRUE(fs::exists(stage / "usr/share/man/man1/kestrel-util.1.gz"));
  EXPECT_TRUE(fs::exists(stage / "usr/share/bash-completion/completions/kestrel-util"));
  EXPECT_EQ(Shell("zcat " + (stage / "usr/share/man/man1/kestrel-util.1.gz").string() + " | head -1 | grep -c 'kestrel-util 2\\.8'"), "1\n")
      << "the manual carries the version";

  PtySession program(binary.string(), stage.string());
  EXPECT_TRUE(program.WaitFor("\xd0\x9a\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3:"));  // "Каталог:"
  program.Send("\x1b");
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_NE(program.Output().find("Have a nice kestrel..."), std::string::npos);
}

TEST(Install, TheDebianPackageHoldsWhatItShouldAndLintianIsContent) {
  if (Shell("command -v dpkg-deb cpack dpkg-buildflags >/dev/null && echo yes") != "yes\n") GTEST_SKIP() << "no dpkg tools";
  const std::string log = Shell("make -s -C " KESTREL_SOURCE_DIR " package BUILD=" KESTREL_BUILD_DIR " JOBS=4 2>&1; echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const std::string deb = Shell("ls " KESTREL_BUILD_DIR "/kestrel-util_*_amd64.deb " KESTREL_BUILD_DIR "/kestrel-util_*.deb 2>/dev/null | head -1");
  ASSERT_FALSE(deb.empty());
  const std::string path = deb.substr(0, deb.size() - 1);

  std::set<std::string> files;
  std::stringstream listing(Shell("dpkg-deb -c " + path + " | awk '{print $NF}'"));
  for (std::string line; std::getline(listing, line);)
    if (line.back() != '/') files.insert(line);
  const std::set<std::string> expected = {
      "./usr/bin/kestrel-util",
      "./usr/share/bash-completion/completions/kestrel-util",
      "./usr/share/doc/kestrel-util/changelog.gz",
      "./usr/share/doc/kestrel-util/control-files.md",
      "./usr/share/doc/kestrel-util/copyright",
      "./usr/share/man/man1/kestrel-util.1.gz",
  };
  EXPECT_EQ(files, expected);
  EXPECT_NE(Shell("dpkg-deb -f " + path + " Version").find("2.8"), std::string::npos);

  const ScratchDir unpacked("deb");
  Shell("dpkg-deb -x " + path + " " + unpacked.path().string());
  const std::string binary = (unpacked.path() / "usr/bin/kestrel-util").string();
  EXPECT_EQ(Shell("readelf -S " + binary + " | grep -c -E '\\.symtab|\\.comment'"), "0\n") << "stripped";
  EXPECT_NE(Shell("readelf -d " + binary).find("BIND_NOW"), std::string::npos) << "full RELRO";
  EXPECT_NE(Shell("readelf -h " + binary).find("DYN"), std::string::npos) << "PIE";
  EXPECT_NE(Shell("readelf --dyn-syms -W " + binary).find("__stack_chk_fail"), std::string::npos) << "stack protector";
  EXPECT_NE(Shell(binary + " --version"), "") << "the packaged binary runs";

  if (Shell("command -v lintian >/dev/null && echo yes") != "yes\n") GTEST_SKIP() << "lintian is not installed";
  const std::string tags = Shell("lintian -EvIL +pedantic " + path + " 2>/dev/null | grep -E '^[EWIP]:'");
  EXPECT_EQ(tags, "") << "lintian says:\n" << tags;
}
