#include "script/section_fields.h"

#include <algorithm>
#include <cstdio>

namespace {

TextView Trimmed(TextView text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The first byte of a value outside CP866's printable ones, -1 when none.
int Unprintable(TextView value) {
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return b;
  }
  return -1;
}

// Why a value cannot be given to a command as it is, or empty.
std::string TextProblem(TextView value, std::size_t longest) {
  if (const int b = Unprintable(value); b >= 0) {
    char why[64];
    std::snprintf(why, sizeof why, "a byte outside CP866's printable characters (0x%02X)", b);
    return why;
  }
  if (value.size() > longest) return std::to_string(value.size()) + " characters, at most " + std::to_string(longest);
  return {};
}

// A choice whose items ask a box: its word, and the box's answer in
// parentheses after it where its item asks one ("Call (5)").
void ReadBoxedChoice(const Kind& kind, std::size_t f, TextView value, SectionFields& out) {
  const KindField& field = kind.fields[f];
  const TextView text = Trimmed(value);
  const std::size_t open = text.find('(');
  const TextView word = Trimmed(text.substr(0, open));
  const int item = FindWrittenChoice(field, word);
  const Choice* choice = item < 0 ? nullptr : &field.choices[static_cast<std::size_t>(item)];
  const bool boxed = open != TextView::npos && text.back() == ')';
  if (choice == nullptr || boxed != (choice->box != nullptr)) {
    out.problems[f] = "'" + Text(value) + "' is not one of " + WrittenChoices(kind, field);
    return;
  }
  out.texts[f] = Trimmed(choice->written);
  if (choice->box == nullptr) return;
  const auto b = static_cast<std::size_t>(choice->boxField);
  out.texts[b] = text.substr(open + 1, text.size() - open - 2);
  out.present[b] = true;
  out.lines[b] = out.lines[f];
  out.problems[b] = out.texts[b].empty() ? "empty, where the form writes \"" + std::string(choice->box->whenEmpty) + "\""
                                          : TextProblem(out.texts[b], choice->box->maxLen);
}

}  // namespace

std::string WrittenChoices(const Kind& kind, const KindField& field) {
  std::string out;
  for (const Choice& c : field.choices) {
    if (!out.empty()) out += ", ";
    out += Trimmed(c.written);
    if (c.box != nullptr) out += " (" + std::string(kind.fields[static_cast<std::size_t>(c.boxField)].name) + ")";
  }
  return out;
}

void ReadBackFields(const Kind& kind, const SectionRead& section, SectionFields& out) {
  const std::size_t n = kind.fields.size();
  out.values.assign(kind.valueCount, TextView());
  out.present.assign(n, false);
  out.lines.assign(n, 0);
  out.texts.assign(n, TextView());
  out.problems.resize(n);
  out.unprintable.assign(n, false);
  for (std::string& problem : out.problems) problem.clear();
  for (std::size_t k = 0; k < kind.file.keys.size(); ++k) out.values[kind.file.keys[k].field] = section.values[k];
  for (std::size_t k = 0; k < kind.file.keys.size(); ++k) {
    if (section.lines[k] == 0) continue;  // missing: nothing to give back
    const auto f = static_cast<std::size_t>(kind.keyFields[k]);
    const KindField& field = kind.fields[f];
    const TextView value = section.values[k];
    out.present[f] = true;
    out.lines[f] = section.lines[k];
    out.texts[f] = value;  // as read, until it is found to be more
    out.unprintable[f] = Unprintable(value) >= 0;
    if (field.choices.empty() || out.unprintable[f]) {
      out.problems[f] = TextProblem(value, field.choices.empty() ? field.maxLen : value.size());
    } else if (std::any_of(field.choices.begin(), field.choices.end(), [](const Choice& c) { return c.box != nullptr; })) {
      ReadBoxedChoice(kind, f, value, out);
    } else if (const int item = FindWrittenChoice(field, value); item >= 0) {
      out.texts[f] = Trimmed(field.choices[static_cast<std::size_t>(item)].written);
    } else {
      out.problems[f] = "'" + Text(value) + "' is not one of " + WrittenChoices(kind, field);
    }
  }
}
