// The upgrade-conditions form: three pick lists, two of whose choices ask
// one more value in a small box and build it into the stored text.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/forms.h"
#include "screen/input_line.h"

namespace {

using namespace upgrade;

enum Row { kConditionRow, kOutputRow, kFileNameRow, kDurationRow, kSecurityRow, kCheckRow };

// The three fixed texts stand on every first screen, whatever was chosen before.
constexpr FormLine kLines[] = {
    {"Условие:"_cp, 5, 4, 0, 0, 0, Reason, nullptr, "CALL (5)"},
    {"Вывод информации:"_cp, 5, 6, 0, 0, 0, InformVia, nullptr, "Display"},
    {"Имя файла вывода:"_cp, 5, 8, 22, 72, 50, FileName},
    {"На сколько устанавливается уровень доступа:"_cp, 5, 10, 0, 0, 0, Duration, nullptr, "Forever"},
    {"Уровень доступа +"_cp, 5, 12, 22, 29, 7, Security},
    {"Уровень доступа для проверки:"_cp, 5, 14, 34, 41, 7, Check},
};

constexpr KeyLine kKeys[] = {
    {"Reason", 9, Reason},
    {"Inform_Via", 5, InformVia},
    {"FileName", 7, FileName},
    {"Security", 7, Security, Decor::Plus},
    {"Check", 10, Check},
};

constexpr FormLayout kLayout{W8, "[ Редактор условий для повышения уровня доступа ]"_cp, 15, kLines};
constexpr ControlFile kFile{"upgrader.ctl", ";", "[Upgrade]", kKeys};

struct ValueBoxSpec {
  TextView label;
  uint8_t slotFirst, slotLast, maxLen;
  TextView whenEmpty;
};
constexpr ValueBoxSpec kCallsBox{"Количество звонков:"_cp, 31, 35, 3, "5"};
constexpr ValueBoxSpec kDateBox{"Дата:"_cp, 17, 25, 8, "25-06-??"};
constexpr ValueBoxSpec kAreaBox{"Номер области:"_cp, 26, 30, 4, "1"};

// One more value in its own box, which puts back what it covered. Esc ends
// the input like Enter; an empty answer takes the default.
Text ValueBox(const ValueBoxSpec& box) {
  SaveBox(SavedRect(W15));
  DrawWindow(W15);
  SetColors(14, 1);
  FieldLabel(12, 5, box.label);
  FieldSlot(box.slotFirst, box.slotLast, 5);
  Text typed = InputLine(box.slotFirst, 5, box.maxLen);
  RestoreBox(SavedRect(W15));
  return typed.empty() ? Text(box.whenEmpty) : typed;
}

Text InParentheses(TextView word, const Text& value) { return Text(word) + " (" + value + ")"; }

}  // namespace

void UpgradeForm() {
  auto& v = UpgradeValues;
  DrawForm(kLayout, v);

  switch (*PickList(ConditionPick)) {
    case 1:
      v[CallCount] = ValueBox(kCallsBox);
      v[Reason] = InParentheses("Call", v[CallCount]);
      break;
    case 2:
      v[Reason] = "BirthDay";
      break;
    default:
      v[ConditionDate] = ValueBox(kDateBox);
      v[Reason] = InParentheses("Data", v[ConditionDate]);
      break;
  }
  WriteLabelLine(kLines[kConditionRow], v[Reason]);

  if (*PickList(OutputPick) == 1) {
    v[InformVia] = "Display";
  } else {
    v[InformArea] = ValueBox(kAreaBox);
    v[InformVia] = InParentheses("Message", v[InformArea]);
  }
  WriteLabelLine(kLines[kOutputRow], v[InformVia]);

  v[FileName] = AskLine(kLines[kFileNameRow]);

  // The duration is shown but no line of the section carries it.
  v[Duration] = *PickList(DurationPick) == 1 ? "Forever" : "Today   ";
  WriteLabelLine(kLines[kDurationRow], v[Duration]);

  v[Security] = AskLine(kLines[kSecurityRow]);
  v[Check] = AskLine(kLines[kCheckRow]);
  SaveForm(kFile, v);
}
