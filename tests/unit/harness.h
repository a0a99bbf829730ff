// Shared pieces of the headless tests: a fresh program and a fresh
// directory for every test, keys pushed as the keyboard delivers them, and
// the screen memory read back as text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "files/io_error.h"
#include "scratch_dir.h"
#include "screen/input_line.h"
#include "render/render.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "shell/main_menu.h"

namespace fs = std::filesystem;

// CP866 bytes of a UTF-8 text (for keys typed and values expected).
inline std::string Cp(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = 0;
    EXPECT_EQ(DecodeUtf8(utf8.substr(i), cp, len), Utf8::Complete) << "not UTF-8 at " << i;
    const int byte = cp < 0x80 ? static_cast<int>(cp) : Cp866FromUnicode(cp);  // control bytes as they are
    EXPECT_GE(byte, 0) << "no CP866 byte for U+" << std::hex << static_cast<int>(cp);
    out += static_cast<char>(byte);
    i += len;
  }
  return out;
}

// The glyphs of cells x1..x2 of row y, as UTF-8.
inline std::string RowText(int y, int x1 = 0, int x2 = kScreenWidth - 1) {
  std::string out;
  for (int x = x1; x <= x2; ++x) out.append(GlyphUtf8(CellChar(x, y)));
  return out;
}

// Sets or clears a file attribute (chattr +i makes a file immutable, even to root).
inline bool Chattr(const char* flag, const fs::path& p) {
  return std::system(("chattr " + std::string(flag) + " '" + p.string() + "' 2>/dev/null").c_str()) == 0;
}

// A full disk: a 16 kB tmpfs mounted on ./small holding small/name with
// bytes, then filled, so that a save that needs one more page finds none.
// Unmounted when it goes; mounted is false where no tmpfs can be mounted.
struct FullDisk {
  FullDisk(const std::string& name, std::string_view bytes) {
    fs::create_directory("small");
    mounted = std::system("mount -t tmpfs -o size=16k tmpfs small 2>/dev/null") == 0;
    if (!mounted) return;
    std::ofstream("small/" + name, std::ios::binary) << bytes;
    std::ofstream("small/filler", std::ios::binary) << std::string(12 * 1024, 'f');
    for (int i = 0; fs::space("small").available > 0 && i < 64; ++i)
      std::ofstream("small/more" + std::to_string(i), std::ios::binary) << std::string(512, 'm');
  }
  ~FullDisk() {
    if (mounted) std::system("umount small 2>/dev/null");
  }
  bool mounted = false;
};

// What a test leaves behind is its own temporary directory, the current one.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(scratch_.path());
    StartUp();
  }
  void TearDown() override { fs::current_path(old_); }
  // Keys as typed: UTF-8 text becomes CP866 bytes.
  static void Type(std::string_view utf8) { PushKeyBytes(Cp(utf8)); }
  static void Keys(std::string_view bytes) { PushKeyBytes(bytes); }

  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }

  // Runs a procedure until it has used every key pushed; the screen is then
  // as it was at the moment it asked for one more.
  template <typename F>
  static void RunUntilKeysRunOut(F procedure) {
    EXPECT_THROW(procedure(), NoMoreKeys);
  }

  ScratchDir scratch_{"test"};
  fs::path old_;
};
