// The command line as a packager meets it: --help and --version answer on
// standard output, anything else is refused on standard error, and none of
// them draws on the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "pty_session.h"
#include "scratch_dir.h"

namespace {

// Runs the built binary with many argument lists and compares exit status, standard output and
// standard error with what each list should give. RunWith starts it through a shell with both
// streams sent to files; OnATerminal repeats the arguments on a pseudo-terminal, where an escape
// byte in the output means that something was drawn. Later tests start the menu, print to a full
// device, and measure help texts and manual pages with WiderThan80.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the binary with args, stdout and stderr apart.
Outcome RunWith(const ScratchDir& dir, const std::string& args) {
  const std::string out = (dir.path() / "out").string(), err = (dir.path() / "err").string();
  // args goes in unquoted so that the shell splits it: "add --help" arrives as two arguments. A
  // caller whose argument may be empty must quote it itself.
  const int rc = std::system(("cd '" + dir.path().string() + "' && " KESTREL_BINARY " " + args + " >" + out +
                              " 2>" + err + " </dev/null")
                                 .c_str());
  // std::system gives a wait status, not an exit code. If the shell itself did not exit normally
  // the result is -1, which matches no status expected here.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, FileBytes(out), FileBytes(err)};
}

// Everything the program wrote on a terminal of its own, to its end.
std::string OnATerminal(const ScratchDir& dir, const std::vector<std::string>& args, int& code) {
  std::vector<std::string> argv{KESTREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  PtySession p(argv, dir.path().string());
  code = p.ExitCode();
  return p.Output();
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStdout) {
  const ScratchDir dir("cli");
  for (const char* arg : {"--help", "-h", "--version", "-V"}) {
    const Outcome o = RunWith(dir, arg);
    EXPECT_EQ(o.status, 0) << arg;
    EXPECT_EQ(o.err, "") << arg;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << arg;
    // The third character of -h and -V is the terminating zero, so reading it stays in bounds.
    // --help has its h at index 2, where --version has a v.
    const bool help = arg[1] == 'h' || arg[2] == 'h';
    if (help) {
      EXPECT_EQ(o.out.rfind("Usage: kestrel-util", 0), 0u) << o.out;
      for (const char* must : {"util.cfg", "filearea.ctl", "upgrader.ctl", "--no-mouse", "TERM", "LC_ALL", "ESCDELAY", "Exit status"})
        EXPECT_NE(o.out.find(must), std::string::npos) << arg << " names " << must;
    } else {
      EXPECT_EQ(o.out.rfind("kestrel-util 2.8", 0), 0u) << o.out;
      EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    }
    int code = -1;
    EXPECT_EQ(OnATerminal(dir, {arg}, code).find('\x1b'), std::string::npos) << arg << ": nothing drawn";
    EXPECT_EQ(code, 0) << arg;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "util.cfg"));
}

TEST(CommandLine, AnythingElseIsAUsageError) {
  const ScratchDir dir("cli");
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // named is what the error line must contain; with --help before extra it is extra. The quotes in
  // '--version' prove that the value was cut off, since '--version=2' would not match.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},       {{"-x"}, "-x"},          {{"stray"}, "stray"},
      {{"--help", "extra"}, "extra"}, {{"-V", "-h"}, "-h"},    {{"--", "--help"}, "--help"},
      {{"--help", "add"}, "add"},
      {{"--version=2"}, "'--version'"}, {{""}, "''"},   {{"--no-mouse", "x"}, "x"},
      {{"--no-mouse=1"}, "'--no-mouse'"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Single quotes keep the empty argument of the {""} case alive; bare, it would vanish and the
    // program would start with none.
    for (const std::string& a : c.args) joined += " '" + a + "'";
    const Outcome o = RunWith(dir, joined);
    EXPECT_EQ(o.status, 2) << joined;
    EXPECT_EQ(o.out, "") << joined;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << joined << ": one line\n" << o.err;
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("--help"), std::string::npos) << o.err;
    int code = -1;
    EXPECT_EQ(OnATerminal(dir, c.args, code).find('\x1b'), std::string::npos) << joined << ": nothing drawn";
    EXPECT_EQ(code, 2) << joined;
  }
}

TEST(CommandLine, DoubleDashAloneStartsTheMenu) {
  const ScratchDir dir("cli");
  PtySession program(std::vector<std::string>{KESTREL_BINARY, "--"}, dir.path().string());
  EXPECT_TRUE(program.WaitFor("\xd0\x9a\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3:"));  // "Каталог:"
  program.Send("\x1b");
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_NE(program.Output().find("Have a nice kestrel..."), std::string::npos);
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAnError) {
  const ScratchDir dir("cli");
  for (const char* args : {"--help", "--version", "add --help", "add filearea --help", "import --version",
                           "add filegroup --dry-run Name=x", "add filegroup -v --dir . Name=x"}) {
    const std::string err = (dir.path() / "err").string();
    // /dev/full can be opened but refuses the write with ENOSPC, whose text ends the message
    // expected below.
    const int rc = std::system(("cd '" + dir.path().string() + "' && " KESTREL_BINARY " " + args + " >/dev/full 2>" + err).c_str());
    // After a save, the sections are in: a status of its own, not a failed save's.
    const bool saved = std::string(args).find("-v --dir") != std::string::npos;
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, saved ? 6 : 101) << args;
    EXPECT_EQ(FileBytes(err), "kestrel-util: standard output: No space left on device\n") << args;
  }
}

namespace {

// The lines of text wider than 80 columns (a character a column: the texts
// are Latin and Cyrillic), tabs at every eighth.
std::string WiderThan80(const std::string& text) {
  std::string wide;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::size_t columns = 0;
    for (const char c : line) {
      // Goes on to the next multiple of eight: from column 3 to 8, from 8 to 16. The other branch
      // skips UTF-8 continuation bytes, so a two-byte Cyrillic letter counts once.
      if (c == '\t') columns = columns / 8 * 8 + 8;
      else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
    }
    if (columns > 80) wide += std::to_string(columns) + ": " + line + "\n";
  }
  return wide;
}

}  // namespace

TEST(CommandLine, EveryHelpAndEveryManualFitEightyColumns) {
  const ScratchDir dir("cli");
  std::vector<std::string> helps = {"--help", "add --help", "import --help", "list --help", "check --help"};
  for (const char* kind : {"filearea", "filegroup", "msgarea", "msggroup", "limit", "upgrade"})
    for (const char* command : {"add", "import"}) helps.push_back(std::string(command) + " " + kind + " --help");
  for (const std::string& args : helps) {
    const Outcome o = RunWith(dir, args);
    // A refused command would leave standard output empty and pass the width check, so the status
    // comes first.
    ASSERT_EQ(o.status, 0) << args;
    EXPECT_EQ(WiderThan80(o.out), "") << args;
  }
  for (const char* page : {"kestrel-util.1", "kestrel-util.ru.1"}) {
    std::string manual;
    // col -b drops the backspace overstrikes of bold text, which would count as columns. Errors of
    // man join the text, so that a failed check shows them.
    const std::string man = std::string("MANWIDTH=80 LC_ALL=C.UTF-8 man -l " KESTREL_SOURCE_DIR "/docs/") + page + " 2>&1 | col -b";
    if (FILE* p = popen(man.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) manual.append(buf, n);
      pclose(p);
    }
    ASSERT_NE(manual.find("kestrel-util"), std::string::npos) << page << ": " << manual;
    EXPECT_EQ(WiderThan80(manual), "") << page;
  }
}
