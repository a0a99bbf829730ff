// Terminal input decoded into the PC's key bytes.
#include <random>

#include "harness.h"
#include "terminal/input.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace {

// Feeds terminal bytes to DecodeKeys and compares the PC key bytes that come out: plain
// characters, or a 0 followed by a scan code. DecodeKeys appends to its output and returns how
// many bytes it used up. With final false it leaves an unfinished sequence unused, so a caller
// erases the used bytes, adds the next read and calls again; with final true nothing may stay. The
// tests go from a table of whole inputs to split, endless and random ones.
std::string Decode(std::string_view in, bool final = true) {
  std::string out;
  const std::size_t used = DecodeKeys(in, final, out);
  EXPECT_TRUE(!final || used == in.size()) << "final decoding takes everything";
  return out;
}

// The 0 is built by count because a string made from the literal "\0" would be empty. ScanKey(72)
// is the two bytes 0 and 'H'.
std::string ScanKey(int code) { return std::string(1, '\0') + static_cast<char>(code); }

}  // namespace

TEST(KeyDecoding, TableOfTerminalKeys) {
  struct Case {
    const char* name;
    // Some literals below are written in two pieces, such as "\x1b" "2", because a hex escape
    // takes in the hex digits after it.
    std::string in, out;
  };
  // The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Super 8,
  // Caps Lock 64, Num Lock 128. So "\x1b[21;5~" is F10 with 5 - 1 = 4, Ctrl. In "\x1b[50;131u" the
  // 130 is Num Lock and Alt on character 50, the digit 2, which gives Alt+2, scan code 121.
  const Case cases[] = {
      {"ASCII", "aZ 9~", "aZ 9~"},
      {"Cyrillic in UTF-8", "Ёж", "\xF0\xA6"},
      {"box drawing typed", "░", "\xB0"},
      {"a character CP866 lacks", "€x", "x"},
      {"CR and LF are Enter", "\r\n", "\r\r"},
      {"DEL and ^H are Backspace", "\x7f\x08", "\x08\x08"},
      {"Tab", "\t", "\t"},
      {"Ctrl+A", "\x01", "\x01"},
      {"lone Esc", "\x1b", "\x1b"},
      {"Esc twice", "\x1b\x1b", "\x1b\x1b"},
      {"Up CSI", "\x1b[A", ScanKey(72)},
      {"Up SS3", "\x1bOA", ScanKey(72)},
      {"Down", "\x1b[B", ScanKey(80)},
      {"Left Right", "\x1b[D\x1b[C", ScanKey(75) + ScanKey(77)},
      {"Home End", "\x1b[H\x1b[F", ScanKey(71) + ScanKey(79)},
      {"Home End vt", "\x1b[1~\x1b[4~", ScanKey(71) + ScanKey(79)},
      {"Home End rxvt", "\x1b[7~\x1b[8~", ScanKey(71) + ScanKey(79)},
      {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", ScanKey(73) + ScanKey(81) + ScanKey(82) + ScanKey(83)},
      {"F1 SS3", "\x1bOP", ScanKey(59)},
      {"F1 linux", "\x1b[[A", ScanKey(59)},
      {"F5 linux", "\x1b[[E", ScanKey(63)},
      {"F5 F10", "\x1b[15~\x1b[21~", ScanKey(63) + ScanKey(68)},
      {"F11 F12", "\x1b[23~\x1b[24~", ScanKey(133) + ScanKey(134)},
      {"Shift+F1", "\x1b[1;2P", ScanKey(84)},
      {"Ctrl+F10", "\x1b[21;5~", ScanKey(103)},
      {"Alt+F7", "\x1b[18;3~", ScanKey(110)},
      {"Ctrl+Left", "\x1b[1;5D", ScanKey(115)},
      {"Shift+Up is Up", "\x1b[1;2A", ScanKey(72)},
      {"Alt+2", "\x1b" "2", ScanKey(121)},
      {"Alt+Q Alt+M", "\x1bq\x1bM", ScanKey(16) + ScanKey(50)},
      {"Alt+=", "\x1b=", ScanKey(131)},
      {"keypad Enter", "\x1bOM", "\r"},
      {"keypad digit", "\x1bOq", "1"},
      {"Shift+Tab", "\x1b[Z", ScanKey(15)},
      {"Ctrl+@", std::string(1, '\0'), ScanKey(3)},
      {"unknown CSI dropped", "\x1b[99~x", "x"},
      {"huge parameter dropped", "\x1b[1444444444444444444;5~x", "x"},
      {"private CSI dropped", "\x1b[?1;2cx", "x"},
      {"mouse-like CSI dropped", "\x1b[<0;1;1Mx", "x"},
      {"invalid UTF-8 dropped", "\xff\xc0\x80\xed\xa0\x80y", "y"},
      {"overlong UTF-8 is no character", "\xe0\x81\x81\xf0\x80\x81\x81\xe0\x90\xb0z", "z"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80z", "z"},
      {"stray continuation", "\x80z", "z"},
      {"cut UTF-8 then ASCII", "\xd0" "a", "a"},
      {"Alt with Cyrillic dropped", "\x1bжq", "q"},
      {"cut CSI at the end dropped", "\x1b[1;", ""},
      {"ESC [ alone is Alt+[", "\x1b[", ScanKey(26)},
      {"ESC O alone is Alt+O", "\x1bO", ScanKey(24)},
      {"SS3 with a parameter names no key: dropped whole", "\x1bO2Px", "x"},
      {"ESC O cut by a control byte: the byte is its key", "\x1bO\r", "\r"},
      // The keyboard protocol's forms give what the legacy ones give.
      {"protocol Esc", "\x1b[27u", "\x1b"},
      {"protocol Alt+Esc is Esc twice", "\x1b[27;3u", "\x1b\x1b"},
      {"protocol Alt+2", "\x1b[50;3u", ScanKey(121)},
      {"protocol Alt+Q, Alt+Shift+Q", "\x1b[113;3u\x1b[113;4u", ScanKey(16) + ScanKey(16)},
      {"protocol Alt+[ and Alt+O", "\x1b[91;3u\x1b[111;3u", ScanKey(26) + ScanKey(24)},
      {"protocol Ctrl+A, Ctrl+Shift+A", "\x1b[97;5u\x1b[97;6u", "\x01\x01"},
      {"protocol Ctrl+C is its byte", "\x1b[99;5u", "\x03"},
      {"protocol Ctrl+Space is Ctrl+@", "\x1b[32;5u", ScanKey(3)},
      {"protocol Ctrl+[ is Esc", "\x1b[91;5u", "\x1b"},
      {"protocol Ctrl+H and Ctrl+Backspace are Backspace", "\x1b[104;5u\x1b[127;5u", "\x08\x08"},
      {"protocol Ctrl+Alt+A is dropped as ESC ^A is", "\x1b[97;7ux", "x"},
      {"protocol Alt+Backspace, Alt+Enter, Alt+Tab", "\x1b[127;3u\x1b[13;3u\x1b[9;3u",
       ScanKey(14) + ScanKey(28) + ScanKey(165)},
      {"protocol Shift+Tab", "\x1b[9;2u", ScanKey(15)},
      {"protocol Shift+Enter and Ctrl+Enter are Enter", "\x1b[13;2u\x1b[13;5u", "\r\r"},
      {"protocol keypad digits and Enter", "\x1b[57399u\x1b[57408u\x1b[57414u", "09\r"},
      {"protocol keypad Up with Ctrl, Del", "\x1b[57419;5u\x1b[57426u", ScanKey(141) + ScanKey(83)},
      {"protocol lock bits change nothing", "\x1b[50;131u\x1b[6;130~\x1b[1;129A", ScanKey(121) + ScanKey(81) + ScanKey(72)},
      {"protocol Super+A dropped", "\x1b[97;9ux", "x"},
      {"protocol Caps Lock and F13 dropped", "\x1b[57358u\x1b[57376ux", "x"},
      {"protocol Alt+Cyrillic dropped", "\x1b[1078;3ux", "x"},
      {"protocol answer to the query dropped", "\x1b[?1ux", "x"},
      {"protocol arrows and Home/End", "\x1b[A\x1b[1;5B\x1b[H\x1b[F\x1b[7~\x1b[8~",
       ScanKey(72) + ScanKey(145) + ScanKey(71) + ScanKey(79) + ScanKey(71) + ScanKey(79)},
      {"protocol F1-F4, F5 and Shift+F12", "\x1b[P\x1b[Q\x1b[13~\x1b[1;2S\x1b[15~\x1b[24;2~",
       ScanKey(59) + ScanKey(60) + ScanKey(61) + ScanKey(87) + ScanKey(63) + ScanKey(136)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

TEST(KeyDecoding, WaitsForTheRestOfASequenceUntilTheEscWaitEnds) {
  std::string out;
  // Only "ab" is used up. The Esc may be the key itself or the start of a sequence, so it waits
  // for more bytes or for the final call.
  EXPECT_EQ(DecodeKeys("ab\x1b", false, out), 2u);
  EXPECT_EQ(out, "ab");
  out.clear();
  EXPECT_EQ(DecodeKeys("\x1b[1", false, out), 0u);
  // The first byte of a two-byte character, and below it two bytes of a three-byte one, wait in
  // the same way as a cut escape sequence.
  EXPECT_EQ(DecodeKeys("\xd0", false, out), 0u);
  EXPECT_EQ(DecodeKeys("\xe2\x96", false, out), 0u);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(DecodeKeys("\x1b[1;5A", false, out), 6u) << "complete: decoded at once";
  EXPECT_EQ(out, ScanKey(141));
}

TEST(KeyDecoding, TheLongestKeysArriveWholeByteByByte) {
  // Read by read as the terminal layer does it, one byte at a time:
  // Meta+Ctrl+Alt+Shift+F12 and +F10 are eight bytes long.
  for (const auto& [in, code] : {std::pair<std::string, int>{"\x1b[24;16~", 138}, {"\x1b[21;16~", 103}, {"\x1b[1;16D", 115}}) {
    std::string pending, out;
    // Before its last byte F12's sequence has seven bytes pending, and BoundPending must leave
    // them alone. Modifier 16 is 1 + 15, all four of Shift, Alt, Ctrl and Meta, and Ctrl decides:
    // F10 gives 103, the code the table has for Ctrl+F10.
    for (char c : in) {
      pending += c;
      pending.erase(0, DecodeKeys(pending, false, out));
      BoundPending(pending);
    }
    // The Esc is left out of the message so that a failure does not send a live control sequence
    // to the terminal.
    EXPECT_EQ(out, ScanKey(code)) << in.substr(1);
  }
}

TEST(EscWait, TakesEscdelayAndIs25MillisecondsOtherwise) {
  EXPECT_EQ(EscWaitMs(nullptr), 25);
  EXPECT_EQ(EscWaitMs(""), 25);
  EXPECT_EQ(EscWaitMs("300"), 300);
  // 0 is a valid wait and is kept; a null pointer, an empty string, text that is no number and a
  // negative number give 25.
  EXPECT_EQ(EscWaitMs("0"), 0);
  EXPECT_EQ(EscWaitMs("abc"), 25);
  EXPECT_EQ(EscWaitMs("-5"), 25);
}

TEST(KeyDecoding, AnEndlessSequenceIsNeitherHeldNorTakenForKeys) {
  // Read by read, as the terminal layer does it.
  std::string stream = "\x1b[";
  for (int i = 0; i < 1000; ++i) stream += "1;";
  stream += "Ax";
  std::string pending, out;
  // The stream is 2004 bytes, so it comes in twenty reads of 100 and one of 4. The sequence ends
  // only in that last read; until then pending would grow with each read if nothing bounded it.
  for (std::size_t at = 0; at < stream.size(); at += 100) {
    pending += stream.substr(at, 100);
    pending.erase(0, DecodeKeys(pending, false, out));
    // Shortening pending must not lose the fact that a sequence is open. Otherwise the remaining
    // "1;1;" would be decoded as typed characters, and out would hold more than the x.
    BoundPending(pending);
    EXPECT_LE(pending.size(), 132u);
  }
  DecodeKeys(pending, true, out);
  EXPECT_EQ(out, "x");
}

TEST(KeyDecoding, RandomInputGivesOnlyCharactersOrKnownScanCodes) {
  // The seed is fixed and the numbers are used without a library distribution, so a failing round
  // comes back the same in the next run.
  std::mt19937 rng(866);
  const char alphabet[] = "\x1b[O;0123456789~ABCDHPQRSZab\xd0\xb0\xe2\x96\x91\x7f\r\n";
  for (int round = 0; round < 20000; ++round) {
    std::string in;
    const int len = static_cast<int>(rng() % 12);
    // About a third of the bytes are arbitrary; the others come from pieces of escape sequences
    // and UTF-8, so nearly valid input turns up often. sizeof counts the literal's closing 0,
    // hence the - 1.
    for (int i = 0; i < len; ++i)
      in += rng() % 3 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)];
    // Split anywhere, as reads from a terminal may be.
    const std::size_t cut = in.empty() ? 0 : rng() % in.size();
    std::string out, pending = in.substr(0, cut);
    pending.erase(0, DecodeKeys(pending, false, out));
    pending += in.substr(cut);
    DecodeKeys(pending, true, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\0') {
        ASSERT_LT(i + 1, out.size()) << "a 0 is always followed by its scan code";
        ASSERT_TRUE(KnownScanCode(static_cast<unsigned char>(out[i + 1])))
            << static_cast<int>(static_cast<unsigned char>(out[i + 1]));
        // The scan code is skipped so that it is not judged as a character: Alt+8 has scan code
        // 127, which the check against 0x7F below would refuse.
        ++i;
      } else {
        const auto b = static_cast<unsigned char>(out[i]);
        ASSERT_NE(b, 0x7F);
        ASSERT_NE(b, 0x0A) << "line feed always becomes Enter";
      }
    }
  }
}
