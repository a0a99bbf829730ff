// Pick lists: the key loop, its Esc rules, and what they leave on the screen.
#include "harness.h"
#include "screen/pick_list.h"

// The fixture adds one helper that reads the highlight back from the screen memory instead of
// asking the list code, so the tests check what is really shown.
class PickListTest : public ProgramTest {
 protected:
  // Number of the highlighted item of a list, 0 if none.
  static int Highlighted(const PickListLayout& list) {
    // Only the item's first cell is looked at. If several rows carried the highlight, the last
    // would win.
    int found = 0;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const int y = list.y0 + static_cast<int>(i) + 1;
      // The attribute byte holds the foreground in its low four bits and the background above
      // them; the % 8 keeps the top bit clear. Foreground 4 on background 3 gives 4 + 48 = 0x34.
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
  // An arrow arrives as two bytes, a zero and then a letter. The zero is built by count because a
  // string made from a plain literal would end at it.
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
  // Each call starts on item 1 of four, so "PPH" goes 1, 2, 3, 2 and four Downs come round to 1.
  for (const Case& c : cases) {
    ResetKeyboard();
    Keys(c.keys);
    EXPECT_EQ(PickList(BaseTypePick), c.chosen) << c.name;
  }
  // Three moves on two items go 1, 2, 1, 2.
  Keys("PPP\r");
  EXPECT_EQ(PickList(PrivMailPick), 2) << "a two-item list switches on every move";
}

TEST_F(PickListTest, SavingListPutsBackEveryCellAfterEnter) {
  // Neighbouring cells get different contents, so a block put back one cell off would show.
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 25; ++y) PutCell(x, y, static_cast<uint8_t>(x * y), static_cast<uint8_t>(x + y));
  const auto before = ScreenMemory;
  // ScanNewFilesPick is absent because it stays on the screen after Enter, as a later test checks.
  for (const PickListLayout* list : {&BaseTypePick, &PrivMailPick, &ConditionPick, &OutputPick, &DurationPick}) {
    Keys("P");
    RunUntilKeysRunOut([&] { PickList(*list); });
    EXPECT_NE(ScreenMemory, before) << "the window is up while the list runs";
    // The run above ended without Enter, so its window is still up; the pattern must be back
    // before the second run.
    ScreenMemory = before;
    Keys("P\r");
    PickList(*list);
    EXPECT_EQ(ScreenMemory, before);
  }
}

TEST_F(PickListTest, WindowTitleAndHighlightWidth) {
  // With no keys queued the list draws itself and stops at its first wait, item 1 highlighted.
  Keys("");
  RunUntilKeysRunOut([] { PickList(ConditionPick); });
  EXPECT_EQ(RowText(3, 16, 22), "Условие");
  EXPECT_EQ(CellAttr(16, 3), 0x4F);
  EXPECT_EQ(RowText(4, 15, 23), "  CALL:  ");
  EXPECT_EQ(CellAttr(15, 4), 0x34) << "4 red on 3 cyan";
  EXPECT_EQ(CellAttr(15, 5), 0x4E);

  Keys("P");
  // One move puts the highlight on row 11. Its cells 63 to 67 are the five letters; 68 must
  // already have the window's own colours.
  RunUntilKeysRunOut([] { PickList(DurationPick); });
  EXPECT_EQ(CellAttr(63, 11), 0x3A);
  EXPECT_EQ(CellAttr(67, 11), 0x3A);
  EXPECT_EQ(CellAttr(68, 11), 0x44) << "the highlight is as wide as \"Today\"";
}

TEST_F(PickListTest, EscAbandonsTheScanListLeavingNoHighlight) {
  Keys("P\x1b");
  // Esc gives nullopt, not a number, so a caller can tell it from a choice.
  EXPECT_EQ(PickList(ScanNewFilesPick), std::nullopt);
  EXPECT_EQ(Highlighted(ScanNewFilesPick), 0);
  EXPECT_EQ(CellAttr(30, 11), 0x4F) << "left in the normal colours";
  EXPECT_EQ(RowText(11, 30, 39), "False(Нет)");

  // The second call starts from item 1 again, so a single move reaches 2.
  Keys("P\r");
  EXPECT_EQ(PickList(ScanNewFilesPick), 2);
  EXPECT_EQ(Highlighted(ScanNewFilesPick), 2) << "a list that does not save stays on the screen";
}

namespace {

const PickListLayout* const kFormLists[] = {&ScanNewFilesPick, &BaseTypePick, &PrivMailPick,
                                          &ConditionPick,    &OutputPick,   &DurationPick};

PointerEvent Click(int x, int y) { return {PointerEvent::Kind::Click, static_cast<uint8_t>(x), static_cast<uint8_t>(y)}; }

}  // namespace

TEST_F(PickListTest, AClickOnAnItemsFirstOrLastCellChoosesItAsTheKeysWould) {
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 25; ++y) PutCell(x, y, static_cast<uint8_t>(x + y), static_cast<uint8_t>(x * y));
  // Both ways of choosing start from this same picture, so the whole screens can be compared
  // afterwards.
  const auto start = ScreenMemory;
  for (const PickListLayout* list : kFormLists) {
    for (int item = 1; item <= static_cast<int>(list->items.size()); ++item) {
      const int y = list->y0 + item, width = static_cast<int>(list->items[static_cast<std::size_t>(item - 1)].size());
      // By the keys: Down to the item, Enter.
      ScreenMemory = start;
      for (int i = 1; i < item; ++i) Keys(std::string(1, '\0') + "P");
      Keys("\r");
      EXPECT_EQ(PickList(*list), item);
      const auto byKeys = ScreenMemory;
      // The + 0 makes the first element an int like the second, so the braced list has one type.
      for (int x : {list->x + 0, list->x + width - 1}) {
        ScreenMemory = start;
        PushPointer(Click(x, y));
        EXPECT_EQ(PickList(*list), item) << list->items[0] << " item " << item << " at " << x;
        EXPECT_EQ(ScreenMemory, byKeys) << list->items[0] << " item " << item << " at " << x;
        // A click must leave nothing queued that the next prompt would take as typed.
        EXPECT_EQ(KeysQueued(), 0u);
      }
    }
  }
}

TEST_F(PickListTest, ClicksBesideTheItemsAndPastesChangeNothing) {
  for (const PickListLayout* list : kFormLists) {
    const int n = static_cast<int>(list->items.size());
    const int last = static_cast<int>(list->items[static_cast<std::size_t>(n - 1)].size());
    Keys("");
    RunUntilKeysRunOut([&] { PickList(*list); });
    // The reference is the list as it stands waiting, with item 1 highlighted.
    const auto open = ScreenMemory;
    // Left and right of item 1, right of the last, the rows above and below the list, the window's frame.
    const PointerEvent beside[] = {Click(list->x - 1, list->y0 + 1), Click(list->x + static_cast<int>(list->items[0].size()), list->y0 + 1),
                                   Click(list->x + last, list->y0 + n), Click(list->x, list->y0),
                                   Click(list->x, list->y0 + n + 1), Click(list->window->x1, list->window->y1)};
    for (const PointerEvent& p : beside) {
      ResetKeyboard();
      PushPointer(p);
      // The paste holds Enter and Esc, which as keys could end the list. The literal is split
      // because "abc" would otherwise be read as more hex digits of \x1b.
      PushPaste("\r\x1b" "abc");
      RunUntilKeysRunOut([&] { PickList(*list); });
      EXPECT_EQ(ScreenMemory, open) << list->items[0] << ": click at " << int(p.x) << "," << int(p.y);
      PushPointer(p);
      // Enter after the click must still give 1, which shows that the click did not move the
      // highlight.
      Keys("\r");
      EXPECT_EQ(PickList(*list), 1) << list->items[0] << ": click at " << int(p.x) << "," << int(p.y);
    }
  }
}

TEST_F(PickListTest, TheWheelMovesTheHighlightAsUpAndDownDo) {
  struct Case {
    const char* name;
    std::vector<PointerEvent::Kind> turns;
    int chosen;
  };
  using K = PointerEvent::Kind;
  const Case cases[] = {
      {"down once", {K::WheelDown}, 2},
      {"down past the last wraps", {K::WheelDown, K::WheelDown, K::WheelDown, K::WheelDown}, 1},
      {"up from the first wraps", {K::WheelUp}, 4},
      {"down, down, up", {K::WheelDown, K::WheelDown, K::WheelUp}, 2},
  };
  for (const Case& c : cases) {
    ResetKeyboard();
    // The turns are queued ahead of Enter, so the choice shows where they left the highlight: four
    // down from item 1 go 2, 3, 4, 1.
    for (K k : c.turns) PushPointer({k, 0, 0});  // wherever the mouse is
    Keys("\r");
    EXPECT_EQ(PickList(BaseTypePick), c.chosen) << c.name;
  }
}
