/*
 * Turns an echo list into control file sections, one for each area, by filling the FIELD=TEMPLATE
 * operands with the area's tag and description. The constructor parses the templates, Read runs
 * each listed area through Area and Build into one string of sections, and Decide picks from that
 * string what a given file still lacks. Hudson areas are built twice: in Read without a board
 * number, for the duplicate check, and in Decide with a number the file leaves free. Decide needs
 * the string Read returned, and the counts in CountText are final only after Decide.
 */
#include "script/echo_import.h"

#include <algorithm>

#include "files/files.h"
#include "files/io_error.h"
#include "files/stop.h"
#include "forms/section_reader.h"
#include "script/input_encoding.h"
#include "script/refusal.h"
#include "script/section_fields.h"
#include "text/charset.h"
#include "text/cp866.h"

namespace {

// The board numbers a Hudson base has room for.
constexpr int kHudsonBoards = 200;
// An index into the choices of BaseType. It is also what BaseItem gives when BaseType has no
// template, so areas are Hudson ones unless told otherwise.
constexpr int kHudsonItem = 0;  // BaseType's first item

// The words bring their own leading blank: Counted(2, " Hudson area", " Hudson areas") gives "2
// Hudson areas".
std::string Counted(long long n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

}  // namespace

// templateOf_ maps a field to its place in templates_, -1 where it has no template; CheckPlaces
// and BaseItem rely on it to tell which fields were given.
EchoImport::EchoImport(const Options& o, const Kind& kind, DuplicateGuard& guard)
    : o_(o), kind_(kind), guard_(guard), input_(InputShown(*o.echoListFile)),
      cp866_(OpenValueCharset("CP866")), templateOf_(kind.fields.size(), -1) {
  // The templates come on the command line, in the locale's charset
  // whatever the list's is.
  ValueCharset commandLine = OpenValueCharset(LocaleCodeset());
  commandLine.hintRussian = commandLine.utf8;
  std::vector<bool> taken(kind.fields.size());
  // The first operand is no template, so the loop starts at the second.
  for (std::size_t i = 1; i < o.operands.size(); ++i) {
    const auto given = ParseFieldArgument(kind, o.operands[i], commandLine, taken);
    if (!given) BadUsage(o.command, "'" + o.operands[i] + "' is not FIELD=TEMPLATE (the list is --echolist's)");
    templateOf_[static_cast<std::size_t>(given->field)] = static_cast<int>(templates_.size());
    templates_.push_back(ParseTemplate(*given, kind, commandLine));
  }
  const int name = FindField(kind, "Name");
  if (templateOf_[static_cast<std::size_t>(name)] < 0) {  // an area is called what the list says it is
    templateOf_[static_cast<std::size_t>(name)] = static_cast<int>(templates_.size());
    templates_.push_back({.field = name, .pieces = {{Slot::Desc, {}}}, .desc = true, .fromList = true});
  }
  baseTypeField_ = FindField(kind, "BaseType");
  boardNumField_ = FindField(kind, "BoardNum");
  // One base type for the whole list is checked before the list is read.
  const int base = baseTypeField_ < 0 ? -1 : templateOf_[static_cast<std::size_t>(baseTypeField_)];
  // A base type that takes nothing from the list is the same for every area, so an empty area is
  // enough to work it out and a missing template is reported at once. One that does depend on the
  // list is checked area by area in Area.
  if (base < 0 || !templates_[static_cast<std::size_t>(base)].fromList) CheckPlaces(BaseItem(EchoArea{}));
}

// The area's base type as an index into the choices of BaseType; -1 where the kind has no such
// field or the filled template names none of its choices.
int EchoImport::BaseItem(const EchoArea& area) const {
  if (baseTypeField_ < 0) return -1;
  const int t = templateOf_[static_cast<std::size_t>(baseTypeField_)];
  if (t < 0) return 0;  // the blank form's first item
  Text text;
  FillTemplate(templates_[static_cast<std::size_t>(t)], kind_, area, text);
  return FindChoice(kind_.fields[static_cast<std::size_t>(baseTypeField_)], text);  // -1: the section refuses it
}

// Refuses an area whose place on disk would be left blank: each field PlacesOf names for this base
// type must have a template.
void EchoImport::CheckPlaces(int baseItem) const {
  for (const AreaPlace* place : PlacesOf(kind_, baseItem)) {
    if (templateOf_[static_cast<std::size_t>(FindField(kind_, place->field))] >= 0) continue;
    const std::string bases =
        baseItem < 0 ? std::string("file areas")
                     : std::string(Trimmed(kind_.fields[static_cast<std::size_t>(baseTypeField_)].choices[static_cast<std::size_t>(baseItem)].sectionText)) +
                           " bases";
    throw Refusal{.field = std::string(place->field),
                  .reason = "no default for " + bases + ": give a template, such as '" + std::string(place->hint) + "'"};
  }
  // Decide hands out these numbers itself, and Build would otherwise give BoardNum twice, once
  // from the template and once from boardNum.
  if (baseItem == kHudsonItem && boardNumField_ >= 0 && templateOf_[static_cast<std::size_t>(boardNumField_)] >= 0)
    throw Refusal{.field = "BoardNum",
                  .reason = "Hudson areas are numbered from the board numbers 1-200 the file leaves free: give it no template"};
}

// Fills every template for one area and appends the section to out; the result says whether a
// description was cut. A boardNum of 0 leaves BoardNum out, as Read does before the file is known.
bool EchoImport::Build(const EchoArea& area, int boardNum, std::string& out, std::vector<Text>* values) const {
  std::vector<Text> texts(kind_.fields.size());
  std::vector<GivenField> given;
  bool cut = false;
  for (const Template& t : templates_) {
    Text& text = texts[static_cast<std::size_t>(t.field)];
    FillTemplate(t, kind_, area, text);
    const KindField& field = kind_.fields[static_cast<std::size_t>(t.field)];
    // Only free text that uses the description can be cut. A choice cut short would name something
    // else and a path would lead elsewhere, so those go on to AppendSection at full length.
    if (t.desc && field.choices.empty() && text.size() > field.maxLen && !IsPathField(kind_, t.field)) {
      if (!o_.cut)
        throw Refusal{.field = std::string(field.name), .reason = std::to_string(text.size()) + " characters, at most " +
                                                                 std::to_string(field.maxLen) + " (--cut cuts it there)"};
      // For a field of 60, a text of 75 is cut to 60; if the 60th character is a blank, it goes
      // too and 59 remain.
      text.resize(field.maxLen);
      while (!text.empty() && text.back() == ' ') text.pop_back();  // no blank left hanging where it was cut
      cut = true;
    }
    given.push_back({t.field, text});
  }
  if (boardNum > 0) {
    texts[static_cast<std::size_t>(boardNumField_)] = std::to_string(boardNum);
    given.push_back({boardNumField_, texts[static_cast<std::size_t>(boardNumField_)]});
  }
  // The texts are in CP866 by now, whatever charset the list or the command line came in, so they
  // are passed on under cp866_.
  AppendSection(kind_, given, cp866_, out, values);
  return cut;
}

void EchoImport::Area(long long line, std::string_view tagBytes, std::string_view descBytes, const ValueCharset& charset,
                      std::string& out) {
  EchoArea area{.line = line};
  DecodeValue(charset, tagBytes, area.tag);
  if (!IsLetterOrDigit(area.tag[0])) return;  // a line of a frame, a bullet: no area
  DecodeValue(charset, descBytes, area.desc);
  if (area.desc.empty()) area.desc = area.tag;
  // The masks are matched against the tag in the locale's charset, as they were typed. They come
  // before the check for repeats, so a tag left out by a mask is counted under that mask each time
  // and not as listed twice.
  switch (Masked(o_.only, o_.except, ForLocale(area.tag))) {
    case MaskResult::NotOnly: ++notOnly_; return;
    case MaskResult::Excepted: ++excepted_; return;
    case MaskResult::Taken: break;
  }
  // Tags are compared in lower case, so "Fido.Talk" and "FIDO.TALK" are one area.
  Text lower = area.tag;
  std::transform(lower.begin(), lower.end(), lower.begin(), Cp866Lower);
  if (!tags_.insert(std::move(lower)).second) {  // the same area again: the first line holds
    ++listedTwice_;
    return;
  }
  const int base = BaseItem(area);
  CheckPlaces(base);
  const std::size_t from = out.size();
  std::vector<Text> values;
  // Built even for a Hudson area, whose number is still open: the guard needs its values, and its
  // bytes keep the offsets of the other rows right.
  const bool cut = Build(area, 0, out, &values);
  try {
    guard_.AddRow(values, line, out, from);
  } catch (Refusal& r) {
    // A repeated tag was dropped above, so two areas that clash here have different tags, and the
    // advice fits. The exception is caught by reference, so the rethrow carries the longer reason.
    r.reason += " under another tag: tell them apart by a template, or leave one out with --except";
    throw;
  }
  // One entry for each row the guard keeps, in the same order, since Decide asks guard_.InFile by
  // this index; a guard that drops repeated rows would put the two out of step. The size of
  // hudson_ is taken before the area is pushed, and so is its index there.
  rows_.push_back({from, cut, base == kHudsonItem ? static_cast<int>(hudson_.size()) : -1});
  if (base == kHudsonItem) hudson_.push_back(std::move(area));
}

std::string EchoImport::Read(const ValueCharset& byDefault, const ScriptStreams& io) {
  const std::string& name = *o_.echoListFile;
  std::string sections;
  InputEncoding encoding;
  ValueCharset charset = byDefault;
  bool first = true;
  EchoListReader reader(kind_.name == "filearea", [&](long long line, std::string_view tag, std::string_view desc) {
    // The byte-order mark is known only once input has been read, so the charset is settled when
    // the first area arrives and kept for the rest.
    if (first) charset = CharsetOfInput(encoding.mark, o_.charset, byDefault);  // the whole list's: no line
    first = false;
    try {
      Area(line, tag, desc, charset, sections);
    } catch (Refusal& r) {
      r.row = line;
      r.rowWord = "line";
      throw;
    }
  });
  ReadCommandInput(name, io.in, [&](int fd) {
    ReadEncoded(fd, encoding, [&](std::string_view text) { reader.Feed(text); });
    reader.Finish();
  });
  return sections;
}

std::vector<bool> EchoImport::UsedBoardNumbers(int fd) const {
  // One more than the board numbers, so that a number is its own index; place 0 is not used.
  std::vector<bool> used(kHudsonBoards + 1);
  if (fd < 0) return used;
  const KindField& baseType = kind_.fields[static_cast<std::size_t>(baseTypeField_)];
  const uint8_t base = baseType.value, number = kind_.fields[static_cast<std::size_t>(boardNumField_)].value;
  std::vector<TextView> values(kind_.valueCount);
  SectionReader reader(kind_.file, [&](const SectionRead& section) {
    SectionValues(kind_, section, values);
    // Only Hudson sections take up a number; the same BoardNum in a section of another base type
    // leaves it free.
    if (FindSectionChoice(baseType, values[base]) != kHudsonItem) return;
    const TextView n = Trimmed(values[number]);
    // At most six digits, so std::stoi cannot overflow. "007" counts as 7, while 0, 201 or a blank
    // value marks nothing.
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != TextView::npos) return;
    const int board = std::stoi(std::string(n));
    if (board >= 1 && board <= kHudsonBoards) used[static_cast<std::size_t>(board)] = true;
  });
  ReadSections(fd, kToTheEnd, kSaveRead, reader, /*stoppable=*/false);
  return used;
}

// The guard decides first, because InFile below speaks of its last Decide. With Hudson areas left
// to add, the sections are put together again in out_, and the view returned holds until the next
// call.
std::string_view EchoImport::Decide(int fd, const std::string& path, const std::string& sections) {
  const std::string_view kept = guard_.Decide(fd, path, sections);
  if (hudson_.empty()) return kept;
  const std::vector<bool> used = UsedBoardNumbers(fd);
  std::vector<int> free;
  // In rising order, and handed out in the list's order: where the file uses 1, 2 and 4, three new
  // areas get 3, 5 and 6.
  for (int n = 1; n <= kHudsonBoards; ++n)
    if (!used[static_cast<std::size_t>(n)]) free.push_back(n);
  std::size_t wanted = 0;
  // Areas the file already holds need no number and are not counted.
  for (std::size_t r = 0; r < rows_.size(); ++r) wanted += rows_[r].hudson >= 0 && !guard_.InFile(r);
  if (wanted > free.size())
    throw Refusal{.reason = Counted(static_cast<long long>(wanted), " Hudson area", " Hudson areas") + " to add, and " +
                            std::to_string(free.size()) + " of the board numbers 1-200 free in ",
                  .input = input_,
                  .file = path};
  out_.clear();
  std::size_t next = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (guard_.InFile(r)) continue;
    if (rows_[r].hudson >= 0) {
      // The check above makes sure that free does not run out. Whether the description was cut is
      // already in rows_, so the result is not used.
      Build(hudson_[static_cast<std::size_t>(rows_[r].hudson)], free[next++], out_, nullptr);
      continue;
    }
    const std::size_t to = r + 1 < rows_.size() ? rows_[r + 1].from : sections.size();
    out_.append(sections, rows_[r].from, to - rows_[r].from);
  }
  return out_;
}

// Areas passed over by a mask or listed twice never reached rows_, so only those found in the file
// are taken off.
long long EchoImport::Added() const { return static_cast<long long>(rows_.size()) - guard_.SkippedInFile(); }

std::string EchoImport::CountText(bool dryRun) const {
  long long cut = 0;
  // Counts the cuts in areas that go in; a cut in one the file already holds changes nothing
  // there.
  for (std::size_t r = 0; r < rows_.size(); ++r) cut += rows_[r].cut && !guard_.InFile(r);
  std::string text = std::to_string(Added()) + (dryRun ? " would be added, " : " added, ") +
                     std::to_string(guard_.SkippedInFile()) + " already there";
  if (listedTwice_ > 0) text += ", " + std::to_string(listedTwice_) + " listed twice";
  if (notOnly_ > 0) text += ", " + std::to_string(notOnly_) + " left out by --only";
  if (excepted_ > 0) text += ", " + std::to_string(excepted_) + " left out by --except";
  if (cut > 0) text += ", " + Counted(cut, " description cut", " descriptions cut");
  return text + "\n";
}

void CheckEchoListOptions(const Options& o, const Kind& kind) {
  if (!o.echoListFile) {
    // Without a list these options would have no effect, so they are refused; the message names
    // the first one given, in the order --only, --except, --cut.
    if (!o.only.empty() || !o.except.empty() || o.cut)
      BadUsage(o.command, std::string(!o.only.empty() ? "--only" : !o.except.empty() ? "--except" : "--cut") +
                              " is for import --echolist");
    return;
  }
  if (!TakesEchoList(kind)) BadUsage(o.command, "--echolist is for msgarea and filearea");
  if (o.separator) BadUsage(o.command, "--separator is for CSV files, not for --echolist");
  if (o.allowDuplicates)
    BadUsage(o.command, "--allow-duplicates is not for --echolist: the areas the file holds already are always left out");
}

// The range 1-200, the default for Name and the fields without one are written out here by hand,
// and must change along with kHudsonBoards, the constructor and what PlacesOf asks for.
std::string EchoListHelp() {
  return "With --echolist, FILE is a network's echo list, KIND msgarea or filearea: an\n"
         "area a line, 'TAG description' (and 'AREA tag level flags description' for\n"
         "file echoes); lines that begin with neither a letter nor a digit are passed\n"
         "over. The fields come from FIELD=TEMPLATE, where {tag}, {TAG}, {tag_lower}\n"
         "and {desc} stand for the area's tag as written, in upper and in lower case,\n"
         "and its description (the tag where there is none). Name is {desc} unless\n"
         "given; BasePath (JAM, Fido and Squish bases), DLPath and FileList have no\n"
         "default; Hudson areas take the board numbers of 1-200 the file leaves free;\n"
         "every other field is empty, as in a blank form. The areas the file holds\n"
         "already are left out, and a tag listed twice is taken once.\n"
         "      --echolist=FILE  read FILE (- for standard input) as an echo list\n"
         "      --only=MASK      only the tags a shell pattern matches, case aside;\n"
         "                       given again, any of them\n"
         "      --except=MASK    not the tags a shell pattern matches; again for more\n"
         "      --cut            cut a description too long for its field at the\n"
         "                       field's length, instead of refusing the list\n\n";
}
