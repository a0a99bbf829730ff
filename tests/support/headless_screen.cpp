/*
 * Plays queued keys through the menu in-process, then returns the global screen memory.
 */
#include "headless_screen.h"

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/main_menu.h"

CellMemory ScreenAfter(const std::filesystem::path& dir, const std::string& keys) {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  StartUp();
  PushKeyBytes(keys);
  try {
    MainMenu();
  } catch (const NoMoreKeys&) {
  }
  // Reached whether the menu returns or NoMoreKeys ends it.
  std::filesystem::current_path(old);
  return ScreenMemory;
}
