#include "shell/change_dir_dialog.h"

#include "screen/input_line.h"
#include "screen/windows.h"
#include "config/control_dir.h"

void ChangeDirDialog() {
  SaveBox(SavedRect(ChangeDirWindow));
  DrawWindow(ChangeDirWindow);
  SetColors(14, 1);
  MoveCursor(7, 9);
  WriteText("Сменить каталог:"_cp);
  FillBox(23, 9, 73, 9, kGlyphLightShade, 0, 7);
  // Esc ends the input like Enter: the text typed so far is the new prefix.
  const Text typed = InputLine(23, 9, 50);
  ControlDirShown = typed;
  RestoreBox(SavedRect(ChangeDirWindow));
  ControlDir = typed;
  ApplyDisplayRule();
  StoreControlDir();
}
