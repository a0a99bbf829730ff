// Arbitrary bytes as util.cfg, then start-up and one menu screen shown on a
// terminal: nothing crashes and no raw control byte reaches the terminal.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "files/io_error.h"
#include "sandbox.h"
#include "render/render.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "config/control_dir.h"
#include "shell/main_menu.h"

static int Check(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzSandbox sandbox("cfg");
  return sandbox.Run([&] { return Check(data, size); });
}

static int Check(const uint8_t* data, size_t size) {
  {
    std::ofstream out("util.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    StartUp();
    MainMenu();
  } catch (const NoMoreKeys&) {
  } catch (const IoErrorStop&) {
    return 0;
  }
  if (ControlDir.size() > 80 || ControlDirShown.size() > 43 || OffScreenWrites != 0) std::abort();
  std::string out;
  ShownScreen shown;
  RenderScreen(ScreenMemory, Cursor, Focus, TerminalCaps{}, shown, out);
  // Escape sequences are ours (CSI ... final); every other byte below 32 is a move.
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e)) ++i;
    } else if ((b < 32 && b != '\b' && b != '\r' && b != '\n') || b == 0x7f) {
      std::abort();
    }
  }
  return 0;
}
