// The oracle of the command line: every answer set is typed into the form
// as an operator types it and given to `add` as a script gives it, and the
// two control files must be the same bytes. The form is the truth.
#include <cstdio>
#include <functional>
#include <map>

#include "config/control_dir.h"
#include "forms/forms.h"
#include "harness.h"
#include "script_harness.h"

namespace {

// What a form asks, in its order, as the operator meets it.
enum class Ask { Line, Pick, Box };
struct Question {
  const char* field;
  Ask ask;
  int longest = 0;               // a line's or a box's
  int items = 0;                 // a pick list's
  const char* boxOf = nullptr;   // a box: the list whose item asks it
  int boxItem = -1;
};

struct FormKind {
  const char* kind;
  const char* file;
  void (*form)();
  std::vector<Question> questions;
  // How a script may name each item of each list: the written text, the
  // list's text, other cases, the section's trailing blanks.
  std::map<std::string, std::vector<std::vector<std::string>>> spellings;
};

const std::vector<FormKind>& Forms() {
  static const std::vector<FormKind> forms = {
      {"filearea", "filearea.ctl", FileAreaForm,
       {{"Name", Ask::Line, 40}, {"DLPath", Ask::Line, 40}, {"FileList", Ask::Line, 40}, {"ULPath", Ask::Line, 40},
        {"Dl_Security", Ask::Line, 6}, {"List_Security", Ask::Line, 6}, {"Scan_NewFiles", Ask::Pick, 0, 2}},
       {{"Scan_NewFiles", {{"YES", "True(Да)", "yes", "true(да)", "  "}, {"NO", "False(Нет)", "no", "FALSE(НЕТ)"}}}}},
      {"filegroup", "fgroups.ctl", FileGroupForm,
       {{"Name", Ask::Line, 40}, {"Group_Tag", Ask::Line, 40}, {"Show_Security", Ask::Line, 6}}, {}},
      {"msggroup", "mgroups.ctl", MsgGroupForm,
       {{"Name", Ask::Line, 40}, {"Group_Tag", Ask::Line, 40}, {"Show_Security", Ask::Line, 6}}, {}},
      {"msgarea", "msgarea.ctl", MsgAreaForm,
       {{"Name", Ask::Line, 40}, {"UseAddress", Ask::Line, 15}, {"Origin", Ask::Line, 40},
        {"BaseType", Ask::Pick, 0, 4}, {"BasePath", Ask::Line, 60}, {"BoardNum", Ask::Line, 6},
        {"Scan_PrivMail", Ask::Pick, 0, 2}, {"Read_Security", Ask::Line, 6}, {"Write_Security", Ask::Line, 6},
        {"SysOp_Security", Ask::Line, 6}},
       {{"BaseType", {{"Hudson", "HUDSON", "Hudson ", "hudson"}, {"JAM", " JAM  ", "JAM   ", "jam"},
                      {"Fido", "*.MSG", "Fido  ", "*.msg"}, {"Squish", "SQUISH", "squish"}}},
        {"Scan_PrivMail", {{"YES", "yes"}, {"NO", "NO ", "no"}}}}},
      {"limit", "limits.ctl", LimitForm,
       {{"Level", Ask::Line, 7}, {"TimeLimit", Ask::Line, 7}, {"KBLimit", Ask::Line, 7}, {"Login_Time", Ask::Line, 12},
        {"Max_Session", Ask::Line, 10}}, {}},
      {"upgrade", "upgrader.ctl", UpgradeForm,
       {{"Reason", Ask::Pick, 0, 3}, {"CallCount", Ask::Box, 3, 0, "Reason", 0},
        {"ConditionDate", Ask::Box, 8, 0, "Reason", 2}, {"Inform_Via", Ask::Pick, 0, 2},
        {"InformArea", Ask::Box, 4, 0, "Inform_Via", 1}, {"FileName", Ask::Line, 50},
        {"Duration", Ask::Pick, 0, 2}, {"Security", Ask::Line, 7}, {"Check", Ask::Line, 7}},
       {{"Reason", {{"Call", "CALL:", "  CALL:  ", "call"}, {"BirthDay", "birthday", "BIRTHDAY "}, {"Data", "DATE:", "date", "  DATE:  "}}},
        {"Inform_Via", {{"Display", "display"}, {"Message", "Message:", "MESSAGE"}}},
        {"Duration", {{"Forever", "forever"}, {"Today", "Today   ", "TODAY"}}}}},
  };
  return forms;
}

// One answer: a line's text (UTF-8), or a list's item and which of its
// names the script gives.
struct Answer {
  std::string text;
  int item = 0, spelling = 0;
};
struct AnswerSet {
  std::string name;
  std::map<std::string, Answer> answers;  // the fields left out are not here
};

// The keys an operator types for the set: each line's text and Enter, each
// list's item reached with Down, the box its item asks, then "y".
std::string FormKeys(const FormKind& kind, const AnswerSet& set) {
  std::string keys;
  auto find = [&](const char* field) {
    const auto it = set.answers.find(field);
    return it == set.answers.end() ? Answer{} : it->second;
  };
  for (const Question& q : kind.questions) {
    const Answer a = find(q.field);
    if (q.ask == Ask::Line) keys += Cp(a.text) + "\r";
    if (q.ask != Ask::Pick) continue;
    keys += std::string(static_cast<std::size_t>(a.item), 'P') + "\r";  // P is Down's scan code
    for (const Question& box : kind.questions)
      if (box.ask == Ask::Box && std::string(box.boxOf) == q.field && box.boxItem == a.item) keys += Cp(find(box.field).text) + "\r";
  }
  return keys + "y";
}

std::vector<std::string> AddArguments(const FormKind& kind, const AnswerSet& set) {
  std::vector<std::string> args = {"add", kind.kind, "--dir", "by-add"};
  for (const auto& [field, answer] : set.answers) {
    const Question* q = nullptr;
    for (const Question& k : kind.questions)
      if (field == k.field) q = &k;
    const auto& names = kind.spellings.count(field) ? kind.spellings.at(field) : std::vector<std::vector<std::string>>{};
    const std::string value =
        q->ask == Ask::Pick ? names[static_cast<std::size_t>(answer.item)][static_cast<std::size_t>(answer.spelling)] : answer.text;
    args.push_back(field + "=" + value);
  }
  return args;
}

// The lines a user types for the set in add's line mode: each text, each
// list's item by its number (or as the set names it, where that is not its
// written text), the box its item asks, then "y".
std::string TypedLines(const FormKind& kind, const AnswerSet& set) {
  std::string typed;
  auto find = [&](const char* field) {
    const auto it = set.answers.find(field);
    return it == set.answers.end() ? Answer{} : it->second;
  };
  for (const Question& q : kind.questions) {
    const Answer a = find(q.field);
    if (q.ask == Ask::Line) typed += a.text + "\n";
    if (q.ask != Ask::Pick) continue;
    if (!set.answers.count(q.field))
      typed += "\n";  // the default
    else if (a.spelling == 0)
      typed += std::to_string(a.item + 1) + "\n";
    else
      typed += kind.spellings.at(q.field)[static_cast<std::size_t>(a.item)][static_cast<std::size_t>(a.spelling)] + "\n";
    for (const Question& box : kind.questions)
      if (box.ask == Ask::Box && std::string(box.boxOf) == q.field && box.boxItem == a.item) typed += find(box.field).text + "\n";
  }
  return typed + "y\n";
}

// The first n characters of a UTF-8 text.
std::string Chars(const std::string& utf8, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at < utf8.size(); ++i) at += (static_cast<unsigned char>(utf8[at]) & 0xE0) == 0xC0 ? 2 : 1;
  return utf8.substr(0, at);
}

// A text of exactly n characters, of Latin, Cyrillic, digits and signs.
std::string Longest(int n, int seed) {
  const char* alphabet[] = {"A", "ж", "9", "-", "Ё", "z", "/", "я", ".", "Щ", " ", "_", "ё", "+", "П", "~"};
  std::string out;
  for (int i = 0; i < n; ++i) out += alphabet[static_cast<std::size_t>(i + seed) % std::size(alphabet)];
  return out;
}

std::vector<AnswerSet> AnswerSets(const FormKind& kind) {
  std::vector<AnswerSet> sets;
  // A script names one field at least: the first line input, given empty.
  for (const Question& q : kind.questions)
    if (q.ask == Ask::Line) {
      sets.push_back({"all empty", {{q.field, {""}}}});
      break;
    }
  AnswerSet longest{"every field at its longest", {}}, cyrillic{"Cyrillic", {}}, quote{"a double quote inside the first text", {}};
  int seed = 0;
  bool quoted = false;
  for (const Question& q : kind.questions) {
    if (q.ask == Ask::Pick) {
      longest.answers[q.field] = {"", q.items - 1, 0};
      continue;
    }
    longest.answers[q.field] = {Longest(q.longest, seed++)};
    cyrillic.answers[q.field] = {Chars("Архив ёлки Щ", q.longest)};
    if (!quoted && q.ask == Ask::Line) {
      quote.answers[q.field] = {Chars("say \"hi\" \"", q.longest)};
      quoted = true;
    }
  }
  // A box is filled only where its list's item asks it.
  for (const Question& q : kind.questions)
    if (q.ask == Ask::Box) {
      longest.answers[q.boxOf] = {"", q.boxItem, 0};
      cyrillic.answers[q.boxOf] = {"", q.boxItem, 0};
    }
  for (AnswerSet* s : {&longest, &cyrillic})
    for (const Question& q : kind.questions)
      if (q.ask == Ask::Box && s->answers[q.boxOf].item != q.boxItem) s->answers.erase(q.field);
  sets.push_back(longest);
  sets.push_back(cyrillic);
  sets.push_back(quote);
  // Every item of every list, each by every name a script may give it.
  for (const auto& [field, items] : kind.spellings)
    for (std::size_t item = 0; item < items.size(); ++item)
      for (std::size_t name = 0; name < items[item].size(); ++name)
        sets.push_back({field + " item " + std::to_string(item + 1) + " as '" + items[item][name] + "'",
                        {{field, {"", static_cast<int>(item), static_cast<int>(name)}}}});
  return sets;
}

// The upgrade form's conditions and outputs crossed, each box left empty
// (its default) and typed, with both durations.
std::vector<AnswerSet> UpgradeCombinations() {
  std::vector<AnswerSet> sets;
  const char* boxFor[3] = {"CallCount", nullptr, "ConditionDate"};
  const char* typed[3] = {"12x", nullptr, "31-12-99"};
  for (int condition = 0; condition < 3; ++condition)
    for (int output = 0; output < 2; ++output)
      for (bool fill : {false, true}) {
        if (!fill && condition == 1 && output == 0) continue;  // nothing to fill
        AnswerSet set{"condition " + std::to_string(condition + 1) + ", output " + std::to_string(output + 1) +
                          (fill ? ", boxes typed" : ", boxes empty"),
                      {{"Reason", {"", condition}}, {"Inform_Via", {"", output}}, {"Duration", {"", (condition + output) % 2}},
                       {"FileName", {"upg.log"}}, {"Security", {"10"}}, {"Check", {"20"}}}};
        if (fill && boxFor[condition]) set.answers[boxFor[condition]] = {typed[condition]};
        if (fill && output == 1) set.answers["InformArea"] = {"1234"};
        if (!fill && boxFor[condition]) set.answers[boxFor[condition]] = {""};  // given, but empty
        sets.push_back(set);
      }
  return sets;
}

class ScriptOracle : public ProgramTest {};

}  // namespace

TEST_F(ScriptOracle, EveryAnswerSetGivesTheFormsBytes) {
  int compared = 0, identical = 0;
  std::printf("%-10s  %-52s %6s  %s\n", "kind", "answer set", "bytes", "identical");
  for (const FormKind& kind : Forms()) {
    std::vector<AnswerSet> sets = AnswerSets(kind);
    if (std::string(kind.kind) == "upgrade")
      for (const AnswerSet& s : UpgradeCombinations()) sets.push_back(s);
    for (const AnswerSet& set : sets) {
      fs::remove_all("by-add");
      fs::create_directory("by-add");
      fs::remove(kind.file);
      StartUp();
      Keys(FormKeys(kind, set));
      kind.form();
      ASSERT_EQ(KeysQueued(), 0u) << kind.kind << ", " << set.name << ": the form took every key";
      const std::string byForm = ReadFile(kind.file);
      const ScriptRun run = RunCommand(AddArguments(kind, set));
      EXPECT_EQ(run.status, 0) << kind.kind << ", " << set.name << ": " << run.err;
      EXPECT_EQ(run.err, "") << kind.kind << ", " << set.name;
      const std::string byAdd = ReadFile(fs::path("by-add") / kind.file);
      EXPECT_EQ(byAdd, byForm) << kind.kind << ", " << set.name;
      ++compared;
      identical += byAdd == byForm && !byForm.empty();
      std::printf("%-10s  %-52s %6zu  %s\n", kind.kind, set.name.c_str(), byForm.size(), byAdd == byForm ? "yes" : "NO");
    }
  }
  EXPECT_EQ(identical, compared);
  EXPECT_GT(compared, 60);
}

// The same answers typed line by line, as add asks them on a terminal
// when no field is given: the same bytes again.
TEST_F(ScriptOracle, EveryAnswerSetTypedLineByLineGivesTheFormsBytes) {
  int compared = 0, identical = 0;
  for (const FormKind& kind : Forms()) {
    std::vector<AnswerSet> sets = AnswerSets(kind);
    if (std::string(kind.kind) == "upgrade")
      for (const AnswerSet& s : UpgradeCombinations()) sets.push_back(s);
    for (const AnswerSet& set : sets) {
      fs::remove_all("by-lines");
      fs::create_directory("by-lines");
      fs::remove(kind.file);
      StartUp();
      Keys(FormKeys(kind, set));
      kind.form();
      const std::string byForm = ReadFile(kind.file);
      const ScriptRun run = RunOnTerminal({"add", kind.kind, "--dir", "by-lines"}, TypedLines(kind, set));
      EXPECT_EQ(run.status, 0) << kind.kind << ", " << set.name << ": " << run.err;
      EXPECT_EQ(run.err.find("kestrel-util:"), std::string::npos) << kind.kind << ", " << set.name << ": " << run.err;
      const std::string byLines = ReadFile(fs::path("by-lines") / kind.file);
      EXPECT_EQ(byLines, byForm) << kind.kind << ", " << set.name << "\n" << run.err;
      ++compared;
      identical += byLines == byForm && !byForm.empty();
    }
  }
  std::printf("answer sets typed line by line: %d, byte-identical to the form's: %d\n", compared, identical);
  EXPECT_EQ(identical, compared);
  EXPECT_GT(compared, 60);
}

// The other way round: every section the form writes, listed as CSV and the
// CSV imported into an empty directory, is the same bytes again; and so is
// a file of all of a kind's sections at once.
TEST_F(ScriptOracle, EverySectionTheFormWritesListedAsCsvImportsToTheSameBytes) {
  int trips = 0, identical = 0;
  for (const FormKind& kind : Forms()) {
    std::vector<AnswerSet> sets = AnswerSets(kind);
    if (std::string(kind.kind) == "upgrade")
      for (const AnswerSet& s : UpgradeCombinations()) sets.push_back(s);
    fs::remove("all.ctl");
    auto roundTrip = [&](const std::string& what, const std::string& bytes, std::vector<std::string> extra) {
      fs::remove_all("listed");
      fs::remove_all("back");
      fs::create_directory("listed");
      fs::create_directory("back");
      WriteFile(fs::path("listed") / kind.file, bytes);
      const ScriptRun list = RunCommand({"list", kind.kind, "--csv", "--dir", "listed"});
      EXPECT_EQ(list.status, 0) << kind.kind << ", " << what << ": " << list.err;
      EXPECT_EQ(list.err, "") << kind.kind << ", " << what << ": nothing left out";
      WriteFile("rows.csv", list.out);
      std::vector<std::string> args = {"import", kind.kind, "rows.csv", "--dir", "back"};
      args.insert(args.end(), extra.begin(), extra.end());
      const ScriptRun import = RunCommand(args);
      EXPECT_EQ(import.status, 0) << kind.kind << ", " << what << ": " << import.err;
      const std::string again = ReadFile(fs::path("back") / kind.file);
      EXPECT_EQ(again, bytes) << kind.kind << ", " << what << "\n" << list.out;
      ++trips;
      identical += again == bytes;
    };
    std::string all;
    for (const AnswerSet& set : sets) {
      fs::remove(kind.file);
      StartUp();
      Keys(FormKeys(kind, set));
      kind.form();
      const std::string bytes = ReadFile(kind.file);
      roundTrip(set.name, bytes, {});
      all += bytes;
    }
    // Some answer sets are the same section to the board: all of them go
    // back only as duplicates allowed.
    roundTrip("all " + std::to_string(sets.size()) + " sections in one file", all, {"--allow-duplicates"});
  }
  std::printf("round trips, form -> list --csv -> import: %d, byte-identical: %d\n", trips, identical);
  EXPECT_EQ(identical, trips);
  EXPECT_GT(trips, 60);
}
