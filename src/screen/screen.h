// The screen memory and the drawing operations over it.
//
// ScreenMemory is laid out like the PC's colour text memory: cell (x, y) is
// at byte 2·x + 160·y, character first, then attribute. Every drawing
// operation writes there and nowhere else; the terminal only shows it.
#pragma once

#include <array>
#include <cstdint>

#include "render/cells.h"
#include "screen/text.h"

extern CellMemory ScreenMemory;
extern HardwareCursor Cursor;
// Where the terminal's cursor stands while the hardware cursor is hidden;
// set by whatever waits for a key (a pick list, a line input, the save
// question, the error box), none at start.
extern FocusCell Focus;

// Cells written outside the screen and dropped; the fuzzers check it stays 0.
extern unsigned OffScreenWrites;

// The attribute that WriteText gives every character; only SetColors sets it.
extern uint8_t TextAttr;

// The one save buffer for what a pop-up covers. Saves do not nest.
extern std::array<uint8_t, kScreenBytes> SaveBuffer;

inline uint8_t CellChar(int x, int y) { return ScreenMemory[2 * x + 160 * y]; }
inline uint8_t CellAttr(int x, int y) { return ScreenMemory[2 * x + 160 * y + 1]; }

void PutCell(uint8_t x, uint8_t y, uint8_t ch, uint8_t attr);
void FillBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t ch, uint8_t fg, uint8_t bg);
void SaveBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void RestoreBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
// A framed window: what DrawWindow draws, in its parameters' order.
struct Window {
  uint8_t x1, y1, x2, y2;  // the frame's corners
  uint8_t frameFg, frameBg;  // the frame lines; frameBg is the interior's colour too
  uint8_t clearFlag;       // 1: blank the clear rectangle
  uint8_t clearLeft, clearTop, clearRight, clearBottom;  // clearRight exclusive, clearBottom inclusive
  uint8_t clearColor;
  uint8_t shadowFlag;      // 1: draw a shadow
  uint8_t shadowFg, shadowBg;
};
void DrawWindow(const Window& w);
void SetCursorShape(uint8_t start, uint8_t end);
void MoveCursor(uint8_t x, uint8_t y);
void SetFocus(uint8_t x, uint8_t y);
void SetColors(uint8_t fg, uint8_t bg);
void WriteText(TextView s);
// The cursor to column 0 of the next row; on the last row the screen
// scrolls up one row, as the PC's teletype output does.
void WriteLineEnd();
// All 2000 cells blank in the current attribute, cursor at (0, 0).
void ClearScreen();

// Start-up state: the screen blank in light grey on black, the cursor at the
// top left in its usual shape, no focus, the save buffer empty.
void ResetScreen();
