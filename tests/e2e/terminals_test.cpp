// The real binary on terminals other than a UTF-8 colour one: 8-bit
// charsets, monochrome terminals, terminals it cannot draw on, a larger
// screen, and the farewell's colours. Its output is read by a real
// terminal emulator (libvterm) and compared cell for cell with the screen
// memory the same keys give headless.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "headless_screen.h"
#include "pty_session.h"
#include "scratch_dir.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "terminal_view.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kLocales = KESTREL_BUILD_DIR "/locales";

std::vector<std::string> LocaleEnv(const std::string& locale) {
  return {"LOCPATH=" + kLocales, "LC_ALL=" + locale, "LANG=" + locale};
}

// Starts the program and waits until its first screen has gone out, on a
// terminal that takes its bytes in codeset (and answers in it).
std::unique_ptr<PtySession> Start(const fs::path& dir, const char* term, const std::vector<std::string>& env,
                                  int cols = 80, int rows = 25, const std::string& codeset = "UTF-8") {
  auto p = std::make_unique<PtySession>(std::vector<std::string>{KESTREL_BINARY}, dir.string(), cols, rows, term, env,
                                        /*answers=*/true, /*keyboardProtocol=*/false, codeset);
  p->WaitFor("\x1b[", 0, 5s);
  p->WaitQuiet(150ms);
  return p;
}

// Sends keys and waits until the answer is complete.
void Exchange(PtySession& p, const std::string& keys) {
  const std::size_t from = p.OutputSize();
  p.Send(keys);
  p.WaitFor("", from, 2s);
  p.WaitQuiet(100ms);
}

// Whether any SGR in the output sets a colour.
bool SendsColours(const std::string& out) {
  for (std::size_t at = 0; (at = out.find("\x1b[", at)) != std::string::npos;) {
    std::size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    if (end < out.size() && out[end] == 'm') {
      std::stringstream params(out.substr(at + 2, end - at - 2));
      for (std::string n; std::getline(params, n, ';');)
        if (!n.empty() && ((std::stoi(n) >= 30 && std::stoi(n) <= 49) || std::stoi(n) >= 90)) return true;
    }
    at = end;
  }
  return false;
}

class Terminals : public ::testing::Test {
 protected:
  ScratchDir scratch_{"terminals"}, headless_{"headless"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

TEST_F(Terminals, MenuAndAFormInOtherCharsetsCellForCell) {
  struct Case {
    const char* locale;
    const char* codeset;
  };
  for (const Case c : {Case{"ru_RU.KOI8-R", "KOI8-R"}, Case{"ru_RU.CP1251", "CP1251"}, Case{"ru_RU.CP866", "IBM866"},
                       Case{"ru_RU.ISO-8859-5", "ISO-8859-5"}, Case{"uk_UA.KOI8-U", "KOI8-U"},
                       Case{"zh_CN.GB18030@narrow", "GB18030"}, Case{"ja_JP.EUC-JP@narrow", "EUC-JP"}}) {
    auto p = Start(dir_, "xterm-256color", LocaleEnv(c.locale), 80, 25, c.codeset);
    VtermScreen term(80, 25, c.codeset);
    term.Feed(p->Output());
    EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), ""), {.lineDrawingAllowed = true},
                                  std::string(c.locale) + " menu"),
              0);
    Exchange(*p, "\x1b[B\r");
    VtermScreen again(80, 25, c.codeset);
    again.Feed(p->Output());
    EXPECT_EQ(ExpectTerminalShows(again, ScreenAfter(headless_.path(), std::string("\0P\r", 3)),
                                  {.lineDrawingAllowed = true}, std::string(c.locale) + " file-group form"),
              0);
    p->Send("\x1b\x1b\x1b");
    p->Send("\x1b");
  }
}

TEST_F(Terminals, CyrillicTypedInTheLocalesCharsetReachesUtilCfgAsCp866) {
  struct Case {
    const char* locale;
    const char* codeset;
    const char* typed;  // "каталог/" as a terminal in that charset sends it
  };
  for (const Case c : {Case{"ru_RU.KOI8-R", "KOI8-R", "\xcb\xc1\xd4\xc1\xcc\xcf\xc7/"},
                       Case{"zh_CN.GB18030@narrow", "GB18030", "\xa7\xdc\xa7\xd1\xa7\xe4\xa7\xd1\xa7\xdd\xa7\xe0\xa7\xd4/"},
                       Case{"ja_JP.EUC-JP@narrow", "EUC-JP", "\xa7\xdc\xa7\xd1\xa7\xe4\xa7\xd1\xa7\xdd\xa7\xe0\xa7\xd4/"}}) {
    fs::remove(dir_ / "util.cfg");
    auto p = Start(dir_, "xterm-256color", LocaleEnv(c.locale), 80, 25, c.codeset);
    // "Сменить  каталог", then the directory typed.
    Exchange(*p, "\x1b[A\x1b[A\r");
    Exchange(*p, std::string(c.typed) + "\r");
    EXPECT_EQ(FileBytes(dir_ / "util.cfg"), "\xaa\xa0\xe2\xa0\xab\xae\xa3/\r\n") << c.locale;
    p->Send("\x1b");
    EXPECT_EQ(p->ExitCode(), 0) << c.locale;
  }
}

TEST_F(Terminals, MonochromeTerminalsShowEveryHighlight) {
  for (const char* termName : {"vt100", "xterm-mono"}) {
    const bool blink = std::string(termName) == "vt100";
    auto p = Start(dir_, termName, LocaleEnv("C"));
    VtermScreen term;
    term.Feed(p->Output());
    EXPECT_FALSE(SendsColours(p->Output())) << termName << ": no colour codes";
    EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), ""), {.blink = blink, .mono = true},
                                  std::string(termName) + " menu"),
              0);
    const auto bar = term.At(30, 9), item = term.At(30, 10);
    EXPECT_TRUE(bar.bold != item.bold || bar.reverse != item.reverse || bar.underline != item.underline)
        << termName << ": the highlighted item stands out";
    // A form's pick list, and its highlight against the other item.
    Exchange(*p, "\x1b[B\x1b[B\r" "a\r" "b\r" "c\r");
    VtermScreen form;
    form.Feed(p->Output());
    EXPECT_EQ(ExpectTerminalShows(form, ScreenAfter(headless_.path(), std::string("\0P\0P\ra\rb\rc\r", 12)),
                                  {.blink = blink, .mono = true}, std::string(termName) + " base-type list"),
              0);
    const auto listBar = form.At(18, 8), listItem = form.At(18, 9);
    EXPECT_TRUE(listBar.bold != listItem.bold || listBar.reverse != listItem.reverse ||
                listBar.underline != listItem.underline)
        << termName;
    p->Send("\x1b\x1b");
  }
}

TEST_F(Terminals, ThoseThatCannotBeDrawnOnAreRefusedWithoutAByteOnThem) {
  std::ofstream(dir_ / "util.cfg", std::ios::binary) << "old/\r\n";
  struct stat before {};
  stat((dir_ / "util.cfg").c_str(), &before);
  struct Case {
    const char* term;
    std::vector<std::string> env;
    const char* says;
    std::vector<std::string> before = {};  // what runs the program
  };
  const Case cases[] = {
      {"dumb", {}, "\"dumb\" cannot place the cursor; run it in a full-screen terminal, or fill a form line by line here: kestrel-util add KIND"},
      {"no-such-terminal-xyz", {}, "\"no-such-terminal-xyz\" is not known"},
      {"", {}, "TERM is not set"},
      {"xterm", {"TERM"}, "TERM is not set"},  // putenv of a bare name unsets it
      {"xterm-256color", LocaleEnv("zh_TW.BIG5"), "charset BIG5 has no Cyrillic letters"},
      {"xterm-256color", LocaleEnv("en_US.ISO-8859-1"), "charset ISO-8859-1 has no Cyrillic letters"},
      {"xterm-256color", LocaleEnv("ru_RU.NO-SUCH-CHARSET"), "charset NO-SUCH-CHARSET is not known to iconv"},
      // glibc's widths: Cyrillic two cells in EUC-JP, frames in Big5-HKSCS, both in GB18030.
      {"xterm-256color", LocaleEnv("ja_JP.EUC-JP"), "locale ja_JP.EUC-JP makes Cyrillic letters two cells wide"},
      {"xterm-256color", LocaleEnv("zh_HK.BIG5-HKSCS"), "locale zh_HK.BIG5-HKSCS makes the line and shade glyphs two cells wide"},
      {"xterm-256color", LocaleEnv("zh_CN.GB18030"), "locale zh_CN.GB18030 makes Cyrillic letters and the line and shade glyphs two cells wide"},
      {"xterm-256color", {}, "no file descriptor is left", {"prlimit", "--nofile=5"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.before;
    argv.push_back(KESTREL_BINARY);
    PtySession p(argv, dir_.string(), 80, 25, c.term, c.env);
    EXPECT_EQ(p.ExitCode(), 1) << c.says;
    const std::string out = p.Output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.says << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;
  }
  // On stderr, not stdout.
  const std::string streams = [&] {
    std::string s;
    FILE* f = popen(("cd '" + dir_.string() + "' && script -qec 'TERM=dumb " KESTREL_BINARY " 2>/dev/null' /dev/null").c_str(), "r");
    char buf[512];
    for (std::size_t n; f && (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    if (f) pclose(f);
    return s;
  }();
  EXPECT_EQ(streams.find("cannot place"), std::string::npos) << "the message goes to stderr";
  struct stat after {};
  stat((dir_ / "util.cfg").c_str(), &after);
  EXPECT_EQ(FileBytes(dir_ / "util.cfg"), "old/\r\n");
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no other file";
}

TEST_F(Terminals, OnALargerTerminalThePictureStandsCentredOnBlack) {
  auto p = Start(dir_, "xterm-256color", LocaleEnv("C"), 120, 40);
  VtermScreen term(120, 40);
  term.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), ""), {.ox = 20, .oy = 7}, "120 x 40"), 0);
  int wrong = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      if (x >= 20 && x < 100 && y >= 7 && y < 32) continue;
      const auto c = term.At(x, y);
      if ((c.ch != U' ' || c.bg != 0) && ++wrong < 4) ADD_FAILURE() << "cell " << x << "," << y << " bg " << c.bg;
    }
  EXPECT_EQ(wrong, 0) << "blank on black around the picture";
  // Resized, it stands centred again.
  p->Resize(100, 30);
  p->Signal(SIGWINCH);
  p->WaitQuiet(200ms);
  VtermScreen resized(100, 30);  // the repaint after the resize erases what came before
  resized.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(resized, ScreenAfter(headless_.path(), ""), {.ox = 10, .oy = 2}, "100 x 30"), 0);
  p->Send("\x1b");
  EXPECT_EQ(p->ExitCode(), 0);
}

TEST_F(Terminals, OnTwentyFourRowsTheMenuAndAFormShowAllButTheEmptyLastRow) {
  auto p = Start(dir_, "xterm-256color", LocaleEnv("C"), 80, 24);
  VtermScreen term(80, 24);
  term.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), ""), {.rows = 24}, "80 x 24 menu"), 0);
  Exchange(*p, "\x1b[B\r");
  VtermScreen again(80, 24);
  again.Feed(p->Output());
  EXPECT_EQ(ExpectTerminalShows(again, ScreenAfter(headless_.path(), std::string("\0P\r", 3)), {.rows = 24},
                                "80 x 24 file-group form"),
            0);
  Exchange(*p, "\x1b\x1b\x1b");  // the three fields, then the save question
  Exchange(*p, "\x1b");            // back to the menu
  p->Send("\x1b");
  EXPECT_EQ(p->ExitCode(), 0);
}

TEST_F(Terminals, TooSmallTheNoticeSaysHowToLeaveAndCtrlCDoes) {
  auto p = Start(dir_, "xterm-256color", LocaleEnv("C"), 79, 24);
  VtermScreen term(79, 24);
  term.Feed(p->Output());
  EXPECT_EQ(term.RowText(0, 0, 49), "kestrel-util needs a terminal of at least 80 x 24;");
  EXPECT_EQ(term.RowText(1, 0, 19), "this one is 79 x 24.");
  EXPECT_EQ(term.RowText(2, 0, 40), "Make it larger, or press Ctrl-C to leave.");
  EXPECT_EQ(term.RowText(3, 0, 49), "Or fill a form line by line: kestrel-util add KIND");
  p->Send("\x03");
  EXPECT_EQ(p->ExitCode(), 128 + SIGINT);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0) << "nothing written";
}

// Ctrl-S and Ctrl-Q are keys like any other: the terminal's flow control
// must not freeze the screen.
TEST_F(Terminals, CtrlSDoesNotFreezeTheScreen) {
  auto p = Start(dir_, "xterm-256color", LocaleEnv("C"));
  Exchange(*p, "\x13");
  Exchange(*p, "\x1b[B");
  VtermScreen term;
  term.Feed(p->Output());
  EXPECT_EQ(term.At(30, 10).fg, 14) << "the Down after Ctrl-S moved the bar on the screen";
  p->Send("\x11\x1b");  // Ctrl-Q first: a frozen terminal would not let the farewell out
  EXPECT_EQ(p->ExitCode(), 0);
}

// Without an alternate screen (the Linux console) the menu is cleared away:
// the farewell stands alone on the screen the shell goes on with.
TEST_F(Terminals, WithoutAnAlternateScreenTheFarewellStandsAlone) {
  auto p = Start(dir_, "linux", LocaleEnv("C"));
  p->Send("\x1b");
  EXPECT_EQ(p->ExitCode(), 0);
  VtermScreen term;
  term.Feed(p->Output());
  EXPECT_EQ(term.RowText(2, 0, 21), "Have a nice kestrel...");
  for (int y = 0; y < 25; ++y)
    if (y != 1 && y != 2)
      EXPECT_EQ(term.RowText(y).find_first_not_of(' '), std::string::npos) << "row " << y << ": " << term.RowText(y);
}

TEST_F(Terminals, TheFarewellIsWhiteOnBlackAndTheColoursAreResetAfterIt) {
  for (const char* termName : {"xterm-256color", "vt100"}) {
    auto p = Start(dir_, termName, LocaleEnv("C"));
    p->Send("\x1b");
    EXPECT_EQ(p->ExitCode(), 0);
    VtermScreen term;
    term.Feed(p->Output());
    term.Feed("x");  // what the shell writes next
    const int row = term.CursorY();
    EXPECT_EQ(term.RowText(row - 1, 0, 21), "Have a nice kestrel...") << termName;
    const auto farewell = term.At(0, row - 1);
    if (std::string(termName) == "vt100") {
      EXPECT_TRUE(farewell.bold) << "white is bright: bold without colours";
    } else {
      EXPECT_EQ(farewell.fg, 15) << termName;
      EXPECT_EQ(farewell.bg, 0) << termName;
    }
    EXPECT_EQ(term.CursorX(), 1) << "the cursor stood at the start of the row after the last";
    const auto next = term.At(0, row);
    EXPECT_EQ(next.ch, U'x');
    EXPECT_EQ(next.fg, -1) << termName << ": colours reset";
    EXPECT_EQ(next.bg, -1) << termName;
    EXPECT_FALSE(next.bold) << termName;
  }
}

TEST_F(Terminals, EscdelayHoldsASplitArrowTogetherAndALoneEscStillEnds) {
  // Esc, and "[B" only once the program has taken the Esc and waits for the
  // rest, as on a slow link: with ESCDELAY=60000 (a minute) still Down.
  auto p = Start(dir_, "xterm-256color", {"ESCDELAY=60000"});
  p->Send("\x1b");
  ASSERT_TRUE(p->WaitUntilIn(SYS_poll, 2, 60000)) << "the Esc taken, the wait for its rest begun";
  const std::size_t from = p->OutputSize();
  p->Send("[B");
  p->WaitFor("", from, 2s);
  p->WaitQuiet(100ms);
  VtermScreen term;
  term.Feed(p->Output());
  EXPECT_EQ(term.At(30, 10).fg, 14) << "item 2 highlighted: the arrow moved the bar";
  EXPECT_EQ(term.At(30, 9).fg, 12) << "item 1 no longer";
  p->Send("\x1b[A\x1b[A\r");  // Up to Exit, with no lone Esc to wait a minute for
  EXPECT_EQ(p->ExitCode(), 0);

  // Unset: the default wait, and a lone Esc ends the program.
  auto q = Start(dir_, "xterm-256color", {});
  q->Send("\x1b");
  EXPECT_EQ(q->ExitCode(), 0);
  EXPECT_NE(q->Output().find("Have a nice kestrel..."), std::string::npos);
}

namespace {

// The output after the probe: everything the program drew.
std::string AfterProbe(const std::string& out) {
  const std::size_t at = out.rfind("\x1b[6n");
  return at == std::string::npos ? out : out.substr(at + 4);
}

bool Repeats(const std::string& out) {
  for (std::size_t at = 0; (at = out.find("\x1b[", at)) != std::string::npos; at += 2) {
    std::size_t i = at + 2;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
    if (i > at + 2 && i < out.size() && out[i] == 'b') return true;
  }
  return false;
}

}  // namespace

TEST_F(Terminals, TheProbeTurnsRepeatOnOnlyWhereTheTerminalAnswersThatItRepeats) {
  const auto menu = ScreenAfter(headless_.path(), "");
  {
    // A terminal that answers (libvterm repeats after any glyph).
    auto p = Start(dir_, "xterm-256color", LocaleEnv("C"));
    VtermScreen term;
    term.Feed(p->Output());
    EXPECT_TRUE(Repeats(AfterProbe(p->Output()))) << "the shade's runs are repeated";
    EXPECT_EQ(ExpectTerminalShows(term, menu, {}, "answering"), 0);
    p->Send("\x1b");
    EXPECT_EQ(p->ExitCode(), 0);
  }
  {
    // One that never answers: no repeat, and the keys typed meanwhile are kept, in order.
    PtySession p(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color", LocaleEnv("C"),
                 /*answers=*/false);
    ASSERT_TRUE(p.WaitFor("\x1b[6n"));
    p.Send("\x1b[B\x1b[B");
    p.WaitFor("\x1b[?25h", 0, 3s);
    p.WaitQuiet(200ms);
    EXPECT_FALSE(Repeats(AfterProbe(p.Output())));
    VtermScreen term;
    term.Feed(p.Output());
    EXPECT_EQ(ExpectTerminalShows(term, ScreenAfter(headless_.path(), std::string("\0P\0P", 4)), {}, "silent"), 0)
        << "two Downs typed during the probe moved the bar";
    p.Send("\x1b");
    EXPECT_EQ(p.ExitCode(), 0);
  }
}

// A terminal that, asked, draws a Cyrillic letter two cells wide (a CJK
// terminal set to wide ambiguous characters, in a UTF-8 locale whose own
// widths are narrow): refused with the line before anything is drawn, and
// the terminal given back as it was found, modes and all.
TEST_F(Terminals, OneThatDrawsCyrillicTwoCellsWideIsRefusedAndLeftAsFound) {
  PtySession p(std::vector<std::string>{KESTREL_BINARY}, dir_.string(), 80, 25, "xterm-256color",
               LocaleEnv("ru_RU.UTF-8"), /*answers=*/false);
  ASSERT_TRUE(p.WaitFor("\x1b[c")) << "the probe, ending with the device attributes' request";
  const std::string probe = p.Output();
  ASSERT_EQ(probe.find("\r\xd0\x96\x1b[6n"), probe.find('\r')) << "the letter Ж alone, first: " << probe;
  // Ж two cells, ═ one; the repeats repeated; no keyboard protocol.
  p.Send("\x1b[1;3R\x1b[1;2R\x1b[1;3R\x1b[1;3R\x1b[?62;22c");
  EXPECT_EQ(p.ExitCode(), 1);
  const std::string out = p.Output(), after = out.substr(probe.size());
  EXPECT_NE(after.find("kestrel-util: the terminal draws Cyrillic letters two cells wide"), std::string::npos) << after;
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << "one line: " << after;
  EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << "nothing drawn: " << after;
  const termios now = p.Modes(), then = p.StartModes();
  EXPECT_EQ(now.c_lflag, then.c_lflag);
  EXPECT_EQ(now.c_iflag, then.c_iflag);
  EXPECT_EQ(now.c_oflag, then.c_oflag);
  VtermScreen term;
  term.Feed(out);
  EXPECT_FALSE(term.AltScreen());
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_FALSE(term.CursorKeysApplication());
  // On the user's screen, from where the cursor stood: the line, and nothing else.
  const std::size_t from = after.find("kestrel-util:");
  const std::string line = after.substr(from, after.find("\r\n", from) - from);
  std::string screen;
  for (int y = 0; y < 25; ++y) screen += term.RowText(y);
  EXPECT_EQ(screen, line + std::string(2000 - line.size(), ' '));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0) << "no file touched";
}
