// The CP866 tables against the system's own converter, and the literals.
#include <iconv.h>

#include "text/byte_scan.h"
#include "harness.h"

TEST(Cp866, HighHalfMatchesTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-32LE", "CP866");
  // iconv_open reports failure as a descriptor of -1, not as null. The test stops here, since the
  // loop has nothing to compare with.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 128; b < 256; ++b) {
    char in = static_cast<char>(b);
    char32_t out = 0;
    // iconv moves both pointers and counts both lengths down as it converts, so all four are set
    // afresh for each byte.
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(&out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << b;
    EXPECT_EQ(Cp866Glyph[b], out) << "byte " << b;
    EXPECT_EQ(Cp866FromUnicode(out), b) << "back from U+" << std::hex << static_cast<int>(out);
  }
  iconv_close(cd);
}

TEST(Cp866, ControlBytesShowAsPicturesAndNeverComeBack) {
  EXPECT_EQ(Cp866Glyph[1], U'☺');
  EXPECT_EQ(Cp866Glyph[3], U'♥');
  EXPECT_EQ(Cp866Glyph[27], U'←');
  EXPECT_EQ(Cp866Glyph[127], U'⌂');
  for (int b = 0; b < 32; ++b) {
    EXPECT_GE(Cp866Glyph[b], 0x20u) << b;
    // A glyph may lead back to -1 or to a code from 32 up, but not to a control byte.
    EXPECT_EQ(Cp866FromUnicode(Cp866Glyph[b]) >= 0 && Cp866FromUnicode(Cp866Glyph[b]) < 32, false) << b;
  }
  // Byte 127 lies outside the loop above, so its one-way glyph is checked by itself.
  EXPECT_EQ(Cp866FromUnicode(U'⌂'), -1);
  EXPECT_EQ(Cp866FromUnicode(U'€'), -1);
}

TEST(Cp866, LiteralsAreConvertedAtCompileTime) {
  constexpr TextView catalog = "Каталог:"_cp;
  // Seven Cyrillic letters of two UTF-8 bytes each and a colon are 15 bytes in the source, and 8
  // once converted.
  static_assert(catalog.size() == 8);
  EXPECT_EQ(std::string(catalog), "\x8A\xA0\xE2\xA0\xAB\xAE\xA3:");
  static_assert("░"_cp.size() == 1 && "░"_cp[0] == '\xB0');
  static_assert("Ёё№"_cp == "\xF0\xF1\xFC");
}

// The eight-bytes-at-a-time scans say what a byte-by-byte look says, for
// every length and every place of the byte looked for.
TEST(ByteScan, TheWordScansSayWhatEachByteSays) {
  // The values sit on both sides of each limit: 0x1F and 0x20, 0x7E and 0x7F, then 0x80 and 0xFF
  // with the top bit set.
  const unsigned char probes[] = {'\n', 0x00, 0x09, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, ',', ';', '"', '\r'};
  // Sizes 0 to 24 take in the empty text, whole words of 8, 16 and 24 bytes, and every tail
  // between them.
  for (std::size_t size = 0; size <= 24; ++size)
    for (const unsigned char probe : probes)
      for (std::size_t at = 0; at <= size; ++at) {
        std::string text(size, 'a');
        // When at equals size nothing is replaced, which gives the case with no probe at all.
        if (at < size) text[at] = static_cast<char>(probe);
        bool unprintable = false, plain = true;
        std::size_t feed = std::string::npos, control = std::string::npos;
        for (std::size_t i = 0; i < size; ++i) {
          // Were char signed, 0x80 would be negative and pass for a control byte below 0x20.
          const auto c = static_cast<unsigned char>(text[i]);
          unprintable = unprintable || c < 0x20 || c == 0x7F;
          plain = plain && c >= 0x20 && c < 0x7F && c != ',' && c != ';' && c != '"';
          if (c == '\n' && feed == std::string::npos) feed = i;
          if ((c < 0x20 || c == 0x7F) && control == std::string::npos) control = i;
        }
        const std::string what = std::to_string(size) + " bytes, " + std::to_string(probe) + " at " + std::to_string(at);
        EXPECT_EQ(HasUnprintable(text), unprintable) << what;
        // AsciiWithout is compared only for text without control bytes; its answer for other text
        // is left open here.
        if (!unprintable) EXPECT_EQ(AsciiWithout(text, ',', ';', '"'), plain) << what;
        const char* found = FindLineFeed(text);
        EXPECT_EQ(found == nullptr ? std::string::npos : static_cast<std::size_t>(found - text.data()), feed) << what;
        const char* first = FindControl(text);
        EXPECT_EQ(first == nullptr ? std::string::npos : static_cast<std::size_t>(first - text.data()), control) << what;
      }
}
