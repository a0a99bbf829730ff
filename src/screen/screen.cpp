#include "screen/screen.h"

std::array<uint8_t, kScreenBytes> ScreenMemory;
std::array<uint8_t, kScreenBytes> SaveBuffer;
HardwareCursor Cursor;
FocusCell Focus;
uint8_t TextAttr = 0x07;
unsigned OffScreenWrites = 0;

void PutCell(uint8_t x, uint8_t y, uint8_t ch, uint8_t attr) {
  // On the PC a stray cell landed in unused video memory; here it is dropped.
  if (x >= kScreenWidth || y >= kScreenHeight) {
    ++OffScreenWrites;
    return;
  }
  const int at = 2 * x + 160 * y;
  ScreenMemory[at] = ch;
  ScreenMemory[at + 1] = attr;
}

void FillBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t ch, uint8_t fg, uint8_t bg) {
  const auto attr = static_cast<uint8_t>(fg + 16 * bg);
  for (int x = x1; x <= x2; ++x)
    for (int y = y1; y <= y2; ++y) PutCell(x, y, ch, attr);
}

// The index is 16 bits wide like the original buffer's; a rectangle on the
// screen never needs more than 4,000 bytes.
void SaveBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  uint16_t index = 0;
  for (int x = x1; x <= x2; ++x)
    for (int y = y1; y <= y2; ++y) {
      SaveBuffer[index++] = CellChar(x, y);
      SaveBuffer[index++] = CellAttr(x, y);
    }
}

void RestoreBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  uint16_t index = 0;
  for (int x = x1; x <= x2; ++x)
    for (int y = y1; y <= y2; ++y) {
      const uint8_t ch = SaveBuffer[index++];
      PutCell(x, y, ch, SaveBuffer[index++]);
    }
}

void DrawWindow(const Window& w) {
  const auto [x1, y1, x2, y2, frameFg, frameBg, clearFlag, clearLeft, clearTop, clearRight, clearBottom, clearColor,
              shadowFlag, shadowFg, shadowBg] = w;
  // The shadow is offset 4 columns and 2 rows; the window covers its inner part.
  if (shadowFlag == 1) FillBox(x1 + 4, y1 + 2, x2 + 2, y2 + 1, ' ', shadowFg, shadowBg);

  const auto frame = static_cast<uint8_t>(frameFg + 16 * frameBg);
  PutCell(x1, y1, kGlyphFrameTopLeft, frame);
  PutCell(x1, y2, kGlyphFrameBottomLeft, frame);
  for (int x = x1 + 1; x <= x2; ++x) {
    PutCell(x, y1, kGlyphFrameAcross, frame);
    PutCell(x, y2, kGlyphFrameAcross, frame);
  }
  PutCell(x2, y1, kGlyphFrameTopRight, frame);
  PutCell(x2, y2, kGlyphFrameBottomRight, frame);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    PutCell(x1, y, kGlyphFrameDown, frame);
    PutCell(x2, y, kGlyphFrameDown, frame);
  }

  FillBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, ' ', frameBg, frameBg);

  // The clear rectangle's right bound is exclusive, its bottom bound inclusive.
  if (clearFlag == 1 && clearRight > 0)
    FillBox(clearLeft, clearTop, clearRight - 1, clearBottom, ' ', clearColor, clearColor);
}

void SetCursorShape(uint8_t start, uint8_t end) {
  Cursor.shapeStart = start;
  Cursor.shapeEnd = end;
}

void MoveCursor(uint8_t x, uint8_t y) {
  Cursor.x = x;
  Cursor.y = y;
}

void SetFocus(uint8_t x, uint8_t y) { Focus = {x, y}; }

void SetColors(uint8_t fg, uint8_t bg) {
  const int f = fg <= 15 ? fg : (fg % 16) + 128;
  TextAttr = static_cast<uint8_t>(f + 16 * (bg % 8));
}

// Scrolls the screen up one row and blanks the bottom row in the current attribute.
static void ScrollUp() {
  for (int at = 0; at < kScreenBytes - 160; ++at) ScreenMemory[at] = ScreenMemory[at + 160];
  for (int x = 0; x < kScreenWidth; ++x) PutCell(x, kScreenHeight - 1, ' ', TextAttr);
}

static void NextRow() {
  Cursor.x = 0;
  if (Cursor.y == kScreenHeight - 1)
    ScrollUp();
  else
    ++Cursor.y;
}

void WriteText(TextView s) {
  for (char c : s) {
    PutCell(Cursor.x, Cursor.y, static_cast<uint8_t>(c), TextAttr);
    if (Cursor.x == kScreenWidth - 1)
      NextRow();
    else
      ++Cursor.x;
  }
}

void WriteLineEnd() { NextRow(); }

void ClearScreen() {
  for (int x = 0; x < kScreenWidth; ++x)
    for (int y = 0; y < kScreenHeight; ++y) PutCell(x, y, ' ', TextAttr);
  MoveCursor(0, 0);
}

void ResetScreen() {
  OffScreenWrites = 0;
  TextAttr = 0x07;
  ClearScreen();
  Cursor = HardwareCursor{};
  Focus = FocusCell{};
  SaveBuffer.fill(0);
}
