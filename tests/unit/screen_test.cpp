// The screen memory operations and the window table.
#include "harness.h"
#include "screen/windows.h"

// Draws on the 80 by 25 text screen held in ScreenMemory and reads it back cell by cell, a
// character byte and an attribute byte per cell at offset 2 * x + 160 * y. The tests work on
// shared globals: the screen, the save buffer, the current attribute and the cursor. The first
// test expects blank cells in 0x07 around its box without clearing anything, so it relies on the
// fixture for that starting state.
class ScreenTest : public ProgramTest {};

TEST_F(ScreenTest, FillBoxCoversItsRectangleAndNothingWhenInverted) {
  FillBox(3, 2, 5, 4, 'x', 14, 1);
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 8; ++y) {
      const bool inside = x >= 3 && x <= 5 && y >= 2 && y <= 4;
      EXPECT_EQ(CellChar(x, y), inside ? 'x' : ' ') << x << "," << y;
      // The attribute is background * 16 + foreground, so 14 on 1 gives 16 + 14 = 0x1E.
      EXPECT_EQ(CellAttr(x, y), inside ? 0x1E : 0x07) << x << "," << y;
    }
  const auto before = ScreenMemory;
  // x1 = 6 lies past x2 = 5 here, and y1 = 5 past y2 = 4 in the next call: either inversion alone
  // must draw nothing.
  FillBox(6, 2, 5, 4, 'y', 1, 1);
  FillBox(3, 5, 5, 4, 'y', 1, 1);
  EXPECT_EQ(ScreenMemory, before);
  FillBox(9, 9, 9, 9, 'z', 4, 15);  // a background above 7 sets the blink bit
  EXPECT_EQ(CellChar(9, 9), 'z');
  EXPECT_EQ(CellAttr(9, 9), 0xF4);
}

TEST_F(ScreenTest, SaveBoxStoresColumnByColumnAndSavesDoNotNest) {
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 25; ++y) PutCell(x, y, static_cast<uint8_t>(x + y), static_cast<uint8_t>(0x80 | y));
  SaveBox(2, 1, 3, 2);  // (2,1) (2,2) (3,1) (3,2)
  // y runs faster than x: (2,1) holds 2 + 1 = 3 and 0x80 | 1 = 0x81, then comes (2,2) with 4 and
  // 0x82, before x moves on to 3.
  const uint8_t expected[] = {3, 0x81, 4, 0x82, 4, 0x81, 5, 0x82};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SaveBuffer[i], expected[i]) << i;

  const auto before = ScreenMemory;
  SaveBox(10, 10, 20, 15);
  FillBox(10, 10, 20, 15, '#', 4, 4);
  RestoreBox(10, 10, 20, 15);
  EXPECT_EQ(ScreenMemory, before) << "characters and attributes, blink bits included";

  // A second save overwrites the first from the first byte on.
  SaveBox(0, 0, 0, 1);  // cells (0,0) and (0,1)
  SaveBox(5, 5, 5, 5);  // cell (5,5) takes the first two bytes
  RestoreBox(0, 0, 0, 1);
  EXPECT_EQ(CellChar(0, 0), 10);
  EXPECT_EQ(CellAttr(0, 0), 0x85);
  EXPECT_EQ(CellChar(0, 1), 1) << "the rest of A's own save stays behind";
  EXPECT_EQ(CellAttr(0, 1), 0x81);
}

TEST_F(ScreenTest, MenuWindowKeepsItsRightFrameLine) {
  DrawWindow(MenuWindow);
  for (int y = 8; y <= 17; ++y) {
    EXPECT_EQ(CellChar(50, y), 186) << y;
    EXPECT_EQ(CellAttr(50, y), 0x31) << y;
    EXPECT_EQ(CellAttr(49, y), 0x33) << y;
  }
  EXPECT_EQ(CellChar(25, 7), 201);
  EXPECT_EQ(CellChar(50, 7), 187);
  EXPECT_EQ(CellChar(25, 18), 200);
  EXPECT_EQ(CellChar(50, 18), 188);
  EXPECT_EQ(CellChar(40, 18), 205);
}

TEST_F(ScreenTest, SaveQuestionBoxCastsItsShadowFourAndTwoAway) {
  // Every cell gets a pattern in 0x17, so a shadow cell, blank in 0x00, cannot be mistaken for one
  // left untouched.
  FillBox(0, 0, 79, 24, 176, 7, 1);
  DrawWindow(SaveQuestionWindow);
  for (int y = 12; y <= 13; ++y)
    for (int x = 61; x <= 62; ++x) {
      EXPECT_EQ(CellChar(x, y), ' ');
      EXPECT_EQ(CellAttr(x, y), 0x00);
    }
  for (int x = 24; x <= 62; ++x) EXPECT_EQ(CellAttr(x, 13), 0x00) << x;
  EXPECT_EQ(CellChar(61, 11), 176) << "above the shadow";
  EXPECT_EQ(CellAttr(61, 11), 0x17);
  EXPECT_EQ(CellChar(23, 13), 176) << "left of the shadow";
  EXPECT_EQ(CellAttr(23, 13), 0x17);
}

TEST_F(ScreenTest, EveryWindowChangesExactlyItsSavedRectangle) {
  for (const Window& w : Windows) {
    FillBox(0, 0, 79, 24, '.', 7, 5);
    const auto before = ScreenMemory;
    DrawWindow(w);
    const Rect r = SavedRect(w);
    for (int x = 0; x < 80; ++x)
      for (int y = 0; y < 25; ++y) {
        const bool inside = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
        const bool changed = CellChar(x, y) != before[2 * x + 160 * y] ||
                             CellAttr(x, y) != before[2 * x + 160 * y + 1];
        // The corners of the shadow's rectangle that the shadow does not reach stay.
        if (!inside) EXPECT_FALSE(changed) << "window at " << int(w.x1) << "," << int(w.y1) << " cell " << x << "," << y;
      }
    // The interior is blank in the frame's background.
    EXPECT_EQ(CellChar(w.x1 + 1, w.y1 + 1), ' ');
    // 17 * bg equals bg * 16 + bg, foreground and background alike: 3 gives 51, which is 0x33.
    EXPECT_EQ(CellAttr(w.x1 + 1, w.y1 + 1), 17 * w.frameBg);
  }
}

TEST_F(ScreenTest, SetColorsKeepsBackgroundModEightAndBlinksAboveFifteen) {
  struct Case { uint8_t fg, bg, attr; };
  for (const Case c : {Case{4, 15, 0x74}, Case{14, 11, 0x3E}, Case{10, 11, 0x3A}, Case{4, 11, 0x34},
                       Case{0, 7, 0x70}, Case{15, 4, 0x4F}, Case{17, 1, 0x91}, Case{31, 0, 0x8F}}) {
    // A starting value with bits in both halves shows whether SetColors replaces the whole byte.
    // For 17 on 1 the result is 0x80 for blink, 0x10 for the background and 1 for the foreground,
    // 0x91.
    TextAttr = 0x55;
    SetColors(c.fg, c.bg);
    EXPECT_EQ(TextAttr, c.attr) << int(c.fg) << " on " << int(c.bg);
  }
}

TEST_F(ScreenTest, WriteTextWrapsAtTheLastColumnAndScrollsBelowTheLastRow) {
  SetColors(4, 7);
  MoveCursor(0, 23);
  const std::string eighty(80, 'T');
  WriteText(eighty);
  EXPECT_EQ(Cursor.x, 0);
  EXPECT_EQ(Cursor.y, 24);
  EXPECT_EQ(CellChar(79, 23), 'T');
  EXPECT_EQ(CellChar(0, 24), ' ') << "nothing scrolled";

  PutCell(0, 0, 'A', 0x07);
  PutCell(0, 1, 'B', 0x07);
  SetColors(1, 2);
  MoveCursor(78, 24);
  WriteText("xyz");
  EXPECT_EQ(CellChar(0, 0), 'B') << "the screen moved up one row";
  // x and y fill columns 78 and 79 of row 24; the wrap then scrolls them up to row 23, and z lands
  // at the start of the new row.
  EXPECT_EQ(CellChar(78, 23), 'x');
  EXPECT_EQ(CellChar(79, 23), 'y');
  EXPECT_EQ(CellChar(0, 24), 'z');
  EXPECT_EQ(CellAttr(40, 24), 0x21) << "the new row is blank in the current attribute";
  EXPECT_EQ(Cursor.y, 24);
  EXPECT_EQ(Cursor.x, 1);
}
