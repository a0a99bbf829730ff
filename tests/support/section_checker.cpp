/*
 * Checks that a control file's text is a run of complete sections in a fixed layout chosen by the
 * file's name. Check splits the bytes into CR LF lines, requires a line count that divides evenly
 * into sections, then compares lead, header and keys in order and tests each value by its key's
 * decor. The first mismatch ends the check and is returned as text; an empty string means success.
 */
#include "section_checker.h"

#include <vector>

namespace {

struct Key {
  const char* prefix;  // key and its blanks
  char decor;          // 0, '"' (quoted) or '+'
};

struct Layout {
  const char* file;
  const char* lead;
  const char* header;
  std::vector<Key> keys;
};

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {"filearea.ctl", "", "[FileArea]",
       {{"Name           ", '"'}, {"DLPath         ", 0}, {"FileList       ", 0}, {"ULPath         ", 0},
        {"Scan_NewFiles  ", 'S'}, {"Dl_Security    ", 0}, {"List_Security  ", 0}}},
      {"fgroups.ctl", ";", "[FileGroup]", {{"Name           ", '"'}, {"Group_Tag      ", 0}, {"Show_Security  ", 0}}},
      {"mgroups.ctl", ";", "[MsgGroup]", {{"Name           ", '"'}, {"Group_Tag      ", 0}, {"Show_Security  ", 0}}},
      {"msgarea.ctl", "", "[MsgArea]",
       {{"Name           ", '"'}, {"UseAddress     ", 0}, {"Origin         ", '"'}, {"BaseType       ", 'B'},
        {"BasePath       ", 0}, {"BoardNum       ", 0}, {"Scan_PrivMail  ", 'M'}, {"Read_Security  ", 0},
        {"Write_Security ", 0}, {"SysOp_Security ", 0}}},
      {"limits.ctl", ";", "[Limit]",
       {{"Level         ", 0}, {"TimeLimit     ", 0}, {"KBLimit       ", 0}, {"Login_Time    ", 0},
        {"Max_Session   ", 0}}},
      {"upgrader.ctl", ";", "[Upgrade]",
       {{"Reason         ", 'R'}, {"Inform_Via     ", 'I'}, {"FileName       ", 0}, {"Security       ", '+'},
        {"Check          ", 0}}},
  };
  return layouts;
}

bool Printable(std::string_view v) {
  // The cast keeps bytes from 128 up from counting as negative where char is signed, so they pass.
  for (char c : v)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

bool Wrapped(std::string_view v, std::string_view open, std::string_view close) {
  // The length is tested first so that the two ends cannot overlap: a lone quote mark is not a
  // quoted value, two of them are an empty one.
  return v.size() >= open.size() + close.size() && v.substr(0, open.size()) == open &&
         v.substr(v.size() - close.size()) == close;
}

// Whether value is a possible value under a key of this decor.
bool ValueFits(char decor, std::string_view v) {
  switch (decor) {
    case '"': return Wrapped(v, "\"", "\"");
    case '+': return Wrapped(v, "+", "");
    case 'S': return v == "YES" || v == "NO";
    case 'B': return v == "Hudson " || v == "JAM   " || v == "Fido  " || v == "Squish";
    // Trailing blanks count: NO passes under S without one, and here only with one.
    case 'M': return v == "YES" || v == "NO ";
    case 'R': return v == "BirthDay" || Wrapped(v, "Call (", ")") || Wrapped(v, "Data (", ")");
    case 'I': return v == "Display" || Wrapped(v, "Message (", ")");
    default: return true;
  }
}

std::string Check(std::string_view fileName, std::string_view bytes, int& sections) {
  const Layout* layout = nullptr;
  for (const Layout& l : Layouts())
    if (fileName.size() >= std::string_view(l.file).size() &&
        fileName.substr(fileName.size() - std::string_view(l.file).size()) == l.file)
      layout = &l;
  if (!layout) return "no layout for " + std::string(fileName);
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  // A CR or LF standing alone stays inside its line and fails later, in a comparison or in
  // Printable.
  while (at < bytes.size()) {
    const auto end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) return "the last line has no CR LF";
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  // Lead, header and one line per key: filearea.ctl has 7 keys, so 9 lines a section, and 18 lines
  // are two sections. Empty bytes pass as zero sections.
  const std::size_t per = 2 + layout->keys.size();
  if (lines.size() % per != 0) return "a section is cut: " + std::to_string(lines.size()) + " lines";
  sections = 0;
  for (std::size_t s = 0; s < lines.size(); s += per, ++sections) {
    const std::string where = " in section " + std::to_string(sections + 1);
    if (lines[s] != layout->lead) return "lead line" + where;
    if (lines[s + 1] != layout->header) return "header" + where;
    for (std::size_t k = 0; k < layout->keys.size(); ++k) {
      const std::string_view line = lines[s + 2 + k];
      const std::string_view prefix = layout->keys[k].prefix;
      // A line shorter than the prefix fails here too, which keeps the substr below within range.
      if (line.substr(0, prefix.size()) != prefix) return "key " + std::string(prefix) + where;
      const std::string_view value = line.substr(prefix.size());
      if (!Printable(value) || !ValueFits(layout->keys[k].decor, value))
        return "value of " + std::string(prefix) + where;
    }
  }
  return "";
}

}  // namespace

std::string CheckControlFile(std::string_view fileName, std::string_view bytes) {
  int sections = 0;
  return Check(fileName, bytes, sections);
}

int CountSections(std::string_view fileName, std::string_view bytes) {
  int sections = 0;
  return Check(fileName, bytes, sections).empty() ? sections : -1;
}
