// A network's echo list: one area a line, "TAG description" (a backbone
// list's .NA form, an areafix %LIST reply), or for file echoes "AREA tag
// level flags description"; and the FIELD=TEMPLATE arguments that make the
// fields of each area's section from its tag and description.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/fields.h"
#include "script/kinds.h"
#include "script/value_charset.h"

// The longest line an echo list may have: longer is no echo list.
inline constexpr std::size_t kLongestEchoLine = 1 << 16;

// Splits an echo list, fed in pieces of any size, into its areas' lines:
// the tag and the description as bytes of the list (a tab inside the
// description as a blank). Lines end in LF, CR LF or a lone CR; a Ctrl-Z
// ends the list. Blank lines and lines that begin with neither a letter
// nor a digit (comments, ";", "%") are passed over here where they begin
// with ASCII; what begins with another byte is handed on, for the charset
// to tell.
struct EchoListReader {
  using Sink = std::function<void(long long line, std::string_view tag, std::string_view desc)>;

  // areaForm: "AREA tag level flags description" lines are read as well.
  EchoListReader(bool areaForm, Sink sink) : areaForm_(areaForm), sink_(std::move(sink)) {}
  // A Refusal names a line longer than kLongestEchoLine.
  void Feed(std::string_view piece);
  void Finish();

 private:
  void Line(std::string_view line);

  bool areaForm_;
  Sink sink_;
  std::string carry_;       // a line not yet ended
  bool cr_ = false;         // the last byte fed was a CR: an LF next ends nothing
  bool ended_ = false;      // past the Ctrl-Z
  bool first_ = true;       // the first line: a UTF-8 byte-order mark before it is none of it
  long long line_ = 0;
  std::string desc_;
};

// Whether a CP866 character is a letter (Latin or Cyrillic) or a digit.
bool IsLetterOrDigit(char cp866);

// One FIELD=TEMPLATE: the field, and the template in CP866 as pieces of
// text and the places where the area's tag or description goes.
enum class Slot : uint8_t { Text, Tag, TagUpper, TagLower, Desc };
struct TemplatePiece {
  Slot slot;
  Text text = {};  // Slot::Text's
};
struct Template {
  int field;
  std::vector<TemplatePiece> pieces = {};
  bool desc = false;    // it holds {desc}: a value too long may be cut
  bool fromList = false;  // it holds any of the area's own texts
};

// The template of a FIELD=TEMPLATE argument given (its bytes in the
// command line's charset). A Refusal for bytes not of it, or a {name} that
// is none of {tag}, {TAG}, {tag_lower} and {desc}.
Template ParseTemplate(const GivenField& given, const Kind& kind, const ValueCharset& commandLine);

// An area of the list, in CP866.
struct EchoArea {
  long long line;
  Text tag = {}, desc = {};  // the description is the tag where the line has none
};

// The template's text for an area, into out. A Refusal where the tag or the
// description would take a path field elsewhere (a '/' or '\' in it, or "."
// or ".." alone).
void FillTemplate(const Template& t, const Kind& kind, const EchoArea& area, Text& out);

// Whether a field of the kind holds a path, where a tag names a directory
// or a file: a value too long for it is never cut, since a cut path is another.
bool IsPathField(const Kind& kind, int field);

// Where a kind's areas live: a field without a default, which a template
// must give (for a message area, where its base type is one with a path of
// its own), and the template a refusal proposes.
struct AreaPlace {
  std::string_view kind, field;
  int baseItem;          // the BaseType item that asks it; -1 for every area
  std::string_view hint;
};
std::vector<const AreaPlace*> PlacesOf(const Kind& kind, int baseItem);

// Whether the masks take a tag (in the locale's charset): matched by one
// --only (where there is any) and by no --except, shell patterns without
// regard to case.
enum class MaskResult : uint8_t { Taken, NotOnly, Excepted };
MaskResult Masked(const std::vector<std::string>& only, const std::vector<std::string>& except, const std::string& tag);

// A message area's line of an echo list, "TAG description" in CP866: the
// tag the last part of its BasePath as it stands there (so that the same
// templates make the same path of it again), the description its Name
// where that is not the tag itself, case aside. False,
// with why, for an area that gives none: a Hudson one, whose BasePath is
// the whole base's, a BasePath without a last part, a blank or a control
// byte where the line could not hold it.
bool EchoListLine(const Kind& kind, std::span<const TextView> values, Text& line, std::string& why);
