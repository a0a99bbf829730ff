// The file-area form: its section, Esc anywhere, and the flag it remembers.
#include "forms/forms.h"
#include "harness.h"

namespace {

// Only the name stands in quotes. The scan flag comes fifth here, before the two security levels,
// though the form asks for it last, after all six text inputs.
std::string AreaSection(const std::string& name, const std::string& dl, const std::string& list,
                        const std::string& ul, const std::string& scan, const std::string& dlSec,
                        const std::string& listSec) {
  return "\r\n[FileArea]\r\nName           \"" + name + "\"\r\nDLPath         " + dl +
         "\r\nFileList       " + list + "\r\nULPath         " + ul + "\r\nScan_NewFiles  " + scan +
         "\r\nDl_Security    " + dlSec + "\r\nList_Security  " + listSec + "\r\n";
}

// Enter alone takes the list's first item, True; P moves to the second before Enter takes it.
const std::string kTrue = "\r", kFalse = "P\r";  // the pick list's answers

}  // namespace

class FileAreaTest : public ProgramTest {
 protected:
  // Five cells, enough for FALSE; with TRUE the fifth cell holds whatever follows the word.
  static std::string FlagWord() { return RowText(16, 35, 39); }
};

TEST_F(FileAreaTest, SectionBytes) {
  const std::string path40 = "/var/spool/bbs/files/" + std::string(19, 'p');
  Keys("Sources\r/f/src/\r/f/src/files.bbs\r/f/up/\r10\r20\r" + kTrue + "y");
  FileAreaForm();
  // The bare Enters must store empty fields, not the first use's answers. The path's 40 characters
  // (21 + 19) exceed the 36-column slot, yet must reach the file uncut.
  Keys("\r" + path40 + "\r\r\r\r\r" + kFalse + "y");
  FileAreaForm();
  EXPECT_EQ(ReadFile("filearea.ctl"),
            AreaSection("Sources", "/f/src/", "/f/src/files.bbs", "/f/up/", "YES", "10", "20") +
                AreaSection("", path40, "", "", "NO", "", ""))
      << "a new file begins with the empty lead line";
}

TEST_F(FileAreaTest, FormScreen) {
  RunUntilKeysRunOut(FileAreaForm);
  EXPECT_EQ(RowText(2, 20, 55), "[ Бланк создания файловых областей ]");
  EXPECT_EQ(RowText(4, 5, 21), "Название области:");
  EXPECT_EQ(RowText(14, 5, 34), "Уровень доступа для файллиста:");
  EXPECT_EQ(RowText(15, 25, 52), "Сканировать на новые файлы?:");
  EXPECT_EQ(FlagWord(), "FALSE");
  EXPECT_EQ(CellAttr(35, 16), 0x1B) << "light cyan on blue";
  struct Slot { int row, first, last; };
  // Both slot columns are inclusive, so 20 to 55 is 36 cells. CellAttr takes the column first,
  // while RowText takes the row first.
  for (const Slot s : {Slot{6, 20, 55}, Slot{8, 22, 57}, Slot{10, 18, 53}, Slot{12, 32, 37}, Slot{14, 35, 40}}) {
    EXPECT_EQ(CellAttr(s.first, s.row), 0x70) << s.row;
    EXPECT_EQ(CellAttr(s.last, s.row), 0x70) << s.row;
    EXPECT_EQ(CellAttr(s.last + 1, s.row), 0x11) << s.row;
  }
}

TEST_F(FileAreaTest, LongPathsRunOnPastTheirSlot) {
  // The 40 characters fill columns 20 to 59, four past the slot's end at 55, which leaves the
  // cursor on column 60.
  Keys("n\r" + std::string(40, 'd') + "\r");
  RunUntilKeysRunOut(FileAreaForm);
  EXPECT_EQ(RowText(6, 20, 59), std::string(40, 'd'));
  EXPECT_EQ(CellChar(60, 6), 176);
  EXPECT_EQ(CellAttr(60, 6), 0x70) << "the cell under the input cursor took the slot's look";
  EXPECT_EQ(CellAttr(61, 6), 0x11);

  StartUp();
  // Four Enters lead to the fifth input, whose six cells 32 to 37 the digits fill exactly, so the
  // cursor comes to rest on 38.
  Keys("\r\r\r\r123456\r");
  RunUntilKeysRunOut(FileAreaForm);
  EXPECT_EQ(CellAttr(38, 12), 0x70) << "one column beyond the security slot";
}

// An input replaces its field when it ends, by Enter or by Esc, and later fields keep the earlier
// use's text. With k = 2 the fields end as n0, n1, e, o3, o4, o5.
TEST_F(FileAreaTest, EscInAnyInputAbandonsAndLeavesTheFieldsAsTyped) {
  for (int k = 0; k < 6; ++k) {
    StartUp();
    // An earlier use fills every field.
    Keys("o0\ro1\ro2\ro3\ro4\ro5\r" + kTrue + "n");
    // The closing n refuses the save, so the fields are filled while no filearea.ctl exists to
    // upset the check below.
    FileAreaForm();
    std::string keys;
    for (int i = 0; i < k; ++i) keys += "n" + std::to_string(i) + "\r";
    keys += "e\x1b";
    Keys(keys);
    FileAreaForm();
    EXPECT_EQ(KeysQueued(), 0u) << "field " << k << ": nothing more asked";
    EXPECT_FALSE(fs::exists("filearea.ctl"));
    EXPECT_FALSE(EscPressed) << "cleared by the form";
    for (int i = 0; i < 6; ++i) {
      const std::string want = i < k ? "n" + std::to_string(i) : i == k ? "e" : "o" + std::to_string(i);
      EXPECT_EQ(FileAreaValues.text[i], want) << "Esc in field " << k << ", field " << i;
    }
    // Esc came before the pick list, so the True chosen in the earlier use still stands.
    EXPECT_TRUE(FileAreaValues.ScanNewFilesFlag);
  }
}

TEST_F(FileAreaTest, TheFlagWordShowsTheLastChoiceMadeWithEnter) {
  struct Step {
    const char* name;
    std::string keys;
    const char* shownNext;
  };
  const Step steps[] = {
      {"True chosen, save refused", "\r\r\r\r\r\r" + kTrue + "n", "TRUE"},
      {"abandoned in the list", "\r\r\r\r\r\rP\x1b", "TRUE"},
      {"False chosen and saved", "\r\r\r\r\r\r" + kFalse + "y", "FALSE"},
      {"abandoned in an input", "\x1b", "FALSE"},
      {"True at once, save question Esc", "\r\r\r\r\r\r\r\x1b", "TRUE"},
  };
  RunUntilKeysRunOut(FileAreaForm);
  EXPECT_EQ(FlagWord(), "FALSE") << "the first use";
  for (const Step& s : steps) {
    ResetKeyboard();
    Keys(s.keys);
    FileAreaForm();
    // The word is drawn as the form opens, so a step's effect shows in the next use, which runs
    // here without keys.
    RunUntilKeysRunOut(FileAreaForm);
    // The last column follows the word's length: 38 for TRUE, 39 for FALSE.
    EXPECT_EQ(RowText(16, 35, 34 + static_cast<int>(std::strlen(s.shownNext))), s.shownNext) << s.name;
  }
  // Of the five steps just the third answers y, hence a single section.
  EXPECT_EQ(ReadFile("filearea.ctl"), AreaSection("", "", "", "", "NO", "", ""));
}

TEST_F(FileAreaTest, PickListAndSaveBoxOnTheScreen) {
  FileAreaValues.ScanNewFilesFlag = true;
  Keys("\r\r\r\r\r\r");
  RunUntilKeysRunOut(FileAreaForm);
  EXPECT_EQ(RowText(10, 30, 37), "True(Да)");
  EXPECT_EQ(CellAttr(30, 10), 0x74) << "the list opens on its first item whatever the flag";
  // The flag is still true, as the first run ended inside the list with nothing chosen. This run
  // picks False and stops at the save question.
  Keys("\r\r\r\r\r\rP\r");
  RunUntilKeysRunOut(FileAreaForm);
  EXPECT_EQ(RowText(16, 35, 38), "TRUE") << "not redrawn during the use";
  EXPECT_EQ(RowText(9, 28, 42), "╔═════════════╗") << "the list's top frame row stays above the save box";
  EXPECT_EQ(RowText(11, 27, 51), "Сохранить настройки?(Y/N)");
}
