// The program's arguments: none runs the menu, and so does --no-mouse,
// which leaves the mouse to the terminal; --help and --version answer on
// standard output; anything else is a usage error.
#pragma once

#include <optional>

// The exit status when the arguments were answered without the menu
// (0 after --help or --version, 2 after a usage error), nullopt when there
// are none and the menu is to run. Writes nothing to the terminal but plain
// lines on stdout or stderr.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);
