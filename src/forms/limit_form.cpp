// The access-level form: five inputs, and a hint under the fifth label.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/forms.h"

namespace {

using namespace limit;

constexpr FormLine kLines[] = {
    {"Уровень:"_cp, 5, 4, 13, 20, 7, Level},
    {"Время в мин.:"_cp, 5, 6, 18, 25, 7, TimeLimit},
    {"Ограничение по скачиванию в Кб:"_cp, 5, 8, 36, 43, 7, KBLimit},
    {"Промежуток времени в которое юзер может входить на ББС:"_cp, 5, 10, 60, 72, 12, LoginTime},
    {"Сколько юзер может находится на ББС?:"_cp, 5, 12, 42, 52, 10, MaxSession, nullptr, {},
     "Время в минутах,если 0-то не используется!"_cp},
};

// Key and blanks make 14 characters in this section, not 15.
constexpr KeyLine kKeys[] = {
    {"Level", 9, Level},
    {"TimeLimit", 5, TimeLimit},
    {"KBLimit", 7, KBLimit},
    {"Login_Time", 4, LoginTime},
    {"Max_Session", 3, MaxSession},
};

constexpr FormLayout kLayout{W7, "[ Редактор уровней доступа ]"_cp, 25, kLines};
constexpr ControlFile kFile{"limits.ctl", ";", "[Limit]", kKeys};

}  // namespace

void LimitForm() { PlainForm(kLayout, kFile, LimitValues); }
