// The six kinds of section a command appends, and the fields each takes:
// made from the forms' own tables, so that a field is what its form asks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_tables.h"

// One item of a pick list: the text the section gets (or, in the upgrade
// form, the word before its box's answer) and the text the list shows.
struct Choice {
  TextView written;
  TextView shown;
  const ValueBox* box = nullptr;  // the box it asks
  int boxField = -1;                  // that box's field in the kind
};

struct KindField {
  std::string_view name;        // as a command gives it, matched without regard to case
  uint8_t value;                // the form's value it fills
  uint8_t maxLen = 0;           // a text's longest; 0 for a choice
  std::vector<Choice> choices = {};  // a choice's items; the first is taken when it is left out
  const ValueBox* box = nullptr;  // a box's answer: asked only by one item of one choice
  int askedBy = -1, askedWhen = -1;   // that choice's field and item
  bool written = true;          // false: the form holds it, no line carries it
};

struct Kind {
  std::string_view name;  // "filearea"
  const ControlFile& file;
  std::size_t valueCount;
  std::vector<KindField> fields;
};

const std::vector<Kind>& Kinds();

// The kinds' names, as messages list them: "filearea, filegroup, ...".
std::string KindNames();

// The kind of that name or control-file name, without regard to case; null
// when there is none.
const Kind* FindKind(std::string_view name);
// The index of the field of that name in kind.fields, -1 when none.
int FindField(const Kind& kind, std::string_view name);

// A choice's item for a given text: its item as ChoiceList lists it, its
// written text or the list's, each without regard to case, blanks or a
// closing colon; -1 when none. An empty text (or blanks) is the first item.
int FindChoice(const KindField& field, TextView given);

// A choice's items as messages and the field table list them: "Hudson,
// JAM, Fido (*.MSG), Squish", the list's own text after a written one where
// it is another word.
std::string ChoiceList(const KindField& field);

// "kestrel-util add KIND --help": what the kind appends and, field by field,
// the longest value or the choices, in CP866.
std::string FieldTable(const Kind& kind);
