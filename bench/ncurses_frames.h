// The program's frames beside ncurses's: the same pictures, cell for cell,
// drawn by the real binary and by the ncursesw peer (kestrel_ncurses_peer),
// each through a pseudo-terminal, and the bytes of every frame set side by
// side, with whiptail's where its screens are alike. Both streams are read
// back through libvterm; a frame whose picture differs from the screen
// memory is not counted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct FrameRow {
  std::string figure, measured, target;
  std::optional<bool> holds;  // nullopt: a figure only
};

// The rows for TERM=term: one per frame and a total. binary is the program,
// peer the ncurses peer; scratch a directory to work in.
std::vector<FrameRow> FramesBesideNcurses(const std::string& binary, const std::string& peer,
                                          const std::filesystem::path& scratch, const char* term);
