// The message-area form: eight inputs and two pick lists whose choices are
// stored as the board's own texts, trailing blanks kept.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/form_tables.h"
#include "forms/forms.h"

namespace {

using namespace msgarea;

// The order is that of the list's items, since item i + 1 stores entry i. The blanks let a short
// choice cover a longer one when the row is rewritten: "JAM   " is 3 + 3 = 6 characters, enough to
// overwrite the letters of "Hudson".
constexpr TextView kBaseTypeStored[] = {"Hudson ", "JAM   ", "Fido  ", "Squish"};
// "NO " is padded to 3 characters so that it covers all of "YES".
constexpr TextView kPrivMailStored[] = {"YES", "NO "};
constexpr PickField kBaseTypePick{.list = BaseTypePick, .stored = kBaseTypeStored, .rewritesRow = true};
constexpr PickField kPrivMailPick{.list = PrivMailPick, .stored = kPrivMailStored, .rewritesRow = true};

// A pick row leaves maxLen at 0 and so gets no slot or line input; its list is asked when the walk
// reaches the row, here the fourth and the seventh.
constexpr FormLine kLines[] = {
    {.label = "Название:"_cp, .x = 5, .y = 2, .slotFirst = 14, .slotLast = 54, .maxLen = 40, .field = Name},
    {.label = "Использовать адрес:"_cp, .x = 5, .y = 4, .slotFirst = 24, .slotLast = 39, .maxLen = 15, .field = UseAddress},
    {.label = "ORIGIN:"_cp, .x = 5, .y = 6, .slotFirst = 12, .slotLast = 52, .maxLen = 40, .field = Origin},
    {.label = "Базовый тип:"_cp, .x = 5, .y = 8, .field = BaseType, .pick = &kBaseTypePick},
    {.label = "Путь:"_cp, .x = 5, .y = 10, .slotFirst = 10, .slotLast = 70, .maxLen = 60, .field = BasePath},
    {.label = "Номер базы:"_cp, .x = 5, .y = 12, .slotFirst = 16, .slotLast = 22, .maxLen = 6, .field = BoardNum},
    {.label = "Сканировать на личную почту?:"_cp, .x = 5, .y = 14, .field = ScanPrivMail, .pick = &kPrivMailPick},
    {.label = "Уровень для чтения:"_cp, .x = 5, .y = 16, .slotFirst = 24, .slotLast = 30, .maxLen = 6, .field = ReadSecurity},
    {.label = "Уровень для записи:"_cp, .x = 5, .y = 18, .slotFirst = 24, .slotLast = 30, .maxLen = 6, .field = WriteSecurity},
    {.label = "Уровень СисОпа:"_cp, .x = 5, .y = 20, .slotFirst = 20, .slotLast = 26, .maxLen = 6, .field = SysOpSecurity},
};

// Key and blanks make 15 characters, which leaves a key 14 at most, as in Write_Security: KeyOf
// ends the key at the first blank, and with none it would run on into the value.
constexpr KeyLine kKeys[] = {
    {.key = "Name", .blanks = 11, .field = Name, .decor = Decor::Quoted},
    {.key = "UseAddress", .blanks = 5, .field = UseAddress},
    {.key = "Origin", .blanks = 9, .field = Origin, .decor = Decor::Quoted},
    {.key = "BaseType", .blanks = 7, .field = BaseType},
    {.key = "BasePath", .blanks = 7, .field = BasePath},
    {.key = "BoardNum", .blanks = 7, .field = BoardNum},
    {.key = "Scan_PrivMail", .blanks = 2, .field = ScanPrivMail},
    {.key = "Read_Security", .blanks = 2, .field = ReadSecurity},
    {.key = "Write_Security", .blanks = 1, .field = WriteSecurity},
    {.key = "SysOp_Security", .blanks = 1, .field = SysOpSecurity},
};

}  // namespace

constexpr FormLayout MsgAreaLayout{.window = MsgAreaFormWindow, .title = "[ Бланк создания почтовых областей ]"_cp, .titleX = 23, .lines = kLines};
constexpr ControlFile MsgAreaFile{.name = "msgarea.ctl", .leadLine = "", .header = "[MsgArea]", .keys = kKeys};

// DrawForm shows the two pick rows with the values held here, so what SetMsgAreaStartValues stored
// is on the screen until a choice replaces it.
void MsgAreaForm() { PlainForm(MsgAreaLayout, MsgAreaFile, MsgAreaValues); }
