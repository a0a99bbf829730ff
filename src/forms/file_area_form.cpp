// The file-area form: the only one that Esc abandons, from any of its
// inputs or its pick list.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/forms.h"

namespace {

using namespace filearea;

constexpr TextView kScanStored[] = {"YES", "NO"};
constexpr PickField kScanPick{ScanNewFilesPick, kScanStored, /*rewritesRow=*/false};

// The path slots are 36 cells for 40-character inputs: a long path runs on
// past the slot. The security slots are 6 cells for 6 characters.
constexpr FormLine kLines[] = {
    {"Название области:"_cp, 5, 4, 22, 62, 40, Name},
    {"Путь к области:"_cp, 5, 6, 20, 55, 40, DLPath},
    {"Путь к файллисту:"_cp, 5, 8, 22, 57, 40, FileList},
    {"Путь закачки:"_cp, 5, 10, 18, 53, 40, ULPath},
    {"Уровень доступа для скачки:"_cp, 5, 12, 32, 37, 6, DlSecurity},
    {"Уровень доступа для файллиста:"_cp, 5, 14, 35, 40, 6, ListSecurity},
    {"Сканировать на новые файлы?:"_cp, 25, 15, 0, 0, 0, ScanText, &kScanPick},
};

constexpr KeyLine kKeys[] = {
    {"Name", 11, Name, Decor::Quoted},
    {"DLPath", 9, DLPath},
    {"FileList", 7, FileList},
    {"ULPath", 9, ULPath},
    {"Scan_NewFiles", 2, ScanText},
    {"Dl_Security", 4, DlSecurity},
    {"List_Security", 2, ListSecurity},
};

constexpr FormLayout kLayout{W5, "[ Бланк создания файловых областей ]"_cp, 20, kLines};
constexpr ControlFile kFile{"filearea.ctl", "", "[FileArea]", kKeys};

}  // namespace

void FileAreaForm() {
  auto& values = FileAreaValues.text;
  DrawForm(kLayout, values);
  // The flag word is not redrawn during this use: it shows the earlier choice.
  SetColors(11, 1);
  MoveCursor(35, 16);
  WriteText(FileAreaValues.ScanNewFilesFlag ? "TRUE" : "FALSE");

  if (!AskFields(kLayout, values, /*escAbandons=*/true)) return;
  FileAreaValues.ScanNewFilesFlag = values[ScanText] == "YES";
  // The save box covers the pick list's window but for its top frame row.
  SaveForm(kFile, values);
}
