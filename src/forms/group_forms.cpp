// The file-group and message-group forms: twins that differ only in their
// title, control file and section header.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/form_tables.h"
#include "forms/forms.h"

namespace {

using namespace group;

// Both forms ask these in this order. A slot starts right after its label, and slotLast is
// slotFirst + maxLen: "Название:" is 9 characters from x 7, so its slot starts at 16 and ends at
// 16 + 40 = 56.
constexpr FormLine kLines[] = {
    {.label = "Название:"_cp, .x = 7, .y = 4, .slotFirst = 16, .slotLast = 56, .maxLen = 40, .field = Name},
    {.label = "Таг:"_cp, .x = 7, .y = 6, .slotFirst = 11, .slotLast = 51, .maxLen = 40, .field = GroupTag},
    {.label = "Уровень доступа:"_cp, .x = 7, .y = 8, .slotFirst = 23, .slotLast = 29, .maxLen = 6, .field = ShowSecurity},
};

// KeyOf takes off the same run of blanks when reading: with 5 here for Group_Tag, a tag written
// after 6 would come back with a leading blank.
constexpr KeyLine kKeys[] = {
    {.key = "Name", .blanks = 11, .field = Name, .decor = Decor::Quoted},
    {.key = "Group_Tag", .blanks = 6, .field = GroupTag},
    {.key = "Show_Security", .blanks = 2, .field = ShowSecurity},
};

}  // namespace

constexpr FormLayout FileGroupLayout{.window = GroupFormWindow, .title = "[ Бланк создания файловых групп ]"_cp, .titleX = 23, .lines = kLines};
constexpr FormLayout MsgGroupLayout{.window = GroupFormWindow, .title = "[ Бланк создания почтовых групп ]"_cp, .titleX = 23, .lines = kLines};
constexpr ControlFile FileGroupFile{.name = "fgroups.ctl", .leadLine = ";", .header = "[FileGroup]", .keys = kKeys};
// Both files have the same keys, so SectionReader can tell the two kinds apart only by the header.
constexpr ControlFile MsgGroupFile{.name = "mgroups.ctl", .leadLine = ";", .header = "[MsgGroup]", .keys = kKeys};

void FileGroupForm() { PlainForm(FileGroupLayout, FileGroupFile, FileGroupValues); }
void MsgGroupForm() { PlainForm(MsgGroupLayout, MsgGroupFile, MsgGroupValues); }
