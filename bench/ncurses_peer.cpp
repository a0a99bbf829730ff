// The bench's ncurses peer: the program's own frames drawn through ncursesw,
// as a program built on it would draw them, so that the bytes each frame
// costs can be set beside ours.
//
//   kestrel_ncurses_peer FRAMES
//
// FRAMES holds the frames one after another, each the 4,000 bytes of the
// screen memory (character, attribute) and then the cursor's column, its
// row and whether it shows (one byte each); a hidden cursor is moved all
// the same, to the focus, as the program moves its own. The first frame is drawn at
// once, the next after each key, and a key after the last ends it.
//
// Every cell of every frame goes into stdscr, glyph and colours, and
// refresh() sends what ncurses finds changed, by its own optimisation: the
// terminfo entry, clear, erases, repeats and cursor motions as it sees fit.
// Colours as the program shows them: the PC's sixteen foregrounds where the
// terminal has sixteen colours, else the eight with bold for the bright
// ones; the blink bit as blink.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "render/cells.h"
#include "text/cp866.h"
// curses last: its macros would shadow the names above.
#include <curses.h>

namespace {

struct Frame {
  CellMemory cells;
  int x, y;
  bool cursorShown;
};
constexpr std::size_t kFrameBytes = kScreenBytes + 3;

std::vector<Frame> ReadFrames(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Frame> frames;
  for (std::size_t at = 0; at + kFrameBytes <= all.size(); at += kFrameBytes) {
    Frame f{};
    for (int i = 0; i < kScreenBytes; ++i) f.cells[i] = static_cast<uint8_t>(all[at + i]);
    f.x = static_cast<uint8_t>(all[at + kScreenBytes]);
    f.y = static_cast<uint8_t>(all[at + kScreenBytes + 1]);
    f.cursorShown = all[at + kScreenBytes + 2] != 0;
    frames.push_back(f);
  }
  return frames;
}

// PC colour numbers to curses' colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The pair of a foreground and background in curses' colours, made on
// first use as a program would make the pairs it needs.
short PairOf(short fg, short bg) {
  static std::map<std::pair<short, short>, short> pairs;
  const auto [it, added] = pairs.try_emplace({fg, bg}, static_cast<short>(pairs.size() + 1));
  if (added) init_pair(it->second, fg, bg);
  return it->second;
}

void Draw(const Frame& f) {
  const bool sixteen = COLORS >= 16;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t ch = f.cells[2 * (y * kScreenWidth + x)], attr = f.cells[2 * (y * kScreenWidth + x) + 1];
      const int fg = attr & 15, bg = (attr >> 4) & 7;
      attr_t look = (attr & 0x80) ? A_BLINK : A_NORMAL;
      short cfg = kCursesColour[fg & 7];
      if (fg >= 8 && sixteen) cfg = static_cast<short>(cfg + 8);
      if (fg >= 8 && !sixteen) look |= A_BOLD;
      const wchar_t glyph[2] = {static_cast<wchar_t>(Cp866Glyph[ch]), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, look, PairOf(cfg, kCursesColour[bg]), nullptr);
      mvadd_wch(y, x, &cell);  // the last cell of the last row too: ncurses keeps it
    }
  curs_set(f.cursorShown ? 1 : 0);
  move(f.y, f.x);
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrel_ncurses_peer FRAMES\n");
    return 2;
  }
  const std::vector<Frame> frames = ReadFrames(argv[1]);
  if (frames.empty()) {
    std::fprintf(stderr, "kestrel_ncurses_peer: no frames in %s\n", argv[1]);
    return 1;
  }
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // as a program that reads the arrows: the keypad's mode, as ours sets it
  start_color();
  for (const Frame& f : frames) {
    Draw(f);
    wint_t key;
    get_wch(&key);
  }
  endwin();
  return 0;
}
