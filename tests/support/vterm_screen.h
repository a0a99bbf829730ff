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
#include <vector>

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
  // What the terminal answered (cursor position reports and the like), and
  // what it reports of the user below.
  std::string TakeAnswers();

  // The user's mouse: a press of button (1 left, 2 middle, 3 right) at the
  // cell and its release, or a turn of the wheel (4 up, 5 down), reported
  // in the form the program asked for. Nothing while it has not asked for
  // the mouse: the terminal then keeps it for selecting text.
  void Click(int x, int y, int button = 1);
  // Text pasted: between the paste markers where the program asked for them.
  void Paste(std::string_view text);
  // The modes the program has turned on: the mouse (libvterm's
  // VTERM_PROP_MOUSE_*, 0 for none) and bracketed paste.
  int MouseMode() const { return mouseMode_; }
  bool BracketsPastes();

  // Speak the progressive keyboard protocol, which libvterm does not: the
  // query (ESC [ ? u) is answered before what follows it, and the levels
  // pushed (ESC [ > n u) and popped (ESC [ < n u) are kept, one stack for
  // the main screen and one for the alternate screen.
  void SpeakKeyboardProtocol() { keyboardProtocol_ = true; }
  // The levels pushed and not popped, on both screens.
  int KeyboardLevels() const { return static_cast<int>(levels_[0].size() + levels_[1].size()); }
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
  int mouseMode_ = 0;
  bool keyboardProtocol_ = false;
  std::vector<int> levels_[2];  // the keyboard protocol's stacks: main screen, alternate screen
  std::string held_;            // the start of a sequence of the protocol, until the rest comes
  std::string answers_;
  void Write(std::string_view bytes);
  void KeyboardSequence(char kind, std::string_view number);
  friend struct VtermCallbacks;
};

// The UTF-8 of a code point.
std::string Utf8Of(char32_t cp);
