// Pick lists: the key loop, its Esc rules, and what they leave on the screen.
#include "harness.h"
#include "screen/pick_list.h"

class PickListTest : public ProgramTest {
 protected:
  // Number of the highlighted item of a list, 0 if none.
  static int Highlighted(const PickListSpec& list) {
    int found = 0;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const int y = list.y0 + static_cast<int>(i) + 1;
      const uint8_t want = static_cast<uint8_t>(list.highlight.fg + 16 * (list.highlight.bg % 8));
      if (CellAttr(list.x, y) == want) found = static_cast<int>(i) + 1;
    }
    return found;
  }
};

TEST_F(PickListTest, UpAndDownWrapAndOnlyCapitalHAndPMove) {
  struct Case {
    const char* name;
    std::string keys;
    int chosen;
  };
  const std::string up = std::string(1, '\0') + "H", down = std::string(1, '\0') + "P";
  const Case cases[] = {
      {"Enter at once", "\r", 1},
      {"Up from the first", up + "\r", 4},
      {"Down past the last", down + down + down + down + "\r", 1},
      {"arrow moves exactly one", down + "\r", 2},
      {"H and P move", "PPH\r", 2},
      {"h and p do not", "hp\r", 1},
      {"Esc ignored", down + "\x1b\r", 2},
      {"other keys ignored", "1 y\t\r", 1},
  };
  for (const Case& c : cases) {
    ResetKeyboard();
    Keys(c.keys);
    EXPECT_EQ(PickList(BaseTypePick), c.chosen) << c.name;
  }
  Keys("PPP\r");
  EXPECT_EQ(PickList(PrivMailPick), 2) << "a two-item list switches on every move";
}

TEST_F(PickListTest, SavingListPutsBackEveryCellAfterEnter) {
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 25; ++y) PutCell(x, y, static_cast<uint8_t>(x * y), static_cast<uint8_t>(x + y));
  const auto before = ScreenMemory;
  for (const PickListSpec* list : {&BaseTypePick, &PrivMailPick, &ConditionPick, &OutputPick, &DurationPick}) {
    Keys("P");
    RunUntilKeysRunOut([&] { PickList(*list); });
    EXPECT_NE(ScreenMemory, before) << "the window is up while the list runs";
    ScreenMemory = before;
    Keys("P\r");
    PickList(*list);
    EXPECT_EQ(ScreenMemory, before);
  }
}

TEST_F(PickListTest, WindowTitleAndHighlightWidth) {
  Keys("");
  RunUntilKeysRunOut([] { PickList(ConditionPick); });
  EXPECT_EQ(RowText(3, 16, 22), "Условие");
  EXPECT_EQ(CellAttr(16, 3), 0x4F);
  EXPECT_EQ(RowText(4, 15, 23), "  CALL:  ");
  EXPECT_EQ(CellAttr(15, 4), 0x34) << "4 red on 3 cyan";
  EXPECT_EQ(CellAttr(15, 5), 0x4E);

  Keys("P");
  RunUntilKeysRunOut([] { PickList(DurationPick); });
  EXPECT_EQ(CellAttr(63, 11), 0x3A);
  EXPECT_EQ(CellAttr(67, 11), 0x3A);
  EXPECT_EQ(CellAttr(68, 11), 0x44) << "the highlight is as wide as \"Today\"";
}

TEST_F(PickListTest, EscAbandonsTheScanListLeavingNoHighlight) {
  Keys("P\x1b");
  EXPECT_EQ(PickList(ScanNewFilesPick), std::nullopt);
  EXPECT_EQ(Highlighted(ScanNewFilesPick), 0);
  EXPECT_EQ(CellAttr(30, 11), 0x4F) << "left in the normal colours";
  EXPECT_EQ(RowText(11, 30, 39), "False(Нет)");

  Keys("P\r");
  EXPECT_EQ(PickList(ScanNewFilesPick), 2);
  EXPECT_EQ(Highlighted(ScanNewFilesPick), 2) << "a list that does not save stays on the screen";
}
