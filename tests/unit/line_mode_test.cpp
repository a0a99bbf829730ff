// add on a terminal without fields: the questions as the user meets them,
// an answer refused and asked again, the duplicate guard as soon as an
// identity is whole, the save question, the dry run, and a directory that
// is not there told before anything is typed. The terminal is a real one
// (a pseudo-terminal in its line mode), echo off so that what the program
// says stands alone.
#include <cerrno>

#include "files/file_calls.h"
#include "harness.h"
#include "script_harness.h"

namespace {

class LineMode : public ProgramTest {
 protected:
  static std::vector<std::string> Ask(const char* kind, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"add", kind, "--dir", "by"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  // The section add writes for the fields: what the form writes for them.
  static std::string SectionOf(const char* kind, std::vector<std::string> fields) {
    fs::remove_all("oracle");
    fs::create_directory("oracle");
    std::vector<std::string> args = {"add", kind, "--dir", "oracle", "-n"};
    args.insert(args.end(), fields.begin(), fields.end());
    return RunCommand(args).out;
  }
  static std::string Bytes(const fs::path& p) { return fs::exists(p) ? ReadFile(p) : "(none)"; }
  void SetUp() override {
    ProgramTest::SetUp();
    fs::create_directory("by");
  }
};

// The section as the dry run and the save question show it: LF for CR LF.
std::string Shown(std::string section) {
  for (std::size_t at; (at = section.find('\r')) != std::string::npos;) section.erase(at, 1);
  return section;
}

}  // namespace

// Each question is the form's label, the longest answer or the choices
// numbered, and the default; a refused answer gets its reason and the same
// question again; the form's hint stands before its question; the section
// is shown before the save question. Word for word, as a screen reader
// reads it.
TEST_F(LineMode, TheQuestionsAreTheFormsInItsOrder) {
  struct Case {
    const char* kind;
    std::string typed;
    std::string said;
    std::vector<std::string> fields;  // the same answers as add takes them
  };
  const std::string intro = ".\nEnter alone: empty or the default; a list: its number or text.\n"
                            "Ctrl-D or Ctrl-C: nothing written.\n";
  const Case cases[] = {
      {"filegroup", "\n\n\ny\n",
       "[ Бланк создания файловых групп ]\nA new section for by/fgroups.ctl" + intro +
           "Название: (at most 40 characters) Таг: (at most 40 characters) Уровень доступа: (at most 6 characters) " +
           ";\n[FileGroup]\nName           \"\"\nGroup_Tag      \nShow_Security  \nСохранить настройки?(Y/N) ",
       {"Name="}},
      {"limit", "10\n20\n30\n08:00-23:00\n12345678901\n0\ny\n",
       "[ Редактор уровней доступа ]\nA new section for by/limits.ctl" + intro +
           "Уровень: (at most 7 characters) Время в мин.: (at most 7 characters) "
           "Ограничение по скачиванию в Кб: (at most 7 characters) "
           "Промежуток времени в которое юзер может входить на ББС: (at most 12 characters) "
           "Время в минутах,если 0-то не используется!\n"
           "Сколько юзер может находится на ББС?: (at most 10 characters) "
           "Max_Session: 11 characters, at most 10\n"
           "Сколько юзер может находится на ББС?: (at most 10 characters) " +
           Shown(SectionOf("limit", {"Level=10", "TimeLimit=20", "KBLimit=30", "Login_Time=08:00-23:00", "Max_Session=0"})) +
           "Сохранить настройки?(Y/N) ",
       {"Level=10", "TimeLimit=20", "KBLimit=30", "Login_Time=08:00-23:00", "Max_Session=0"}},
      {"upgrade", "4\n3\n\n2\n77\nup.log\ntoday\n5\n7\ny\n",
       "[ Редактор условий для повышения уровня доступа ]\nA new section for by/upgrader.ctl" + intro +
           "Условие: (1 Call, 2 BirthDay, 3 Data (DATE:); default 1) "
           "Reason: '4' is not one of Call, BirthDay, Data (DATE:)\n"
           "Условие: (1 Call, 2 BirthDay, 3 Data (DATE:); default 1) "
           "Дата: (at most 8 characters, default 25-06-?" "?) "
           "Вывод информации: (1 Display, 2 Message; default 1) "
           "Номер области: (at most 4 characters, default 1) "
           "Имя файла вывода: (at most 50 characters) "
           "На сколько устанавливается уровень доступа: (1 Forever, 2 Today; default 1) "
           "Уровень доступа + (at most 7 characters) "
           "Уровень доступа для проверки: (at most 7 characters) " +
           Shown(SectionOf("upgrade", {"Reason=Data", "Inform_Via=Message", "InformArea=77", "FileName=up.log", "Security=5", "Check=7"})) +
           "Сохранить настройки?(Y/N) ",
       {"Reason=Data", "Inform_Via=Message", "InformArea=77", "FileName=up.log", "Duration=Today", "Security=5", "Check=7"}},
  };
  for (const Case& c : cases) {
    fs::remove_all("by");
    fs::create_directory("by");
    const ScriptRun run = RunOnTerminal(Ask(c.kind), c.typed);
    EXPECT_EQ(run.status, 0) << c.kind << ": " << run.err;
    EXPECT_EQ(run.err, c.said) << c.kind;
    const std::string file = fs::directory_iterator("by")->path().filename().string();
    EXPECT_EQ(run.out, "by/" + file + ": 1 section appended\n") << c.kind << ": the session says what went in";
    std::vector<std::string> add = {"add", c.kind, "--dir", "oracle"};
    add.insert(add.end(), c.fields.begin(), c.fields.end());
    fs::remove_all("oracle");
    fs::create_directory("oracle");
    ASSERT_EQ(RunCommand(add).status, 0);
    EXPECT_EQ(Bytes(fs::path("by") / file), Bytes(fs::path("oracle") / file)) << c.kind;
  }
}

// Whatever add refuses is refused here, with add's reason, and the field is
// asked again; the answer then taken is what goes in.
TEST_F(LineMode, ARefusedAnswerIsAskedAgainWithTheReason) {
  struct Case {
    const char* name;
    const char* kind;
    std::string bad;
    const char* reason;
  };
  const Case cases[] = {
      {"41 characters", "filegroup", std::string(41, 'x'), "Name: 41 characters, at most 40\n"},
      {"41 Cyrillic letters", "filegroup", [] {
         std::string s;
         for (int i = 0; i < 41; ++i) s += "ж";
         return s;
       }(), "Name: 41 characters, at most 40\n"},
      {"a tab", "filegroup", "a\tb", "Name: control character U+0009 (tab)\n"},
      {"bytes that are not UTF-8", "filegroup", "\xff\xfe", "Name: bytes that are not UTF-8"},
      {"a character CP866 lacks", "filegroup", "€", "Name: U+20AC is not a CP866 character\n"},
      {"no such choice", "filearea", "maybe", "Scan_NewFiles: 'maybe' is not one of YES (True(Да)), NO (False(Нет))\n"},
      {"a number past the choices", "filearea", "3", "Scan_NewFiles: '3' is not one of"},
      {"the number 0", "filearea", "0", "Scan_NewFiles: '0' is not one of"},
  };
  for (const Case& c : cases) {
    fs::remove_all("by");
    fs::create_directory("by");
    const bool area = std::string(c.kind) == "filearea";
    // The bad answer where it belongs, then a good one; the rest empty.
    const std::string typed = area ? std::string(6, '\n') + c.bad + "\n2\ny\n" : c.bad + "\nGood\n\n\ny\n";
    const ScriptRun run = RunOnTerminal(Ask(c.kind), typed);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    const std::string question = area ? "Сканировать на новые файлы?: (" : "Название: (";
    const auto refused = run.err.find(c.reason);
    EXPECT_NE(run.err.find(question, refused), std::string::npos) << c.name << ": asked again after the reason";
    const std::string file = area ? "filearea.ctl" : "fgroups.ctl";
    const std::string expected = area ? SectionOf("filearea", {"Scan_NewFiles=NO"}) : SectionOf("filegroup", {"Name=Good"});
    EXPECT_EQ(Shown(Bytes(fs::path("by") / file)), expected) << c.name;
  }
}

// An answer that makes the section the same to the board as one in the
// file is refused as soon as the identity is whole, naming the section's
// line, and its last field is asked again; --allow-duplicates lets it in.
TEST_F(LineMode, TheDuplicateGuardAsksAgainAsSoonAsAnIdentityIsWhole) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<std::string> existing;  // add's fields for the section already there
    std::string typed;
    const char* refusal;  // nullptr: none
    std::vector<std::string> taken;     // add's fields for what goes in
    std::vector<std::string> options = {};
  };
  const Case cases[] = {
      {"a group's name, case and blanks aside", "filegroup", {"Name=Archives", "Group_Tag=ARC"},
       " ARCHIVES\nOther\nOTH\n\ny\n", "Name: ' ARCHIVES', the same as on line 2 of by/fgroups.ctl\nНазвание: (",
       {"Name=Other", "Group_Tag=OTH"}},
      {"a group's tag, asked at the tag", "msggroup", {"Name=Fido", "Group_Tag=FIDO"}, "Local\nfido\nLOC\n\ny\n",
       "Group_Tag: 'fido', the same as on line 2 of by/mgroups.ctl\nТаг: (", {"Name=Local", "Group_Tag=LOC"}},
      {"a JAM area's path, once its type and path are given", "msgarea", {"Name=A", "BaseType=JAM", "BasePath=/m/a"},
       "B\n\n\n2\n/m/a\n/m/b\n\n\n\n\n\ny\n", "BasePath: '/m/a', the same as on line 2 of by/msgarea.ctl\nПуть: (",
       {"Name=B", "BaseType=JAM", "BasePath=/m/b"}},
      {"Hudson areas share a path, not a board", "msgarea", {"Name=A", "BasePath=/m/", "BoardNum=1"},
       "B\n\n\n\n/m/\n001\n2\n\n\n\n\ny\n", "BoardNum: '001', the same as on line 2 of by/msgarea.ctl\nНомер базы: (",
       {"Name=B", "BasePath=/m/", "BoardNum=2"}},
      {"a level, as a number", "limit", {"Level=10"}, "010\n11\n\n\n\n\ny\n",
       "Level: '010', the same as on line 2 of by/limits.ctl\nУровень: (", {"Level=11"}},
      {"an upgrade condition the same in all its keys, at the last", "upgrade",
       {"Reason=BirthDay", "FileName=f", "Security=1", "Check=2"}, "2\n\nf\n\n1\n2\n3\ny\n",
       "all its keys: the same as on line 2 of by/upgrader.ctl\nУровень доступа для проверки: (",
       {"Reason=BirthDay", "FileName=f", "Security=1", "Check=3"}},
      {"let in with --allow-duplicates", "filegroup", {"Name=Archives", "Group_Tag=ARC"}, "archives\nARC\n\ny\n", nullptr,
       {"Name=archives", "Group_Tag=ARC"}, {"--allow-duplicates"}},
  };
  for (const Case& c : cases) {
    fs::remove_all("by");
    fs::create_directory("by");
    std::vector<std::string> add = {"add", c.kind, "--dir", "by"};
    add.insert(add.end(), c.existing.begin(), c.existing.end());
    ASSERT_EQ(RunCommand(add).status, 0) << c.name;
    const std::string file = fs::directory_iterator("by")->path().filename().string();
    const std::string before = Bytes(fs::path("by") / file);
    const ScriptRun run = RunOnTerminal(Ask(c.kind, c.options), c.typed);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    if (c.refusal != nullptr)
      EXPECT_NE(run.err.find(c.refusal), std::string::npos) << c.name << ": " << run.err;
    else
      EXPECT_EQ(run.err.find("the same as"), std::string::npos) << c.name << ": " << run.err;
    std::vector<std::string> taken = c.taken;
    taken.push_back("--allow-duplicates");
    EXPECT_EQ(Shown(Bytes(fs::path("by") / file)), Shown(before) + SectionOf(c.kind, taken)) << c.name;
  }
}

// Only y or n answers the save question, in either case; n, or the end of
// input, writes nothing and ends with status 1. The dry run asks nothing
// of it and prints the section.
TEST_F(LineMode, TheSaveQuestionAndTheDryRun) {
  struct Case {
    const char* answer;
    int status;
    bool saved;
    const char* told;
  };
  const Case cases[] = {
      {"y\n", 0, true, ""},
      {"Y\n", 0, true, ""},
      {" yes \n", 0, true, ""},
      {"maybe\nн\ny\n", 0, true,
       "y saves the section, n does not\nСохранить настройки?(Y/N) y saves the section, n does not\nСохранить настройки?(Y/N) "},
      {"n\n", 1, false, "kestrel-util: not saved: nothing written\n"},
      {"No\n", 1, false, "kestrel-util: not saved: nothing written\n"},
      {"", 1, false, "\nkestrel-util: end of input: nothing written\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all("by");
    fs::create_directory("by");
    const ScriptRun run = RunOnTerminal(Ask("filegroup"), "Files\nF\n5\n" + std::string(c.answer));
    EXPECT_EQ(run.status, c.status) << c.answer << run.err;
    const std::string question = "Сохранить настройки?(Y/N) ";
    const auto asked = run.err.find(question);
    ASSERT_NE(asked, std::string::npos) << c.answer;
    EXPECT_EQ(run.err.substr(asked + question.size()), c.told) << c.answer;
    const std::string section = SectionOf("filegroup", {"Name=Files", "Group_Tag=F", "Show_Security=5"});
    EXPECT_EQ(Shown(Bytes("by/fgroups.ctl")), c.saved ? section : "(none)") << c.answer;
  }

  fs::remove_all("by");
  fs::create_directory("by");
  const ScriptRun dry = RunOnTerminal(Ask("filegroup", {"-n"}), "Files\nF\n5\n");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, SectionOf("filegroup", {"Name=Files", "Group_Tag=F", "Show_Security=5"}));
  EXPECT_EQ(dry.err.find("Сохранить"), std::string::npos) << dry.err;
  EXPECT_NE(dry.err.find("by/fgroups.ctl: 1 section would be appended\n"), std::string::npos) << dry.err;
  EXPECT_FALSE(fs::exists("by/fgroups.ctl"));
}

// A control file the save could not open is told, with the save's status,
// before the first question: nothing is typed in vain.
TEST_F(LineMode, AFileThatCannotBeSavedIsToldBeforeAnyQuestion) {
  const ScriptRun missing = RunOnTerminal({"add", "filegroup", "--dir", "nowhere"}, "Files\n\n\ny\n");
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "kestrel-util: nowhere/fgroups.ctl: No such file or directory\n");
  fs::create_directory("by/fgroups.ctl");
  const ScriptRun directory = RunOnTerminal(Ask("filegroup"), "Files\n\n\ny\n");
  EXPECT_EQ(directory.status, 5) << directory.err;
  EXPECT_EQ(directory.err.find("Название"), std::string::npos) << directory.err;
}

// A terminal whose reading fails is told as an import's standard input is,
// with the DOS number of a failed read, and nothing is written.
TEST_F(LineMode, ATerminalThatCannotBeReadIsToldAsStandardInput) {
  struct RealCallsAgain {
    ~RealCallsAgain() { FileCalls = kRealFileSystemCalls; }
  } again;
  FileCalls.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  const ScriptRun run = RunOnTerminal(Ask("filegroup"), "Files\n\n\ny\n");
  EXPECT_EQ(run.status, 100);
  EXPECT_TRUE(run.err.ends_with("\nkestrel-util: standard input: Input/output error\n")) << run.err;
  EXPECT_FALSE(fs::exists("by/fgroups.ctl"));
}
