// The screen memory drawn as an SVG picture in the PC's 16 colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

std::string ScreenSvg(const std::array<uint8_t, 4000>& screen);

// The pictures of the README: name and keys from the main menu on, run
// headless in the current directory.
struct Screenshot {
  const char* name;
  const char* keys;
};
inline constexpr Screenshot kScreenshots[] = {
    {"main-menu", ""},
    {"file-area", "\r"},
    {"file-group", "P\r"},
    {"message-area", "PP\r"},
    {"message-group", "PPP\r"},
    {"access-level", "PPPP\r"},
    {"upgrade-conditions", "PPPPP\r"},
};
// The SVG of one of them (StartUp, the keys, until the program waits).
std::string RenderScreenshot(const Screenshot& shot);
