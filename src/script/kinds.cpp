#include "script/kinds.h"

#include <algorithm>
#include <array>

#include "forms/forms.h"
#include "text/cp866.h"

TextView Trimmed(TextView text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

namespace {

constexpr char Lower(char c) { return Cp866Lower(c); }

// Lower as a table, for the identities' keys of every section of a file.
const auto kLower = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = Lower(static_cast<char>(b));
  return table;
}();

// A text as choices are compared: lower case, without blanks or a closing
// colon.
Text MatchKey(TextView text) {
  Text key;
  for (const char c : text)
    if (c != ' ') key += Lower(c);
  if (!key.empty() && key.back() == ':') key.pop_back();
  return key;
}

const FormLine& LineFor(const FormLayout& layout, uint8_t value) {
  return *std::find_if(layout.lines.begin(), layout.lines.end(), [&](const FormLine& l) { return l.field == value; });
}

KindField TextField(std::string_view name, const FormLayout& layout, uint8_t value) {
  const FormLine& line = LineFor(layout, value);
  return {.name = name, .value = value, .maxLen = line.maxLen, .label = line.label, .hint = line.hint};
}

KindField ChoiceField(std::string_view name, uint8_t value, const PickListLayout& list,
                      std::span<const UpgradeChoice> items, bool inSection = true) {
  KindField field{.name = name, .value = value, .inSection = inSection, .label = LineFor(UpgradeLayout, value).label};
  for (std::size_t i = 0; i < items.size(); ++i) field.choices.push_back({items[i].word, list.items[i], items[i].box});
  return field;
}

// The fields of a form that is only its tables: one per key of its section,
// a text or a pick list as the form asks it.
std::vector<KindField> PlainFields(const FormLayout& layout, const ControlFile& file) {
  std::vector<KindField> fields;
  for (const KeyLine& key : file.keys) {
    const FormLine& line = LineFor(layout, key.field);
    if (line.pick == nullptr) {
      fields.push_back(TextField(key.key, layout, key.field));
      continue;
    }
    KindField field{.name = key.key, .value = key.field, .label = line.label, .hint = line.hint};
    for (std::size_t i = 0; i < line.pick->stored.size(); ++i)
      field.choices.push_back({line.pick->stored[i], line.pick->list.items[i]});
    fields.push_back(std::move(field));
  }
  return fields;
}

// The upgrade form asks more than its section's keys: each list's box, and
// the duration, which no line carries.
std::vector<KindField> UpgradeFields() {
  using namespace upgrade;
  return {
      ChoiceField("Reason", Reason, ConditionPick, UpgradeConditionChoices),
      {.name = "CallCount", .value = CallCount},
      {.name = "ConditionDate", .value = ConditionDate},
      ChoiceField("Inform_Via", InformVia, OutputPick, UpgradeOutputChoices),
      {.name = "InformArea", .value = InformArea},
      TextField("FileName", UpgradeLayout, FileName),
      ChoiceField("Duration", Duration, DurationPick, UpgradeDurationChoices, /*inSection=*/false),
      TextField("Security", UpgradeLayout, Security),
      TextField("Check", UpgradeLayout, Check),
  };
}

// Ties every box to the field that holds its answer and back.
void LinkBoxes(std::vector<KindField>& fields) {
  for (std::size_t f = 0; f < fields.size(); ++f)
    for (std::size_t item = 0; item < fields[f].choices.size(); ++item) {
      Choice& choice = fields[f].choices[item];
      if (choice.box == nullptr) continue;
      for (std::size_t b = 0; b < fields.size(); ++b)
        if (fields[b].value == choice.box->field && fields[b].choices.empty()) {
          choice.boxField = static_cast<int>(b);
          fields[b].box = choice.box;
          fields[b].maxLen = choice.box->maxLen;
          fields[b].label = choice.box->label;
          fields[b].askedBy = static_cast<int>(f);
          fields[b].askedWhen = static_cast<int>(item);
        }
    }
}

// What makes two sections one to the board, kind by kind.
std::vector<Identity> FileAreaIdentities() {
  using namespace filearea;
  return {
      {"Name", {{Name, Sameness::Name}}},  // callers choose an area by its name
      {"DLPath", {{DLPath, Sameness::Path}}},  // two areas over one directory list the same files twice
  };
}

std::vector<Identity> GroupIdentities() {
  using namespace group;
  return {
      {"Group_Tag", {{GroupTag, Sameness::Name}}},  // areas name their group by its tag
      {"Name", {{Name, Sameness::Name}}},           // and callers choose it by its name
  };
}

std::vector<Identity> MsgAreaIdentities() {
  using namespace msgarea;
  return {
      {"Name", {{Name, Sameness::Name}}},
      // A JAM, Fido or Squish area is its base: two over one path mix their
      // messages.
      {"BasePath", {{BasePath, Sameness::Path}}, BaseType, {1, 2, 3}},
      // Hudson areas share one base in one directory, every one the same
      // BasePath; each is a board number in it.
      {"BoardNum", {{BoardNum, Sameness::Number}}, BaseType, {0}},
  };
}

std::vector<Identity> LimitIdentities() {
  // The board looks a caller's level up: a second section of it is never read.
  return {{"Level", {{limit::Level, Sameness::Number}}}};
}

std::vector<Identity> UpgradeIdentities() {
  using namespace upgrade;
  // Conditions may share their trigger, their output or their levels; only
  // one that is the same in everything would raise a level twice.
  return {{"all its keys",
           {{Reason, Sameness::Name}, {InformVia, Sameness::Name}, {FileName, Sameness::Path}, {Security, Sameness::Number},
            {Check, Sameness::Number}}}};
}

// The form's rows top to bottom, and after a choice the boxes its items ask.
std::vector<int> AskOrder(const Kind& kind, const FormLayout& layout) {
  std::vector<int> order;
  for (const FormLine& line : layout.lines) {
    const int field = FieldOfValue(kind, line.field);
    order.push_back(field);
    for (std::size_t b = 0; b < kind.fields.size(); ++b)
      if (kind.fields[b].askedBy == field) order.push_back(static_cast<int>(b));
  }
  return order;
}

std::vector<Kind> MakeKinds() {
  std::vector<Kind> kinds = {
      {"filearea", FileAreaFile, filearea::kCount, PlainFields(FileAreaLayout, FileAreaFile), FileAreaIdentities()},
      {"filegroup", FileGroupFile, group::kCount, PlainFields(FileGroupLayout, FileGroupFile), GroupIdentities()},
      {"msgarea", MsgAreaFile, msgarea::kCount, PlainFields(MsgAreaLayout, MsgAreaFile), MsgAreaIdentities()},
      {"msggroup", MsgGroupFile, group::kCount, PlainFields(MsgGroupLayout, MsgGroupFile), GroupIdentities()},
      {"limit", LimitFile, limit::kCount, PlainFields(LimitLayout, LimitFile), LimitIdentities()},
      {"upgrade", UpgradeFile, upgrade::kCount, UpgradeFields(), UpgradeIdentities()},
  };
  for (Kind& kind : kinds) {
    LinkBoxes(kind.fields);
    for (KindField& field : kind.fields)
      for (Choice& choice : field.choices) choice.sectionKey = MatchKey(choice.sectionText);
    for (const KeyLine& key : kind.file.keys)
      for (std::size_t f = 0; f < kind.fields.size(); ++f)
        if (kind.fields[f].value == key.field) kind.keyFields.push_back(static_cast<int>(f));
  }
  const FormLayout* layouts[] = {&FileAreaLayout, &FileGroupLayout, &MsgAreaLayout, &MsgGroupLayout, &LimitLayout, &UpgradeLayout};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    kinds[i].title = layouts[i]->title;
    kinds[i].askOrder = AskOrder(kinds[i], *layouts[i]);
  }
  return kinds;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Words in lines of at most width characters, each line ended by a line
// feed; a word longer than width stands alone on its line, uncut.
std::string Wrapped(const std::string& text, std::size_t width) {
  std::string out, line;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out + line + "\n";
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(std::max(width, text.size() + 2), ' ');
  return out;
}

}  // namespace

std::string ChoiceItemText(const Choice& c) {
  // The text the section gets, and the list's own after it where that is another word.
  std::string item(Trimmed(c.sectionText));
  if (MatchKey(c.sectionText) != MatchKey(c.shown)) item += " (" + std::string(Trimmed(c.shown)) + ")";
  return item;
}

std::string ChoiceList(const KindField& field) {
  std::string out;
  for (const Choice& c : field.choices) out += (out.empty() ? "" : ", ") + ChoiceItemText(c);
  return out;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = MakeKinds();
  return kinds;
}

std::string KindNames() {
  std::string names;
  for (const Kind& kind : Kinds()) names += (names.empty() ? "" : ", ") + std::string(kind.name);
  return names;
}

bool TakesEchoList(const Kind& kind) { return kind.name == "msgarea" || kind.name == "filearea"; }

const Kind* FindKind(std::string_view name) {
  for (const Kind& kind : Kinds())
    if (SameIgnoringCase(name, kind.name) || SameIgnoringCase(name, kind.file.name)) return &kind;
  return nullptr;
}

int FindField(const Kind& kind, std::string_view name) {
  for (std::size_t i = 0; i < kind.fields.size(); ++i)
    if (SameIgnoringCase(name, kind.fields[i].name)) return static_cast<int>(i);
  return -1;
}

int FindChoice(const KindField& field, TextView given) {
  const Text key = MatchKey(given);
  if (key.empty()) return 0;
  for (std::size_t i = 0; i < field.choices.size(); ++i) {
    const Choice& c = field.choices[i];
    if (key == MatchKey(c.sectionText) || key == MatchKey(c.shown) || key == MatchKey(ChoiceItemText(c))) return static_cast<int>(i);
  }
  return -1;
}

int FindSectionChoice(const KindField& field, TextView value) {
  const Text key = MatchKey(value);
  if (key.empty()) return -1;
  for (std::size_t i = 0; i < field.choices.size(); ++i)
    if (key == field.choices[i].sectionKey) return static_cast<int>(i);
  return -1;
}

int FieldOfValue(const Kind& kind, uint8_t value) {
  for (std::size_t i = 0; i < kind.fields.size(); ++i)
    if (kind.fields[i].value == value) return static_cast<int>(i);
  return -1;
}

bool IdentityKey(const Kind& kind, const Identity& identity, std::span<const TextView> values, std::string& key) {
  if (identity.whenValue >= 0) {
    const int field = FieldOfValue(kind, static_cast<uint8_t>(identity.whenValue));
    const int item = FindSectionChoice(kind.fields[static_cast<std::size_t>(field)], values[static_cast<std::size_t>(identity.whenValue)]);
    if (std::find(identity.whenItems.begin(), identity.whenItems.end(), item) == identity.whenItems.end()) return false;
  }
  bool named = false;
  for (const IdentityPart& part : identity.parts) {
    TextView text = values[part.value];
    if (part.same != Sameness::Path) text = Trimmed(text);
    if (part.same == Sameness::Number && !text.empty() && text.find_first_not_of("0123456789") == TextView::npos)
      text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    named = named || !text.empty();
    // Each part by its length first, so that no two tuples run together.
    const auto size = static_cast<uint32_t>(text.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    const std::size_t at = key.size();
    key.append(text);
    if (part.same == Sameness::Name)
      for (std::size_t i = at; i < key.size(); ++i) key[i] = kLower[static_cast<unsigned char>(key[i])];
  }
  return named;
}

namespace {

const char* SamenessText(Sameness same, bool several) {
  switch (same) {
    case Sameness::Name: return "case and surrounding blanks aside";
    case Sameness::Path: return "as written";
    case Sameness::Number: return several ? "as numbers" : "as a number";
  }
  return "";
}

// "A, B and C".
std::string Listed(const std::vector<std::string>& items, const char* last) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
  return out;
}

}  // namespace

std::string IdentitySentence(const Kind& kind) {
  std::vector<std::string> identities;
  for (const Identity& identity : kind.identities) {
    // Parts compared alike go together: "Security and Check (as numbers)".
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < identity.parts.size();) {
      std::vector<std::string> names;
      std::size_t j = i;
      for (; j < identity.parts.size() && identity.parts[j].same == identity.parts[i].same; ++j)
        names.emplace_back(kind.fields[static_cast<std::size_t>(FieldOfValue(kind, identity.parts[j].value))].name);
      groups.push_back(Listed(names, " and ") + " (" + SamenessText(identity.parts[i].same, names.size() > 1) + ")");
      i = j;
    }
    std::string text = "same " + Listed(groups, ", ");
    if (identity.parts.size() > 1) text += ", all together";
    if (identity.whenValue >= 0) {
      const KindField& by = kind.fields[static_cast<std::size_t>(FieldOfValue(kind, static_cast<uint8_t>(identity.whenValue)))];
      std::vector<std::string> items;
      for (const int item : identity.whenItems) items.emplace_back(Trimmed(by.choices[static_cast<std::size_t>(item)].sectionText));
      text += " where " + std::string(by.name) + " is " + Listed(items, " or ");
    }
    identities.push_back(text);
  }
  return Listed(identities, ", or ");
}

std::string FieldTable(const Kind& kind) {
  std::string out = "Usage: kestrel-util add " + std::string(kind.name) + " [OPTION]... [FIELD=VALUE]...\n" +
                    "  or:  kestrel-util import " + std::string(kind.name) + " [OPTION]... FILE\n" +
                    (TakesEchoList(kind) ? "  or:  kestrel-util import " + std::string(kind.name) +
                                               " --echolist FILE [FIELD=TEMPLATE]...\n"
                                         : std::string()) +
                    "\n" +
                    "Appends " + std::string(kind.file.header) + " sections to " + kind.file.name +
                    ": one for add, one per row of\nFILE (a CSV file whose header row names the fields) for import.\n\n";
  std::size_t width = 7;
  for (const KindField& f : kind.fields) width = std::max(width, f.name.size() + 2);
  out += Padded("Field", width) + "Longest  Choices, or when it is asked\n";
  for (const KindField& f : kind.fields) {
    std::string line = Padded(f.name, width) + Padded(f.choices.empty() ? std::to_string(f.maxLen) : "-", 9);
    if (!f.choices.empty()) line += ChoiceList(f);
    if (f.box != nullptr) {
      const KindField& by = kind.fields[static_cast<std::size_t>(f.askedBy)];
      line += "with " + std::string(by.name) + "=" + std::string(Trimmed(by.choices[static_cast<std::size_t>(f.askedWhen)].sectionText)) +
              "; \"" + std::string(f.box->whenEmpty) + "\" when empty";
    }
    if (!f.inSection) line += "; not in the section";
    for (const KeyLine& key : kind.file.keys)
      if (key.field == f.value && key.decor == Decor::Plus) line += "written after a \"+\"";
    while (line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  out += "\nA field left out is empty, or its first choice. Names and choices are taken\n"
         "without regard to case or blanks; a choice as listed here, or by the text the\n"
         "section gets, or by the form's list text (in parentheses here).\n";
  out += '\n';
  out += Wrapped("The same section to the board, refused (left out with --skip-existing): " + IdentitySentence(kind) + ".", 78);
  return out;
}
