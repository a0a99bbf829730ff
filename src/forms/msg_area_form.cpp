// The message-area form: eight inputs and two pick lists whose choices are
// stored as the board's own texts, trailing blanks kept.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/forms.h"

namespace {

using namespace msgarea;

constexpr TextView kBaseTypeStored[] = {"Hudson ", "JAM   ", "Fido  ", "Squish"};
constexpr TextView kPrivMailStored[] = {"YES", "NO "};
constexpr PickField kBaseTypePick{BaseTypePick, kBaseTypeStored, /*rewritesRow=*/true};
constexpr PickField kPrivMailPick{PrivMailPick, kPrivMailStored, /*rewritesRow=*/true};

constexpr FormLine kLines[] = {
    {"Название:"_cp, 5, 2, 14, 54, 40, Name},
    {"Использовать адрес:"_cp, 5, 4, 24, 39, 15, UseAddress},
    {"ORIGIN:"_cp, 5, 6, 12, 52, 40, Origin},
    {"Базовый тип:"_cp, 5, 8, 0, 0, 0, BaseType, &kBaseTypePick},
    {"Путь:"_cp, 5, 10, 10, 70, 60, BasePath},
    {"Номер базы:"_cp, 5, 12, 16, 22, 6, BoardNum},
    {"Сканировать на личную почту?:"_cp, 5, 14, 0, 0, 0, ScanPrivMail, &kPrivMailPick},
    {"Уровень для чтения:"_cp, 5, 16, 24, 30, 6, ReadSecurity},
    {"Уровень для записи:"_cp, 5, 18, 24, 30, 6, WriteSecurity},
    {"Уровень СисОпа:"_cp, 5, 20, 20, 26, 6, SysOpSecurity},
};

constexpr KeyLine kKeys[] = {
    {"Name", 11, Name, Decor::Quoted},
    {"UseAddress", 5, UseAddress},
    {"Origin", 9, Origin, Decor::Quoted},
    {"BaseType", 7, BaseType},
    {"BasePath", 7, BasePath},
    {"BoardNum", 7, BoardNum},
    {"Scan_PrivMail", 2, ScanPrivMail},
    {"Read_Security", 2, ReadSecurity},
    {"Write_Security", 1, WriteSecurity},
    {"SysOp_Security", 1, SysOpSecurity},
};

constexpr FormLayout kLayout{W6, "[ Бланк создания почтовых областей ]"_cp, 23, kLines};
constexpr ControlFile kFile{"msgarea.ctl", "", "[MsgArea]", kKeys};

}  // namespace

void MsgAreaForm() { PlainForm(kLayout, kFile, MsgAreaValues); }
