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
    {.label = "Условие:"_cp, .x = 5, .y = 4, .field = Reason, .follow = "CALL (5)"},
    {.label = "Вывод информации:"_cp, .x = 5, .y = 6, .field = InformVia, .follow = "Display"},
    {.label = "Имя файла вывода:"_cp, .x = 5, .y = 8, .slotFirst = 22, .slotLast = 72, .maxLen = 50, .field = FileName},
    {.label = "На сколько устанавливается уровень доступа:"_cp, .x = 5, .y = 10, .field = Duration, .follow = "Forever"},
    {.label = "Уровень доступа +"_cp, .x = 5, .y = 12, .slotFirst = 22, .slotLast = 29, .maxLen = 7, .field = Security},
    {.label = "Уровень доступа для проверки:"_cp, .x = 5, .y = 14, .slotFirst = 34, .slotLast = 41, .maxLen = 7, .field = Check},
};

constexpr KeyLine kKeys[] = {
    {.key = "Reason", .blanks = 9, .field = Reason},
    {.key = "Inform_Via", .blanks = 5, .field = InformVia},
    {.key = "FileName", .blanks = 7, .field = FileName},
    {.key = "Security", .blanks = 7, .field = Security, .decor = Decor::Plus},
    {.key = "Check", .blanks = 10, .field = Check},
};

constexpr FormLayout kLayout{.window = W8, .title = "[ Редактор условий для повышения уровня доступа ]"_cp, .titleX = 15, .lines = kLines};
constexpr ControlFile kFile{.name = "upgrader.ctl", .leadLine = ";", .header = "[Upgrade]", .keys = kKeys};

struct ValueBoxSpec {
  TextView label;
  uint8_t slotFirst, slotLast, maxLen;
  TextView whenEmpty;
};
constexpr ValueBoxSpec kCallsBox{.label = "Количество звонков:"_cp, .slotFirst = 31, .slotLast = 35, .maxLen = 3, .whenEmpty = "5"};
constexpr ValueBoxSpec kDateBox{.label = "Дата:"_cp, .slotFirst = 17, .slotLast = 25, .maxLen = 8, .whenEmpty = "25-06-??"};
constexpr ValueBoxSpec kAreaBox{.label = "Номер области:"_cp, .slotFirst = 26, .slotLast = 30, .maxLen = 4, .whenEmpty = "1"};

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
