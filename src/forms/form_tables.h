// The forms' tables, for the command line: what each form asks (its lines,
// with their inputs' lengths and pick lists) and the section it writes. The
// forms are drawn, asked and saved from these same tables, so a section
// built from them holds the bytes the form writes for the same answers.
#pragma once

#include <cstdint>
#include <span>

#include "forms/control_file.h"
#include "forms/form_frame.h"

extern const FormLayout FileAreaLayout, FileGroupLayout, MsgAreaLayout, MsgGroupLayout, LimitLayout;
extern const ControlFile FileAreaFile, FileGroupFile, MsgAreaFile, MsgGroupFile, LimitFile, UpgradeFile;

// The upgrade form is plain code of its own; what it asks is these.
extern const FormLayout UpgradeLayout;  // its rows; the three lists' rows hold fixed texts

// A follow-up box: the one more value that a choice asks.
struct ValueBox {
  TextView label;
  uint8_t slotFirst, slotLast, maxLen;
  TextView whenEmpty;  // what an empty answer stands for
  uint8_t field;       // the FormValues entry that keeps the answer
};

// An item of one of the upgrade form's lists: the word it stores and the box
// it asks, whose answer then stands in parentheses after the word.
struct UpgradeChoice {
  TextView word;
  const ValueBox* box = nullptr;
};
extern const std::span<const UpgradeChoice> UpgradeConditionChoices, UpgradeOutputChoices,
    UpgradeDurationChoices;

// A box's answer as the form keeps it: as typed, or its default when empty.
Text BoxAnswer(const ValueBox& box, Text typed);
// The text an item stores, given its box's kept answer where it asks one:
// "Call (5)", "BirthDay", "Message (1)", "Today   ".
Text ChoiceText(const UpgradeChoice& choice, const Text& boxAnswer);
