// What the terminal shows: 80 x 25 cells laid out as the PC's colour text
// memory (cell (x, y) at byte 2·x + 160·y, character then attribute), and
// the hardware cursor.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight * 2;

using CellMemory = std::array<uint8_t, kScreenBytes>;

// The CP866 glyphs the program draws its screens with.
inline constexpr uint8_t kGlyphLightShade = 176;  // ░: the backdrop, and an input's empty slot
// The double-line frame of every window: ╔ ═ ╗ ║ ╚ ╝.
inline constexpr uint8_t kGlyphFrameTopLeft = 201, kGlyphFrameTopRight = 187;
inline constexpr uint8_t kGlyphFrameBottomLeft = 200, kGlyphFrameBottomRight = 188;
inline constexpr uint8_t kGlyphFrameAcross = 205, kGlyphFrameDown = 186;

// The hardware cursor of display page 0 and its shape.
struct HardwareCursor {
  uint8_t x = 0, y = 0;
  uint8_t shapeStart = 6, shapeEnd = 7;  // the display's usual underline cursor
  bool Hidden() const { return (shapeStart & 0x20) != 0; }
};

// Where the focus is: the cell that screen readers and braille displays,
// which follow the terminal's cursor, should find it on while the picture
// hides the hardware cursor (the highlighted item, the input's marker, the
// answer's place). It moves no visible cursor and changes no cell.
struct FocusCell {
  static constexpr uint8_t kNone = 0xFF;
  uint8_t x = kNone, y = kNone;
  bool Set() const { return x != kNone; }
};
