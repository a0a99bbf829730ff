// Where the terminal's cursor stands, for screen readers and braille
// displays, which follow it whether it shows or not: on the real binary on
// a pseudo-terminal, read through libvterm after every key of a session
// through the menu, the change-directory dialog, every pick list, a form's
// fields, the save question and the error box. The cells must be exactly
// those the same keys give headless.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "headless_screen.h"
#include "pty_session.h"
#include "scratch_dir.h"
#include "screen/screen.h"
#include "terminal_view.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// One key (or a few) of the session: as the terminal sends it and as the
// PC's keyboard gives it, then where the cursor must stand and whether it
// shows, and the text from the cursor's cell on that a screen reader
// reading there finds (empty: not checked).
struct Step {
  std::string tty, pc;
  int x, y;
  bool shown;
  std::string heard;
};

const std::string kDown = "\x1b[B", kUp = "\x1b[A", kPcDown = "\0P"s, kPcUp = "\0H"s;

// The session: no util.cfg at the start, so the menu's cursor shows until
// the change-directory dialog's input hides it for good; the directory
// typed there is missing, so the one "y" brings up the error box.
const std::vector<Step> kSession = {
    // The menu before any input: the cursor shows after the highlighted item, as ever.
    {"", "", 46, 9, true, ""},
    {kDown, kPcDown, 45, 10, true, ""},
    {kUp + kUp, kPcUp + kPcUp, 45, 16, true, ""},
    {kUp, kPcUp, 46, 15, true, ""},
    // The change-directory dialog: on the marker, which the typing moves.
    {"\r", "\r", 23, 9, false, "o"},
    {"nox", "nox", 26, 9, false, "o"},
    {"\x7f", "\b", 25, 9, false, "o"},
    {"where/\r", "where/\r", 30, 9, false, "Файловая область"},
    // The menu, its cursor hidden now: on the highlighted item's first character.
    {kDown, kPcDown, 30, 10, false, "Файловая группа"},
    {kUp, kPcUp, 30, 9, false, "Файловая область"},
    {kDown + "\r", kPcDown + "\r", 16, 4, false, "o"},
    // A form's fields, a Cyrillic letter among the typing.
    {"aж", "a\xa6", 18, 4, false, "o"},
    {"\r", "\r", 11, 6, false, "o"},
    {"\r", "\r", 23, 8, false, "o"},
    // The save question: where the answer goes, right after "(Y/N)"; a key it ignores changes nothing.
    {"\r", "\r", 52, 11, false, ""},
    {"x", "x", 52, 11, false, ""},
    // The error box, on its message; the key that closes it is the menu's.
    {"y", "y", 30, 11, false, "Путь не найден!"},
    {kDown, kPcDown, 30, 10, false, "Файловая группа"},
    // The file-area form's pick list, through its six inputs.
    {kUp + "\r", kPcUp + "\r", 22, 4, false, "o"},
    {"\r\r\r\r\r", "\r\r\r\r\r", 35, 14, false, "o"},
    {"\r", "\r", 30, 10, false, "True(Да)"},
    {kDown, kPcDown, 30, 11, false, "False(Нет)"},
    {kUp, kPcUp, 30, 10, false, "True(Да)"},
    {"\r", "\r", 52, 11, false, ""},
    {"n", "n", 30, 9, false, "Файловая область"},
    // The message-area form's two lists.
    {kDown + kDown + "\r\r\r\r", kPcDown + kPcDown + "\r\r\r\r", 18, 8, false, "HUDSON"},
    {kDown, kPcDown, 18, 9, false, " JAM  "},
    {kUp + kUp, kPcUp + kPcUp, 18, 11, false, "SQUISH"},
    {"\r", "\r", 10, 10, false, "o"},
    {"\r\r", "\r\r", 36, 14, false, "YES"},
    {kDown, kPcDown, 36, 15, false, "NO"},
    {"\r", "\r", 24, 16, false, "o"},
    {"\r\r\r", "\r\r\r", 52, 11, false, ""},
    {"\x1b", "\x1b", 30, 9, false, "Файловая область"},
    // The upgrade form's three lists and two of its follow-up boxes.
    {kUp + kUp + kUp, kPcUp + kPcUp + kPcUp, 30, 14, false, "Условия UPGRADER"},
    {"\r", "\r", 15, 4, false, "  CALL:  "},
    {kDown, kPcDown, 15, 5, false, "BirthDay "},
    {kUp + "\r", kPcUp + "\r", 31, 5, false, "o"},
    {"7", "7", 32, 5, false, "o"},
    {"\r", "\r", 15, 4, false, "Display"},
    {kDown, kPcDown, 15, 5, false, "Message:"},
    {"\r", "\r", 26, 5, false, "o"},
    {"\r", "\r", 22, 8, false, "o"},
    {"\r", "\r", 63, 10, false, "Forever"},
    {kDown, kPcDown, 63, 11, false, "Today"},
    {"\r", "\r", 22, 12, false, "o"},
    {"\r\r", "\r\r", 52, 11, false, ""},
    {"n", "n", 30, 9, false, "Файловая область"},
};

// How many cells the UTF-8 text takes: one per character.
int Cells(const std::string& utf8) {
  int n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

class FocusCursor : public ::testing::Test {
 protected:
  ScratchDir scratch_{"focus"}, headless_{"focus-headless"};
};

}  // namespace

TEST_F(FocusCursor, StandsOnTheFocusAfterEveryKeyWhileTheCellsStayAsTheyWere) {
  PtySession p(KESTREL_BINARY, scratch_.path().string());
  VtermScreen term;
  std::size_t fed = 0;
  std::string pcKeys;
  for (const Step& step : kSession) {
    pcKeys += step.pc;
    fs::remove(headless_.path() / "util.cfg");  // each headless run starts as the session did
    const CellMemory want = ScreenAfter(headless_.path(), pcKeys);
    const std::string what = "after " + std::to_string(pcKeys.size()) + " key bytes";
    if (!step.shown) {
      EXPECT_EQ(int{Focus.x}, step.x) << what << ": the headless focus";
      EXPECT_EQ(int{Focus.y}, step.y) << what << ": the headless focus";
    }
    p.Send(step.tty);
    // Until the terminal shows the picture with the cursor in place, or the time is up.
    auto settled = [&] {
      const std::string out = p.Output();
      term.Feed(std::string_view(out).substr(fed));
      fed = out.size();
      return WrongCells(term, want, {}).empty() && term.CursorX() == step.x && term.CursorY() == step.y &&
             term.CursorVisible() == step.shown;
    };
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!settled() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(ExpectTerminalShows(term, want, {}, what), 0);
    ASSERT_EQ(term.CursorVisible(), step.shown) << what;
    ASSERT_EQ(term.CursorX(), step.x) << what;
    ASSERT_EQ(term.CursorY(), step.y) << what;
    if (!step.heard.empty())
      EXPECT_EQ(term.RowText(step.y, step.x, step.x + Cells(step.heard) - 1), step.heard) << what;
  }
  p.Send("\x1b");
  EXPECT_EQ(p.ExitCode(), 0);
}
