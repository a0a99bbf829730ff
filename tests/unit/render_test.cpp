// The renderer's output, read back by a real terminal emulator (libvterm):
// what it sends must bring the terminal to exactly the screen memory, in
// few bytes, in colour or without.
#include <random>

#include "floor.h"
#include "harness.h"
#include "render/render.h"
#include "screen/input_line.h"
#include "screen/pick_list.h"
#include "screen/windows.h"
#include "terminal/terminal.h"
#include "terminal_view.h"

class RenderTest : public ProgramTest {
 protected:
  TerminalCaps caps;
  ShownScreen shown;
  std::unique_ptr<VtermScreen> term = std::make_unique<VtermScreen>();
  std::string Show() {
    std::string out;
    RenderScreen(ScreenMemory, Cursor, Focus, caps, shown, out);
    for (char c : out) EXPECT_FALSE((static_cast<unsigned char>(c) < 32 && c != '\x1b' && c != '\b' && c != '\r' && c != '\t' &&
                                     c != '\n' && c != 0x0E && c != 0x0F) || c == 0x7F)
        << "never a raw control byte";
    term->Feed(out);
    return out;
  }
  void XtermMotions() {
    caps.hpa = "\x1b[%i%p1%dG";
    caps.vpa = "\x1b[%i%p1%dd";
    caps.ri = "\x1bM";
    caps.ht = "\t";
    caps.tabs = 8;
    caps.autoWrap = true;
  }
  // Everything xterm's entry has: the motions, repeat, erases and clear.
  void Xterm() {
    XtermMotions();
    caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
    caps.repAfterAscii = caps.repAfterMultibyte = caps.bce = true;
    caps.ech = "\x1b[%p1%dX";
    caps.el = "\x1b[K";
    caps.clear = "\x1b[H\x1b[2J";
  }
  ViewOptions View() const { return {.colors16 = caps.colors16, .blink = caps.blink, .mono = caps.mono}; }

  // Shows the screen memory and checks the bytes against the least any
  // drawing could send from what the terminal showed before, with every
  // cursor motion xterm has (more than the renderer uses).
  std::string ShowAboveFloor(const CellMemory* before, const HardwareCursor& was, const std::string& what) {
    FloorTerminal t;
    t.caps = caps;
    t.ht = t.cbt = t.hpa = t.vpa = t.ri = t.cuu1 = t.cuu = t.cud = t.cuf = t.cub = t.am = true;
    // A hidden cursor still goes to the focus.
    const bool onFocus = Cursor.Hidden() && Focus.Set();
    const FloorGoal goal{onFocus ? Focus.x : Cursor.x, onFocus ? Focus.y : Cursor.y, !Cursor.Hidden(), onFocus};
    FloorStart start;
    start.x = was.Hidden() ? FloorStart::kAny : was.x;
    start.y = was.Hidden() ? FloorStart::kAny : was.y;
    start.attr = FloorStart::kAny;
    start.cursorShown = was.Hidden() ? 0 : 1;
    const std::size_t floor = before == nullptr ? FreshFloor(ScreenMemory, t, goal) : DrawFloor(before, ScreenMemory, t, start, goal);
    const std::string out = Show();
    EXPECT_GE(out.size(), floor) << what << ": fewer bytes than any correct drawing can send";
    return out;
  }
};

TEST_F(RenderTest, RandomDrawingIsShownExactly) {
  std::mt19937 rng(25);
  for (int variant = 0; variant < 5; ++variant) {
    caps.colors16 = variant != 1;  // 16 colours, or 8 with bold for the bright ones
    caps.blink = variant != 2;     // and a terminal without blink
    caps.mono = variant == 3;      // and one without colours
    if (variant == 4) Xterm();     // and xterm's repeat, erases and motions
    term = std::make_unique<VtermScreen>();
    shown.Forget();
    // Each draw from the generator in its own statement: the same screens whatever the compiler.
    auto next = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    CellMemory before{};
    HardwareCursor was;
    for (int round = 0; round < (variant == 4 ? 3000 : 300); ++round) {
      const unsigned n = next(6);
      for (unsigned k = 0; k < n; ++k) {
        const unsigned x1 = next(80), y1 = next(25);
        const unsigned narrow = next(2);
        const unsigned width = next(narrow ? 3 : 40), height = next(4);
        const unsigned ch = next(256), fg = next(16), bg = next(16);
        FillBox(static_cast<uint8_t>(x1), static_cast<uint8_t>(y1), static_cast<uint8_t>(std::min(79u, x1 + width)),
                static_cast<uint8_t>(std::min(24u, y1 + height)), static_cast<uint8_t>(ch), static_cast<uint8_t>(fg),
                static_cast<uint8_t>(bg));
      }
      const unsigned cx = next(80), cy = next(25);
      MoveCursor(static_cast<uint8_t>(cx), static_cast<uint8_t>(cy));
      SetCursorShape(next(4) == 0 ? 100 : 6, 7);
      if (variant == 4 && round % 10 == 0)  // one drawing in ten: the floor takes its time
        ShowAboveFloor(round == 0 ? nullptr : &before, was, "round " + std::to_string(round));
      else
        Show();
      before = ScreenMemory;
      was = Cursor;
      if (ExpectTerminalShows(*term, ScreenMemory, View(), "variant " + std::to_string(variant)) > 0) {
        ADD_FAILURE() << "variant " << variant << " round " << round;
        return;
      }
      EXPECT_EQ(term->CursorVisible(), !Cursor.Hidden());
      if (!Cursor.Hidden()) {
        EXPECT_EQ(term->CursorX(), Cursor.x);
        EXPECT_EQ(term->CursorY(), Cursor.y);
      }
    }
  }
}

// The terminal's own repeat, erase-characters, erase-to-end-of-line and
// clear, each offered or not as a terminfo entry would: the screen that
// arrives is the same, only the bytes differ.
TEST_F(RenderTest, RepeatEraseAndClearWhereTheTerminalHasThemShowTheSameCells) {
  struct Variant {
    const char* name;
    bool rep, repMultibyte, ech, el, bce;
  };
  const Variant variants[] = {
      {"plain", false, false, false, false, false},
      {"rep after ASCII only (tmux)", true, false, true, true, true},
      {"everything (xterm)", true, true, true, true, true},
      {"ech and el without bce", false, false, true, true, false},
  };
  std::size_t firstScreen[4] = {};
  for (std::size_t v = 0; v < 4; ++v) {
    const Variant& var = variants[v];
    caps = TerminalCaps{};
    if (var.rep) caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
    caps.repAfterAscii = var.rep;
    caps.repAfterMultibyte = var.repMultibyte;
    if (var.ech) caps.ech = "\x1b[%p1%dX";
    if (var.el) caps.el = "\x1b[K";
    caps.clear = "\x1b[H\x1b[2J";
    caps.bce = var.bce;
    if (var.repMultibyte) XtermMotions();
    term = std::make_unique<VtermScreen>();
    shown.Forget();
    StartUp();
    RunUntilKeysRunOut(MainMenu);
    firstScreen[v] = Show().size();
    EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, View(), std::string(var.name) + " menu"), 0);
    // Every form over the menu and back, each read back whole.
    using namespace std::string_literals;
    for (const std::string& keys : {"\r"s, "\0P\r"s, "\0P\0P\r"s, "\0H\0H\0H\r"s, "\0H\0H\r"s}) {
      StartUp();
      PushKeyBytes(keys);
      RunUntilKeysRunOut(MainMenu);
      Show();
      EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, View(), std::string(var.name) + " form"), 0);
      StartUp();
      RunUntilKeysRunOut(MainMenu);
      Show();
      EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, View(), std::string(var.name) + " menu again"), 0);
    }
  }
  EXPECT_LT(firstScreen[2], firstScreen[1]) << "repeating the shade saves bytes";
  EXPECT_LT(firstScreen[1], firstScreen[0]) << "and repeating blanks and erasing do";
  EXPECT_LT(firstScreen[2] * 3, firstScreen[0]) << "on xterm the first screen is a third of the plain one";
}

// Past the last column the terminal waits to wrap: a glyph written then
// goes on at the next row's start, an erase would not.
// The program's own screens: the menu on a fresh terminal, a form over it,
// the menu again; never fewer bytes than the floor.
TEST_F(RenderTest, TheProgramsScreensCostNoLessThanTheirFloors) {
  Xterm();
  StartUp();
  RunUntilKeysRunOut(MainMenu);
  ShowAboveFloor(nullptr, Cursor, "the first screen");
  using namespace std::string_literals;
  for (const std::string& keys : {"\r"s, "\0P\0P\0P\r"s}) {
    CellMemory before = ScreenMemory;
    HardwareCursor was = Cursor;
    StartUp();
    PushKeyBytes(keys);
    RunUntilKeysRunOut(MainMenu);
    ShowAboveFloor(&before, was, "a form over the menu");
    before = ScreenMemory;
    was = Cursor;
    StartUp();
    RunUntilKeysRunOut(MainMenu);
    ShowAboveFloor(&before, was, "the menu again");
  }
}

TEST_F(RenderTest, AfterTheLastColumnOnlyAGlyphGoesOnAtTheNextRow) {
  Xterm();
  Show();
  for (const uint8_t next : {uint8_t{'y'}, uint8_t{' '}}) {
    PutCell(79, 3, 'x', 0x17);
    FillBox(0, 4, 39, 4, next, 7, 1);
    const std::string out = Show();
    EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, View(), "then " + std::string(1, char(next))), 0) << out;
    if (next == 'y') EXPECT_EQ(out.find('\r'), std::string::npos) << "the wrap needs no move: " << out;
    FillBox(0, 3, 79, 4, '.', 7, 0);
    Show();
  }
}

// A blank shows only its background, so it may be drawn in any colours of
// it; but the one under the visible cursor keeps its own, which some
// terminals (the Linux console) draw the cursor in.
TEST_F(RenderTest, TheBlankUnderTheCursorKeepsItsForeground) {
  Xterm();
  // The blanks shown first in black on cyan, then the cursor's one in cyan
  // on cyan; or words drawn on both sides of it in white, the cursor's cell
  // between them passed over.
  for (const bool words : {false, true}) {
    term = std::make_unique<VtermScreen>();
    shown.Forget();
    FillBox(0, 0, 79, 24, ' ', words ? 6 : 0, 3);
    MoveCursor(40, 5);
    SetCursorShape(6, 7);
    Show();
    PutCell(40, 5, ' ', 0x36);
    if (words) {
      FillBox(35, 5, 39, 5, 'x', 15, 3);
      FillBox(41, 5, 45, 5, 'x', 15, 3);
    }
    Show();
    EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, View(), words ? "words" : "blanks"), 0);
    EXPECT_EQ(term->At(40, 5).fg, 6) << (words ? "words on both sides" : "blanks in another foreground before");
  }
}

TEST(CursorReports, AreTakenOutOfTheInputWithTheKeysAroundThemKept) {
  std::string in = "ab\x1b[1;3R\x1b[Bc\x1b[12;2Rd\x1b[1;2";
  EXPECT_EQ(TakeCursorReports(in), (std::vector<int>{3, 2}));
  EXPECT_EQ(in, "ab\x1b[Bcd\x1b[1;2") << "keys in order; a report not yet complete stays";
  std::string keys = "\x1b[1;5A\x1b[15~";
  EXPECT_TRUE(TakeCursorReports(keys).empty());
  EXPECT_EQ(keys, "\x1b[1;5A\x1b[15~");
}

TEST_F(RenderTest, NothingChangedSendsNothing) {
  DrawWindow(MenuWindow);
  Show();
  EXPECT_EQ(Show(), "");
}

TEST_F(RenderTest, TypingACharacterCostsFewBytes) {
  FillBox(0, 0, 79, 24, 176, 7, 1);
  FillBox(20, 6, 60, 6, 176, 0, 7);
  Show();
  // Headless, InputLine takes every queued key at once; so the field is typed
  // afresh with one key more each time, and the terminal shown in between.
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += static_cast<char>(i < 20 ? 'a' + i % 26 : 0xA0 + i % 32);
  const auto blank = ScreenMemory;
  std::size_t total[2] = {0, 0}, count[2] = {0, 0};
  for (std::size_t n = 1; n <= keys.size(); ++n) {
    ScreenMemory = blank;
    PushKeyBytes(keys.substr(0, n));
    EXPECT_THROW(InputLine(20, 6, 40), NoMoreKeys);
    const std::size_t bytes = Show().size();
    if (n > 2) {  // sustained: past the first colour changes
      total[n > 20] += bytes;
      ++count[n > 20];
    }
  }
  EXPECT_LE(total[0] / count[0], 16u) << "ASCII";
  EXPECT_LE(total[1] / count[1], 16u) << "Cyrillic";
  EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, View(), "typed"), 0);
}

TEST_F(RenderTest, OnALargerTerminalThePictureStandsCentred) {
  term = std::make_unique<VtermScreen>(120, 40);
  shown.ox = 20;
  shown.oy = 7;
  RunUntilKeysRunOut(MainMenu);
  Show();
  EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, {.ox = 20, .oy = 7}, "centred"), 0);
  EXPECT_EQ(term->CursorX(), Cursor.x + 20);
  EXPECT_EQ(term->CursorY(), Cursor.y + 7);
  // A change later lands in its place too.
  Keys(std::string(1, '\0') + "P");
  RunUntilKeysRunOut(MainMenu);
  Show();
  EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, {.ox = 20, .oy = 7}, "after Down"), 0);
}

// A hidden cursor stands on the focus, where screen readers look for it,
// on a larger terminal too; a visible one stays where it is. Moving only
// the focus changes no cell and costs only the move.
TEST_F(RenderTest, AHiddenCursorStandsOnTheFocusAndAShownOneWhereItIs) {
  XtermMotions();
  term = std::make_unique<VtermScreen>(120, 40);
  shown.ox = 20;
  shown.oy = 7;
  RunUntilKeysRunOut(MainMenu);
  SetFocus(30, 9);
  Show();
  EXPECT_TRUE(term->CursorVisible());
  EXPECT_EQ(term->CursorX(), 46 + 20) << "shown: after the highlighted item, not on the focus";
  SetCursorShape(100, 100);
  Show();
  EXPECT_FALSE(term->CursorVisible());
  EXPECT_EQ(term->CursorX(), 30 + 20);
  EXPECT_EQ(term->CursorY(), 9 + 7);
  EXPECT_EQ(Show(), "") << "the same focus again: nothing";
  SetFocus(30, 10);
  const std::string moved = Show();
  EXPECT_LE(moved.size(), 4u) << "a move alone: " << moved;
  EXPECT_EQ(term->CursorX(), 30 + 20);
  EXPECT_EQ(term->CursorY(), 10 + 7);
  EXPECT_EQ(ExpectTerminalShows(*term, ScreenMemory, {.ox = 20, .oy = 7}, "the focus moved"), 0);
}

// Without colours every highlight must still stand out from its neighbours:
// the menu bar, each pick list's bar, and the marker in a typed field.
TEST(MonoLooks, EveryHighlightLooksDifferentFromTheItemsAroundIt) {
  auto attr = [](Colors c) { return static_cast<uint8_t>(c.fg + 16 * (c.bg % 8)); };
  struct Pair {
    const char* what;
    Colors normal, highlight;
  };
  const Pair pairs[] = {
      {"menu", {12, 3}, {14, 1}},
      {"scan new files", ScanNewFilesPick.normal, ScanNewFilesPick.highlight},
      {"base type", BaseTypePick.normal, BaseTypePick.highlight},
      {"private mail", PrivMailPick.normal, PrivMailPick.highlight},
      {"condition", ConditionPick.normal, ConditionPick.highlight},
      {"output", OutputPick.normal, OutputPick.highlight},
      {"duration", DurationPick.normal, DurationPick.highlight},
  };
  for (bool blink : {true, false}) {
    for (const Pair& p : pairs)
      EXPECT_NE(MonoLook(attr(p.normal), blink), MonoLook(attr(p.highlight), blink)) << p.what;
    EXPECT_NE(MonoLook(0xAA, blink), MonoLook(0x70, blink)) << "the marker against the slot";
  }
  EXPECT_EQ(MonoLook(0x00, true), 0) << "black stays plain";
}
