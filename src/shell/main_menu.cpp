/*
 * Runs the program's menu as a loop: draw the whole screen, let the user pick, run the chosen
 * form, and start again until Exit clears the screen for the farewell. StartUp puts the shared
 * values in order and has to come first, since the menu shows ControlDirShown. An item's place in
 * kMenuItems, counted from 1, ties the list, kExit and the cases of Run together.
 */
#include "shell/main_menu.h"

#include "config/version.h"
#include "forms/form_frame.h"
#include "forms/forms.h"
#include "screen/input_line.h"
#include "screen/keyboard.h"
#include "screen/pick_list.h"
#include "screen/screen.h"
#include "shell/change_dir_dialog.h"
#include "config/control_dir.h"

namespace {

constexpr TextView kMenuItems[] = {
    "Файловая область"_cp, "Файловая группа"_cp, "Почтовая область"_cp, "Почтовая группа"_cp,
    "Уровень доступа"_cp,  "Условия UPGRADER"_cp, "Сменить  каталог"_cp, "     Выход     "_cp,
};
constexpr int kExit = 8;

// The menu window is drawn with the screen; the list neither draws nor saves one.
constexpr PickListLayout kMenuList{.items = kMenuItems, .x = 30, .y0 = 8, .normal = {.fg = 12, .bg = 3},
                                   .highlight = {.fg = 14, .bg = 1}, .esc = EscRule::ChooseItem, .escItem = kExit};

void DrawMenuScreen() {
  SetColors(7, 0);
  ClearScreen();
  FillBox(0, 1, 79, 23, kGlyphLightShade, 7, 0);  // the backdrop
  SetColors(4, 7);
  MoveCursor(0, 0);
  WriteText(TitleLine);
  // Row 23 belongs to the backdrop too, so this title has to come after the FillBox.
  MoveCursor(0, 23);
  WriteText(TitleLine);
  DrawWindow(MenuWindow);
  DrawWindow(ControlDirWindow);
  SetColors(14, 4);
  MoveCursor(7, 4);
  WriteText("Каталог:"_cp);
  WriteText(ControlDirShown);
}

void Farewell() {
  SetColors(7, 0);
  ClearScreen();
  SetColors(15, 0);
  for (TextView line : FarewellLines) {
    WriteText(line);
    WriteLineEnd();
  }
}

void Run(int item) {
  switch (item) {
    case 1: FileAreaForm(); break;
    case 2: FileGroupForm(); break;
    case 3: MsgAreaForm(); break;
    case 4: MsgGroupForm(); break;
    case 5: LimitForm(); break;
    case 6: UpgradeForm(); break;
    case 7: ChangeDirDialog(); break;
  }
}

}  // namespace

const TextView FarewellLines[3] = {
    ""_cp,
    "Kestrel utilit " KESTREL_VERSION " - The Kestrel developers"_cp,
    "Have a nice kestrel..."_cp,
};

void StartUp() {
  ResetScreen();
  ResetKeyboard();
  // This empties what LoadControlDir fills, so it has to run before it.
  ResetControlDir();
  ResetFormValues();
  EscPressed = false;
  LoadControlDir();
  SetMsgAreaStartValues();
}

void MainMenu() {
  for (;;) {
    DrawMenuScreen();
    const int item = *PickList(kMenuList);
    // Esc gives item 8 as well, through escItem, so it leaves the menu just as Exit does.
    if (item == kExit) break;
    Run(item);
  }
  Farewell();
}
