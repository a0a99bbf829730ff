/*
 * Makes a control file section from the FIELD=VALUE pairs a command was given. ParseFieldArgument
 * splits an argument and has HeaderField find its field, both marking it in the caller's taken so
 * that no field comes twice. AppendSection then decodes and checks the values, lays them out in
 * the order the file's form wants, and appends the section built from them. Faults are thrown as a
 * Refusal that names the field.
 */
#include "script/fields.h"

#include <cstdio>

#include "script/refusal.h"

namespace {

// What a command gave for one field.
struct Answer {
  Text text;       // in CP866
  int choice = 0;  // a choice's item
};

std::string SeeHelp(const Kind& kind) {
  return "'kestrel-util add " + std::string(kind.name) + " --help' lists them";
}

// Bytes of the command line or of a file as a message quotes them, in CP866:
// decoded where they are of the charset, else every byte outside printable
// ASCII as \xNN, so that the message stays one line.
std::string Quoted(const ValueCharset& charset, std::string_view bytes) {
  Text text;
  if (TryDecodeValue(charset, bytes, text)) return "'" + text + "'";
  std::string out = "'";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      // Room for a backslash, the x, two digits and the closing zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "'";
}

}  // namespace

// taken needs one entry for each field of the kind, and the same vector has to serve all arguments
// of one section, or a repeat goes unnoticed.
int HeaderField(const Kind& kind, std::string_view name, const ValueCharset& charset, std::vector<bool>& taken) {
  const int field = FindField(kind, name);
  if (field < 0)
    throw Refusal{.field = Quoted(charset, name), .reason = "no such field of " + std::string(kind.name) + "; " + SeeHelp(kind)};
  if (taken[static_cast<std::size_t>(field)])
    throw Refusal{.field = std::string(kind.fields[static_cast<std::size_t>(field)].name), .reason = "given twice"};
  taken[static_cast<std::size_t>(field)] = true;
  return field;
}

std::optional<GivenField> ParseFieldArgument(const Kind& kind, std::string_view argument, const ValueCharset& charset,
                                             std::vector<bool>& taken) {
  // Only the first '=' divides, so a value may hold more of them: "Name=a=b" gives Name the value
  // "a=b".
  const auto equals = argument.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return GivenField{HeaderField(kind, argument.substr(0, equals), charset, taken), argument.substr(equals + 1)};
}

void AppendSection(const Kind& kind, std::span<const GivenField> given, const ValueCharset& charset, std::string& out,
                   std::vector<Text>* kept) {
  // A field not given keeps an empty text and item 0, so a choice left out takes its first item.
  std::vector<Answer> answers(kind.fields.size());
  for (const GivenField& g : given) {
    const KindField& field = kind.fields[static_cast<std::size_t>(g.field)];
    Answer& answer = answers[static_cast<std::size_t>(g.field)];
    try {
      DecodeValue(charset, g.bytes, answer.text);
    } catch (Refusal& refusal) {
      // The decoding knows nothing of fields, so the name is added on the way out.
      refusal.field = field.name;
      throw;
    }
    if (field.choices.empty()) {
      // Measured after decoding, where a character is one byte: a Cyrillic letter that took two
      // bytes in UTF-8 counts once.
      if (answer.text.size() > field.maxLen)
        throw Refusal{.field = std::string(field.name), .reason = std::to_string(answer.text.size()) + " characters, at most " +
                                                                 std::to_string(field.maxLen)};
    } else {
      answer.choice = FindChoice(field, answer.text);
      if (answer.choice < 0)
        throw Refusal{.field = std::string(field.name), .reason = "'" + answer.text + "' is not one of " + ChoiceList(field)};
    }
  }
  // A box is asked by one item only; anything else typed for it would be lost.
  for (std::size_t i = 0; i < kind.fields.size(); ++i) {
    const KindField& field = kind.fields[i];
    // Runs after all values are read, since a box's text may be given before the choice that asks
    // for it.
    if (field.box == nullptr || answers[i].text.empty()) continue;
    const KindField& by = kind.fields[static_cast<std::size_t>(field.askedBy)];
    if (answers[static_cast<std::size_t>(field.askedBy)].choice != field.askedWhen)
      throw Refusal{.field = std::string(field.name),
                    .reason = "asked only with " + std::string(by.name) + "=" +
                              std::string(by.choices[static_cast<std::size_t>(field.askedWhen)].sectionText)};
  }
  // Indexed by field.value, the place in the form, which need not be the field's place in
  // kind.fields.
  std::vector<Text> values(kind.valueCount);
  for (std::size_t i = 0; i < kind.fields.size(); ++i) {
    const KindField& field = kind.fields[i];
    const Answer& answer = answers[i];
    if (field.choices.empty()) {
      values[field.value] = field.box != nullptr ? BoxAnswer(*field.box, answer.text) : answer.text;
      continue;
    }
    const Choice& choice = field.choices[static_cast<std::size_t>(answer.choice)];
    // A choice with a box of its own takes in the text given for its box field, so the two make
    // one value.
    const Text boxAnswer =
        choice.box != nullptr ? BoxAnswer(*choice.box, answers[static_cast<std::size_t>(choice.boxField)].text) : Text();
    values[field.value] = ChoiceText(UpgradeChoice{choice.sectionText, choice.box}, boxAnswer);
  }
  // The checks above throw before this line, so a refused value leaves out as it was.
  out += BuildSection(kind.file, values);
  // Moved only now, after BuildSection has read the values.
  if (kept != nullptr) *kept = std::move(values);
}
