#include "script/kinds.h"

#include <algorithm>

#include "forms/forms.h"

namespace {

// A CP866 byte in lower case: Latin and Cyrillic letters.
char Lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b >= 0x80 && b <= 0x8F) return static_cast<char>(b + 0x20);  // А-П
  if (b >= 0x90 && b <= 0x9F) return static_cast<char>(b + 0x50);  // Р-Я
  if (b == 0xF0) return static_cast<char>(0xF1);                    // Ё
  return c;
}

TextView Trimmed(TextView text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A text as choices are compared: lower case, without blanks or a closing
// colon.
Text MatchKey(TextView text) {
  Text key;
  for (const char c : text)
    if (c != ' ') key += Lower(c);
  if (!key.empty() && key.back() == ':') key.pop_back();
  return key;
}

// An item as the help and the refusals list it: the text the section gets,
// and the list's own after it where that is another word ("Fido (*.MSG)").
std::string ItemText(const Choice& c) {
  std::string item(Trimmed(c.written));
  if (MatchKey(c.written) != MatchKey(c.shown)) item += " (" + std::string(Trimmed(c.shown)) + ")";
  return item;
}

const FormLine& LineFor(const FormLayout& layout, uint8_t value) {
  return *std::find_if(layout.lines.begin(), layout.lines.end(), [&](const FormLine& l) { return l.field == value; });
}

KindField TextField(std::string_view name, const FormLayout& layout, uint8_t value) {
  return {.name = name, .value = value, .maxLen = LineFor(layout, value).maxLen};
}

KindField ChoiceField(std::string_view name, uint8_t value, const PickListLayout& list,
                      std::span<const UpgradeChoice> items, bool written = true) {
  KindField field{.name = name, .value = value, .written = written};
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
    KindField field{.name = key.key, .value = key.field};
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
      ChoiceField("Duration", Duration, DurationPick, UpgradeDurationChoices, /*written=*/false),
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
          fields[b].askedBy = static_cast<int>(f);
          fields[b].askedWhen = static_cast<int>(item);
        }
    }
}

std::vector<Kind> MakeKinds() {
  std::vector<Kind> kinds = {
      {"filearea", FileAreaFile, filearea::kCount, PlainFields(FileAreaLayout, FileAreaFile)},
      {"filegroup", FileGroupFile, group::kCount, PlainFields(FileGroupLayout, FileGroupFile)},
      {"msgarea", MsgAreaFile, msgarea::kCount, PlainFields(MsgAreaLayout, MsgAreaFile)},
      {"msggroup", MsgGroupFile, group::kCount, PlainFields(MsgGroupLayout, MsgGroupFile)},
      {"limit", LimitFile, limit::kCount, PlainFields(LimitLayout, LimitFile)},
      {"upgrade", UpgradeFile, upgrade::kCount, UpgradeFields()},
  };
  for (Kind& kind : kinds) LinkBoxes(kind.fields);
  return kinds;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(std::max(width, text.size() + 2), ' ');
  return out;
}

}  // namespace

std::string ChoiceList(const KindField& field) {
  std::string out;
  for (const Choice& c : field.choices) out += (out.empty() ? "" : ", ") + ItemText(c);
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
    if (key == MatchKey(c.written) || key == MatchKey(c.shown) || key == MatchKey(ItemText(c))) return static_cast<int>(i);
  }
  return -1;
}

std::string FieldTable(const Kind& kind) {
  std::string out = "Usage: kestrel-util add " + std::string(kind.name) + " [OPTION]... [FIELD=VALUE]...\n" +
                    "  or:  kestrel-util import " + std::string(kind.name) + " [OPTION]... FILE\n\n" +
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
      line += "with " + std::string(by.name) + "=" + std::string(Trimmed(by.choices[static_cast<std::size_t>(f.askedWhen)].written)) +
              "; \"" + std::string(f.box->whenEmpty) + "\" when empty";
    }
    if (!f.written) line += "; not in the section";
    for (const KeyLine& key : kind.file.keys)
      if (key.field == f.value && key.decor == Decor::Plus) line += "written after a \"+\"";
    while (line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  out += "\nA field left out is empty, or its first choice. Names and choices are taken\n"
         "without regard to case or blanks; a choice as listed here, or by the text the\n"
         "section gets, or by the form's list text (in parentheses here).\n";
  return out;
}
