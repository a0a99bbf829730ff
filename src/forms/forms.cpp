/*
 * Keeps the forms' answers in globals, where they stay between runs of a form until asked again or
 * reset.
 */
#include "forms/forms.h"

std::array<Text, group::kCount> FileGroupValues, MsgGroupValues;
FileAreaRecord FileAreaValues;
std::array<Text, msgarea::kCount> MsgAreaValues;
std::array<Text, limit::kCount> LimitValues;
std::array<Text, upgrade::kCount> UpgradeValues;

void ResetFormValues() {
  FileGroupValues = {};
  MsgGroupValues = {};
  FileAreaValues = {};
  MsgAreaValues = {};
  LimitValues = {};
  UpgradeValues = {};
}

// Call this after ResetFormValues, which would blank both.
void SetMsgAreaStartValues() {
  MsgAreaValues[msgarea::BaseType] = "Hudson ";
  MsgAreaValues[msgarea::ScanPrivMail] = "YES";
}
