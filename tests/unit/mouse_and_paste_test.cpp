// The mouse and pastes through the menu and the forms: a click chooses what
// Enter on the same item chooses, the wheel moves as the arrows do, and
// everything else of the mouse, and any paste outside a line input, does
// nothing at all.
#include "forms/forms.h"
#include "harness.h"
#include "config/control_dir.h"

namespace {

PointerEvent Click(int x, int y) { return {PointerEvent::Kind::Click, static_cast<uint8_t>(x), static_cast<uint8_t>(y)}; }
const std::string kDown = std::string(1, '\0') + "P";

class MouseAndPaste : public ProgramTest {
 protected:
  // The screen the menu leaves after the keys, or after a click and then the keys.
  CellMemory MenuAfter(const std::optional<PointerEvent>& click, const std::string& keys) {
    StartUp();
    if (click) PushPointer(*click);
    Keys(keys);
    try {
      MainMenu();
    } catch (const NoMoreKeys&) {
    }
    return ScreenMemory;
  }
};

}  // namespace

TEST_F(MouseAndPaste, AClickOnEachMenuItemOpensWhatEnterOnItOpens) {
  const int widths[] = {16, 15, 16, 15, 15, 16, 16, 15};
  for (int item = 1; item <= 8; ++item) {
    std::string down;
    for (int i = 1; i < item; ++i) down += kDown;
    const CellMemory byKeys = MenuAfter(std::nullopt, down + "\r");
    for (int x : {30, 30 + widths[item - 1] - 1})
      EXPECT_EQ(MenuAfter(Click(x, 8 + item), ""), byKeys) << "item " << item << " clicked at column " << x;
  }
  EXPECT_EQ(RowText(2, 0, 21), "Have a nice kestrel...") << "item 8 is Exit";
}

TEST_F(MouseAndPaste, TheWheelMovesTheMenusHighlight) {
  for (const int turns : {1, 3, 9}) {
    StartUp();
    for (int i = 0; i < turns; ++i) PushPointer({PointerEvent::Kind::WheelDown, 0, 0});
    PushPointer({PointerEvent::Kind::WheelUp, 0, 0});
    RunUntilKeysRunOut(MainMenu);
    const int row = 9 + (turns - 1) % 8;
    for (int y = 9; y <= 16; ++y) EXPECT_EQ(CellAttr(30, y), y == row ? 0x1E : 0x3C) << turns << " turns, row " << y;
  }
}

TEST_F(MouseAndPaste, ClicksBesideTheMenuItemsAndPastesInTheMenuDoNothing) {
  const CellMemory menu = MenuAfter(std::nullopt, "");
  for (const PointerEvent& p : {Click(29, 9), Click(46, 9), Click(45, 10), Click(30, 8), Click(30, 17), Click(0, 0),
                                Click(79, 24)}) {
    StartUp();
    PushPointer(p);
    PushPaste("\r");
    RunUntilKeysRunOut(MainMenu);
    EXPECT_EQ(ScreenMemory, menu) << "click at " << int(p.x) << "," << int(p.y);
  }
}

TEST_F(MouseAndPaste, ClicksInALineInputAtTheSaveQuestionAndInTheNoticeAreIgnored) {
  // The file-group form: a click on its name field, on the save box's text,
  // on where the menu's items were; then the notice of a missing directory.
  const auto name = Click(16, 4), question = Click(30, 11), item = Click(30, 9);
  Keys("a");
  PushPointer(name);
  PushPointer(item);
  Keys("\rTAG\r5\r");
  PushPointer(question);
  PushPointer(item);
  Keys("y");
  FileGroupForm();
  EXPECT_EQ(ReadFile("fgroups.ctl"), ";\r\n[FileGroup]\r\nName           \"a\"\r\nGroup_Tag      TAG\r\nShow_Security  5\r\n");

  ControlDir = "nowhere/";
  Keys("n\rt\rs\ry");
  PushPointer(question);
  PushPointer({PointerEvent::Kind::WheelDown, 30, 11});
  RunUntilKeysRunOut(FileGroupForm);
  EXPECT_EQ(RowText(11, 30, 44), "Путь не найден!") << "the notice still waits for a key";
}

TEST_F(MouseAndPaste, APasteNeverAnswersTheSaveQuestionNorEndsAField) {
  // Two lines pasted into the name field: one value, the form goes on.
  PushPaste("Two\r\nlines");
  Keys("\rTAG\r");
  PushPaste("12\r");
  Keys("\r");
  // At the save question: a line break and "y", then a plain "y".
  PushPaste("\ny");
  PushPaste("y");
  RunUntilKeysRunOut(FileGroupForm);
  EXPECT_FALSE(fs::exists("fgroups.ctl")) << "nothing saved";
  EXPECT_EQ(RowText(11, 27, 51), "Сохранить настройки?(Y/N)") << "still asking";
  EXPECT_EQ(FileGroupValues[group::Name], "Twolines");
  EXPECT_EQ(FileGroupValues[group::ShowSecurity], "12");
}

TEST_F(MouseAndPaste, APasteInAPickListOrInTheFileAreaFormLeavesNothingEarly) {
  // Six fields, then a paste with Esc and Enter at the scan list: ignored,
  // the Down and Enter choose, "y" saves.
  Keys("n\rd\rf\ru\r1\r2\r");
  PushPaste("\x1b\r");
  Keys(kDown + "\r");
  PushPaste("n");
  Keys("y");
  FileAreaForm();
  EXPECT_NE(ReadFile("filearea.ctl").find("Scan_NewFiles  NO\r\n"), std::string::npos) << ReadFile("filearea.ctl");
}
