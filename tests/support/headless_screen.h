// The screen memory the menu leaves after keys, run headless in a
// directory: what a terminal showing the real program must show.
#pragma once

#include <filesystem>
#include <string>

#include "render/cells.h"

CellMemory ScreenAfter(const std::filesystem::path& dir, const std::string& keys);
