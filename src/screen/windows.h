// Every framed window the program draws, with its DrawWindow values, in a
// table numbered W1 to W17 and by name.
#pragma once

#include <array>
#include <cstdint>

#include "screen/screen.h"

struct Rect {
  uint8_t x1, y1, x2, y2;
};

// Exactly the cells DrawWindow changes: the frame, plus the shadow's strips.
constexpr Rect SavedRect(const Window& w) {
  if (w.shadowFlag == 1)
    return {w.x1, w.y1, static_cast<uint8_t>(w.x2 + 2), static_cast<uint8_t>(w.y2 + 1)};
  return {w.x1, w.y1, w.x2, w.y2};
}

inline constexpr std::array<Window, 17> Windows = {{
    // W1: main menu
    {.x1 = 25, .y1 = 7, .x2 = 50, .y2 = 18, .frameFg = 1, .frameBg = 3,
     .clearFlag = 1, .clearLeft = 26, .clearTop = 9, .clearRight = 50, .clearBottom = 16, .clearColor = 3,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W2: control-directory line
    {.x1 = 5, .y1 = 3, .x2 = 75, .y2 = 5, .frameFg = 15, .frameBg = 4,
     .clearFlag = 1, .clearLeft = 6, .clearTop = 4, .clearRight = 74, .clearBottom = 4, .clearColor = 4,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W3: change-directory box
    {.x1 = 5, .y1 = 8, .x2 = 75, .y2 = 10, .frameFg = 15, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 6, .clearTop = 9, .clearRight = 74, .clearBottom = 9, .clearColor = 1,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W4: group forms
    {.x1 = 3, .y1 = 2, .x2 = 76, .y2 = 10, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 4, .clearTop = 3, .clearRight = 75, .clearBottom = 9, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W5: file-area form
    {.x1 = 2, .y1 = 2, .x2 = 75, .y2 = 20, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 3, .clearTop = 3, .clearRight = 74, .clearBottom = 19, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W6: message-area form
    {.x1 = 3, .y1 = 1, .x2 = 76, .y2 = 22, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 4, .clearTop = 2, .clearRight = 75, .clearBottom = 21, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W7: access-level form
    {.x1 = 2, .y1 = 2, .x2 = 77, .y2 = 15, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 3, .clearTop = 3, .clearRight = 76, .clearBottom = 14, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W8: upgrade-conditions form
    {.x1 = 2, .y1 = 2, .x2 = 77, .y2 = 20, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 3, .clearTop = 3, .clearRight = 76, .clearBottom = 19, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W9: save question
    {.x1 = 20, .y1 = 10, .x2 = 60, .y2 = 12, .frameFg = 15, .frameBg = 4,
     .clearFlag = 1, .clearLeft = 21, .clearTop = 11, .clearRight = 59, .clearBottom = 11, .clearColor = 4,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W10: path not found
    {.x1 = 20, .y1 = 10, .x2 = 60, .y2 = 12, .frameFg = 15, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 21, .clearTop = 11, .clearRight = 59, .clearBottom = 11, .clearColor = 1,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W11: scan-new-files pick
    {.x1 = 28, .y1 = 9, .x2 = 42, .y2 = 12, .frameFg = 15, .frameBg = 4,
     .clearFlag = 1, .clearLeft = 29, .clearTop = 10, .clearRight = 41, .clearBottom = 11, .clearColor = 4,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W12: base-type pick
    {.x1 = 15, .y1 = 7, .x2 = 26, .y2 = 12, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 16, .clearTop = 8, .clearRight = 23, .clearBottom = 11, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W13: private-mail pick
    {.x1 = 32, .y1 = 13, .x2 = 42, .y2 = 16, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 33, .clearTop = 14, .clearRight = 41, .clearBottom = 15, .clearColor = 1,
     .shadowFlag = 0, .shadowFg = 0, .shadowBg = 0},
    // W14: condition pick
    {.x1 = 12, .y1 = 3, .x2 = 26, .y2 = 7, .frameFg = 14, .frameBg = 4,
     .clearFlag = 1, .clearLeft = 13, .clearTop = 4, .clearRight = 16, .clearBottom = 6, .clearColor = 4,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W15: value box
    {.x1 = 10, .y1 = 4, .x2 = 60, .y2 = 6, .frameFg = 14, .frameBg = 1,
     .clearFlag = 1, .clearLeft = 21, .clearTop = 5, .clearRight = 49, .clearBottom = 5, .clearColor = 1,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W16: output pick
    {.x1 = 12, .y1 = 3, .x2 = 26, .y2 = 6, .frameFg = 14, .frameBg = 4,
     .clearFlag = 1, .clearLeft = 13, .clearTop = 4, .clearRight = 16, .clearBottom = 5, .clearColor = 4,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
    // W17: duration pick
    {.x1 = 59, .y1 = 9, .x2 = 74, .y2 = 12, .frameFg = 14, .frameBg = 4,
     .clearFlag = 1, .clearLeft = 60, .clearTop = 10, .clearRight = 73, .clearBottom = 11, .clearColor = 4,
     .shadowFlag = 1, .shadowFg = 0, .shadowBg = 0},
}};

// Each window by what it is, with its number in the table.
inline constexpr const Window& MenuWindow = Windows[0];               // W1: the main menu
inline constexpr const Window& ControlDirWindow = Windows[1];         // W2: the control-directory line
inline constexpr const Window& ChangeDirWindow = Windows[2];          // W3: the change-directory box
inline constexpr const Window& GroupFormWindow = Windows[3];          // W4: the file-group and message-group forms
inline constexpr const Window& FileAreaFormWindow = Windows[4];       // W5: the file-area form
inline constexpr const Window& MsgAreaFormWindow = Windows[5];        // W6: the message-area form
inline constexpr const Window& LimitFormWindow = Windows[6];          // W7: the access-level form
inline constexpr const Window& UpgradeFormWindow = Windows[7];        // W8: the upgrade-conditions form
inline constexpr const Window& SaveQuestionWindow = Windows[8];       // W9: the save question of every form
inline constexpr const Window& PathNotFoundWindow = Windows[9];       // W10: the path-not-found box
inline constexpr const Window& ScanNewFilesPickWindow = Windows[10];  // W11: the file-area form's scan-new-files pick list
inline constexpr const Window& BaseTypePickWindow = Windows[11];      // W12: the message-area form's base-type pick list
inline constexpr const Window& PrivMailPickWindow = Windows[12];      // W13: the message-area form's private-mail pick list
inline constexpr const Window& ConditionPickWindow = Windows[13];     // W14: the upgrade form's condition pick list
inline constexpr const Window& ValueBoxWindow = Windows[14];          // W15: the upgrade form's value box, for each of its three values
inline constexpr const Window& OutputPickWindow = Windows[15];        // W16: the upgrade form's output pick list
inline constexpr const Window& DurationPickWindow = Windows[16];      // W17: the upgrade form's duration pick list

inline void SaveBox(const Rect& r) { SaveBox(r.x1, r.y1, r.x2, r.y2); }
inline void RestoreBox(const Rect& r) { RestoreBox(r.x1, r.y1, r.x2, r.y2); }
