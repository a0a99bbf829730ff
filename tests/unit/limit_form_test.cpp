// The access-level form: fourteen-character keys and the hint line.
#include "forms/forms.h"
#include "harness.h"

namespace {

// Checks the bytes LimitForm appends to limits.ctl and the cells it draws. Section builds one
// expected section, each key padded to fourteen characters and each line ended by CR LF. The
// answers and the closing y are queued before the form runs.
std::string Section(const std::string& level, const std::string& time, const std::string& kb,
                    const std::string& login, const std::string& stay) {
  return ";\r\n[Limit]\r\nLevel         " + level + "\r\nTimeLimit     " + time + "\r\nKBLimit       " + kb +
         "\r\nLogin_Time    " + login + "\r\nMax_Session   " + stay + "\r\n";
}

}  // namespace

class LimitTest : public ProgramTest {};

TEST_F(LimitTest, SectionBytes) {
  Keys("1234567\r7654321\r1111111\r08:00-22:00x\r0123456789\ry");
  LimitForm();
  // Five Enters leave the fields empty; their lines are still written, with the padding after the
  // key.
  Keys("\r\r\r\r\ry");
  LimitForm();
  Keys("100\r60\r0\r\r0\ry");
  LimitForm();
  EXPECT_EQ(ReadFile("limits.ctl"), Section("1234567", "7654321", "1111111", "08:00-22:00x", "0123456789") +
                                        Section("", "", "", "", "") + Section("100", "60", "0", "", "0"));
}

TEST_F(LimitTest, ScreenWithTheHintLine) {
  // Three Enters pass the first three fields, then twelve characters fill columns 60 to 71, which
  // puts the marker in column 72.
  Keys("\r\r\r123456789012");
  RunUntilKeysRunOut(LimitForm);
  EXPECT_EQ(RowText(2, 25, 52), "[ Редактор уровней доступа ]");
  EXPECT_EQ(RowText(12, 5, 41), "Сколько юзер может находится на ББС?:");
  EXPECT_EQ(RowText(13, 5, 46), "Время в минутах,если 0-то не используется!");
  EXPECT_EQ(CellAttr(5, 13), 0x1F) << "white on blue";
  EXPECT_EQ(CellAttr(46, 13), 0x1F);
  EXPECT_EQ(CellAttr(47, 13), 0x11);
  EXPECT_EQ(CellAttr(5, 12), 0x1E);
  EXPECT_EQ(RowText(10, 60, 71), "123456789012");
  EXPECT_EQ(CellAttr(72, 10), 0xAA) << "the input cursor in the slot's last cell";
  EXPECT_EQ(CellAttr(42, 12), 0x70);
  EXPECT_EQ(CellAttr(52, 12), 0x70);
  EXPECT_EQ(CellAttr(53, 12), 0x11);
}
