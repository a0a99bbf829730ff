// The message-area form: ten fields, two pick lists with stored texts.
#include "forms/forms.h"
#include "harness.h"

namespace {

// Drives the message-area form with queued keys and compares msgarea.ctl, the stored choices or
// the screen with what is expected. A MsgArea holds the values of one section in the order the
// form asks for them, and Section renders them as the file's bytes. In the key strings "\r" ends a
// field, the fourth and seventh being lists moved through with P, and a last "y" or "n" answers
// the save question.
struct MsgArea {
  std::string name, address, origin, baseType, path, board, privMail, read, write, sysop;
};

// Quotes inside a value are not escaped: the origin Orig "x" is expected as "Orig "x"".
std::string Section(const MsgArea& a) {
  return "\r\n[MsgArea]\r\nName           \"" + a.name + "\"\r\nUseAddress     " + a.address +
         "\r\nOrigin         \"" + a.origin + "\"\r\nBaseType       " + a.baseType + "\r\nBasePath       " +
         a.path + "\r\nBoardNum       " + a.board + "\r\nScan_PrivMail  " + a.privMail +
         "\r\nRead_Security  " + a.read + "\r\nWrite_Security " + a.write + "\r\nSysOp_Security " +
         a.sysop + "\r\n";
}

}  // namespace

class MsgAreaTest : public ProgramTest {};

TEST_F(MsgAreaTest, SectionForEachBaseTypeAndMailChoice) {
  struct Case {
    std::string baseKeys, stored;
  };
  const Case bases[] = {{"\r", "Hudson "}, {"P\r", "JAM   "}, {"PP\r", "Fido  "}, {"PPP\r", "Squish"}};
  std::string expected;
  for (const Case& b : bases)
    for (const Case& m : {Case{"\r", "YES"}, Case{"P\r", "NO "}}) {
      // A list opens on its first item whatever was chosen before, so PP means Fido on both
      // passes; the saves append, leaving 4 x 2 = 8 sections in one file.
      Keys("Area\r2:5020/1\rOrig \"x\"\r" + b.baseKeys + "/m/base\r12\r" + m.baseKeys + "1\r2\r3\ry");
      MsgAreaForm();
      expected += Section({"Area", "2:5020/1", "Orig \"x\"", b.stored, "/m/base", "12", m.stored, "1", "2", "3"});
    }
  EXPECT_EQ(ReadFile("msgarea.ctl"), expected);
}

TEST_F(MsgAreaTest, EnterEverywhereGivesTheEmptySection) {
  Keys("\r\r\r\r\r\r\r\r\r\ry");
  MsgAreaForm();
  EXPECT_EQ(ReadFile("msgarea.ctl"), Section({"", "", "", "Hudson ", "", "", "YES", "", "", ""}));
}

TEST_F(MsgAreaTest, FieldLimits) {
  // Each text is one character over its limit, such as 41 for 40 or 7 for 6; the extra one is
  // dropped and the Enter after it still counts.
  Keys(std::string(41, 'n') + "\r" + std::string(16, 'u') + "\r" + std::string(41, 'o') + "\r\r" +
       std::string(61, 'p') + "\r" + std::string(7, 'b') + "\r\r" + std::string(7, 'r') + "\r" +
       std::string(7, 'w') + "\r" + std::string(7, 's') + "\ry");
  MsgAreaForm();
  EXPECT_EQ(ReadFile("msgarea.ctl"),
            Section({std::string(40, 'n'), std::string(15, 'u'), std::string(40, 'o'), "Hudson ",
                     std::string(60, 'p'), std::string(6, 'b'), "YES", std::string(6, 'r'),
                     std::string(6, 'w'), std::string(6, 's')}));
}

TEST_F(MsgAreaTest, RowsShowTheCurrentChoicesAndListsOpenOnTheirFirstItem) {
  RunUntilKeysRunOut(MsgAreaForm);
  EXPECT_EQ(RowText(8, 5, 23), "Базовый тип:Hudson ");
  EXPECT_EQ(RowText(14, 5, 36), "Сканировать на личную почту?:YES");
  EXPECT_EQ(RowText(1, 23, 58), "[ Бланк создания почтовых областей ]");

  StartUp();
  Keys("\r\r\rPPP\r\r\rP\r\r\r\rn");
  MsgAreaForm();
  EXPECT_EQ(MsgAreaValues[msgarea::BaseType], "Squish");
  // No StartUp comes between, so this run sees the choices the last one left in MsgAreaValues,
  // though it ended with "n".
  RunUntilKeysRunOut(MsgAreaForm);
  EXPECT_EQ(RowText(8, 5, 22), "Базовый тип:Squish") << "the second use shows the previous choice";
  EXPECT_EQ(RowText(14, 5, 36), "Сканировать на личную почту?:NO ");
  Keys("\r\r\r");
  RunUntilKeysRunOut(MsgAreaForm);
  EXPECT_EQ(RowText(8, 18, 23), "HUDSON");
  EXPECT_EQ(CellAttr(18, 8), 0x4F) << "the list opens on HUDSON";
}

TEST_F(MsgAreaTest, ListsPutBackWhatTheyCoverAndRowsAreRewritten) {
  RunUntilKeysRunOut(MsgAreaForm);  // at the first input, before any list opened
  const auto before = ScreenMemory;
  Keys("\r\r\rP\r");              // three inputs, then " JAM  " from the base-type list
  RunUntilKeysRunOut(MsgAreaForm);
  for (int x = 15; x <= 26; ++x)
    for (int y = 7; y <= 12; ++y) {
      if (y == 8) continue;  // rewritten with the choice
      // A cell takes two bytes, character then attribute, and a row 160, so column 15 of row 7
      // lies at 1150 and 1151.
      EXPECT_EQ(CellChar(x, y), before[2 * x + 160 * y]) << x << "," << y;
      EXPECT_EQ(CellAttr(x, y), before[2 * x + 160 * y + 1]) << x << "," << y;
    }
  EXPECT_EQ(RowText(8, 5, 23), "Базовый тип:JAM    ") << "the last blank of \"Hudson \" stays";
  EXPECT_EQ(CellAttr(5, 8), 0x1E);
  EXPECT_EQ(CellAttr(22, 8), 0x1E) << "the stored text's blanks in the label's colours";
}

TEST_F(MsgAreaTest, EscInAnInputOrAListDoesNotLeave) {
  // Esc ends the name as Enter would and keeps "ab"; the two Enters after it pass address and
  // origin. In the lists Esc is ignored: P and Enter still choose JAM, and a later Enter YES.
  Keys("ab\x1b\r\r\x1bP\x1b\r\r\r\x1b\r\r\r\ry");
  MsgAreaForm();
  EXPECT_EQ(ReadFile("msgarea.ctl"), Section({"ab", "", "", "JAM   ", "", "", "YES", "", "", ""}));
}
