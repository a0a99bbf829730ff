// What is not a key, taken out of the terminal's input: the mouse's reports
// in both forms and pasted text, beside the key bytes and never in them.
#include "harness.h"
#include "terminal/input.h"

namespace {

// The keys, then each record as "click 30,9@1" (its cell, then how many key
// bytes came before it), "up"/"down" for the wheel, "paste[text]@n". Pastes
// with no key between them count as one.
std::string Shown(const std::string& keys, const std::vector<InputRecord>& records) {
  std::string out = keys;
  std::string pasted;
  std::size_t pastedAt = 0;
  auto flush = [&] {
    if (!pasted.empty()) out += " paste[" + pasted + "]@" + std::to_string(pastedAt);
    pasted.clear();
  };
  for (const InputRecord& r : records) {
    if (r.kind == InputRecord::Kind::Paste) {
      if (pasted.empty() || r.at != pastedAt) flush();
      pastedAt = r.at;
      pasted += r.text;
      continue;
    }
    flush();
    const char* name = r.kind == InputRecord::Kind::Click ? "click" : r.kind == InputRecord::Kind::WheelUp ? "up" : "down";
    out += " " + std::string(name) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + "@" + std::to_string(r.at);
  }
  flush();
  return out;
}

std::string Decode(std::string_view in) {
  DecodeState state;
  std::string keys;
  std::vector<InputRecord> records;
  EXPECT_EQ(DecodeInput(in, true, state, keys, records), in.size()) << "final decoding takes everything";
  return Shown(keys, records);
}

// The same input in two reads, cut at byte cut, as the terminal layer reads
// it: the first read decoded as far as it goes, the rest held for the next.
std::string DecodeCut(std::string_view in, std::size_t cut) {
  DecodeState state;
  std::string keys;
  std::vector<InputRecord> records;
  std::string pending(in.substr(0, cut));
  pending.erase(0, DecodeInput(pending, false, state, keys, records));
  pending += in.substr(cut);
  DecodeInput(pending, true, state, keys, records);
  return Shown(keys, records);
}

}  // namespace

TEST(InputDecoding, MouseReportsAndPastesAreRecordsBesideTheKeys) {
  struct Case {
    const char* name;
    std::string in, shown;
  };
  const Case cases[] = {
      {"SGR left press", "\x1b[<0;31;10M", " click 30,9@0"},
      {"SGR release dropped", "\x1b[<0;31;10m", ""},
      {"SGR wheel", "\x1b[<64;5;6M\x1b[<65;5;6M", " up 4,5@0 down 4,5@0"},
      {"SGR other buttons, modifiers, motion dropped",
       "\x1b[<1;1;1M\x1b[<2;1;1M\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<32;1;1M\x1b[<66;1;1M\x1b[<128;1;1M", ""},
      {"SGR malformed dropped whole", "\x1b[<0;31M\x1b[<0;;1M\x1b[<0;1;1;1M\x1b[<0:1;1M\x1b[<0;1;1Hx", "x"},
      {"SGR cell 0 is no cell", "\x1b[<0;0;5M\x1b[<0;5;0M", ""},
      {"SGR beyond 223 columns", "\x1b[<0;300;100M", " click 299,99@0"},
      {"X10 left press", "\x1b[M ?*", " click 30,9@0"},
      {"X10 bytes beyond ASCII", "\x1b[M \xff\x80", " click 222,95@0"},
      {"X10 release dropped", "\x1b[M#?*", ""},
      {"X10 wheel", "\x1b[M`!!\x1b[Ma!!", " up 0,0@0 down 0,0@0"},
      {"X10 bytes never become characters", "\x1b[M a\r\x1b[M!a\r", ""},
      {"X10 cut by the end dropped whole", "a\x1b[M ?", "a"},
      {"keys around a click keep their order", "a\x1b[<0;1;1Mb", "ab click 0,0@1"},
      {"paste: text, line ends dropped, never a key", "\x1b[200~ab\r\ncd\x1b[201~e", "e paste[abcd]@0"},
      {"paste: control bytes and Esc dropped", "\x1b[200~a\tb\x7f\x1b[Ac\x01\x1b[201~", " paste[ab[Ac]@0"},
      {"paste: a line break and y answer nothing", "\x1b[200~\ny\x1b[201~", " paste[y]@0"},
      {"paste: Cyrillic as CP866", "\x1b[200~жЁ\x1b[201~", " paste[\xa6\xf0]@0"},
      {"paste: a mouse report in it is text", "\x1b[200~\x1b[<0;1;1M\x1b[201~", " paste[[<0;1;1M]@0"},
      {"paste of line ends only: nothing", "x\x1b[200~\r\n\r\n\x1b[201~", "x"},
      {"a stray paste end dropped", "\x1b[201~x", "x"},
      {"paste: a second start marker in it dropped whole", "\x1b[200~ab\x1b[200~cd\x1b[201~", " paste[abcd]@0"},
      {"paste: Ctrl-C, Ctrl-Z and Ctrl-\\ in it are no keys", "\x1b[200~a\x03" "b\x1a\x1c\x1b[201~", " paste[ab]@0"},
      {"two pastes after a key", "k\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~", "k paste[ab]@1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.shown) << c.name;
}

TEST(InputDecoding, AReportOrPasteCutBetweenReadsIsHeldTogether) {
  const std::string inputs[] = {
      "\x1b[<0;31;10M",
      "x\x1b[<65;120;40My",
      "\x1b[M ?*",
      "a\x1b[M \xff\x80z",
      "\x1b[200~жa\r\nb\x1b[201~c",
      "\x1b[200~\x1b[20x\x1b[201~",  // the start of an end marker that is not one
      "\x1b[200~a\x1b[200~b\x1b[201~",  // a second start marker inside
      "\x1b[27u\x1b[50;3u",
  };
  for (const std::string& in : inputs)
    for (std::size_t cut = 0; cut <= in.size(); ++cut) EXPECT_EQ(DecodeCut(in, cut), Decode(in)) << in << " cut at " << cut;
}

TEST(InputDecoding, APasteGoesOnAcrossReadsUntilItsEnd) {
  DecodeState state;
  std::string keys;
  std::vector<InputRecord> records;
  EXPECT_EQ(DecodeInput("\x1b[200~one\r", false, state, keys, records), 10u);
  EXPECT_TRUE(state.inPaste);
  EXPECT_EQ(DecodeInput("\ny\x1b[201", false, state, keys, records), 2u) << "the end marker's start waits";
  EXPECT_EQ(DecodeInput("\x1b[201~\r", false, state, keys, records), 7u);
  EXPECT_FALSE(state.inPaste);
  EXPECT_EQ(Shown(keys, records), "\r paste[oney]@0") << "the Enter after the paste is a key";
}

TEST(InputDecoding, KeysAloneDropEveryRecord) {
  std::string keys;
  EXPECT_EQ(DecodeKeys("a\x1b[M b!\x1b[200~pasted\r\x1b[201~z", true, keys), 27u);
  EXPECT_EQ(keys, "az");
}

// A paste whose end never comes ends after its longest, and what follows is
// keys again; of its text no more is kept than a field could ever take.
TEST(InputDecoding, APasteEndsAfterItsLongestAndKeepsNoMoreThanAText) {
  DecodeState state;
  std::string keys;
  std::vector<InputRecord> records;
  const std::string in = std::string(kPasteStart) + std::string(kLongestPaste - 1, 'a') + "a\x1b[B\r";
  EXPECT_EQ(DecodeInput(in, false, state, keys, records), in.size());
  EXPECT_FALSE(state.inPaste) << "ended by its length";
  EXPECT_EQ(Shown(keys, records), std::string("\0P\r", 3) + " paste[" + std::string(kPasteKept, 'a') + "]@0")
      << "Down and Enter are keys";
  keys.clear();
  records.clear();
  state = {};
  const std::string shorter = std::string(kPasteStart) + std::string(kLongestPaste - 2, 'a') + "\r";
  DecodeInput(shorter, false, state, keys, records);
  EXPECT_TRUE(state.inPaste) << "one byte short of its longest (a line end counts), it goes on";
  EXPECT_EQ(keys, "");
}
