// A real terminal emulator (libvterm) that the tests feed the program's
// bytes to and read cells back from: glyph, colours, attributes, cursor.
//
// A terminal set to another charset is modelled as a UTF-8 emulator behind
// a charset converter, as luit serves xterm: escape sequences are ASCII and
// pass unchanged, every other byte (or, in a multibyte charset such as
// GB18030, every sequence of bytes) becomes its character.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class VtermScreen {
 public:
  struct Cell {
    char32_t ch = ' ';
    int fg = -1, bg = -1;  // PC colour numbers 0-15; -1 the terminal's default
    bool bold = false, underline = false, blink = false, reverse = false;
  };

  // codeset: the charset the terminal takes bytes in ("UTF-8", "KOI8-R" …).
  VtermScreen(int cols = 80, int rows = 25, const std::string& codeset = "UTF-8");
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  // The window made another size, as its user would drag it.
  void Resize(int cols, int rows);
  Cell At(int x, int y) const;
  int CursorX() const;
  int CursorY() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  // Whether the cursor keys are in application mode (keypad transmit, DECCKM):
  // what the terminal would send for Up says.
  bool CursorKeysApplication();
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  // What the terminal answered (cursor position reports and the like).
  std::string TakeAnswers();
  // The row as UTF-8 text.
  std::string RowText(int y, int x1 = 0, int x2 = -1) const;

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  bool utf8_ = true;
  std::array<std::string, 256> toUtf8_;  // an 8-bit charset's bytes
  void* multibyte_ = nullptr;            // a multibyte one's converter (iconv), and what it holds back
  std::string partial_;
  bool cursorVisible_ = true, altScreen_ = false;
  std::string answers_;
  friend struct VtermCallbacks;
};

// The UTF-8 of a code point.
std::string Utf8Of(char32_t cp);
