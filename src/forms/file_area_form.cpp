// The file-area form: the only one that Esc abandons, from any of its
// inputs or its pick list.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/form_tables.h"
#include "forms/forms.h"

namespace {

using namespace filearea;

constexpr TextView kScanStored[] = {"YES", "NO"};
constexpr PickField kScanPick{.list = ScanNewFilesPick, .stored = kScanStored, .rewritesRow = false};

// The path slots are 36 cells for 40-character inputs: a long path runs on
// past the slot. The security slots are 6 cells for 6 characters.
constexpr FormLine kLines[] = {
    {.label = "Название области:"_cp, .x = 5, .y = 4, .slotFirst = 22, .slotLast = 62, .maxLen = 40, .field = Name},
    {.label = "Путь к области:"_cp, .x = 5, .y = 6, .slotFirst = 20, .slotLast = 55, .maxLen = 40, .field = DLPath},
    {.label = "Путь к файллисту:"_cp, .x = 5, .y = 8, .slotFirst = 22, .slotLast = 57, .maxLen = 40, .field = FileList},
    {.label = "Путь закачки:"_cp, .x = 5, .y = 10, .slotFirst = 18, .slotLast = 53, .maxLen = 40, .field = ULPath},
    {.label = "Уровень доступа для скачки:"_cp, .x = 5, .y = 12, .slotFirst = 32, .slotLast = 37, .maxLen = 6, .field = DlSecurity},
    {.label = "Уровень доступа для файллиста:"_cp, .x = 5, .y = 14, .slotFirst = 35, .slotLast = 40, .maxLen = 6, .field = ListSecurity},
    {.label = "Сканировать на новые файлы?:"_cp, .x = 25, .y = 15, .field = ScanText, .pick = &kScanPick},
};

constexpr KeyLine kKeys[] = {
    {.key = "Name", .blanks = 11, .field = Name, .decor = Decor::Quoted},
    {.key = "DLPath", .blanks = 9, .field = DLPath},
    {.key = "FileList", .blanks = 7, .field = FileList},
    {.key = "ULPath", .blanks = 9, .field = ULPath},
    {.key = "Scan_NewFiles", .blanks = 2, .field = ScanText},
    {.key = "Dl_Security", .blanks = 4, .field = DlSecurity},
    {.key = "List_Security", .blanks = 2, .field = ListSecurity},
};

}  // namespace

constexpr FormLayout FileAreaLayout{.window = FileAreaFormWindow, .title = "[ Бланк создания файловых областей ]"_cp, .titleX = 20, .lines = kLines};
constexpr ControlFile FileAreaFile{.name = "filearea.ctl", .leadLine = "", .header = "[FileArea]", .keys = kKeys};

void FileAreaForm() {
  auto& values = FileAreaValues.text;
  DrawForm(FileAreaLayout, values);
  // The flag word is not redrawn during this use: it shows the earlier choice.
  SetColors(11, 1);
  MoveCursor(35, 16);
  WriteText(FileAreaValues.ScanNewFilesFlag ? "TRUE" : "FALSE");

  if (!AskFields(FileAreaLayout, values, /*escAbandons=*/true)) return;
  FileAreaValues.ScanNewFilesFlag = values[ScanText] == "YES";
  // The save box covers the pick list's window but for its top frame row.
  SaveForm(FileAreaFile, values);
}
