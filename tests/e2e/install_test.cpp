// The program as a sysop installs it: `make install` into a staging DESTDIR,
// then run from there; two builds in two places; and the Debian packages as
// an archive would take them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "pty_session.h"
#include "scratch_dir.h"
#include "vterm_screen.h"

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

std::string Chomp(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The regular files under root, as paths from it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

// The version the title line of the program's first screen names.
std::string TitleVersion(const std::string& binary, const fs::path& dir) {
  PtySession program(binary, dir.string());
  EXPECT_TRUE(program.WaitFor("\xd0\x9a\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3:"));  // "Каталог:"
  program.WaitQuiet(std::chrono::milliseconds(100));
  VtermScreen term;
  term.Feed(program.Output());
  program.Send("\x1b");
  EXPECT_EQ(program.ExitCode(), 0);
  const std::string title = term.RowText(0);
  const std::size_t at = title.find("version ");
  if (at == std::string::npos) return "no version in \"" + title + "\"";
  return title.substr(at + 8, title.find(' ', at + 8) - at - 8);
}

// The files of the checkout, as git has them, copied into dir: a clean checkout.
bool CopyCheckout(const fs::path& dir) {
  fs::create_directories(dir);
  return std::system(("cd " KESTREL_SOURCE_DIR " && git ls-files -z --cached --others --exclude-standard | "
                      "tar -c --null -T - --ignore-failed-read -f - 2>/dev/null | tar -x -C '" +
                      dir.string() + "'")
                         .c_str()) == 0;
}

// What a packaged or installed binary must be: stripped, hardened as Debian
// hardens, and needing only these libraries.
void ExpectStrippedAndHardened(const std::string& binary, const std::set<std::string>& libraries) {
  EXPECT_EQ(Shell("readelf -SW " + binary + " | grep -c -E '\\.symtab|\\.comment|\\.debug'"), "0\n")
      << binary << ": stripped";
  const std::string dynamic = Shell("readelf -dW " + binary);
  EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << binary << ": full RELRO";
  EXPECT_NE(dynamic.find("PIE"), std::string::npos) << binary << ": position-independent";
  const std::string symbols = Shell("readelf --dyn-syms -W " + binary);
  EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos) << binary << ": stack protector";
  EXPECT_NE(symbols.find("__snprintf_chk"), std::string::npos) << binary << ": fortified";
  std::set<std::string> needed;
  std::stringstream lines(Shell("readelf -dW " + binary + " | sed -n 's/.*NEEDED.*\\[\\(.*\\)\\]/\\1/p'"));
  for (std::string line; std::getline(lines, line);) needed.insert(line);
  EXPECT_EQ(needed, libraries) << binary;
}

bool IsGitCheckout() { return Shell("git -C " KESTREL_SOURCE_DIR " rev-parse --is-inside-work-tree 2>/dev/null") == "true\n"; }

// The files git has for the checkout (ls-files with these options), less
// those dpkg-source leaves out of every source package.
std::set<std::string> TrackedFiles(const std::string& options) {
  std::set<std::string> files;
  std::stringstream listed(Shell("git -C " KESTREL_SOURCE_DIR " " + options));
  for (std::string line; std::getline(listed, line);)
    if (line != ".gitignore") files.insert(line);
  return files;
}

// The files of the source package built in out.
std::set<std::string> SourcePackageFiles(const fs::path& out) {
  std::set<std::string> files;
  std::stringstream listed(Shell("tar -tJf " + out.string() + "/kestrel-util_*.tar.xz"));
  for (std::string line; std::getline(listed, line);)
    if (!line.empty() && line.back() != '/') files.insert(line.substr(line.find('/') + 1));
  return files;
}

}  // namespace

TEST(Install, MakeInstallPutsAStrippedOptimisedProgramWhereThePrefixSays) {
  const ScratchDir scratch("install");
  const fs::path stage = scratch.path() / "stage", build = scratch.path() / "opt";
  const std::string log = Shell("make -s -C " KESTREL_SOURCE_DIR " install PREFIX=/opt/kestrel DESTDIR=" +
                                stage.string() + " OPT_BUILD=" + build.string() + " JOBS=4 2>&1; echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const fs::path root = stage / "opt/kestrel";
  EXPECT_EQ(FilesUnder(root), (std::set<std::string>{"bin/kestrel-util", "share/bash-completion/completions/kestrel-util",
                                                     "share/doc/kestrel-util/changelog.gz",
                                                     "share/doc/kestrel-util/control-files.md.gz",
                                                     "share/doc/kestrel-util/copyright",
                                                     "share/man/man1/kestrel-util.1.gz",
                                                     "share/man/ru/man1/kestrel-util.1.gz"}));
  // bash-completion loads the completion from where this prefix put it, once told the prefix's share/.
  if (fs::exists("/usr/share/bash-completion/bash_completion"))
    EXPECT_EQ(Shell("XDG_DATA_DIRS=" + (root / "share").string() +
                    " bash -c '. /usr/share/bash-completion/bash_completion; __load_completion kestrel-util; "
                    "complete -p kestrel-util' 2>&1"),
              "complete -F _kestrel_util kestrel-util\n");
  const std::string cache = Shell("cat " + (build / "CMakeCache.txt").string());
  EXPECT_NE(cache.find("CMAKE_BUILD_TYPE:STRING=Release"), std::string::npos) << "optimised";
  EXPECT_EQ(cache.find("VTERM_"), std::string::npos) << "libvterm never looked for";
  EXPECT_EQ(cache.find("GTest"), std::string::npos) << "GoogleTest never looked for";
  const std::string binary = (root / "bin/kestrel-util").string();
  EXPECT_EQ(Shell("readelf -SW " + binary + " | grep -c -E '\\.symtab|\\.comment|\\.debug'"), "0\n") << "stripped";

  // The manuals name the version, and the reference where this prefix put it.
  const std::string version = Chomp(Shell(binary + " --version"));
  for (const char* page : {"share/man/man1/kestrel-util.1.gz", "share/man/ru/man1/kestrel-util.1.gz"}) {
    const std::string manual = Shell("zcat " + (root / page).string());
    EXPECT_NE(manual.find("\"" + version + "\""), std::string::npos) << page << ": " << version;
    EXPECT_NE(manual.find(".IR /opt/kestrel/share/doc/kestrel\\-util/control\\-files.md.gz ."), std::string::npos) << page;
  }
  // man finds the Russian page where this prefix put it when asked for Russian, the English one otherwise.
  const std::string man = "cd / && LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH=" + (root / "share/man").string() + " man ";
  const std::string russian = Shell(man + "-L ru kestrel-util 2>&1 | col -b"), english = Shell(man + "kestrel-util 2>&1 | col -b");
  EXPECT_NE(russian.find("ИМЯ\n       kestrel-util - добавление новых секций в управляющие файлы BBS"), std::string::npos)
      << russian;
  EXPECT_NE(russian.find(version.substr(version.find(' ') + 1)), std::string::npos) << "the version in the page's foot";
  EXPECT_NE(english.find("NAME\n       kestrel-util - add new sections"), std::string::npos) << english;
  // A Russian locale finds it without -L, in the locale's own charset (man's own output to a
  // pipe, plain already: col, in the test's own locale, would write the KOI8-R bytes as escapes).
  const std::string koi8 = Shell("cd / && LOCPATH=" KESTREL_BUILD_DIR "/locales LC_ALL=ru_RU.KOI8-R MANWIDTH=80 MANPATH=" +
                                 (root / "share/man").string() + " man kestrel-util 2>&1");
  EXPECT_NE(koi8.find("\xe9\xed\xf1\n       kestrel-util - \xc4\xcf\xc2\xc1\xd7\xcc\xc5\xce\xc9\xc5"), std::string::npos)
      << "ИМЯ and добавление in KOI8-R:\n" << koi8;
  EXPECT_EQ(Shell("zcat " + (root / "share/doc/kestrel-util/changelog.gz").string()),
            Shell("cat " KESTREL_SOURCE_DIR "/debian/changelog"))
      << "the one changelog";

  // --version names what the title line shows.
  EXPECT_EQ(version, "kestrel-util " + TitleVersion(binary, scratch.path()));
}

TEST(Install, TwoBuildsInTwoDirectoriesGiveTheSameBytes) {
  if (Shell("git -C " KESTREL_SOURCE_DIR " rev-parse --is-inside-work-tree 2>/dev/null") != "true\n")
    GTEST_SKIP() << "not a git checkout";
  const ScratchDir scratch("twice");
  std::vector<std::string> sums;
  for (const char* where : {"a", "another/much/longer/path"}) {
    const fs::path dir = scratch.path() / where;
    ASSERT_TRUE(CopyCheckout(dir));
    // The default build, with its debugging information: it names source files.
    const std::string log = Shell("cd '" + dir.string() + "' && cmake -S . -B out -DKESTREL_TESTS=OFF >/dev/null && " +
                                  "cmake --build out -j 4 --target kestrel-util >/dev/null 2>&1; echo rc=$?");
    ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
    sums.push_back(Shell("sha256sum < '" + (dir / "out/kestrel-util").string() + "'"));
    EXPECT_EQ(Shell("grep -c '" + scratch.path().string() + "' '" + (dir / "out/kestrel-util").string() + "'"), "0\n")
        << where << ": the build path is not in the program";
  }
  EXPECT_EQ(sums[0], sums[1]);
}

// A release is a tarball of the tree, without .git: the packages build
// from it as from the checkout, of exactly its files.
TEST(Install, TheDebianPackagesBuildFromAReleaseTarball) {
  if (Shell("command -v dpkg-buildpackage dh lintian >/dev/null && echo yes") != "yes\n")
    GTEST_SKIP() << "no Debian build tools";
  if (!IsGitCheckout()) GTEST_SKIP() << "not a git checkout to make a tarball of";
  const ScratchDir scratch("tarball");
  const fs::path tree = scratch.path() / "kestrel-util-release", out = scratch.path() / "out";
  fs::create_directories(tree);
  ASSERT_EQ(Shell("git -C " KESTREL_SOURCE_DIR " archive HEAD | tar -x -C '" + tree.string() + "'; echo rc=$?"), "rc=0\n");
  ASSERT_FALSE(fs::exists(tree / ".git"));
  const std::string log = Shell("cd '" + tree.string() + "' && DEB_BUILD_OPTIONS=nocheck make -s package BUILD='" + out.string() +
                                "' JOBS=4 2>&1; echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("not a git repository"), std::string::npos) << log;
  EXPECT_EQ(SourcePackageFiles(out / "package"), TrackedFiles("ls-tree -r --name-only HEAD"));
  const std::string deb = Chomp(Shell("ls " + (out / "package").string() + "/kestrel-util_*_amd64.deb"));
  ASSERT_FALSE(deb.empty()) << log;
  EXPECT_NE(Shell("dpkg-deb -c " + deb).find("./usr/bin/kestrel-util"), std::string::npos);
  EXPECT_EQ(Shell("lintian -EvIL +pedantic " + Chomp(Shell("ls " + (out / "package").string() + "/kestrel-util_*.changes")) +
                  " 2>/dev/null | grep -E '^[EWIPXC]:'"),
            "");
}

TEST(Install, TheDebianPackagesBuildAndHoldWhatTheyShould) {
  if (Shell("command -v dpkg-buildpackage dh lintian >/dev/null && echo yes") != "yes\n")
    GTEST_SKIP() << "no Debian build tools";
  // A file git does not track stays out of the package, though it lies in the checkout.
  const bool checkout = IsGitCheckout();
  const fs::path stray = fs::path(KESTREL_SOURCE_DIR) / "stray-untracked-file.txt";
  if (checkout) std::ofstream(stray) << "not the source\n";
  // The headless tests have run already; the build's own run of them is skipped.
  const std::string log = Shell("DEB_BUILD_OPTIONS=nocheck make -s -C " KESTREL_SOURCE_DIR " package BUILD=" KESTREL_BUILD_DIR
                                " JOBS=4 2>&1; echo rc=$?");
  if (checkout) fs::remove(stray);
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const fs::path out = fs::path(KESTREL_BUILD_DIR) / "package";
  if (checkout) EXPECT_EQ(SourcePackageFiles(out), TrackedFiles("ls-files --cached")) << "the tracked files, and only they";
  const std::string changes = Chomp(Shell("ls " + out.string() + "/kestrel-util_*.changes"));
  ASSERT_FALSE(changes.empty());
  // The source package and the binary ones, all in the upload.
  std::set<std::string> uploaded;
  std::stringstream listed(Shell("sed -n '/^Files:/,$s/^ .* //p' " + changes));
  for (std::string line; std::getline(listed, line);) uploaded.insert(line.substr(0, line.find('_')) + line.substr(line.rfind('.')));
  EXPECT_EQ(uploaded, (std::set<std::string>{"kestrel-util.dsc", "kestrel-util.xz", "kestrel-util.deb",
                                              "kestrel-util-dbgsym.deb", "kestrel-util.buildinfo"}))
      << Shell("cat " + changes);

  const std::string tags = Shell("lintian -EvIL +pedantic " + changes + " 2>/dev/null | grep -E '^[EWIPXC]:'");
  EXPECT_EQ(tags, "") << "lintian says:\n" << tags;

  const std::string deb = Chomp(Shell("ls " + out.string() + "/kestrel-util_*_amd64.deb"));
  const ScratchDir unpacked("deb");
  Shell("dpkg-deb -x " + deb + " " + unpacked.path().string());
  EXPECT_EQ(FilesUnder(unpacked.path()), (std::set<std::string>{
                                             "usr/bin/kestrel-util",
                                             "usr/share/bash-completion/completions/kestrel-util",
                                             "usr/share/doc/kestrel-util/changelog.gz",
                                             "usr/share/doc/kestrel-util/control-files.md.gz",
                                             "usr/share/doc/kestrel-util/copyright",
                                             "usr/share/man/man1/kestrel-util.1.gz",
                                             "usr/share/man/ru/man1/kestrel-util.1.gz",
                                         }));
  const std::string binary = (unpacked.path() / "usr/bin/kestrel-util").string();
  // The C++ runtime shared, as Debian links its packages.
  ExpectStrippedAndHardened(binary, {"libc.so.6", "libgcc_s.so.1", "libstdc++.so.6", "libtinfo.so.6"});
  const std::string depends = Shell("dpkg-deb -f " + deb + " Depends");
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;

  // The package's version is the Debian form of the program's.
  std::string debVersion = Chomp(Shell("dpkg-deb -f " + deb + " Version"));
  EXPECT_NE(debVersion.find('~'), std::string::npos) << debVersion << ": a beta sorts before its release";
  std::erase(debVersion, '~');
  EXPECT_EQ(Chomp(Shell(binary + " --version")), "kestrel-util " + debVersion);
  for (const char* page : {"usr/share/man/man1/kestrel-util.1.gz", "usr/share/man/ru/man1/kestrel-util.1.gz"})
    EXPECT_NE(Shell("zcat " + (unpacked.path() / page).string()).find(".IR /usr/share/doc/kestrel\\-util/control\\-files.md.gz ."),
              std::string::npos)
        << page;
  EXPECT_NE(Shell("cd / && LC_ALL=C.UTF-8 MANPATH=" + (unpacked.path() / "usr/share/man").string() +
                  " man -L ru kestrel-util 2>&1 | col -b")
                .find("kestrel-util - добавление новых секций"),
            std::string::npos)
      << "man -L ru shows the packaged Russian page";

  // The package's own test, run against the packaged binary.
  const std::string test = Shell("cd " + (out / "kestrel-util").string() + " && PATH=" +
                                 (unpacked.path() / "usr/bin").string() + ":$PATH sh debian/tests/version-and-save 2>&1; echo rc=$?");
  EXPECT_NE(test.find("rc=0"), std::string::npos) << test;
}
