// A section read from a control file, back into its kind's fields: what
// each field gives a command (a choice as the text the section gets, a
// box's answer apart from its choice), so that the same fields given to
// add or import write the same bytes; and why a field cannot be given back
// as it stands.
#pragma once

#include <string>
#include <vector>

#include "forms/section_reader.h"
#include "script/kinds.h"

// One field as a section holds it.
struct FieldRead {
  TextView text;             // the text for a command, or as read where it has a problem
  long long line = 0;        // the line it stands on; 0: not in the section (a box: its choice does not ask it)
  bool unprintable = false;  // the problem is a byte outside CP866's printable ones
  std::string problem;       // empty, or why it cannot be given back (CP866 text)
};

struct SectionFields {
  std::vector<TextView> values;   // by the form's values, as read (the identities are of these)
  std::vector<FieldRead> fields;  // by kind.fields
};

// A section's values by the form's values (what the identities are made
// of) into values, kind.valueCount long: each key line's value at its field.
void SectionValues(const Kind& kind, const SectionRead& section, std::vector<TextView>& values);

// The fields of one section, valid while the section is; out's storage is
// used again from section to section.
void ReadBackFields(const Kind& kind, const SectionRead& section, SectionFields& out);

// The texts a choice's section may hold, as a message lists them: "Hudson,
// JAM, Fido, Squish", "Call (CallCount), BirthDay, Data (ConditionDate)".
std::string SectionChoiceTexts(const Kind& kind, const KindField& field);
