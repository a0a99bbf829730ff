// Saving a form: the save question, the section layout and the append to
// the form's control file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "screen/text.h"

enum class Decor : uint8_t { Plain, Quoted, Plus };

// key, blanks, value (quoted, or after a "+"), CR LF.
struct KeyLine {
  TextView key;
  uint8_t blanks;
  uint8_t field;  // the FormValues entry written
  Decor decor = Decor::Plain;
};

struct ControlFile {
  const char* name;  // joined to ControlDir with nothing between
  TextView leadLine;  // ";" or empty
  TextView header;    // "[FileGroup]" …
  std::span<const KeyLine> keys;
};

// The bytes of one section: lead line, header, key lines, each with CR LF.
std::string BuildSection(const ControlFile& file, std::span<const Text> values);

// The red "Сохранить настройки?(Y/N)" box; on "y" the section appended to
// ControlDir + the form's control file, or "Путь не найден!" where it cannot
// be opened. "n" and Esc go back without a save.
void SaveForm(const ControlFile& file, std::span<const Text> values);
