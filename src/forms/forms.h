// The six blank forms and their FormValues. Only the main menu runs them.
#pragma once

#include <array>
#include <cstdint>

#include "screen/text.h"

void FileAreaForm();
void FileGroupForm();
void MsgAreaForm();
void MsgGroupForm();
void LimitForm();
void UpgradeForm();

// Every form's values empty (the program's start).
void ResetFormValues();
// The message-area form's start-up values: "Hudson " and "YES".
void SetMsgAreaStartValues();

namespace group {
enum Field : uint8_t { Name, GroupTag, ShowSecurity, kCount };
}
extern std::array<Text, group::kCount> FileGroupValues, MsgGroupValues;

namespace filearea {
enum Field : uint8_t { Name, DLPath, FileList, ULPath, DlSecurity, ListSecurity, ScanText, kCount };
}
struct FileAreaRecord {
  std::array<Text, filearea::kCount> text;
  bool ScanNewFilesFlag = false;  // shown as TRUE/FALSE when the form opens
};
extern FileAreaRecord FileAreaValues;

namespace msgarea {
enum Field : uint8_t {
  Name, UseAddress, Origin, BaseType, BasePath, BoardNum, ScanPrivMail,
  ReadSecurity, WriteSecurity, SysOpSecurity, kCount
};
}
extern std::array<Text, msgarea::kCount> MsgAreaValues;

namespace limit {
enum Field : uint8_t { Level, TimeLimit, KBLimit, LoginTime, MaxSession, kCount };
}
extern std::array<Text, limit::kCount> LimitValues;

namespace upgrade {
enum Field : uint8_t {
  Reason, CallCount, ConditionDate, InformVia, InformArea, FileName, Duration, Security, Check, kCount
};
}
extern std::array<Text, upgrade::kCount> UpgradeValues;
