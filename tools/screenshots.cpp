// make screenshots: the README's pictures from the program's own screen memory.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "screen_svg.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path out = fs::absolute(argc > 1 ? argv[1] : "docs/screenshots");
  fs::create_directories(out);
  char tmpl[] = "/tmp/kestrel-shots-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  fs::current_path(work);  // no util.cfg: the menu shows the current directory
  for (const Screenshot& shot : kScreenshots) {
    std::ofstream(out / (std::string(shot.name) + ".svg"), std::ios::binary) << RenderScreenshot(shot);
    std::printf("%s\n", (out / (std::string(shot.name) + ".svg")).c_str());
  }
  fs::current_path("/");
  fs::remove_all(work);
  return 0;
}
