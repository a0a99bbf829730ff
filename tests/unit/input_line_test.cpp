// The one-line input: its key rules, the marker and what it leaves behind.
#include "harness.h"
#include "screen/input_line.h"

// Runs InputLine on the emulated screen at one fixed cell and checks the text it returns,
// EscPressed and the cells it leaves behind. A test usually draws the empty field with Slot,
// queues its keys, pastes or pointer events and only then starts the input, which reads from that
// queue. Input without a closing Enter or Esc would not return, so such tests run it inside
// RunUntilKeysRunOut and look at the screen as it stands while waiting. Field turns the cells into
// a short string for comparison.
class InputLineTest : public ProgramTest {
 protected:
  static constexpr uint8_t kX = 10, kY = 5;
  // Both ends of the box are filled, so the slot has maxLen + 1 cells: a field of 5 covers columns
  // 10 to 15, the last one for the marker behind a full text.
  void Slot(uint8_t maxLen) { FillBox(kX, kY, kX + maxLen, kY, 176, 0, 7); }
  // The field's cells as text: characters, 'o' for the marker, '.' for filler.
  static std::string Field(int cells) {
    std::string out;
    for (int x = kX; x < kX + cells; ++x) {
      // The attribute is checked with the character, so a right letter in a wrong colour shows as
      // '?'. A typed letter o would read the same as the marker, and the tests that call Field
      // type none.
      const uint8_t ch = CellChar(x, kY), at = CellAttr(x, kY);
      if (ch == 111 && at == 0xAA) out += 'o';
      else if (ch == 176 && at == 0x70) out += '.';
      else if (at == 0x70) out += static_cast<char>(ch);
      else out += '?';
    }
    return out;
  }
};

TEST_F(InputLineTest, KeySequences) {
  struct Case {
    const char* name;
    std::string keys;
    uint8_t maxLen;
    std::string text;
    bool esc;
    std::string field;  // after the input ended
  };
  // An extended key is two bytes, 0 and the scan code. The input ignores the 0 like other control
  // bytes and takes the 72 of Up as the letter H.
  const std::string up = std::string(1, '\0') + "H";
  const Case cases[] = {
      {"Enter at once", "\r", 5, "", false, "......"},
      {"Esc after three", "abc\x1b", 5, "abc", true, "abc..."},
      {"full field drops more", "abcdefg\r", 5, "abcde", false, "abcde."},
      {"Backspace first does nothing", "\b\bx\r", 5, "x", false, "x....."},
      {"take back and retype", "ab\bc\r", 5, "ac", false, "ac...."},
      {"Backspace in a full field", "abcde\bXY\r", 5, "abcdX", false, "abcdX."},
      {"Up types H, F1 types ;", "a" + up + std::string(1, '\0') + ";" + "\r", 5, "aH;", false, "aH;..."},
      {"control bytes are ignored", "a\x01\t\x1a" "b\r", 5, "ab", false, "ab...."},
      {"Cyrillic accepted", Cp("жЁ") + "\r", 5, Cp("жЁ"), false, Cp("жЁ") + "...."},
      {"all of 32-255 accepted", "\x20\xff\x7f\r", 5, "\x20\xff\x7f", false, "\x20\xff\x7f..."},
  };
  for (const Case& c : cases) {
    ResetKeyboard();
    Slot(c.maxLen);
    PushKeyBytes(c.keys);
    const Text text = InputLine(kX, kY, c.maxLen);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(EscPressed, c.esc) << c.name;
    EXPECT_EQ(Field(c.maxLen + 1), c.field) << c.name;
    // In a full field the surplus keys must be read and dropped, not left in the queue: after
    // "abcdefg" the f and g would otherwise answer the next question.
    EXPECT_EQ(KeysQueued(), 0u) << c.name;
  }
}

TEST_F(InputLineTest, MarkerFollowsTheTextAndStopsBehindAFullField) {
  Slot(3);
  Keys("ab");
  RunUntilKeysRunOut([] { InputLine(kX, kY, 3); });
  EXPECT_EQ(Field(4), "abo.");
  // The slot is not drawn again, so the second input starts over "abo." and its three characters
  // and marker must cover all four cells.
  Keys("cde");
  RunUntilKeysRunOut([] { InputLine(kX, kY, 3); });
  EXPECT_EQ(Field(4), "cdeo") << "the marker stands in cell x + maxLen";
  EXPECT_EQ(CellChar(kX + 4, kY), ' ') << "nothing beyond the field";
  EXPECT_TRUE(Cursor.Hidden());
}

TEST_F(InputLineTest, LeavesTheEchoColoursAndClearsEscOnTheNextInput) {
  Slot(5);
  // Colour 14 on background 1 packs into 1 * 16 + 14 = 0x1E; the field's own 0 on 7 gives 0x70.
  SetColors(14, 1);
  Keys("\r");
  InputLine(kX, kY, 5);
  EXPECT_EQ(TextAttr, 0x1E) << "nothing echoed: the attribute stays";
  Keys("x\x1b");
  InputLine(kX, kY, 5);
  EXPECT_TRUE(EscPressed);
  EXPECT_EQ(TextAttr, 0x70);
  Keys("\r");
  InputLine(kX, kY, 5);
  EXPECT_FALSE(EscPressed);
}

TEST_F(InputLineTest, AFloodOfKeysTouchesOnlyTheFieldsCells) {
  const auto before = ScreenMemory;
  std::string flood;
  // 37 is odd, so 256 steps in a row go through all byte values. 13 and 27 would end the input
  // early and become 'q'; i = 90, for example, gives 3341 % 256 = 13.
  for (int i = 0; i < 5000; ++i) flood += static_cast<char>((i * 37 + 11) % 256 == 13 || (i * 37 + 11) % 256 == 27 ? 'q' : (i * 37 + 11) % 256);
  flood += "\r";
  Keys(flood);
  const Text text = InputLine(kX, kY, 6);
  EXPECT_LE(text.size(), 6u);
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 25; ++y)
      if (y != kY || x < kX || x > kX + 6)
        EXPECT_EQ(CellChar(x, y), before[2 * x + 160 * y]) << x << "," << y;
}

TEST_F(InputLineTest, APasteGoesInAsTypedCharactersUpToTheLimitAndNeverEndsTheInput) {
  struct Case {
    const char* name;
    std::string before, pasted, after;  // keys typed, the paste, keys typed after it
    uint8_t maxLen;
    std::string text;
    bool esc;
  };
  const Case cases[] = {
      {"line ends dropped, the input goes on", "", "ab\r\ncd\r", "\r", 10, "abcd", false},
      {"control bytes dropped", "", "a\x1b\x08\t\x7f" "b", "\r", 5, "a\x7f" "b", false},
      {"10 kB into a 6-character field", "", std::string(10240, '7'), "\r", 6, "777777", false},
      {"the rest of a paste dropped, typed keys too", "x", "abcdefgh", "yz\r", 6, "xabcde", false},
      {"after Backspace", "ab\b", "cd", "\r", 5, "acd", false},
      {"Esc after a paste", "", "abc", "\x1b", 5, "abc", true},
      {"Backspace after a paste", "", "abc", "\b\r", 5, "ab", false},
      {"Cyrillic", "", Cp("жЁ"), "\r", 5, Cp("жЁ"), false},
  };
  for (const Case& c : cases) {
    // As if typed: the same screen as the paste's characters of 32 and more typed.
    std::string typed = c.before;
    // The typed run leaves out what a paste drops, since a CR or Esc typed here would end the
    // input. The cast matters for CP866 letters, which are negative where char is signed and would
    // fail the comparison with 32.
    for (char ch : c.pasted)
      if (static_cast<unsigned char>(ch) >= 32) typed += ch;
    ResetKeyboard();
    Slot(c.maxLen);
    Keys(typed + c.after);
    const Text byKeys = InputLine(kX, kY, c.maxLen);
    const auto typedScreen = ScreenMemory;

    ResetKeyboard();
    Slot(c.maxLen);
    Keys(c.before);
    PushPaste(c.pasted);
    Keys(c.after);
    EXPECT_EQ(InputLine(kX, kY, c.maxLen), c.text) << c.name;
    EXPECT_EQ(EscPressed, c.esc) << c.name;
    EXPECT_EQ(byKeys, c.text) << c.name;
    EXPECT_EQ(ScreenMemory, typedScreen) << c.name;
    EXPECT_EQ(KeysQueued(), 0u) << c.name;
  }
}

TEST_F(InputLineTest, APasteOfLineEndsAndClicksLeaveTheInputWaiting) {
  Slot(5);
  Keys("a");
  PushPaste("\r\n\r");
  // The click falls on the field's own first cell, where the a stands, and still must not move the
  // marker.
  PushPointer({PointerEvent::Kind::Click, kX, kY});
  PushPointer({PointerEvent::Kind::WheelDown, kX, kY});
  RunUntilKeysRunOut([] { InputLine(kX, kY, 5); });
  EXPECT_EQ(Field(6), "ao....") << "still asking, the marker after the one character";
}
