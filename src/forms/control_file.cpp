#include "forms/control_file.h"

#include "files/files.h"
#include "terminal/key_codes.h"
#include "screen/keyboard.h"
#include "screen/windows.h"
#include "config/control_dir.h"

std::string BuildSection(const ControlFile& file, std::span<const Text> values) {
  std::string out;
  out.reserve(512);
  out.append(file.leadLine).append("\r\n");
  out.append(file.header).append("\r\n");
  for (const KeyLine& line : file.keys) {
    out.append(line.key).append(line.blanks, ' ');
    const Text& value = values[line.field];
    switch (line.decor) {
      case Decor::Plain: out.append(value); break;
      case Decor::Quoted: out.append("\"").append(value).append("\""); break;
      case Decor::Plus: out.append("+").append(value); break;
    }
    out.append("\r\n");
  }
  return out;
}

namespace {

enum class SaveAnswer { Save, Back };

// The save question: "y" saves, "n" and Esc go back.
SaveAnswer AskSave() {
  DrawWindow(SaveQuestionWindow);
  SetColors(15, 4);
  MoveCursor(27, 11);
  WriteText("Сохранить настройки?(Y/N)"_cp);
  SetFocus(Cursor.x, Cursor.y);  // the answer's place, right after the question
  for (;;) {
    switch (GetKey()) {
      case 'y': return SaveAnswer::Save;
      case 'n': case kKeyEsc: return SaveAnswer::Back;
      default: break;  // read past; the box is not redrawn
    }
  }
}

void PathNotFoundBox() {
  SaveBox(SavedRect(SaveQuestionWindow));
  DrawWindow(PathNotFoundWindow);
  SetColors(14, 1);
  MoveCursor(30, 11);
  SetFocus(30, 11);  // the message, from its first character
  WriteText("Путь не найден!"_cp);
  // The key stays in the type-ahead: it is the menu's next key.
  WaitForKey();
  RestoreBox(SavedRect(SaveQuestionWindow));
}

// ControlDir + name, created or opened for appending, and the section
// written into it whole; after the path-not-found box, false.
bool OpenControlFile(const char* name, std::string_view section) {
  // The whole joined name: a longer one is valid here, and cutting it would
  // put the section into a file of another name.
  if (SaveIntoFile(ControlDir + name, [&](int) { return section; })) return true;
  PathNotFoundBox();
  return false;
}

}  // namespace

void SaveForm(const ControlFile& file, std::span<const Text> values) {
  if (AskSave() != SaveAnswer::Save) return;
  OpenControlFile(file.name, BuildSection(file, values));
}
