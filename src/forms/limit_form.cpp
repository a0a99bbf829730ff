// The access-level form: five inputs, and a hint under the fifth label.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/form_tables.h"
#include "forms/forms.h"

namespace {

using namespace limit;

// Changing a label's length means moving its slot: the LoginTime label has 55 characters from x 5,
// so its slot begins at 60 and ends at 60 + 12 = 72.
constexpr FormLine kLines[] = {
    {.label = "Уровень:"_cp, .x = 5, .y = 4, .slotFirst = 13, .slotLast = 20, .maxLen = 7, .field = Level},
    {.label = "Время в мин.:"_cp, .x = 5, .y = 6, .slotFirst = 18, .slotLast = 25, .maxLen = 7, .field = TimeLimit},
    {.label = "Ограничение по скачиванию в Кб:"_cp, .x = 5, .y = 8, .slotFirst = 36, .slotLast = 43, .maxLen = 7, .field = KBLimit},
    {.label = "Промежуток времени в которое юзер может входить на ББС:"_cp, .x = 5, .y = 10, .slotFirst = 60, .slotLast = 72, .maxLen = 12, .field = LoginTime},
    {.label = "Сколько юзер может находится на ББС?:"_cp, .x = 5, .y = 12, .slotFirst = 42, .slotLast = 52, .maxLen = 10, .field = MaxSession, .hint = "Время в минутах,если 0-то не используется!"_cp},
};

// Key and blanks make 14 characters in this section, not 15.
constexpr KeyLine kKeys[] = {
    {.key = "Level", .blanks = 9, .field = Level},
    {.key = "TimeLimit", .blanks = 5, .field = TimeLimit},
    {.key = "KBLimit", .blanks = 7, .field = KBLimit},
    {.key = "Login_Time", .blanks = 4, .field = LoginTime},
    {.key = "Max_Session", .blanks = 3, .field = MaxSession},
};

}  // namespace

// The extern declaration in form_tables.h gives this table external linkage; without that include,
// constexpr would keep it local to this file.
constexpr FormLayout LimitLayout{.window = LimitFormWindow, .title = "[ Редактор уровней доступа ]"_cp, .titleX = 25, .lines = kLines};
// The blanks in kKeys also steer reading: after "Level" KeyOf takes off 9, so a line aligned with
// 10 would give a value that begins with a blank.
constexpr ControlFile LimitFile{.name = "limits.ctl", .leadLine = ";", .header = "[Limit]", .keys = kKeys};

void LimitForm() { PlainForm(LimitLayout, LimitFile, LimitValues); }
