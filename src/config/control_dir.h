// The control directory: the prefix put before every control-file name,
// kept from one run to the next as the first line of util.cfg.
#pragma once

#include "screen/text.h"

extern Text ControlDir;       // used verbatim: blanks and all, never trimmed
extern Text ControlDirShown;  // what the menu writes after "Каталог:"

inline constexpr const char* kUtilCfg = "util.cfg";

// Loads ControlDir from util.cfg in the current directory: its first line's
// first 80 bytes, or none where there is no util.cfg. A search that fails
// stops the program, since a save would then go to the wrong directory.
void LoadControlDir();
// The same, for a command, which must know whether the line was longer than
// what the menu takes of it: the first line's whole length, up to one more
// than kControlDirLineTold; 0 without util.cfg.
inline constexpr std::size_t kControlDirLineTold = 4096;
std::size_t LoadControlDirWhole();
// A shown directory of more than 43 characters becomes its first 40 and "..".
void ApplyDisplayRule();
// Rewrites util.cfg with ControlDir as its one line, ended by CR LF: the old
// file or the new one afterwards, never a part, by a rename or in place
// (ReplaceFile tells which; the dialog's screens are the same either way).
void StoreControlDir();

void ResetControlDir();
