// The file-group and message-group forms: twins that differ only in their
// title, control file and section header.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/forms.h"

namespace {

using namespace group;

constexpr FormLine kLines[] = {
    {"Название:"_cp, 7, 4, 16, 56, 40, Name},
    {"Таг:"_cp, 7, 6, 11, 51, 40, GroupTag},
    {"Уровень доступа:"_cp, 7, 8, 23, 29, 6, ShowSecurity},
};

constexpr KeyLine kKeys[] = {
    {"Name", 11, Name, Decor::Quoted},
    {"Group_Tag", 6, GroupTag},
    {"Show_Security", 2, ShowSecurity},
};

constexpr FormLayout kFileGroupLayout{W4, "[ Бланк создания файловых групп ]"_cp, 23, kLines};
constexpr FormLayout kMsgGroupLayout{W4, "[ Бланк создания почтовых групп ]"_cp, 23, kLines};
constexpr ControlFile kFileGroupFile{"fgroups.ctl", ";", "[FileGroup]", kKeys};
constexpr ControlFile kMsgGroupFile{"mgroups.ctl", ";", "[MsgGroup]", kKeys};

}  // namespace

void FileGroupForm() { PlainForm(kFileGroupLayout, kFileGroupFile, FileGroupValues); }
void MsgGroupForm() { PlainForm(kMsgGroupLayout, kMsgGroupFile, MsgGroupValues); }
