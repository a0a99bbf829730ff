// Arbitrary key bytes pushed into the real program from the main menu on,
// in a fresh directory, until they run out. The program must not crash,
// write a cell outside the screen or leave a control file that is anything
// but whole sections.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io_error.h"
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
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '/') PushKeyByte(data[i]);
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
