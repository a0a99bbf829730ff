// The one option reader: the GNU ways of writing options, read alike by the
// menu's command line and by the commands, and every fault of theirs in one
// wording on both lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/option_reader.h"
#include "script_harness.h"
#include "shell/command_line.h"

namespace {

// A table as a command's: options with values and without, letters, and one
// long name that begins another.
enum : int { kEcho = 256, kEchoList };
constexpr OptionSpec kTable[] = {
    {.name = "dir", .letter = 'd', .needsValue = true, .id = 'd'},
    {.name = "dry-run", .letter = 'n', .id = 'n'},
    {.name = "verbose", .letter = 'v', .id = 'v'},
    {.name = "echo", .id = kEcho},
    {.name = "echolist", .needsValue = true, .id = kEchoList},
    {.name = "csv", .taken = false, .id = 'C'},
};

// What was read, in one line: each option (its name, =value), "|", the
// operands, and the fault.
std::string Shown(const OptionsRead& read) {
  std::string shown;
  for (const GivenOption& o : read.options) shown += o.name + (o.value ? "=" + *o.value : "") + " ";
  shown += "|";
  for (const std::string& operand : read.operands) shown += " " + operand;
  if (read.fault) shown += " ! " + OptionFaultText(*read.fault, "add");
  return shown;
}

// The menu's line read as main reads it, with what it said on standard error.
struct MenuAnswer {
  CommandLine line;
  std::string err;
};

MenuAnswer ReadMenuLine(std::vector<std::string> args) {
  args.insert(args.begin(), "kestrel-util");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stderr);
  FILE* caught = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(caught), 2);
  MenuAnswer answer{.line = ReadCommandLine(static_cast<int>(args.size()), argv.data()), .err = ""};
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::rewind(caught);
  for (int c; (c = std::fgetc(caught)) != EOF;) answer.err += static_cast<char>(c);
  std::fclose(caught);
  return answer;
}

}  // namespace

TEST(OptionReader, ReadsOptionsTheGnuWay) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    OptionsEnd end;
    const char* read;
  };
  const OptionsEnd anywhere = OptionsEnd::AtDoubleDash, first = OptionsEnd::AtFirstOperand;
  const Case cases[] = {
      {"options among the operands", {"a", "-n", "b", "--dir", "x", "c"}, anywhere, "-n --dir=x | a b c"},
      {"--name=value, an = in the value", {"--dir=x=y"}, anywhere, "--dir=x=y |"},
      {"an empty value", {"--dir="}, anywhere, "--dir= |"},
      {"the next word a value, whatever it looks like", {"--dir", "--verbose", "-d", "-n"}, anywhere, "--dir=--verbose -d=-n |"},
      {"a cluster", {"-nv"}, anywhere, "-n -v |"},
      {"a cluster ending in a value", {"-nvdDIR"}, anywhere, "-n -v -d=DIR |"},
      {"a cluster whose value follows", {"-nd", "DIR", "x"}, anywhere, "-n -d=DIR | x"},
      {"a long name by its beginning", {"--dry", "--verb"}, anywhere, "--dry-run --verbose |"},
      {"a name whole before one it begins", {"--echo", "--echol=x"}, anywhere, "--echo --echolist=x |"},
      {"-- ends them", {"-n", "a", "--", "-v", "--dir"}, anywhere, "-n | a -v --dir"},
      {"- alone and the empty word are operands", {"-", "", "-v"}, anywhere, "-v | - "},
      {"the menu's: up to the first operand", {"-n", "add", "-v", "--", "x"}, first, "-n | add -v -- x"},
      {"the menu's: -- before it", {"-v", "--", "-n"}, first, "-v | -n"},
      {"the options before a fault kept", {"-n", "--bogus", "-v"}, anywhere, "-n | ! unknown option '--bogus'"},
      {"a beginning of two options", {"--ec"}, anywhere, "| ! unknown option '--ec'"},
      {"the empty name", {"--=x"}, anywhere, "| ! unknown option '--=x'"},
      {"a letter in a cluster", {"-vx"}, anywhere, "-v | ! unknown option '-x'"},
      {"a value to one that takes none, named whole", {"--verb=1"}, anywhere, "| ! option '--verbose' takes no value"},
      {"no value at the end", {"-n", "--dir"}, anywhere, "-n | ! option '--dir' needs a value"},
      {"no value at a cluster's end", {"-nd"}, anywhere, "-n | ! option '-d' needs a value"},
      {"another command's, named whole", {"--cs", "x"}, anywhere, "| ! option '--csv' is not one of add's"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(ReadOptions(c.args, kTable, c.end)), c.read) << c.name;

  // As every GNU program does, under POSIXLY_CORRECT the first operand ends them.
  setenv("POSIXLY_CORRECT", "1", 1);
  EXPECT_EQ(Shown(ReadOptions(std::vector<std::string>{"-n", "a", "-v"}, kTable, anywhere)), "-n | a -v");
  unsetenv("POSIXLY_CORRECT");
}

// Each fault as the menu's line and a command's say it: the same words, and
// the command's own help named. A fault one line cannot meet (the menu has
// no option with a value, the commands no stray argument) is read by the
// other alone.
TEST(OptionReader, EachFaultInOneWordingOnBothLines) {
  struct Case {
    std::vector<std::string> menu;     // empty: the menu's line cannot meet it
    std::vector<std::string> command;  // empty: the commands cannot
    const char* said;
  };
  const Case cases[] = {
      {{"--bogus"}, {"add", "filegroup", "--bogus", "Name=x"}, "unknown option '--bogus'"},
      {{"--bogus=3"}, {"check", "--bogus=3"}, "unknown option '--bogus=3'"},
      {{"-x"}, {"list", "limit", "-x"}, "unknown option '-x'"},
      {{"-hx"}, {"add", "filegroup", "-nx"}, "unknown option '-x'"},
      {{}, {"import", "filegroup", "--e", "x"}, "unknown option '--e'"},
      {{"--help=x"}, {"add", "--help=x"}, "option '--help' takes no value"},
      {{"--vers=2"}, {"import", "--vers=2"}, "option '--version' takes no value"},
      {{"--version="}, {"list", "--vers="}, "option '--version' takes no value"},
      {{}, {"add", "filegroup", "--charset"}, "option '--charset' needs a value"},
      {{}, {"check", "-d"}, "option '-d' needs a value"},
      {{}, {"check", "--charset", "CP866"}, "option '--charset' is not one of check's"},
      {{}, {"add", "filegroup", "--only", "RU.*", "Name=x"}, "option '--only' is not one of add's"},
      {{"stray"}, {}, "unexpected argument 'stray'"},
      {{"-V", "-h"}, {}, "unexpected argument '-h'"},
      {{"--help", "add"}, {}, "unexpected argument 'add'"},
  };
  for (const Case& c : cases) {
    if (!c.menu.empty()) {
      const MenuAnswer menu = ReadMenuLine(c.menu);
      EXPECT_EQ(menu.line.action, CommandLine::Action::Answered) << c.said;
      EXPECT_EQ(menu.line.status, 2) << c.said;
      EXPECT_EQ(menu.err, "kestrel-util: " + std::string(c.said) + "; try 'kestrel-util --help'\n");
    }
    if (!c.command.empty()) {
      const ScriptRun run = RunWithInput(c.command, -1);
      EXPECT_EQ(run.status, 2) << c.said;
      EXPECT_EQ(run.out, "") << c.said;
      EXPECT_EQ(run.err, "kestrel-util: " + std::string(c.said) + "; try 'kestrel-util " + c.command[0] + " --help'\n");
    }
  }
  // An option before a fault acts first, as it stands in the line.
  EXPECT_EQ(RunWithInput({"import", "filegroup", "-s", "x", "--bogus"}, -1).err,
            "kestrel-util: --separator takes ',', ';' or 'tab', not 'x'; try 'kestrel-util import --help'\n");
}

// The menu's line hands a command the words from its own on, whatever
// stood before it.
TEST(OptionReader, TheMenusLineHandsACommandItsWords) {
  struct Case {
    std::vector<std::string> args;
    int command;  // where its word stands in argv
  };
  const Case cases[] = {
      {{"add", "filegroup", "--help"}, 1},
      {{"--no-mouse", "list", "limit"}, 2},
      {{"--", "check", "--", "-x"}, 2},
      {{"--no", "--", "import"}, 3},
  };
  for (const Case& c : cases) {
    const MenuAnswer answer = ReadMenuLine(c.args);
    EXPECT_EQ(answer.line.action, CommandLine::Action::Command) << c.args[0];
    EXPECT_EQ(answer.line.command, c.command) << c.args[0];
    EXPECT_EQ(answer.err, "");
  }
  for (const auto& args : {std::vector<std::string>{}, {"--"}, {"--no-mouse"}, {"--no-m", "--"}}) {
    const MenuAnswer answer = ReadMenuLine(args);
    EXPECT_EQ(answer.line.action, CommandLine::Action::Menu);
    EXPECT_EQ(answer.line.mouse, args.empty() || args[0] == "--");
  }
}
