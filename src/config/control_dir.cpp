#include "config/control_dir.h"

#include <algorithm>
#include <cerrno>

#include "files/files.h"
#include "files/io_error.h"

Text ControlDir;
Text ControlDirShown;

namespace {

constexpr std::size_t kLoadedLength = 80;

// Reads up to readLength bytes of the first line and takes the first
// kLoadedLength of them; the length read.
std::size_t Load(std::size_t readLength) {
  RemoveStaleReplacements(kUtilCfg);
  const FileSearch found = FindOrdinaryFile(kUtilCfg);
  // A search that failed may hide a util.cfg: no save may go elsewhere.
  if (found == FileSearch::Failed) StopWithIoError(errno, IoAction::Read, kLoadOpen);
  std::size_t length = 0;
  if (found == FileSearch::Absent) {
    ControlDirShown = Text("Текущий каталог"_cp) + Text(27, ' ');
    ControlDir.clear();
  } else {
    ControlDirShown = ReadFirstLine(kUtilCfg, readLength);
    length = ControlDirShown.size();
    ControlDirShown.resize(std::min(length, kLoadedLength));
    ControlDir = ControlDirShown;
  }
  ApplyDisplayRule();
  return length;
}

}  // namespace

void LoadControlDir() { Load(kLoadedLength); }

std::size_t LoadControlDirWhole() { return Load(kControlDirLineTold + 1); }

void ApplyDisplayRule() {
  if (ControlDirShown.size() > 43) ControlDirShown = ControlDirShown.substr(0, 40) + "..";
}

void StoreControlDir() { ReplaceFile(kUtilCfg, ControlDir + "\r\n"); }

void ResetControlDir() {
  ControlDir.clear();
  ControlDirShown.clear();
}
