/*
 * Turns an 80 by 25 text screen of character and attribute bytes into an SVG string, and can first
 * run the program on given keys to fill that screen. ScreenSvg paints the backgrounds before the
 * text, since SVG draws later elements over earlier ones. Both passes join neighbouring cells of
 * one look into a single element. RenderScreenshot draws the global ScreenMemory once the menu has
 * ended.
 */
#include "screen_svg.h"

#include <cstdio>

#include "render/render.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/main_menu.h"

namespace {

constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};
constexpr int kW = 9, kH = 16;

void Escaped(std::string_view glyph, std::string& out) {
  if (glyph == "&") out += "&amp;";
  else if (glyph == "<") out += "&lt;";
  else if (glyph == ">") out += "&gt;";
  else out.append(glyph);
}

}  // namespace

std::string ScreenSvg(const std::array<uint8_t, 4000>& screen) {
  std::string out;
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                80 * kW, 25 * kH, 80 * kW, 25 * kH);
  out += buf;
  out += "<style>text{font-family:'DejaVu Sans Mono',monospace;font-size:15px;white-space:pre}"
         ".b{animation:b 1s steps(1) infinite}@keyframes b{50%{opacity:0}}</style>\n";
  // Each row takes 160 bytes, a character at the even offset and its attribute after it: cell (3,
  // 2) has its character at 326 and its attribute at 327.
  auto at = [&](int x, int y) { return screen[static_cast<std::size_t>(2 * x + 160 * y + 1)]; };
  auto ch = [&](int x, int y) { return screen[static_cast<std::size_t>(2 * x + 160 * y)]; };
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80;) {
      // Bit 7 is blink, so the background has three bits: attribute 0x9F gives 1, blue, and
      // blinks.
      const int bg = (at(x, y) >> 4) & 7;
      int end = x;
      while (end < 80 && ((at(end, y) >> 4) & 7) == bg) ++end;
      std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", x * kW,
                    y * kH, (end - x) * kW, kH, kPalette[bg]);
      out += buf;
      x = end;
    }
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80;) {
      if (ch(x, y) == ' ' || ch(x, y) == 0) {
        ++x;
        continue;
      }
      const uint8_t look = at(x, y) & 0x8F;  // foreground and blink
      int end = x;
      while (end < 80 && (at(end, y) & 0x8F) == look && ch(end, y) != ' ' && ch(end, y) != 0) ++end;
      // textLength holds the run to the width of its cells whatever font the viewer finds.
      std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" fill=\"%s\" textLength=\"%d\"%s>", x * kW,
                    y * kH + 12, kPalette[look & 15], (end - x) * kW, (look & 0x80) ? " class=\"b\"" : "");
      out += buf;
      for (int k = x; k < end; ++k) Escaped(GlyphUtf8(ch(k, y)), out);
      out += "</text>\n";
      x = end;
    }
  out += "</svg>\n";
  return out;
}

std::string RenderScreenshot(const Screenshot& shot) {
  StartUp();
  PushKeyBytes(shot.keys);
  // Running out of pushed keys throws out of the menu; that is an expected end, and the picture is
  // taken after it.
  try {
    MainMenu();
  } catch (const NoMoreKeys&) {
  }
  return ScreenSvg(ScreenMemory);
}
