#include "config/control_dir.h"

#include <cerrno>

#include "files/files.h"
#include "files/io_error.h"

Text ControlDir;
Text ControlDirShown;

namespace {
constexpr std::size_t kLoadedLength = 80;
}  // namespace

void LoadControlDir() {
  RemoveStaleReplacements(kUtilCfg);
  const FileSearch found = FindOrdinaryFile(kUtilCfg);
  // A search that failed may hide a util.cfg: no save may go elsewhere.
  if (found == FileSearch::Failed) StopWithIoError(errno, IoAction::Read, kLoadOpen);
  if (found == FileSearch::Absent) {
    ControlDirShown = Text("Текущий каталог"_cp) + Text(27, ' ');
    ControlDir.clear();
  } else {
    ControlDirShown = ReadFirstLine(kUtilCfg, kLoadedLength);
    ControlDir = ControlDirShown;
  }
  ApplyDisplayRule();
}

void ApplyDisplayRule() {
  if (ControlDirShown.size() > 43) ControlDirShown = ControlDirShown.substr(0, 40) + "..";
}

void StoreControlDir() { ReplaceFile(kUtilCfg, ControlDir + "\r\n"); }

void ResetControlDir() {
  ControlDir.clear();
  ControlDirShown.clear();
}
