/*
 * Turns a section read from a control file back into the field texts a command can be given, or
 * records why a field cannot be. ReadBackFields clears the caller's buffers, copies the values,
 * then walks the kind's key lines and treats each value as plain text, a plain choice or a choice
 * with a box. A bad value never stops the walk: its problem is stored beside its field and the
 * next key is read. The texts are views, into the section or into the kind's own choice texts.
 */
#include "script/section_fields.h"

#include <algorithm>
#include <cstdio>

#include "text/byte_scan.h"

namespace {

// Why a value cannot be given to a command as it is, or empty.
std::string TextProblem(TextView value, std::size_t longest) {
  // A bad byte is told before the length, so a value with both faults names only the byte.
  if (const char* c = FindControl(value)) {
    char why[64];
    std::snprintf(why, sizeof why, "a byte outside CP866's printable characters (0x%02X)", static_cast<unsigned char>(*c));
    return why;
  }
  if (value.size() > longest) return std::to_string(value.size()) + " characters, at most " + std::to_string(longest);
  return {};
}

// The problem of a choice's value that is none of its items: "'X' is not
// one of Hudson, JAM, Fido, Squish".
std::string NotAChoice(const Kind& kind, const KindField& field, TextView value) {
  std::string why = "'";
  why += value;
  why += "' is not one of ";
  return why + SectionChoiceTexts(kind, field);
}

// A choice whose items ask a box: its word, and the box's answer in
// parentheses after it where its item asks one ("Call (5)").
void ReadBoxedChoice(const Kind& kind, std::size_t f, TextView value, std::vector<FieldRead>& out) {
  const KindField& field = kind.fields[f];
  const TextView text = Trimmed(value);
  const std::size_t open = text.find('(');
  const TextView word = Trimmed(text.substr(0, open));
  const int item = FindSectionChoice(field, word);
  const Choice* choice = item < 0 ? nullptr : &field.choices[static_cast<std::size_t>(item)];
  // An empty value finds no '(' and so never reaches back(), which needs at least one character.
  const bool boxed = open != TextView::npos && text.back() == ')';
  // The parentheses must be there exactly when the item asks a box: a bare "Call" is refused, and
  // so is an answer after an item without one.
  if (choice == nullptr || boxed != (choice->box != nullptr)) {
    out[f].problem = NotAChoice(kind, field, value);
    return;
  }
  out[f].text = Trimmed(choice->sectionText);
  if (choice->box == nullptr) return;
  FieldRead& box = out[static_cast<std::size_t>(choice->boxField)];
  // For "Call (5)", open is 5 and the size 8, so one character from 6 on is taken: "5".
  box.text = text.substr(open + 1, text.size() - open - 2);
  box.line = out[f].line;
  box.problem = box.text.empty() ? "empty, where the form writes \"" + std::string(choice->box->whenEmpty) + "\""
                                 : TextProblem(box.text, choice->box->maxLen);
}

}  // namespace

std::string SectionChoiceTexts(const Kind& kind, const KindField& field) {
  std::string out;
  for (const Choice& c : field.choices) {
    if (!out.empty()) out += ", ";
    out += Trimmed(c.sectionText);
    if (c.box != nullptr) out += " (" + std::string(kind.fields[static_cast<std::size_t>(c.boxField)].name) + ")";
  }
  return out;
}

void SectionValues(const Kind& kind, const SectionRead& section, std::vector<TextView>& values) {
  // Writes by index without growing values, so the caller sizes it first; entries no key names
  // keep what they held.
  for (std::size_t k = 0; k < kind.file.keys.size(); ++k) values[kind.file.keys[k].field] = section.values[k];
}

void ReadBackFields(const Kind& kind, const SectionRead& section, SectionFields& out) {
  out.values.assign(kind.valueCount, TextView());
  SectionValues(kind, section, out.values);
  out.fields.resize(kind.fields.size());
  // Reset one by one, since resize leaves the last section's results in place.
  for (FieldRead& field : out.fields) {
    field.text = {};
    field.line = 0;
    field.unprintable = false;
    field.problem.clear();
  }
  for (std::size_t k = 0; k < kind.file.keys.size(); ++k) {
    const TextView value = section.values[k];
    if (section.lines[k] == 0) continue;  // missing: nothing to give back
    const auto f = static_cast<std::size_t>(kind.keyFields[k]);
    const KindField& field = kind.fields[f];
    FieldRead& read = out.fields[f];
    read.line = section.lines[k];
    read.text = value;  // as read, until it is found to be more
    read.unprintable = section.printable[k] == 0 && HasUnprintable(value);
    if (field.choices.empty()) {
      if (read.unprintable || value.size() > field.maxLen) read.problem = TextProblem(value, field.maxLen);
    } else if (read.unprintable) {
      // The value's own size as the limit rules out a length complaint, leaving only the byte to
      // name.
      read.problem = TextProblem(value, value.size());
    } else if (std::any_of(field.choices.begin(), field.choices.end(), [](const Choice& c) { return c.box != nullptr; })) {
      ReadBoxedChoice(kind, f, value, out.fields);
    } else if (const int item = FindSectionChoice(field, value); item >= 0) {
      read.text = Trimmed(field.choices[static_cast<std::size_t>(item)].sectionText);
    } else {
      read.problem = NotAChoice(kind, field, value);
    }
  }
}
