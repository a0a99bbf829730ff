// The committed pictures are what the program draws now.
#include "harness.h"
#include "screen_svg.h"

// Compares each committed SVG byte for byte with a fresh rendering, then checks how ScreenSvg
// merges cells into runs, using a screen filled by hand.
class ScreenshotsTest : public ProgramTest {};

TEST_F(ScreenshotsTest, RegeneratingGivesTheCommittedFiles) {
  for (const Screenshot& shot : kScreenshots) {
    const fs::path committed = fs::path(KESTREL_SOURCE_DIR) / "docs/screenshots" / (std::string(shot.name) + ".svg");
    ASSERT_TRUE(fs::exists(committed)) << committed << ": run make screenshots";
    EXPECT_EQ(RenderScreenshot(shot), ReadFile(committed)) << shot.name << ": run make screenshots";
  }
}

TEST_F(ScreenshotsTest, CellsBecomeColouredRunsInThePcPalette) {
  FillBox(0, 0, 79, 24, ' ', 7, 0);
  FillBox(2, 3, 4, 3, 'A', 14, 1);
  PutCell(5, 3, '<', 0x9E);  // yellow, blinking, on blue
  const std::string svg = ScreenSvg(ScreenMemory);
  // Cells are 9 by 16 pixels: column 2 starts at 18, row 3 at 48. The width 36 covers four cells,
  // because the blinking one shares background 1.
  EXPECT_NE(svg.find("<rect x=\"18\" y=\"48\" width=\"36\" height=\"16\" fill=\"#0000aa\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"18\" y=\"60\" fill=\"#ffff55\" textLength=\"27\">AAA</text>"), std::string::npos);
  EXPECT_NE(svg.find("class=\"b\">&lt;</text>"), std::string::npos);
}
