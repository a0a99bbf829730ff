/*
 * Turns the bytes of an echo list into areas, fills field templates from them, and writes a
 * message area back as one line of such a list. EchoListReader joins the pieces it is fed into
 * lines and hands each area's line to its sink; Finish has to follow the last Feed, or a last line
 * without a line end is lost. ParseTemplate cuts an argument into pieces once, and FillTemplate
 * joins them for an area, checking whatever goes into a path field. EchoListLine takes the
 * opposite way, from an area's values to its line.
 */
#include "script/echo_list.h"

#include <fnmatch.h>

#include <algorithm>

#include "script/refusal.h"
#include "text/byte_scan.h"
#include "text/cp866.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The next word of rest, blanks before it passed over; rest goes on after it.
std::string_view Word(std::string_view& rest) {
  // Where rest holds no more words the result is empty, which Line reads as a missing tag; blanks
  // after the word stay in rest.
  std::size_t from = 0;
  while (from < rest.size() && Blank(rest[from])) ++from;
  std::size_t to = from;
  while (to < rest.size() && !Blank(rest[to])) ++to;
  const std::string_view word = rest.substr(from, to - from);
  rest.remove_prefix(to);
  return word;
}

bool IsAreaWord(std::string_view word) {
  return word.size() == 4 && std::equal(word.begin(), word.end(), "AREA", [](char a, char b) { return Cp866Upper(a) == b; });
}

}  // namespace

void EchoListReader::Feed(std::string_view piece) {
  std::size_t at = 0;
  // The CR has ended its line already; without this skip the LF would count as an empty line and
  // shift the later line numbers.
  if (cr_ && !piece.empty() && piece[0] == '\n') at = 1;  // a CR LF that the pieces cut
  cr_ = false;
  while (at < piece.size() && !ended_) {
    const std::size_t end = piece.find_first_of("\r\n\x1A", at);
    const std::string_view part = piece.substr(at, (end == std::string_view::npos ? piece.size() : end) - at);
    // Checked before anything is appended, so carry_ stays within the limit however small the
    // pieces are. line_ counts the lines finished, hence the + 1 for this one.
    if (carry_.size() + part.size() > kLongestEchoLine)
      throw Refusal{.reason = "longer than " + std::to_string(kLongestEchoLine) + " bytes: no echo list", .row = line_ + 1,
                    .rowWord = "line"};
    if (end == std::string_view::npos) {
      carry_.append(part);
      return;
    }
    // A line that lies whole in the piece goes on without a copy; only one begun in an earlier
    // piece passes through carry_.
    if (carry_.empty()) {
      Line(part);
    } else {
      carry_.append(part);
      Line(carry_);
      carry_.clear();
    }
    // The text before the Ctrl-Z went to Line just above; once ended_ is set, later calls of Feed
    // read nothing.
    ended_ = piece[end] == '\x1A';  // DOS's end of the file: the list reads no further
    at = end + 1;
    if (piece[end] == '\r') {
      if (at == piece.size()) cr_ = true;  // its LF, if any, comes with the next piece
      else if (piece[at] == '\n') ++at;
    }
  }
}

void EchoListReader::Finish() {
  // A last line may lack its line end. With carry_ cleared and ended_ set, a second call does
  // nothing.
  if (!ended_ && !carry_.empty()) Line(carry_);
  carry_.clear();
  ended_ = true;
}

void EchoListReader::Line(std::string_view line) {
  // Counted before any line is passed over, so the numbers given to the sink are those of the
  // file.
  ++line_;
  if (first_ && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  first_ = false;
  if (line.empty()) return;
  const auto first = static_cast<unsigned char>(line[0]);
  if (first < 0x80 && !IsLetterOrDigit(static_cast<char>(first))) return;  // a comment, a header, a blank start
  std::string_view rest = line;
  std::string_view tag = Word(rest);
  // "AREA NET.SOFT 0 ! Programs" gives the tag NET.SOFT and the description "Programs". The words
  // are taken from a copy of rest, so that a line of "AREA" alone keeps AREA as its tag.
  if (areaForm_ && IsAreaWord(tag)) {
    std::string_view after = rest;
    if (const std::string_view named = Word(after); !named.empty()) {
      tag = named;
      Word(after);  // the level
      Word(after);  // the flags
      rest = after;
    }
  }
  while (!rest.empty() && Blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && Blank(rest.back())) rest.remove_suffix(1);
  desc_.assign(rest);
  std::replace(desc_.begin(), desc_.end(), '\t', ' ');
  // Both views last only for the call: the tag points into the piece or carry_, and desc_ is
  // overwritten by the next line.
  sink_(line_, tag, desc_);
}

bool IsLetterOrDigit(char cp866) {
  const auto b = static_cast<unsigned char>(cp866);
  // CP866 keeps its Cyrillic letters in two runs, 0x80-0xAF and 0xE0-0xF7; the box-drawing
  // characters lie between them.
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0x80 && b <= 0xAF) ||
         (b >= 0xE0 && b <= 0xF7);
}

namespace {

struct SlotName {
  std::string_view name;
  Slot slot;
};
constexpr SlotName kSlots[] = {
    {"tag", Slot::Tag}, {"TAG", Slot::TagUpper}, {"tag_lower", Slot::TagLower}, {"desc", Slot::Desc}};

bool IsName(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
}

// The fields that hold a path: a tag there names a directory or a file.
constexpr std::string_view kPathFields[] = {"BasePath", "DLPath", "FileList", "ULPath"};

// A tag or a description put into a path stays one name in it.
void CheckPathPart(const Template& t, const Kind& kind, Slot slot, const Text& part) {
  // Only what the list supplies is checked here; slashes in the template's own text are the user's
  // and pass.
  if (!IsPathField(kind, t.field)) return;
  const std::string_view field = kind.fields[static_cast<std::size_t>(t.field)].name;
  const char* what = slot == Slot::Desc ? "the description '" : "the tag '";
  const std::size_t slash = part.find_first_of("/\\");
  if (slash != Text::npos)
    throw Refusal{.field = std::string(field),
                  .reason = what + part + "' holds a '" + part[slash] + "', which would take the path elsewhere"};
  if (part == "." || part == "..")
    throw Refusal{.field = std::string(field), .reason = what + part + "' would take the path elsewhere"};
}

}  // namespace

bool IsPathField(const Kind& kind, int field) {
  const std::string_view name = kind.fields[static_cast<std::size_t>(field)].name;
  return std::find(std::begin(kPathFields), std::end(kPathFields), name) != std::end(kPathFields);
}

Template ParseTemplate(const GivenField& given, const Kind& kind, const ValueCharset& commandLine) {
  Template t{.field = given.field};
  const std::string field(kind.fields[static_cast<std::size_t>(given.field)].name);
  Text text;
  try {
    DecodeValue(commandLine, given.bytes, text);
  } catch (Refusal& r) {
    r.field = field;
    throw;
  }
  auto literal = [&](std::string_view piece) {
    // Neighbouring stretches of text join into one piece, as a brace that opens no placeholder
    // cuts the text in two.
    if (t.pieces.empty() || t.pieces.back().slot != Slot::Text) t.pieces.push_back({Slot::Text, {}});
    t.pieces.back().text += piece;
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find('{', at), close = open == Text::npos ? Text::npos : text.find('}', open);
    const std::string_view name = close == Text::npos ? std::string_view() : std::string_view(text).substr(open + 1, close - open - 1);
    // Only the text up to and including the brace is taken, so a placeholder behind it is still
    // found: "{x{tag}" gives the text "{" at first, then "x", then the tag.
    if (!IsName(name)) {  // no placeholder: a brace of the text's own
      const std::size_t to = open == Text::npos ? text.size() : open + 1;
      literal(std::string_view(text).substr(at, to - at));
      at = to;
      continue;
    }
    literal(std::string_view(text).substr(at, open - at));
    const auto known = std::find_if(std::begin(kSlots), std::end(kSlots), [&](const SlotName& s) { return s.name == name; });
    if (known == std::end(kSlots))
      throw Refusal{.field = field, .reason = "{" + std::string(name) + "} is none of {tag}, {TAG}, {tag_lower} and {desc}"};
    t.pieces.push_back({known->slot, {}});
    t.desc = t.desc || known->slot == Slot::Desc;
    t.fromList = true;
    at = close + 1;
  }
  return t;
}

// Appends to out without clearing it. Each part is checked before it is joined, so a refusal can
// leave out half filled.
void FillTemplate(const Template& t, const Kind& kind, const EchoArea& area, Text& out) {
  Text part;
  for (const TemplatePiece& piece : t.pieces) {
    switch (piece.slot) {
      case Slot::Text: out += piece.text; continue;
      case Slot::Tag: part = area.tag; break;
      case Slot::TagUpper: part = area.tag; std::transform(part.begin(), part.end(), part.begin(), Cp866Upper); break;
      case Slot::TagLower: part = area.tag; std::transform(part.begin(), part.end(), part.begin(), Cp866Lower); break;
      case Slot::Desc: part = area.desc; break;
    }
    CheckPathPart(t, kind, piece.slot, part);
    out += part;
  }
}

namespace {

// JAM and Squish bases are files named without their extensions; a Fido
// base is a directory of *.MSG files; a file area, a directory and its list.
constexpr AreaPlace kPlaces[] = {
    {"msgarea", "BasePath", 1, "BasePath=/bbs/msg/{tag_lower}"},
    {"msgarea", "BasePath", 2, "BasePath=/bbs/msg/{tag_lower}/"},
    {"msgarea", "BasePath", 3, "BasePath=/bbs/msg/{tag_lower}"},
    {"filearea", "DLPath", -1, "DLPath=/bbs/files/{tag_lower}/"},
    {"filearea", "FileList", -1, "FileList=/bbs/files/{tag_lower}/files.bbs"},
};

}  // namespace

// The pointers lead into the constant table and stay valid. For a file area both DLPath and
// FileList come back whatever baseItem is; a message area with base item 2 gets its one row, and
// with 0 or -1 none.
std::vector<const AreaPlace*> PlacesOf(const Kind& kind, int baseItem) {
  std::vector<const AreaPlace*> places;
  for (const AreaPlace& p : kPlaces)
    if (p.kind == kind.name && (p.baseItem < 0 || p.baseItem == baseItem)) places.push_back(&p);
  return places;
}

MaskResult Masked(const std::vector<std::string>& only, const std::vector<std::string>& except, const std::string& tag) {
  auto matches = [&](const std::string& mask) { return fnmatch(mask.c_str(), tag.c_str(), FNM_CASEFOLD) == 0; };
  // The --only masks are asked first, so a tag that fails them counts as NotOnly even where an
  // --except mask matches it too. An empty only takes every tag.
  if (!only.empty() && std::none_of(only.begin(), only.end(), matches)) return MaskResult::NotOnly;
  if (std::any_of(except.begin(), except.end(), matches)) return MaskResult::Excepted;
  return MaskResult::Taken;
}

namespace {

// The column descriptions begin in, as backbone lists align them.
constexpr std::size_t kDescColumn = 24;

}  // namespace

bool EchoListLine(const Kind& kind, std::span<const TextView> values, Text& line, std::string& why) {
  // The kind must have these three fields, since what FindField returns is used as an index
  // unchecked.
  const KindField& baseType = kind.fields[static_cast<std::size_t>(FindField(kind, "BaseType"))];
  const KindField& basePath = kind.fields[static_cast<std::size_t>(FindField(kind, "BasePath"))];
  const KindField& name = kind.fields[static_cast<std::size_t>(FindField(kind, "Name"))];
  // Item 0 of BaseType is Hudson.
  if (FindSectionChoice(baseType, values[baseType.value]) == 0) {
    why = "a Hudson area keeps no tag of its own (its BasePath is the whole base's)";
    return false;
  }
  TextView path = Trimmed(values[basePath.value]);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  // "/bbs/msg/net.soft/" has lost its last slash above and gives "net.soft"; a path of slashes
  // alone gives an empty tag, which is turned down below.
  const TextView tag = path.substr(path.find_last_of("/\\") == TextView::npos ? 0 : path.find_last_of("/\\") + 1);
  const TextView desc = Trimmed(values[name.value]);
  if (tag.empty()) why = "no BasePath to take its tag from";
  else if (tag.find(' ') != TextView::npos || HasUnprintable(tag)) why = "the last part of its BasePath, '" + Text(tag) + "', is no tag";
  else if (HasUnprintable(desc)) why = "its Name holds a control byte";
  // A set why is the sign of failure here, so the caller must pass it in empty.
  if (!why.empty()) return false;
  line.assign(tag);
  const auto same = [](char a, char b) { return Cp866Upper(a) == Cp866Upper(b); };
  if (desc.empty() || (desc.size() == tag.size() && std::equal(desc.begin(), desc.end(), tag.begin(), same)))
    return true;  // a list that names an area by its tag alone
  // A tag of 8 characters is padded to 24; one of 30 gets a single blank, so that tag and
  // description never run together.
  line.resize(std::max(line.size() + 1, kDescColumn), ' ');
  line += desc;
  return true;
}
