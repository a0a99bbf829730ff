/*
 * Draws a form from its FormLayout table, then fills values from the keyboard, line by line in
 * table order. DrawForm must come first, since AskFields types into the slots it painted or runs a
 * pick list, and stores each answer in the entry its line names. PlainForm chains both and hands
 * the values to SaveForm.
 */
#include "forms/form_frame.h"

#include "forms/control_file.h"
#include "screen/input_line.h"

// The backdrop, the title rows, the form's window and its title.
static void FormFrame(const Window& window, TextView title, uint8_t titleX) {
  FillBox(1, 1, 78, 22, kGlyphLightShade, 7, 0);  // the backdrop
  SetColors(4, 7);
  MoveCursor(0, 23);
  WriteText(TitleLine);
  DrawWindow(window);
  SetColors(15, 1);
  MoveCursor(titleX, window.y1);
  WriteText(title);
  SetColors(14, 1);
}

void FieldLabel(uint8_t x, uint8_t y, TextView text) {
  MoveCursor(x, y);
  WriteText(text);
}

void FieldSlot(uint8_t first, uint8_t last, uint8_t row) { FillBox(first, row, last, row, kGlyphLightShade, 0, 7); }

void WriteLabelLine(const FormLine& line, TextView value) {
  SetColors(14, 1);
  FieldLabel(line.x, line.y, line.label);
  WriteText(value);
}

void DrawForm(const FormLayout& form, std::span<const Text> values) {
  FormFrame(form.window, form.title, form.titleX);
  for (const FormLine& line : form.lines) {
    // Only a row that its pick list rewrites opens with the value already held; the others show
    // their follow text.
    if (line.pick != nullptr && line.pick->rewritesRow)
      WriteLabelLine(line, values[line.field]);
    else
      WriteLabelLine(line, line.follow);
    if (!line.hint.empty()) {
      SetColors(15, 1);
      MoveCursor(line.x, static_cast<uint8_t>(line.y + 1));
      WriteText(line.hint);
      SetColors(14, 1);
    }
    if (line.maxLen > 0) FieldSlot(line.slotFirst, line.slotLast, line.y);
  }
}

Text AskLine(const FormLine& line) { return InputLine(line.slotFirst, line.y, line.maxLen); }

bool AskFields(const FormLayout& form, std::span<Text> values, bool escAbandons) {
  for (const FormLine& line : form.lines) {
    // A line with neither maxLen nor pick is just a label and is passed over.
    if (line.maxLen > 0) {
      values[line.field] = AskLine(line);
      // The answer is stored before this test, so values keeps what was entered up to here even
      // when the form is abandoned. The flag is cleared so that this Esc is not seen again later.
      if (escAbandons && EscPressed) {
        EscPressed = false;
        return false;
      }
    } else if (line.pick != nullptr) {
      const auto item = PickList(line.pick->list);
      if (!item) return false;  // only a list with the abandon rule ends so
      // Items count from 1: choosing item 2 of YES, NO stores NO.
      values[line.field] = line.pick->stored[static_cast<std::size_t>(*item - 1)];
      if (line.pick->rewritesRow) WriteLabelLine(line, values[line.field]);
    }
  }
  return true;
}

void PlainForm(const FormLayout& form, const ControlFile& file, std::span<Text> values) {
  DrawForm(form, values);
  AskFields(form, values, /*escAbandons=*/false);
  SaveForm(file, values);
}
