// The terminal's charset both ways: every CP866 glyph goes out as the same
// character, or the same shape from the line-drawing set; what is typed in
// that charset comes back as its CP866 byte. And the menu, drawn in each
// charset, read back cell for cell through a real terminal emulator.
#include <iconv.h>

#include "harness.h"
#include "text/charset.h"
#include "terminal/input.h"
#include "terminal/keys.h"
#include "terminal_view.h"

namespace {

// xterm's line-drawing map and switches, as terminfo gives them.
constexpr std::string_view kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
const char* const kCodesets[] = {"UTF-8", "KOI8-R", "KOI8-U", "IBM866", "CP1251", "ISO-8859-5",
                                 "GB18030", "EUC-JP", "BIG5-HKSCS"};

// The character the charset's byte stands for, by the system's converter.
char32_t Decoded(const std::string& codeset, std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-32LE", codeset.c_str());
  char32_t out = 0;
  char* in = const_cast<char*>(bytes.data());
  char* op = reinterpret_cast<char*>(&out);
  std::size_t il = bytes.size(), ol = sizeof out;
  const bool ok = iconv(cd, &in, &il, &op, &ol) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok ? out : 0;
}

// The VT100 line-drawing names as an emulator shows them.
char32_t DecGraphic(char name) {
  switch (name) {
    case 'q': return U'─'; case 'x': return U'│'; case 'l': return U'┌'; case 'k': return U'┐';
    case 'm': return U'└'; case 'j': return U'┘'; case 't': return U'├'; case 'u': return U'┤';
    case 'v': return U'┴'; case 'w': return U'┬'; case 'n': return U'┼'; case 'a': return U'▒';
    case 'f': return U'°'; case '~': return U'·'; case '`': return U'◆';
    default: return 0;
  }
}

// Every glyph the program's own screens use: its texts, frames and shades.
bool DrawnByTheProgram(int b) { return (b >= 32 && b < 127) || (b >= 128 && b < 176) || (b >= 224 && b < 242) || b == 176 ||
                                       b == 186 || b == 187 || b == 188 || b == 200 || b == 201 || b == 205; }

}  // namespace

TEST(Charsets, EveryGlyphGoesOutAsItselfOrItsShape) {
  for (const char* codeset : kCodesets) {
    const Charset cs = BuildCharset(codeset, kXtermAcsc);
    EXPECT_EQ(cs.codeset, codeset);
    for (int b = 0; b < 256; ++b) {
      const char32_t glyph = Cp866Glyph[static_cast<std::size_t>(b)];
      const std::string_view bytes = cs.Bytes(static_cast<uint8_t>(b));
      ASSERT_FALSE(bytes.empty());
      for (char c : bytes) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 0x7F) << codeset << " never a control byte";
      if (cs.out[b].lineDrawing) {
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ(DecGraphic(bytes[0]), LineDrawingShape(glyph)) << codeset << " byte " << b;
      } else if (Decoded(codeset, bytes) != glyph) {
        // A plain stand-in only where neither the charset nor the line-drawing set has it.
        EXPECT_EQ(bytes.size(), 1u);
        EXPECT_NE(std::string_view("+-|#?").find(bytes[0]), std::string_view::npos) << codeset << " byte " << b;
        EXPECT_FALSE(DrawnByTheProgram(b)) << codeset << ": the program's own glyph " << b << " must show";
      }
    }
    if (std::string(codeset) == "UTF-8") EXPECT_FALSE(cs.usesLineDrawing);
  }
}

TEST(Charsets, WithoutALineDrawingSetFramesAndShadesHavePlainStandIns) {
  const Charset cs = BuildCharset("CP1251", "");
  EXPECT_FALSE(cs.usesLineDrawing);
  EXPECT_EQ(cs.Bytes(205), "-");
  EXPECT_EQ(cs.Bytes(186), "|");
  EXPECT_EQ(cs.Bytes(201), "+");
  EXPECT_EQ(cs.Bytes(176), "#");
  EXPECT_EQ(cs.Bytes(0x80), "\xC0") << "Cyrillic А is CP1251's own";
}

TEST(Charsets, TypedCyrillicComesBackAsItsCp866Byte) {
  for (const char* codeset : kCodesets) {
    const Charset cs = BuildCharset(codeset, kXtermAcsc);
    SetActiveCharset(cs);
    int checked = 0;
    for (int b = 128; b < 256; ++b) {
      if (cs.out[b].lineDrawing) continue;
      const std::string_view bytes = cs.Bytes(static_cast<uint8_t>(b));
      if (Decoded(codeset, bytes) != Cp866Glyph[static_cast<std::size_t>(b)]) continue;
      std::string out;
      EXPECT_EQ(DecodeKeys(bytes, true, out), bytes.size());
      EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << codeset << " byte " << b;
      ++checked;
    }
    EXPECT_GE(checked, 66) << codeset << ": at least the 66 Russian letters";
    std::string out;
    DecodeKeys("\x1b[B" "ab", true, out);
    EXPECT_EQ(out, std::string("\0P", 2) + "ab") << codeset << ": keys and ASCII as ever";
  }
  SetActiveCharset(BuildCharset("UTF-8", ""));
}

// A charset the terminal layer refuses before anything is drawn: one iconv
// does not know, or one without the Cyrillic letters of the labels.
TEST(Charsets, OnlyThoseThatIconvKnowsAndThatHoldCyrillicAreTaken) {
  struct Case {
    const char* codeset;
    bool known, cyrillic;
  };
  for (const Case c : {Case{"UTF-8", true, true}, Case{"KOI8-R", true, true}, Case{"GB18030", true, true},
                       Case{"EUC-JP", true, true}, Case{"BIG5-HKSCS", true, true}, Case{"BIG5", true, false},
                       Case{"ISO-8859-1", true, false}, Case{"ISO-8859-7", true, false},
                       Case{"NO-SUCH-CHARSET", false, false}}) {
    EXPECT_EQ(CharsetKnown(c.codeset), c.known) << c.codeset;
    EXPECT_EQ(CharsetHasCyrillic(c.codeset), c.cyrillic) << c.codeset;
  }
}

// In a multibyte charset a character cut by the end of what has come waits
// for its rest; a byte that begins none is dropped alone, and what follows
// it is read afresh.
TEST(Charsets, MultibyteCharactersAreHeldTogetherAndBadBytesDroppedAlone) {
  SetActiveCharset(BuildCharset("GB18030", kXtermAcsc));
  const std::string a = "\xa7\xd1";  // а in GB18030, CP866 0xA0
  std::string out;
  EXPECT_EQ(DecodeKeys(a.substr(0, 1), false, out), 0u) << "the first byte waits";
  EXPECT_EQ(DecodeKeys(a, false, out), 2u);
  EXPECT_EQ(out, "\xa0");
  out.clear();
  EXPECT_EQ(DecodeKeys("\xff" "a" + a + "\x81\x30", true, out), 6u) << "a cut one at the end is dropped";
  EXPECT_EQ(out, "a\xa0");
  out.clear();
  DecodeKeys("\xb0\xa1" "b", true, out);  // a Chinese character the code page lacks
  EXPECT_EQ(out, "b");
  SetActiveCharset(BuildCharset("UTF-8", ""));
}

class CharsetScreens : public ProgramTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    SetActiveCharset(BuildCharset("UTF-8", ""));
    ProgramTest::TearDown();
  }
};

TEST_P(CharsetScreens, MenuAndFormReadBackCellForCell) {
  const std::string codeset = GetParam();
  const Charset cs = BuildCharset(codeset, kXtermAcsc);
  TerminalCaps caps;
  caps.charset = &cs;
  caps.smacs = "\x1b(0";
  caps.rmacs = "\x1b(B";
  ShownScreen shown;
  VtermScreen term(80, 25, codeset);
  RunUntilKeysRunOut(MainMenu);
  std::string out;
  RenderScreen(ScreenMemory, Cursor, Focus, caps, shown, out);
  term.Feed(out);
  ExpectTerminalShows(term, ScreenMemory, {.lineDrawingAllowed = true}, codeset + " menu");
  // Then a form over it, sent as changes only.
  Keys(std::string(1, '\0') + "P\r");
  Type("Архив");
  RunUntilKeysRunOut(MainMenu);
  out.clear();
  RenderScreen(ScreenMemory, Cursor, Focus, caps, shown, out);
  term.Feed(out);
  ExpectTerminalShows(term, ScreenMemory, {.lineDrawingAllowed = true}, codeset + " form");
}

INSTANTIATE_TEST_SUITE_P(All, CharsetScreens, ::testing::ValuesIn(kCodesets), [](const auto& info) {
  std::string n = info.param;
  for (char& c : n) if (c == '-') c = '_';
  return n;
});
