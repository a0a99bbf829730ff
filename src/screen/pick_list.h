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

struct PickListSpec {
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
std::optional<int> PickList(const PickListSpec& list);

// The instances of the forms.
namespace pick_items {
inline constexpr TextView kScanNewFiles[] = {"True(Да)"_cp, "False(Нет)"_cp};
inline constexpr TextView kBaseType[] = {"HUDSON"_cp, " JAM  "_cp, "*.MSG "_cp, "SQUISH"_cp};
inline constexpr TextView kPrivMail[] = {"YES"_cp, "NO"_cp};
inline constexpr TextView kCondition[] = {"  CALL:  "_cp, "BirthDay "_cp, "  DATE:  "_cp};
inline constexpr TextView kOutput[] = {"Display"_cp, "Message:"_cp};
inline constexpr TextView kDuration[] = {"Forever"_cp, "Today"_cp};
}  // namespace pick_items

inline constexpr PickListSpec ScanNewFilesPick{pick_items::kScanNewFiles, 30, 9, {15, 4}, {4, 7},
                                               &W11, {}, 0, 0, {15, 4}, false, EscRule::Abandon};
inline constexpr PickListSpec BaseTypePick{pick_items::kBaseType, 18, 7, {14, 1}, {15, 4}, &W12,
                                           {}, 0, 0, {15, 4}, true};
inline constexpr PickListSpec PrivMailPick{pick_items::kPrivMail, 36, 13, {14, 1}, {15, 2}, &W13,
                                           {}, 0, 0, {15, 4}, true};
inline constexpr PickListSpec ConditionPick{pick_items::kCondition, 15, 3, {14, 4}, {4, 3}, &W14,
                                            "Условие"_cp, 16, 3, {15, 4}, true};
inline constexpr PickListSpec OutputPick{pick_items::kOutput, 15, 3, {14, 4}, {14, 3}, &W16,
                                         "[ Вывод ]"_cp, 15, 3, {15, 4}, true};
inline constexpr PickListSpec DurationPick{pick_items::kDuration, 63, 9, {14, 4}, {10, 3}, &W17,
                                           {}, 0, 0, {15, 4}, true};
