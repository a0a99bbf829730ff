// What every form's screen is built from, and the walk through its fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/version.h"
#include "screen/pick_list.h"
#include "screen/text.h"
#include "screen/windows.h"

// A field chosen from a pick list: the text stored for each item.
struct PickField {
  const PickListLayout& list;
  std::span<const TextView> stored;  // stored[i] for item i + 1
  bool rewritesRow;                  // the label's row shows the choice afterwards
};

// One row of a form: a label, and either a slot with its line input, a pick
// list, or a fixed text after the label.
struct FormLine {
  TextView label;
  uint8_t x, y;
  uint8_t slotFirst = 0, slotLast = 0, maxLen = 0;  // maxLen 0: no slot, no input
  uint8_t field = 0;                // the FormValues entry the input or pick list fills
  const PickField* pick = nullptr;  // asked at this row's turn
  TextView follow = {};             // a fixed text written right after the label
  TextView hint = {};               // a white line under the label, drawn before the slot
};

struct FormLayout {
  const Window& window;
  TextView title;
  uint8_t titleX;
  std::span<const FormLine> lines;
};

// The 80-character title shown on the menu and every form: its text, then
// blanks up to the row's end.
inline constexpr TextView kTitleText = "        Kestrel utilit version " KESTREL_VERSION "  (c) The Kestrel developers"_cp;
static_assert(kTitleText.size() <= 80, "the title fills one row at most");
inline constexpr auto kTitleRow = [] {
  std::array<char, 80> row{};
  row.fill(' ');
  for (std::size_t i = 0; i < kTitleText.size(); ++i) row[i] = kTitleText[i];
  return row;
}();
inline constexpr TextView TitleLine(kTitleRow.data(), kTitleRow.size());

void FieldLabel(uint8_t x, uint8_t y, TextView text);
void FieldSlot(uint8_t first, uint8_t last, uint8_t row);

// The whole form screen: frame, then every label and slot top to bottom. A
// row whose pick list rewrites it shows the value it holds now.
void DrawForm(const FormLayout& form, std::span<const Text> values);

// A row's label followed directly by a value, in 14 yellow on 1 blue.
void WriteLabelLine(const FormLine& line, TextView value);

// The line input of a row with a slot.
Text AskLine(const FormLine& line);

// Asks every input and pick list of the form in order, storing each value
// as it ends. With escAbandons, Esc in an input or a pick list ends the walk
// at once and the result is false.
bool AskFields(const FormLayout& form, std::span<Text> values, bool escAbandons);

struct ControlFile;
// A form of inputs and pick lists only: drawn, asked, and saved on "y".
void PlainForm(const FormLayout& form, const ControlFile& file, std::span<Text> values);
