// Every framed window the program draws, with its DrawWindow values.
#pragma once

#include <array>
#include <cstdint>

#include "screen/screen.h"

struct Window {
  uint8_t x1, y1, x2, y2;
  uint8_t frameFg, frameBg;
  uint8_t clearFlag, clearLeft, clearTop, clearRight, clearBottom, clearColor;
  uint8_t shadowFlag, shadowFg, shadowBg;
};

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
    {25, 7, 50, 18, 1, 3, 1, 26, 9, 50, 16, 3, 1, 0, 0},   // W1  main menu
    {5, 3, 75, 5, 15, 4, 1, 6, 4, 74, 4, 4, 0, 0, 0},      // W2  control-directory line
    {5, 8, 75, 10, 15, 1, 1, 6, 9, 74, 9, 1, 1, 0, 0},     // W3  change-directory box
    {3, 2, 76, 10, 14, 1, 1, 4, 3, 75, 9, 1, 0, 0, 0},     // W4  group forms
    {2, 2, 75, 20, 14, 1, 1, 3, 3, 74, 19, 1, 0, 0, 0},    // W5  file-area form
    {3, 1, 76, 22, 14, 1, 1, 4, 2, 75, 21, 1, 0, 0, 0},    // W6  message-area form
    {2, 2, 77, 15, 14, 1, 1, 3, 3, 76, 14, 1, 0, 0, 0},    // W7  access-level form
    {2, 2, 77, 20, 14, 1, 1, 3, 3, 76, 19, 1, 0, 0, 0},    // W8  upgrade-conditions form
    {20, 10, 60, 12, 15, 4, 1, 21, 11, 59, 11, 4, 1, 0, 0},  // W9  save question
    {20, 10, 60, 12, 15, 1, 1, 21, 11, 59, 11, 1, 1, 0, 0},  // W10 path not found
    {28, 9, 42, 12, 15, 4, 1, 29, 10, 41, 11, 4, 1, 0, 0},   // W11 scan-new-files pick
    {15, 7, 26, 12, 14, 1, 1, 16, 8, 23, 11, 1, 0, 0, 0},    // W12 base-type pick
    {32, 13, 42, 16, 14, 1, 1, 33, 14, 41, 15, 1, 0, 0, 0},  // W13 private-mail pick
    {12, 3, 26, 7, 14, 4, 1, 13, 4, 16, 6, 4, 1, 0, 0},      // W14 condition pick
    {10, 4, 60, 6, 14, 1, 1, 21, 5, 49, 5, 1, 1, 0, 0},      // W15 value box
    {12, 3, 26, 6, 14, 4, 1, 13, 4, 16, 5, 4, 1, 0, 0},      // W16 output pick
    {59, 9, 74, 12, 14, 4, 1, 60, 10, 73, 11, 4, 1, 0, 0},   // W17 duration pick
}};

inline constexpr const Window& W1 = Windows[0];
inline constexpr const Window& W2 = Windows[1];
inline constexpr const Window& W3 = Windows[2];
inline constexpr const Window& W4 = Windows[3];
inline constexpr const Window& W5 = Windows[4];
inline constexpr const Window& W6 = Windows[5];
inline constexpr const Window& W7 = Windows[6];
inline constexpr const Window& W8 = Windows[7];
inline constexpr const Window& W9 = Windows[8];
inline constexpr const Window& W10 = Windows[9];
inline constexpr const Window& W11 = Windows[10];
inline constexpr const Window& W12 = Windows[11];
inline constexpr const Window& W13 = Windows[12];
inline constexpr const Window& W14 = Windows[13];
inline constexpr const Window& W15 = Windows[14];
inline constexpr const Window& W16 = Windows[15];
inline constexpr const Window& W17 = Windows[16];

inline void DrawWindow(const Window& w) {
  DrawWindow(w.x1, w.y1, w.x2, w.y2, w.frameFg, w.frameBg, w.clearFlag, w.clearLeft, w.clearTop,
             w.clearRight, w.clearBottom, w.clearColor, w.shadowFlag, w.shadowFg, w.shadowBg);
}
inline void SaveBox(const Rect& r) { SaveBox(r.x1, r.y1, r.x2, r.y2); }
inline void RestoreBox(const Rect& r) { RestoreBox(r.x1, r.y1, r.x2, r.y2); }
