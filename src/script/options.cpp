// The commands' options: the table the option reader reads them by, and
// what each sets.
#include <array>
#include <span>

#include "config/option_reader.h"
#include "script/command.h"

namespace {

// The separator --separator names: a comma, a semicolon or a tab.
char SeparatorNamed(const std::string& command, const std::string& name) {
  if (command != "import") BadUsage(command, "--separator is for import");
  if (name == "," || name == ";") return name[0];
  if (name == "\t" || name == "\\t" || name == "tab" || name == "TAB") return '\t';
  BadUsage(command, "--separator takes ',', ';' or 'tab', not '" + name + "'");
}

// The long options without a short one.
enum : int { kCsv = 256, kSkipExisting, kAllowDuplicates, kEchoList, kOnly, kExcept, kCut };

// Which options a command takes, by the short letter or the code above.
bool TakesOption(const std::string& command, int option) {
  switch (option) {
    case 'd': case 'h': case 'V': return true;
    case 'c': return command != "check";
    case 's': return true;  // its own message for the others
    case kCsv: return command == "list";
    case kEchoList: return command == "import" || command == "list";
    case kOnly: case kExcept: case kCut: return command == "import";
    default: return command == "add" || command == "import";
  }
}

constexpr OptionSpec kCommandOptions[] = {
    {.name = "dir", .letter = 'd', .needsValue = true, .id = 'd'},
    {.name = "charset", .letter = 'c', .needsValue = true, .id = 'c'},
    {.name = "dry-run", .letter = 'n', .id = 'n'},
    {.name = "verbose", .letter = 'v', .id = 'v'},
    {.name = "help", .letter = 'h', .id = 'h'},
    {.name = "version", .letter = 'V', .id = 'V'},
    {.name = "separator", .letter = 's', .needsValue = true, .id = 's'},
    {.name = "csv", .id = kCsv},
    {.name = "skip-existing", .id = kSkipExisting},
    {.name = "allow-duplicates", .id = kAllowDuplicates},
    {.name = "echolist", .needsValue = true, .id = kEchoList},
    {.name = "only", .needsValue = true, .id = kOnly},
    {.name = "except", .needsValue = true, .id = kExcept},
    {.name = "cut", .id = kCut},
};

// The table as this command reads it: every option known, so that another
// command's is named as such.
std::array<OptionSpec, std::size(kCommandOptions)> OptionsOf(const std::string& command) {
  std::array<OptionSpec, std::size(kCommandOptions)> table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = kCommandOptions[i];
    table[i].taken = TakesOption(command, table[i].id);
    // import reads the list --echolist names; list writes its file as one.
    if (table[i].id == kEchoList) table[i].needsValue = command != "list";
  }
  return table;
}

// What an option sets.
void Take(Options& o, const GivenOption& given) {
  const std::string value = given.value.value_or("");
  switch (given.id) {
    case 'd': o.dir = value; break;
    case 'c': o.charset = value; break;
    case 's': o.separator = SeparatorNamed(o.command, value); break;
    case 'n': o.dryRun = true; break;
    case 'v': o.verbose = true; break;
    case 'h': o.help = true; break;
    case 'V': o.version = true; break;
    case kCsv: o.csv = true; break;
    case kSkipExisting: o.skipExisting = true; break;
    case kAllowDuplicates: o.allowDuplicates = true; break;
    case kEchoList:
      if (given.value) o.echoListFile = value;
      o.echoList = true;
      break;
    case kOnly: o.only.push_back(value); break;
    case kExcept: o.except.push_back(value); break;
    case kCut: o.cut = true; break;
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  o.command = args[0];
  const auto table = OptionsOf(o.command);
  OptionsRead read = ReadOptions(std::span(args).subspan(1), table, OptionsEnd::AtDoubleDash);
  // Those before a fault act first, as they stand in the line.
  for (const GivenOption& given : read.options) Take(o, given);
  if (read.fault) BadUsage(o.command, OptionFaultText(*read.fault, o.command));
  o.operands = std::move(read.operands);
  return o;
}
