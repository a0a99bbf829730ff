// The one component for every fixed choice: a short vertical list in which
// Up and Down move the highlight and Enter takes the highlighted item.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "screen/text.h"
#include "screen/windows.h"

struct Colors {
  uint8_t fg, bg;
};

enum class EscRule { Ignored, ChooseItem, Abandon };

struct PickListLayout {
  std::span<const TextView> items;
  uint8_t x, y0;  // item i stands at (x, y0 + i)
  Colors normal, highlight;
  const Window* window = nullptr;  // drawn before the items, when set
  TextView title = {};
  uint8_t titleX = 0, titleY = 0;
  Colors titleColors = {15, 4};
  bool saves = false;  // the window's saved rectangle is put back after Enter
  EscRule esc = EscRule::Ignored;
  int escItem = 0;  // the item that Esc chooses, for EscRule::ChooseItem
};

// The number of the chosen item, 1 to n; nullopt after Esc in an abandon list.
std::optional<int> PickList(const PickListLayout& list);

// The instances of the forms.
namespace pick_items {
inline constexpr TextView kScanNewFiles[] = {"True(Да)"_cp, "False(Нет)"_cp};
inline constexpr TextView kBaseType[] = {"HUDSON"_cp, " JAM  "_cp, "*.MSG "_cp, "SQUISH"_cp};
inline constexpr TextView kPrivMail[] = {"YES"_cp, "NO"_cp};
inline constexpr TextView kCondition[] = {"  CALL:  "_cp, "BirthDay "_cp, "  DATE:  "_cp};
inline constexpr TextView kOutput[] = {"Display"_cp, "Message:"_cp};
inline constexpr TextView kDuration[] = {"Forever"_cp, "Today"_cp};
}  // namespace pick_items

inline constexpr PickListLayout ScanNewFilesPick{
    .items = pick_items::kScanNewFiles, .x = 30, .y0 = 9, .normal = {.fg = 15, .bg = 4},
    .highlight = {.fg = 4, .bg = 7}, .window = &ScanNewFilesPickWindow, .esc = EscRule::Abandon};
inline constexpr PickListLayout BaseTypePick{
    .items = pick_items::kBaseType, .x = 18, .y0 = 7, .normal = {.fg = 14, .bg = 1},
    .highlight = {.fg = 15, .bg = 4}, .window = &BaseTypePickWindow, .saves = true};
inline constexpr PickListLayout PrivMailPick{
    .items = pick_items::kPrivMail, .x = 36, .y0 = 13, .normal = {.fg = 14, .bg = 1},
    .highlight = {.fg = 15, .bg = 2}, .window = &PrivMailPickWindow, .saves = true};
inline constexpr PickListLayout ConditionPick{
    .items = pick_items::kCondition, .x = 15, .y0 = 3, .normal = {.fg = 14, .bg = 4},
    .highlight = {.fg = 4, .bg = 3}, .window = &ConditionPickWindow, .title = "Условие"_cp, .titleX = 16, .titleY = 3,
    .saves = true};
inline constexpr PickListLayout OutputPick{
    .items = pick_items::kOutput, .x = 15, .y0 = 3, .normal = {.fg = 14, .bg = 4},
    .highlight = {.fg = 14, .bg = 3}, .window = &OutputPickWindow, .title = "[ Вывод ]"_cp, .titleX = 15, .titleY = 3,
    .saves = true};
inline constexpr PickListLayout DurationPick{
    .items = pick_items::kDuration, .x = 63, .y0 = 9, .normal = {.fg = 14, .bg = 4},
    .highlight = {.fg = 10, .bg = 3}, .window = &DurationPickWindow, .saves = true};
