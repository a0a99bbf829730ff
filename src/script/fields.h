// The field parser: fields given by name, in a charset, become the form's
// values and the section the form's own builder makes of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/kinds.h"
#include "script/value_charset.h"

// One field as a command gives it: which of the kind's fields, and its
// bytes as they came.
struct GivenField {
  int field;
  std::string_view bytes;
};

// "Name=value" split at its first "=": the field of that name and the bytes
// after the "=". A Refusal when there is no such field, or it was given
// before (taken: a flag for each field of the kind, set as they are seen).
// An argument without "=" is no field at all: nullopt.
std::optional<GivenField> ParseFieldArgument(const Kind& kind, std::string_view argument, const ValueCharset& charset,
                                             std::vector<bool>& taken);
// The field a CSV header cell names, under the same rules.
int HeaderField(const Kind& kind, std::string_view name, const ValueCharset& charset, std::vector<bool>& taken);

// Appends to out the section for the fields given (each at most once; the
// others left out): exactly what the form writes for the same answers; and
// to values, where asked, the form's values it is built from. A Refusal
// names the field and the reason; out is then as it was.
void AppendSection(const Kind& kind, std::span<const GivenField> given, const ValueCharset& charset, std::string& out,
                   std::vector<Text>* values = nullptr);
