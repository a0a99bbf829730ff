// The upgrade-conditions form: three pick lists, two of whose choices ask
// one more value in a small box and build it into the stored text.
#include "forms/control_file.h"
#include "forms/form_frame.h"
#include "forms/form_tables.h"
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

constexpr ValueBox kCallsBox{.label = "Количество звонков:"_cp, .slotFirst = 31, .slotLast = 35, .maxLen = 3, .whenEmpty = "5", .field = CallCount};
constexpr ValueBox kDateBox{.label = "Дата:"_cp, .slotFirst = 17, .slotLast = 25, .maxLen = 8, .whenEmpty = "25-06-??", .field = ConditionDate};
constexpr ValueBox kAreaBox{.label = "Номер области:"_cp, .slotFirst = 26, .slotLast = 30, .maxLen = 4, .whenEmpty = "1", .field = InformArea};

// Item by item as the lists show them.
constexpr UpgradeChoice kConditionChoices[] = {{"Call", &kCallsBox}, {"BirthDay"}, {"Data", &kDateBox}};
constexpr UpgradeChoice kOutputChoices[] = {{"Display"}, {"Message", &kAreaBox}};
constexpr UpgradeChoice kDurationChoices[] = {{"Forever"}, {"Today   "}};

// One more value in its own box, which puts back what it covered. Esc ends
// the input like Enter.
Text AskValueBox(const ValueBox& box) {
  SaveBox(SavedRect(ValueBoxWindow));
  DrawWindow(ValueBoxWindow);
  SetColors(14, 1);
  FieldLabel(12, 5, box.label);
  FieldSlot(box.slotFirst, box.slotLast, 5);
  Text typed = InputLine(box.slotFirst, 5, box.maxLen);
  RestoreBox(SavedRect(ValueBoxWindow));
  return typed;
}

// One of the three lists, then the box its item asks, if any: the text the
// item stores.
Text Choose(const PickListLayout& list, std::span<const UpgradeChoice> choices, std::span<Text> v) {
  const UpgradeChoice& choice = choices[static_cast<std::size_t>(*PickList(list) - 1)];
  if (choice.box == nullptr) return ChoiceText(choice, {});
  v[choice.box->field] = BoxAnswer(*choice.box, AskValueBox(*choice.box));
  return ChoiceText(choice, v[choice.box->field]);
}

}  // namespace

constexpr FormLayout UpgradeLayout{.window = UpgradeFormWindow, .title = "[ Редактор условий для повышения уровня доступа ]"_cp, .titleX = 15, .lines = kLines};
constexpr ControlFile UpgradeFile{.name = "upgrader.ctl", .leadLine = ";", .header = "[Upgrade]", .keys = kKeys};
constexpr std::span<const UpgradeChoice> UpgradeConditionChoices = kConditionChoices, UpgradeOutputChoices = kOutputChoices,
                                      UpgradeDurationChoices = kDurationChoices;

Text BoxAnswer(const ValueBox& box, Text typed) { return typed.empty() ? Text(box.whenEmpty) : typed; }

Text ChoiceText(const UpgradeChoice& choice, const Text& boxAnswer) {
  return choice.box == nullptr ? Text(choice.word) : Text(choice.word) + " (" + boxAnswer + ")";
}

void UpgradeForm() {
  auto& v = UpgradeValues;
  DrawForm(UpgradeLayout, v);

  v[Reason] = Choose(ConditionPick, kConditionChoices, v);
  WriteLabelLine(kLines[kConditionRow], v[Reason]);

  v[InformVia] = Choose(OutputPick, kOutputChoices, v);
  WriteLabelLine(kLines[kOutputRow], v[InformVia]);

  v[FileName] = AskLine(kLines[kFileNameRow]);

  // The duration is shown but no line of the section carries it.
  v[Duration] = Choose(DurationPick, kDurationChoices, v);
  WriteLabelLine(kLines[kDurationRow], v[Duration]);

  v[Security] = AskLine(kLines[kSecurityRow]);
  v[Check] = AskLine(kLines[kCheckRow]);
  SaveForm(UpgradeFile, v);
}
