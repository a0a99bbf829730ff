// The upgrade-conditions form: its pick lists, value boxes and built texts.
#include "forms/forms.h"
#include "harness.h"

namespace {

// The plus sign before security is part of the fixed text, so a typed "+5" is expected as "++5",
// and an empty value still leaves one plus.
std::string Section(const std::string& reason, const std::string& inform, const std::string& file,
                    const std::string& security, const std::string& check) {
  return ";\r\n[Upgrade]\r\nReason         " + reason + "\r\nInform_Via     " + inform + "\r\nFileName       " +
         file + "\r\nSecurity       +" + security + "\r\nCheck          " + check + "\r\n";
}

}  // namespace

class UpgradeTest : public ProgramTest {};

TEST_F(UpgradeTest, SectionForEachConditionAndOutput) {
  struct Case {
    const char* name;
    // These keys answer only the two lists and their value boxes. P steps down an item and Enter
    // picks it: "P\rP\r12345\r" picks the birthday, then the message, whose box keeps 1234 and
    // drops the fifth digit.
    std::string keys, reason, inform;
  };
  const Case cases[] = {
      {"calls, default", "\r\r\r", "Call (5)", "Display"},
      {"calls typed, a fourth refused", "\r12x4\r\r", "Call (12x)", "Display"},
      {"birthday: no box", "P\r\r", "BirthDay", "Display"},
      {"date, default", "PP\r\r\r", "Data (25-06-?" "?)", "Display"},
      {"date typed", "PP\r31-12-99\r\r", "Data (31-12-99)", "Display"},
      {"message, default", "P\rP\r\r", "BirthDay", "Message (1)"},
      {"message typed", "P\rP\r12345\r", "BirthDay", "Message (1234)"},
      {"Esc first in a box takes the default", "\r\x1bP\r\x1b", "Call (5)", "Message (1)"},
  };
  // Each run adds a section to the same file, so the expected text grows with the cases and
  // earlier sections must survive.
  std::string expected;
  for (const Case& c : cases) {
    // The shared tail gives the file name, takes the first duration, then gives the security
    // level, the level to check and the final y.
    Keys(c.keys + "out.txt\r\r+5\r20\ry");
    UpgradeForm();
    expected += Section(c.reason, c.inform, "out.txt", "+5", "20");
    EXPECT_EQ(ReadFile("upgrader.ctl"), expected) << c.name;
  }
}

TEST_F(UpgradeTest, EmptyValuesAndTheDurationNotWritten) {
  // In order: birthday, Display, an empty file name, the second duration, an empty security level,
  // an empty check level, and y.
  Keys("P\r\r\rP\r\r\ry");
  UpgradeForm();
  EXPECT_EQ(ReadFile("upgrader.ctl"), Section("BirthDay", "Display", "", "", ""));
  // The chosen duration shows up only in the form's values; the section written above has no line
  // for it.
  EXPECT_EQ(UpgradeValues[upgrade::Duration], "Today   ");
}

// What an open pick list covers, read from the save buffer: the rectangle
// from (12, 3), rows rows high, stored column by column.
std::string Covered(int rows, int y, int x1, int x2) {
  std::string out;
  // A cell takes two bytes, the character first. With 6 rows, (13, 4) is at (1 * 6 + 1) * 2 = 14,
  // and the next column is 12 bytes further on. A wrong row count would read other cells.
  for (int x = x1; x <= x2; ++x) out.append(GlyphUtf8(SaveBuffer[static_cast<std::size_t>(((x - 12) * rows + (y - 3)) * 2)]));
  return out;
}

TEST_F(UpgradeTest, FirstScreenUnderTheConditionList) {
  // With no keys queued the form stops at its first wait, the list still open over rows 4 and 6.
  // Those two are therefore read from the save buffer.
  RunUntilKeysRunOut(UpgradeForm);
  EXPECT_EQ(RowText(2, 15, 63), "[ Редактор условий для повышения уровня доступа ]");
  EXPECT_EQ(Covered(6, 4, 13, 20), "CALL (5)");
  EXPECT_EQ(Covered(6, 6, 22, 28), "Display");
  EXPECT_EQ(RowText(10, 5, 54), "На сколько устанавливается уровень доступа:Forever");
  EXPECT_EQ(RowText(12, 5, 21), "Уровень доступа +");
  EXPECT_EQ(RowText(14, 5, 33), "Уровень доступа для проверки:");
  struct Slot { int row, first, last; };
  // Each slot is checked at both ends and one cell beyond, which pins its width: 44 cells for the
  // file name, 8 for each level.
  for (const Slot s : {Slot{8, 29, 72}, Slot{12, 22, 29}, Slot{14, 34, 41}}) {
    EXPECT_EQ(CellAttr(s.first, s.row), 0x70) << s.row;
    EXPECT_EQ(CellAttr(s.last, s.row), 0x70) << s.row;
    EXPECT_EQ(CellAttr(s.last + 1, s.row), 0x11) << s.row;
  }
  EXPECT_EQ(RowText(3, 16, 22), "Условие") << "the list's title";
}

TEST_F(UpgradeTest, RowsRewrittenAfterEachChoice) {
  Keys("PP\r31-12-99\rP\r7\rlog\rP\r");
  RunUntilKeysRunOut(UpgradeForm);  // the Security input waits
  EXPECT_EQ(RowText(4, 5, 27), "Условие:Data (31-12-99)");
  EXPECT_EQ(RowText(6, 5, 32), "Вывод информации:Message (7)");
  EXPECT_EQ(RowText(10, 5, 55), "На сколько устанавливается уровень доступа:Today   ");
  EXPECT_EQ(CellAttr(5, 10), 0x1E);
  // Today is padded to eight characters, so it reaches column 55, one past the end of Forever.
  EXPECT_EQ(CellAttr(55, 10), 0x1E);
  EXPECT_EQ(RowText(8, 22, 24), "log");
  EXPECT_EQ(CellAttr(22, 12), 0xAA);
}

TEST_F(UpgradeTest, SecondUseShowsTheFixedTextsAgain) {
  // Every choice here differs from the first screen's, so a value carried over into the second use
  // would show.
  Keys("PP\r1\rP\r2\rf\rP\r3\r4\rn");
  UpgradeForm();
  RunUntilKeysRunOut(UpgradeForm);
  EXPECT_EQ(Covered(6, 4, 13, 20), "CALL (5)");
  EXPECT_EQ(Covered(6, 6, 22, 28), "Display");
  EXPECT_EQ(RowText(10, 48, 54), "Forever");
  EXPECT_EQ(CellAttr(15, 4), 0x34) << "the condition list opens on its first item";

  Keys("\r\r");  // calls with the default; the output list is open
  RunUntilKeysRunOut(UpgradeForm);
  // This list is 5 rows high, not 6, so the same cell (13, 4) is now at byte 12 of the save
  // buffer.
  EXPECT_EQ(Covered(5, 4, 13, 20), "Call (5)") << "small letters where the first screen had capitals";
  EXPECT_EQ(CellAttr(15, 4), 0x3E) << "the output list opens on its first item";
}

TEST_F(UpgradeTest, ValueBoxAndNoRemnantOfAnyBox) {
  Keys("\r");
  RunUntilKeysRunOut(UpgradeForm);  // the calls box is open
  EXPECT_EQ(RowText(5, 12, 30), "Количество звонков:");
  EXPECT_EQ(CellAttr(12, 5), 0x1E);
  EXPECT_EQ(CellAttr(31, 5), 0xAA);
  EXPECT_EQ(CellAttr(35, 5), 0x70);
  EXPECT_EQ(CellAttr(36, 5), 0x11);
  EXPECT_EQ(CellAttr(62, 7), 0x00) << "the box's shadow";

  // The form starts over from the condition list, so the calls box is opened again before 12 is
  // typed.
  Keys("\r12\rP\r3\r");  // both boxes answered: the file name is asked
  RunUntilKeysRunOut(UpgradeForm);
  // The rectangle takes in the places of both lists and the value box, with the shadow cell
  // checked above at (62, 7).
  for (int x = 10; x <= 62; ++x)
    for (int y = 3; y <= 8; ++y) {
      const uint8_t ch = CellChar(x, y), at = CellAttr(x, y);
      // These codes are the double-line frame characters of CP866: four corners, the horizontal
      // and the vertical.
      EXPECT_TRUE(ch != 201 && ch != 187 && ch != 200 && ch != 188 && ch != 205 && ch != 186) << x << "," << y;
      // Only the form's own colours may remain; a leftover shadow (0x00) or list highlight (0x34,
      // 0x3E) fails.
      EXPECT_TRUE(at == 0x11 || at == 0x1E || at == 0x70 || at == 0xAA) << x << "," << y << " " << int(at);
    }
  EXPECT_EQ(RowText(4, 5, 21), "Условие:Call (12)");
  EXPECT_EQ(RowText(6, 5, 32), "Вывод информации:Message (3)");
}
