// Arbitrary key bytes pushed into the real program from the main menu on,
// in a fresh directory, until they run out, with clicks, turns of the wheel
// and pastes among them: a byte 255 and the next starts one (255, then
// 4k: a click at the next two bytes' cell; 4k+1 and 4k+2: the wheel up and
// down; 4k+3: a paste of as many of the following bytes as the byte after it
// says, up to 63). The program must not crash, write a cell outside the
// screen or leave a control file that is anything but whole sections.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/io_error.h"
#include "sandbox.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "section_checker.h"
#include "shell/main_menu.h"

namespace fs = std::filesystem;

static int Check(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzSandbox sandbox("keys");
  return sandbox.Run([&] { return Check(data, size); });
}

static int Check(const uint8_t* data, size_t size) {
  StartUp();
  // No '/' reaches the program: a control directory typed by the fuzzer then
  // stays a prefix of names in this directory instead of a path elsewhere.
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 3 < size) {
      const uint8_t kind = data[i + 1] % 4, x = data[i + 2] % kScreenWidth, y = data[i + 3] % kScreenHeight;
      if (kind < 3) {
        const PointerEvent::Kind kinds[] = {PointerEvent::Kind::Click, PointerEvent::Kind::WheelUp, PointerEvent::Kind::WheelDown};
        PushPointer({kinds[kind], x, y});
        i += 3;
      } else {
        const size_t n = std::min<size_t>(data[i + 2] % 64, size - (i + 3));
        std::string text;
        for (size_t k = 0; k < n; ++k)
          if (data[i + 3 + k] != '/') text += static_cast<char>(data[i + 3 + k]);
        PushPaste(text);
        i += 2 + n;
      }
      continue;
    }
    if (data[i] != '/') PushKeyByte(data[i]);
  }
  try {
    MainMenu();
  } catch (const NoMoreKeys&) {
  } catch (const IoErrorStop&) {
  }
  if (OffScreenWrites != 0) std::abort();
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".ctl" || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!CheckControlFile(name, bytes.str()).empty()) std::abort();
  }
  return 0;
}
