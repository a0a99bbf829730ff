// A network's echo list imported as areas: for every base type and for file
// areas the sections add writes for the same values, byte for byte; the
// list read the same in CP866 and in UTF-8 and in any pieces; the same list
// run twice; the masks, --cut, the Hudson board numbers; the list given
// back by list --echolist; and every refusal one line with nothing written.
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "harness.h"
#include "script/echo_list.h"
#include "script/kinds.h"
#include "script_harness.h"

namespace {

// One area as the test's list holds it (UTF-8), and how its line is laid out.
enum class Form { Blanks, Tab, TabsAndBlanks, TagAlone, AreaWords };
struct ListArea {
  std::string tag, desc;
  Form form = Form::Blanks;
};

const std::string kLong = "A description that runs on and on, well past forty characters";

std::vector<ListArea> Areas() {
  std::vector<ListArea> areas = {
      {"RU.SYSOP", "Сисопы России", Form::Tab},
      {"RU.HUMOR", "Юмор, анекдоты и Ёлки", Form::TabsAndBlanks},
      {"R50.LOCAL", "", Form::TagAlone},
      {"FIDONEWS", "FidoNet's weekly \"FidoNews\"", Form::Blanks},
      {"RU.LONG.TALK", kLong, Form::Blanks},
      {"ru.lower.case", "A tag written in lower case", Form::Blanks},
      {"N5020.RUNS", "Runs  of   blanks inside", Form::TabsAndBlanks},
      {"1ST.DIGIT", "A tag that begins with a digit", Form::Tab},
      {"RU.FILES.AREA", "Файлы: обмен и поиск", Form::AreaWords},
  };
  const Form forms[] = {Form::Blanks, Form::Tab, Form::TabsAndBlanks, Form::AreaWords};
  for (int n = 0; n < 170; ++n)
    areas.push_back({"RU.AREA." + std::to_string(n), (n % 7 == 3 ? "Эха номер " : "Area number ") + std::to_string(n), forms[n % 4]});
  return areas;
}

// The list's text: the areas, with comments, blank lines, headings, a bullet
// and a frame line between them, and two tags listed again. areaWords: the
// file echoes' "AREA tag level flags description" where the area asks it.
std::string ListText(const std::vector<ListArea>& areas, bool areaWords) {
  std::string text = "; The backbone's list of echoes\r\n%LIST reply\r\n\r\n══════ Эхи сети ══════\r\n";
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const ListArea& a = areas[i];
    switch (areaWords && a.form == Form::AreaWords ? Form::AreaWords : a.form == Form::AreaWords ? Form::Blanks : a.form) {
      case Form::Blanks: text += a.tag + "                " + a.desc; break;
      case Form::Tab: text += a.tag + "\t" + a.desc; break;
      case Form::TabsAndBlanks: text += a.tag + " \t  \t" + a.desc + "  \t "; break;
      case Form::TagAlone: text += a.tag; break;
      case Form::AreaWords: text += "AREA " + a.tag + " 0 !  " + a.desc; break;
    }
    text += i % 3 ? "\r\n" : "\n";  // DOS lines and Unix ones
    if (i % 17 == 5) text += "\r\n; a comment between the areas\r\n";
    if (i % 23 == 9) text += "  indented, no area\r\n* a bullet, no area\r\n\t\r\n";
  }
  text += "RU.SYSOP the same echo listed again\r\nru.humor\tand again in lower case\r\n---- end ----\r\n\x1a";
  return text;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A template filled for an area, in CP866, cut to longest with --cut's rule.
std::string Filled(std::string t, const ListArea& a, std::size_t longest = 255) {
  const std::string desc = Cp(a.desc.empty() ? a.tag : a.desc);
  const std::pair<std::string, std::string> slots[] = {
      {"{tag_lower}", Lower(a.tag)}, {"{tag}", a.tag}, {"{TAG}", Upper(a.tag)}, {"{desc}", desc}};
  for (const auto& [slot, value] : slots)
    for (std::size_t at; (at = t.find(slot)) != std::string::npos;) t.replace(at, slot.size(), value);
  if (t.size() > longest) {
    t.resize(longest);
    while (!t.empty() && t.back() == ' ') t.pop_back();
  }
  return t;
}

// A kind of area as the tests import it: the templates given, and the
// fields add is given for one area (a Hudson area's board number after).
struct Base {
  const char* name;
  const char* kind;
  std::vector<std::string> templates;
  bool hudson = false;
};
const Base kBases[] = {
    {"Hudson", "msgarea", {}, true},
    {"JAM", "msgarea", {"BaseType=JAM", "BasePath=/bbs/msg/{tag_lower}", "UseAddress=2:5020/1", "Origin={desc} ({TAG})",
                        "Scan_PrivMail=NO", "Read_Security=10"}},
    {"Fido", "msgarea", {"BaseType=*.MSG", "BasePath=/bbs/msg/{tag}/", "Name={TAG}: {desc}"}},
    {"Squish", "msgarea", {"basetype=squish", "BasePath=/bbs/squish/{TAG}", "Origin={tag_lower} at the Kestrel"}},
    {"file echoes", "filearea", {"DLPath=/bbs/files/{tag_lower}/", "FileList=/bbs/files/{tag_lower}/files.bbs",
                                 "ULPath=/bbs/upload/", "Scan_NewFiles=NO", "Dl_Security=10"}},
};

std::vector<std::string> AddArgs(const Base& base, const ListArea& a, int boardNum) {
  std::vector<std::string> args = {"add", base.kind, "--dir", "adds", "--charset", "CP866"};
  bool named = false;
  for (const std::string& t : base.templates) {
    const std::string field = t.substr(0, t.find('='));
    named = named || field == "Name";
    const bool desc = t.find("{desc}") != std::string::npos;
    args.push_back(field + "=" + Filled(t.substr(t.find('=') + 1), a, desc ? 40 : 255));
  }
  if (!named) args.push_back("Name=" + Filled("{desc}", a, 40));
  if (base.hudson) args.push_back("BoardNum=" + std::to_string(boardNum));
  return args;
}

std::vector<std::string> Import(const Base& base, const std::string& list, std::vector<std::string> options = {}) {
  std::vector<std::string> args = {"import", base.kind, "--echolist", list, "--dir", "echo"};
  args.insert(args.end(), base.templates.begin(), base.templates.end());
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

class EchoList : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fs::create_directories("echo");
    fs::create_directories("adds");
  }
  static std::string Bytes(const std::string& file) { return fs::exists(file) ? ReadFile(file) : "(none)"; }
};

}  // namespace

// Every base type, and file areas from the AREA form: the sections of the
// list, in UTF-8 and in CP866, are those add writes for the same values.
TEST_F(EchoList, EachBaseTypeGivesTheSectionsAddWritesForTheSameValues) {
  const std::vector<ListArea> areas = Areas();
  for (const Base& base : kBases) {
    fs::remove_all("echo");
    fs::remove_all("adds");
    fs::create_directories("echo");
    fs::create_directories("adds");
    const bool files = std::string(base.kind) == "filearea";
    const std::string file = std::string(files ? "filearea.ctl" : "msgarea.ctl");
    WriteFile("list.na", ListText(areas, files));
    WriteFile("list866.na", Cp(ListText(areas, files)));
    int board = 0;
    for (const ListArea& a : areas) {
      const ScriptRun added = RunCommand(AddArgs(base, a, ++board));
      ASSERT_EQ(added.status, 0) << base.name << ": " << a.tag << ": " << added.err;
    }
    const ScriptRun run = RunCommand(Import(base, "list.na", {"--cut", "-v"}));
    EXPECT_EQ(run.status, 0) << base.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << base.name;
    // The areas where a template with {desc} (Name's by default) makes more than a name's 40.
    int cuts = 0;
    for (const ListArea& a : areas) {
      bool cut = Filled("{desc}", a).size() > 40 && std::none_of(base.templates.begin(), base.templates.end(), [](const std::string& t) {
                   return t.rfind("Name=", 0) == 0;
                 });
      for (const std::string& t : base.templates)
        cut = cut || (t.find("{desc}") != std::string::npos && Filled(t.substr(t.find('=') + 1), a).size() > 40);
      cuts += cut;
    }
    ASSERT_GE(cuts, 1) << base.name;
    const std::string cut = std::to_string(cuts) + (cuts == 1 ? " description cut" : " descriptions cut");
    EXPECT_EQ(run.out, "echo/" + file + ": " + std::to_string(areas.size()) + " added, 0 already there, 2 listed twice, " + cut + "\n")
        << base.name;
    EXPECT_EQ(Bytes("echo/" + file), Bytes("adds/" + file)) << base.name;

    fs::rename("echo/" + file, "utf8.ctl");
    const ScriptRun cp866 = RunCommand(Import(base, "list866.na", {"--cut", "--charset", "CP866"}));
    EXPECT_EQ(cp866.status, 0) << base.name << ": " << cp866.err;
    EXPECT_EQ(Bytes("echo/" + file), Bytes("utf8.ctl")) << base.name << ": the list in CP866";
  }
}

// The list fed to its reader in two pieces cut at every byte: the same
// areas, CR LF cut in two or not.
TEST_F(EchoList, TheReaderReadsTheSameInAnyPieces) {
  const std::string text = "\xEF\xBB\xBF" "; c\r\nONE  first\r\r\nTWO\tsecond one \nAREA THREE 5 ! third\r\n\n%x\rFOUR\r\n\x1a" "FIVE x\r\n";
  auto read = [](std::string_view a, std::string_view b) {
    std::string seen;
    EchoListReader reader(true, [&](long long line, std::string_view tag, std::string_view desc) {
      seen += std::to_string(line) + ":" + std::string(tag) + "=" + std::string(desc) + "|";
    });
    reader.Feed(a);
    reader.Feed(b);
    reader.Finish();
    return seen;
  };
  const std::string whole = read(text, "");
  EXPECT_EQ(whole, "2:ONE=first|4:TWO=second one|5:THREE=third|8:FOUR=|");
  for (std::size_t at = 0; at <= text.size(); ++at)
    EXPECT_EQ(read(std::string_view(text).substr(0, at), std::string_view(text).substr(at)), whole) << "cut at " << at;
}

// The same list run again appends nothing, says so, and leaves the file as
// the first run left it; a list grown since appends only what is new.
TEST_F(EchoList, TheSameListRunTwiceAppendsNothingTheSecondTime) {
  const Base& jam = kBases[1];
  std::vector<ListArea> areas = Areas();
  areas.resize(20);
  WriteFile("list.na", ListText(areas, false));
  ASSERT_EQ(RunCommand(Import(jam, "list.na", {"--cut"})).status, 0);
  const std::string once = ReadFile("echo/msgarea.ctl");
  struct stat before {};
  stat("echo/msgarea.ctl", &before);
  const ScriptRun again = RunCommand(Import(jam, "list.na", {"--cut", "-v"}));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "echo/msgarea.ctl: 0 added, 20 already there, 2 listed twice\n");
  EXPECT_EQ(ReadFile("echo/msgarea.ctl"), once);
  struct stat after {};
  stat("echo/msgarea.ctl", &after);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "not even written";

  areas.push_back({"RU.NEW", "A new echo"});
  WriteFile("list.na", ListText(areas, false));
  const ScriptRun grown = RunCommand(Import(jam, "list.na", {"--cut", "-v"}));
  EXPECT_EQ(grown.out, "echo/msgarea.ctl: 1 added, 20 already there, 2 listed twice\n") << grown.err;
  EXPECT_EQ(ReadFile("echo/msgarea.ctl").substr(0, once.size()), once);
  EXPECT_NE(ReadFile("echo/msgarea.ctl").find("/bbs/msg/ru.new\r\n"), std::string::npos);
}

// --only and --except, repeatable, shell patterns without regard to case:
// the tags that go in, and what -v counts.
TEST_F(EchoList, MasksTakeAndLeaveOutTagsAsAreafixDoes) {
  std::vector<ListArea> areas = Areas();
  areas.resize(30);  // RU.AREA.0 to RU.AREA.20 after the nine
  WriteFile("list.na", ListText(areas, false));
  struct Case {
    std::vector<std::string> masks;
    std::set<std::string> tags;
    std::string counted;
  };
  const Case cases[] = {
      {{"--only", "ru.area.1?"}, {"RU.AREA.10", "RU.AREA.11", "RU.AREA.12", "RU.AREA.13", "RU.AREA.14", "RU.AREA.15", "RU.AREA.16",
                                  "RU.AREA.17", "RU.AREA.18", "RU.AREA.19"}, ", 22 left out by --only"},
      {{"--only", "R50.*", "--only", "*NEWS"}, {"R50.LOCAL", "FIDONEWS"}, ", 30 left out by --only"},
      {{"--only", "RU.*", "--except", "RU.AREA.*", "--except", "*.SYSOP"},
       {"RU.HUMOR", "RU.LONG.TALK", "RU.LOWER.CASE", "RU.FILES.AREA"}, ", 1 listed twice, 4 left out by --only, 23 left out by --except"},
      {{"--except", "[!R]*"}, {}, ""},  // filled below: all but FIDONEWS, N5020.RUNS and 1ST.DIGIT
  };
  for (const Case& c : cases) {
    fs::remove_all("echo");
    fs::create_directories("echo");
    std::vector<std::string> options = c.masks;
    options.insert(options.end(), {"--cut", "-v"});
    const ScriptRun run = RunCommand(Import(kBases[3], "list.na", options));  // Squish: only the long Name is cut
    ASSERT_EQ(run.status, 0) << run.err;
    const ScriptRun listed = RunCommand({"list", "msgarea", "--echolist", "--dir", "echo"});
    std::set<std::string> tags;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) tags.insert(line.substr(0, line.find(' ')));
    if (c.masks[1] == "[!R]*") {
      EXPECT_EQ(tags.size(), 27u);
      EXPECT_FALSE(tags.count("FIDONEWS") || tags.count("N5020.RUNS") || tags.count("1ST.DIGIT"));
      EXPECT_EQ(run.out, "echo/msgarea.ctl: 27 added, 0 already there, 2 listed twice, 3 left out by --except, 1 description cut\n");
      continue;
    }
    EXPECT_EQ(tags, c.tags) << c.masks[1];
    EXPECT_EQ(run.out, "echo/msgarea.ctl: " + std::to_string(c.tags.size()) + " added, 0 already there" + c.counted +
                           (c.tags.count("RU.LONG.TALK") ? ", 1 description cut" : "") + "\n")
        << c.masks[1];
  }
}

// A description longer than its field: refused, naming the list's line, and
// nothing written; with --cut, cut at the field's length, the blank left
// at the cut taken off.
TEST_F(EchoList, ALongDescriptionIsRefusedUnlessCutIsAsked) {
  WriteFile("list.na", "RU.SHORT short\r\n; a comment\r\nRU.LONG " + kLong + "\r\n");
  WriteFile("echo/msgarea.ctl", "old\r\n");
  const ScriptRun refused = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kestrel-util: list.na: line 3: Name: 61 characters, at most 40 (--cut cuts it there)\n");
  EXPECT_EQ(ReadFile("echo/msgarea.ctl"), "old\r\n");
  const ScriptRun cut = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo", "--cut", "-v"});
  EXPECT_EQ(cut.out, "echo/msgarea.ctl: 2 added, 0 already there, 1 description cut\n") << cut.err;
  EXPECT_NE(ReadFile("echo/msgarea.ctl").find("\r\nName           \"A description that runs on and on, well\"\r\n"),
            std::string::npos);
  // A path too long for its field is never cut: a cut path would be another.
  const ScriptRun path = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo", "--cut", "BaseType=JAM",
                                     "BasePath=/bbs/msg/" + std::string(40, 'x') + "/{tag}/{desc}"});
  EXPECT_EQ(path.status, 1);
  EXPECT_EQ(path.err, "kestrel-util: list.na: line 1: BasePath: 64 characters, at most 60\n");
}

// Hudson areas share one base: each takes the first board number of 1-200
// that no Hudson area of the file holds (a JAM area's number is none), the
// areas already there take none, and an import that needs more than are
// free is refused whole.
TEST_F(EchoList, HudsonAreasTakeTheFreeBoardNumbersOfTheFile) {
  const std::vector<std::vector<std::string>> kept = {
      {"Name=One", "BoardNum=1"},  {"Name=Two", "BoardNum=2"},
      {"Name=Five", "BoardNum=005"}, {"Name=Seven", "BoardNum= 7"},
      {"Name=Jam", "BaseType=JAM", "BasePath=/m/jam", "BoardNum=3"}, {"Name=Beyond", "BoardNum=300"}};
  for (const auto& fields : kept) {
    std::vector<std::string> args = {"add", "msgarea", "--dir", "echo"};
    args.insert(args.end(), fields.begin(), fields.end());
    ASSERT_EQ(RunCommand(args).status, 0) << fields[0];
  }
  auto numbers = [](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = 0; (at = text.find("BoardNum       ", at)) != std::string::npos; at += 15)
      found.push_back(text.substr(at + 15, text.find_first_of("\r\n", at) - at - 15));
    return found;
  };
  const std::string old = ReadFile("echo/msgarea.ctl");
  WriteFile("list.na", "OLD.TWO  Two\r\nold.two again\r\nA.ONE first\r\nA.TWO second\r\nA.THREE third\r\nA.FOUR fourth\r\n");
  const ScriptRun dry = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo", "-n", "-v"});
  EXPECT_EQ(dry.err, "echo/msgarea.ctl: 4 would be added, 1 already there, 1 listed twice\n");
  EXPECT_EQ(numbers(dry.out), (std::vector<std::string>{"3", "4", "6", "8"}));
  EXPECT_EQ(ReadFile("echo/msgarea.ctl"), old) << "a dry run";
  const ScriptRun run = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(numbers(ReadFile("echo/msgarea.ctl").substr(old.size())), (std::vector<std::string>{"3", "4", "6", "8"}));

  // 192 numbers are left free (9 to 200): 193 new areas are refused, 192 go in.
  std::string list;
  for (int n = 0; n < 193; ++n) list += "B." + std::to_string(n) + "\r\n";
  WriteFile("list.na", list);
  const std::string full = ReadFile("echo/msgarea.ctl");
  const ScriptRun refused = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kestrel-util: list.na: 193 Hudson areas to add, and 192 of the board numbers 1-200 free in echo/msgarea.ctl\n");
  EXPECT_EQ(ReadFile("echo/msgarea.ctl"), full);
  WriteFile("list.na", list.substr(list.find("B.1\r\n")));
  const ScriptRun taken = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo", "-v"});
  EXPECT_EQ(taken.out, "echo/msgarea.ctl: 192 added, 0 already there\n") << taken.err;
  const std::vector<std::string> given = numbers(ReadFile("echo/msgarea.ctl").substr(full.size()));
  ASSERT_EQ(given.size(), 192u);
  EXPECT_EQ(given.front(), "9");
  EXPECT_EQ(given.back(), "200");
  // Every number taken now: the same list again wants none.
  const ScriptRun again = RunCommand({"import", "msgarea", "--echolist", "list.na", "--dir", "echo", "-v"});
  EXPECT_EQ(again.out, "echo/msgarea.ctl: 0 added, 192 already there\n") << again.err;
}

// list msgarea --echolist: the tags (BasePath's last part, as the template
// made it) and descriptions of the areas imported, which imported again are
// all already there; what gives no tag is told on standard error.
TEST_F(EchoList, ListEchoListGivesTheTagsAndDescriptionsBack) {
  const std::vector<ListArea> areas = Areas();
  WriteFile("list.na", ListText(areas, false));
  for (const Base* base : {&kBases[2], &kBases[3]}) {  // Fido's paths end in '/', and its Name holds the tag
    fs::remove_all("echo");
    fs::create_directories("echo");
    ASSERT_EQ(RunCommand(Import(*base, "list.na", {"--cut"})).status, 0) << base->name;
    ASSERT_EQ(RunCommand({"add", "msgarea", "--dir", "echo", "Name=Hudson's own", "BoardNum=1"}).status, 0);
    ASSERT_EQ(RunCommand({"add", "msgarea", "--dir", "echo", "Name=No path", "BaseType=JAM"}).status, 0);
    std::string expected;
    for (const ListArea& a : areas) {
      const bool fido = base == &kBases[2];
      const std::string tag = fido ? a.tag : Upper(a.tag), desc = Filled(fido ? "{TAG}: {desc}" : "{desc}", a, 40);
      expected += tag;
      if (Upper(desc) != Upper(tag)) expected += std::string(std::max<std::size_t>(1, 24 - std::min<std::size_t>(tag.size(), 23)), ' ') + desc;
      expected += "\n";
    }
    const ScriptRun listed = RunCommand({"list", "msgarea", "--echolist", "--dir", "echo"});
    EXPECT_EQ(listed.status, 0) << base->name;
    EXPECT_EQ(Cp(listed.out), expected) << base->name;
    const std::size_t lines = areas.size() * 12;  // a section: its lead line, its header and 10 key lines
    EXPECT_EQ(listed.err, "kestrel-util: echo/msgarea.ctl:" + std::to_string(lines + 2) +
                              ": a Hudson area keeps no tag of its own (its BasePath is the whole base's); left out\n"
                              "kestrel-util: echo/msgarea.ctl:" + std::to_string(lines + 14) +
                              ": no BasePath to take its tag from; left out\n")
        << base->name;

    WriteFile("again.na", listed.out);
    const ScriptRun again = RunCommand(Import(*base, "again.na", {"--cut", "-v"}));
    EXPECT_EQ(again.out, "echo/msgarea.ctl: 0 added, " + std::to_string(areas.size()) + " already there\n") << again.err;
  }
}

// Every refusal: its status, one line on standard error naming the list's
// line where there is one, and the control file as it was.
TEST_F(EchoList, EveryRefusalIsOneLineAndLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::string list;  // list.na
    std::vector<std::string> args;  // after "--dir echo"
    int status;
    std::string said;  // the one line, after "kestrel-util: "
  };
  const std::vector<std::string> jam = {"import", "msgarea", "--echolist", "list.na", "BaseType=JAM"};
  auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {"a JAM base with no path", "RU.X x\r\n", jam, 1,
       "BasePath: no default for JAM bases: give a template, such as 'BasePath=/bbs/msg/{tag_lower}'"},
      {"a Fido base with no path", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "BaseType=Fido"}, 1,
       "BasePath: no default for Fido bases: give a template, such as 'BasePath=/bbs/msg/{tag_lower}/'"},
      {"a file area with no download path", "RU.X x\r\n", {"import", "filearea", "--echolist", "list.na", "FileList=/f/{tag}"}, 1,
       "DLPath: no default for file areas: give a template, such as 'DLPath=/bbs/files/{tag_lower}/'"},
      {"a file area with no file list", "RU.X x\r\n", {"import", "filearea", "--echolist", "list.na", "DLPath=/f/{tag}/"}, 1,
       "FileList: no default for file areas: give a template, such as 'FileList=/bbs/files/{tag_lower}/files.bbs'"},
      {"a Hudson board number given", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "BoardNum={tag}"}, 1,
       "BoardNum: Hudson areas are numbered from the board numbers 1-200 the file leaves free: give it no template"},
      {"an unknown placeholder", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "Name={Desc}"}, 1,
       "Name: {Desc} is none of {tag}, {TAG}, {tag_lower} and {desc}"},
      {"a field given twice", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "Name={tag}", "NAME={desc}"}, 1,
       "Name: given twice"},
      {"a base type that is none", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "BaseType={tag}"}, 1,
       "list.na: line 1: BaseType: 'RU.X' is not one of Hudson, JAM, Fido (*.MSG), Squish"},
      {"a tag with a slash in a path", "RU.X x\r\nRU/../../ETC x\r\n", with(jam, {"BasePath=/m/{tag_lower}"}), 1,
       "list.na: line 2: BasePath: the tag 'ru/../../etc' holds a '/', which would take the path elsewhere"},
      {"a tag with a backslash in a path", "RU\\X x\r\n", with(jam, {"BasePath=/m/{TAG}"}), 1,
       "list.na: line 1: BasePath: the tag 'RU\\X' holds a '\\', which would take the path elsewhere"},
      {"a description of two dots in a path", "RU.X ..\r\n", with(jam, {"BasePath=/m/{desc}"}), 1,
       "list.na: line 1: BasePath: the description '..' would take the path elsewhere"},
      {"two tags of one name", "A.ONE Same name\r\n; c\r\nA.TWO same NAME\r\n", {"import", "msgarea", "--echolist", "list.na"}, 1,
       "list.na: line 3: Name: 'same NAME', the same as on line 1 under another tag: tell them apart by a template, or leave one "
       "out with --except"},
      {"two tags of one base", "A.ONE one\r\nA.TWO two\r\n", with(jam, {"BasePath=/m/base"}), 1,
       "list.na: line 2: BasePath: '/m/base', the same as on line 1 under another tag: tell them apart by a template, or leave "
       "one out with --except"},
      {"a list in CP866 read as UTF-8", Cp("RU.X Сисопы\r\n"), {"import", "msgarea", "--echolist", "list.na"}, 1,
       "list.na: line 1: bytes that are not UTF-8; in CP866 it reads 'Сисопы': give --charset CP866"},
      {"a line too long", "RU.X " + std::string(70000, 'x') + "\r\n", {"import", "msgarea", "--echolist", "list.na"}, 1,
       "list.na: line 1: longer than 65536 bytes: no echo list"},
      {"no list", "", {"import", "msgarea", "--echolist", "absent.na"}, 2, "absent.na: No such file or directory"},
      {"an operand that is no template", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "extra"}, 2,
       "'extra' is not FIELD=TEMPLATE (the list is --echolist's); try 'kestrel-util import --help'"},
      {"an echo list of access levels", "RU.X x\r\n", {"import", "limit", "--echolist", "list.na"}, 2,
       "--echolist is for msgarea and filearea; try 'kestrel-util import --help'"},
      {"a separator", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "-s", ";"}, 2,
       "--separator is for CSV files, not for --echolist; try 'kestrel-util import --help'"},
      {"duplicates allowed", "RU.X x\r\n", {"import", "msgarea", "--echolist", "list.na", "--allow-duplicates"}, 2,
       "--allow-duplicates is not for --echolist: the areas the file holds already are always left out; try 'kestrel-util "
       "import --help'"},
      {"a mask without a list", "", {"import", "msgarea", "rows.csv", "--except", "RU.*"}, 2,
       "--except is for import --echolist; try 'kestrel-util import --help'"},
      {"--cut for add", "", {"add", "msgarea", "Name=x", "--cut"}, 2, "option '--cut' is not one of add's; try 'kestrel-util add --help'"},
      {"--echolist without its file", "", {"import", "msgarea", "--echolist"}, 2,
       "option '--echolist' needs a value; try 'kestrel-util import --help'"},
      {"list --echolist of file areas", "", {"list", "filearea", "--echolist"}, 2, "--echolist is for msgarea; try 'kestrel-util list --help'"},
      {"list --echolist --csv", "", {"list", "msgarea", "--echolist", "--csv"}, 2,
       "--csv and --echolist exclude each other; try 'kestrel-util list --help'"},
  };
  for (const Case& c : cases) {
    WriteFile("list.na", c.list);
    WriteFile("echo/msgarea.ctl", "old\r\n");
    WriteFile("echo/filearea.ctl", "old\r\n");
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 2, {"--dir", "echo"});
    const ScriptRun run = RunCommand(args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, "kestrel-util: " + c.said + "\n") << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(ReadFile("echo/msgarea.ctl") + ReadFile("echo/filearea.ctl"), "old\r\nold\r\n") << c.name;
  }
}
