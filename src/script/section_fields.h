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

struct SectionFields {
  std::vector<TextView> values;       // by the form's values, as read (the identities are of these)
  std::vector<TextView> texts;        // by kind.fields: the text for a command, or as read where it has a problem
  std::vector<bool> present;          // its key stands in the section (a box: its choice asks it)
  std::vector<long long> lines;       // the line it stands on, 0 where it does not
  std::vector<std::string> problems;  // empty, or why it cannot be given back (CP866 text)
  std::vector<bool> unprintable;      // that problem is a byte outside the printable ones
};

// The fields of one section, valid while the section is; out's storage is
// used again from section to section.
void ReadBackFields(const Kind& kind, const SectionRead& section, SectionFields& out);

// The texts a choice's section may hold, as a message lists them: "Hudson,
// JAM, Fido, Squish", "Call (CallCount), BirthDay, Data (ConditionDate)".
std::string WrittenChoices(const Kind& kind, const KindField& field);
