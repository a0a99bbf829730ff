// The commands' options, read the GNU way: anywhere among the operands,
// --opt=value or --opt value, clustered short options, -- ending them.
#include <getopt.h>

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

// What an option sets.
void Take(Options& o, int c) {
  switch (c) {
    case 'd': o.dir = optarg; break;
    case 'c': o.charset = optarg; break;
    case 's': o.separator = SeparatorNamed(o.command, optarg); break;
    case 'n': o.dryRun = true; break;
    case 'v': o.verbose = true; break;
    case 'h': o.help = true; break;
    case 'V': o.version = true; break;
    case kCsv: o.csv = true; break;
    case kSkipExisting: o.skipExisting = true; break;
    case kAllowDuplicates: o.allowDuplicates = true; break;
    case kEchoList:
      if (optarg != nullptr) o.echoListFile = optarg;
      o.echoList = true;
      break;
    case kOnly: o.only.emplace_back(optarg); break;
    case kExcept: o.except.emplace_back(optarg); break;
    case kCut: o.cut = true; break;
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  o.command = args[0];
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // import reads the list --echolist names; list writes its file as one.
  const int echoList = o.command == "list" ? no_argument : required_argument;
  const option kLong[] = {
      {"dir", required_argument, nullptr, 'd'},     {"charset", required_argument, nullptr, 'c'},
      {"dry-run", no_argument, nullptr, 'n'},       {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
      {"separator", required_argument, nullptr, 's'}, {"csv", no_argument, nullptr, kCsv},
      {"skip-existing", no_argument, nullptr, kSkipExisting}, {"allow-duplicates", no_argument, nullptr, kAllowDuplicates},
      {"echolist", echoList, nullptr, kEchoList},   {"only", required_argument, nullptr, kOnly},
      {"except", required_argument, nullptr, kExcept}, {"cut", no_argument, nullptr, kCut},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 0;  // a fresh start, whatever parsed before
  const int argc = static_cast<int>(args.size());
  for (int c; (c = getopt_long(argc, argv.data(), ":d:c:s:nvhV", kLong, nullptr)) != -1;) {
    const std::string given = optind > 0 && optind <= argc ? argv[static_cast<std::size_t>(optind - 1)] : "";
    const bool isLong = given.rfind("--", 0) == 0;
    const std::string name = isLong ? given.substr(0, given.find('=')) : std::string("-") + static_cast<char>(optopt);
    if (c != ':' && c != '?' && !TakesOption(o.command, c))
      BadUsage(o.command, "option '" + (isLong ? name : "-" + std::string(1, static_cast<char>(c))) + "' is not one of " +
                              o.command + "'s");
    if (c == ':') BadUsage(o.command, "option '" + name + "' needs a value");
    if (c == '?') {
      if (optopt != 0 && isLong) BadUsage(o.command, "option '" + name + "' takes no value");
      BadUsage(o.command, "unknown option '" + (isLong ? given : name) + "'");
    }
    Take(o, c);
  }
  for (int i = optind; i < argc; ++i) o.operands.push_back(argv[static_cast<std::size_t>(i)]);
  return o;
}
