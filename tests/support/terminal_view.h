// The screen memory as a real terminal emulator shows it: the renderer's
// bytes fed to libvterm, every cell compared with what the PC would show.
#pragma once

#include <gtest/gtest.h>

#include "render/render.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "cell_check.h"
#include "vterm_screen.h"

// Checks every cell of the picture; returns how many differ (reported once each, up to a few).
inline int ExpectTerminalShows(const VtermScreen& term, const std::array<uint8_t, kScreenBytes>& screen,
                               const ViewOptions& o, const std::string& what) {
  const std::vector<std::string> wrong = WrongCells(term, screen, o);
  for (std::size_t i = 0; i < wrong.size() && i < 5; ++i) ADD_FAILURE() << what << ": " << wrong[i];
  return static_cast<int>(wrong.size());
}
