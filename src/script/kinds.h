// The six kinds of section a command appends, and the fields each takes:
// made from the forms' own tables, so that a field is what its form asks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_tables.h"

// One item of a pick list: the text the section's line carries (or, in the
// upgrade form, the word before its box's answer) and the text the list shows.
struct Choice {
  TextView sectionText;
  TextView shown;
  const ValueBox* box = nullptr;  // the box it asks
  int boxField = -1;                  // that box's field in the kind
  Text sectionKey = {};               // sectionText, as choices are compared
};

struct KindField {
  std::string_view name;        // as a command gives it, matched without regard to case
  uint8_t value;                // the form's value it fills
  uint8_t maxLen = 0;           // a text's longest; 0 for a choice
  std::vector<Choice> choices = {};  // a choice's items; the first is taken when it is left out
  const ValueBox* box = nullptr;  // a box's answer: asked only by one item of one choice
  int askedBy = -1, askedWhen = -1;   // that choice's field and item
  bool inSection = true;        // false: the form holds it, no line carries it
  TextView label = {};          // the form's own caption of it ("Название области:")
  TextView hint = {};           // the form's line under the caption, where it has one
};

// How two values of a field are the same to the board.
enum class Sameness : uint8_t {
  Name,    // without regard to case and surrounding blanks
  Path,    // as written
  Number,  // as a number: blanks around it and leading zeros aside
};
struct IdentityPart {
  uint8_t value;  // the form's value compared
  Sameness same;
};

// What makes two sections of a kind one to the board: all its parts the
// same, among the sections whose choice `whenValue` is one of `whenItems`
// (all sections where it names none).
struct Identity {
  std::string_view name;  // as a message names it: "Name", "all its keys"
  std::vector<IdentityPart> parts;
  int whenValue = -1;
  std::vector<int> whenItems = {};
};

struct Kind {
  std::string_view name;  // "filearea"
  const ControlFile& file;
  std::size_t valueCount;
  std::vector<KindField> fields;
  std::vector<Identity> identities;  // any one the same: the same section
  std::vector<int> keyFields = {};   // by the section's key lines: the field each fills
  TextView title = {};               // the form's title ("[ Бланк создания файловых областей ]")
  std::vector<int> askOrder = {};    // the fields in the order the form asks them, each box after its choice
};

const std::vector<Kind>& Kinds();

// A text without the spaces around it (a tab stays: it is part of the value).
TextView Trimmed(TextView text);

// The kinds' names, as messages list them: "filearea, filegroup, ...".
std::string KindNames();

// Whether areas of the kind come from echo lists: message and file areas.
bool TakesEchoList(const Kind& kind);

// The kind of that name or control-file name, without regard to case; null
// when there is none.
const Kind* FindKind(std::string_view name);
// The index of the field of that name in kind.fields, -1 when none.
int FindField(const Kind& kind, std::string_view name);

// A choice's item for a given text: its item as ChoiceList lists it, its
// section text or the list's, each without regard to case, blanks or a
// closing colon; -1 when none. An empty text (or blanks) is the first item.
int FindChoice(const KindField& field, TextView given);

// The item of a choice whose section text a section holds, without regard
// to case and surrounding blanks; -1 when none (an empty value is none).
int FindSectionChoice(const KindField& field, TextView value);

// The field that holds the form's value, -1 when none does.
int FieldOfValue(const Kind& kind, uint8_t value);

// The key of a section's identity (its values by the form's fields),
// appended to key: equal keys, one section to the board. False where the
// identity does not apply (its choice is another) or names nothing (every
// part empty).
bool IdentityKey(const Kind& kind, const Identity& identity, std::span<const TextView> values, std::string& key);

// The identities said as one sentence, for the help and the manual: "same
// Name (case and surrounding blanks aside), or same DLPath (as written)".
std::string IdentitySentence(const Kind& kind);

// An item as the help and the refusals list it: "Fido (*.MSG)".
std::string ChoiceItemText(const Choice& choice);

// A choice's items as messages and the field table list them: "Hudson,
// JAM, Fido (*.MSG), Squish", the list's own text after a section text where
// it is another word.
std::string ChoiceList(const KindField& field);

// "kestrel-util add KIND --help": what the kind appends and, field by field,
// the longest value or the choices, in CP866.
std::string FieldTable(const Kind& kind);
