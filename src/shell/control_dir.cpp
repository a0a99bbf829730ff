/*
 * Keeps the control directory twice: ControlDir, the one that is stored, and ControlDirShown,
 * which ApplyDisplayRule may shorten for the screen.
 */
#include "shell/control_dir.h"

#include "platform/files.h"

Text ControlDir;
Text ControlDirShown;

namespace {
constexpr TextView kTitle =
    "        Kestrel utilit version 2.8beta  (c) The Kestrel developers              "_cp;
static_assert(kTitle.size() == 80);
constexpr std::size_t kLoadedLength = 80;
}  // namespace

const TextView TitleLine = kTitle;

void LoadControlDir() {
  if (FindOrdinaryFile(kUtilCfg) != FileSearch::Found) {
    ControlDirShown = Text("Текущий каталог"_cp) + Text(27, ' ');
    ControlDir.clear();
  } else {
    ControlDirShown = ReadFirstLine(kUtilCfg, kLoadedLength);
    // Copied before the display rule below can cut the text.
    ControlDir = ControlDirShown;
  }
  ApplyDisplayRule();
}

void ApplyDisplayRule() {
  // 44 characters become 40 and two dots; 43 stay whole.
  if (ControlDirShown.size() > 43) ControlDirShown = ControlDirShown.substr(0, 40) + "..";
}

void StoreControlDir() { ReplaceFile(kUtilCfg, ControlDir + "\r\n"); }

void ResetControlDir() {
  ControlDir.clear();
  ControlDirShown.clear();
}
