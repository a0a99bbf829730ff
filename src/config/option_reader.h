// The program's options, read the GNU way, for the menu's command line and
// for the commands alike: a long option whole or by any beginning that names
// it alone (--dir=DIR or --dir DIR), short ones alone or clustered (-nv,
// -dDIR, -d DIR), "--" ending them, "-" alone an operand. A command's
// options stand anywhere among its operands (until the first operand when
// POSIXLY_CORRECT is set, as every GNU program reads them); the menu's
// stop at the first, since a command's own follow it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
  std::string_view name;  // the long name, without its "--"
  char letter = 0;        // the short one; 0 when there is none
  bool needsValue = false;
  bool taken = true;  // false: known as another command's, and refused as such
  int id = 0;         // the caller's own name for it
};

struct GivenOption {
  int id = 0;
  std::optional<std::string> value;  // an option that needs one has it
  std::string name;                  // as a message names it: "--dir", "-d"
};

// What can be wrong in a line; OptionFaultText words each one way.
enum class OptionFaultKind { Unknown, TakesNoValue, NeedsValue, NotTaken, Unexpected };

struct OptionFault {
  OptionFaultKind kind = OptionFaultKind::Unknown;
  std::string name;  // the option or the argument, as the line names it
};

enum class OptionsEnd { AtDoubleDash, AtFirstOperand };

struct OptionsRead {
  std::vector<GivenOption> options;  // in the order given, those before a fault
  std::vector<std::string> operands;
  std::optional<OptionFault> fault;  // the first: the reading stops there
};

// The options and operands of args (the words after the program's or the
// command's own) by the table.
OptionsRead ReadOptions(std::span<const std::string> args, std::span<const OptionSpec> table, OptionsEnd end);

// The fault in the words both lines use: "unknown option '--bogus'",
// "option '--csv' is not one of check's" (command names whose).
std::string OptionFaultText(const OptionFault& fault, std::string_view command);
