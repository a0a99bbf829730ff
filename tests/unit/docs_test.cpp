// The control-file reference shows exactly what the program writes.
#include <cctype>
#include <map>
#include <regex>
#include <vector>

#include "forms/forms.h"
#include "harness.h"

#ifndef KESTREL_SOURCE_DIR
#error "KESTREL_SOURCE_DIR names the source tree"
#endif

class DocsTest : public ProgramTest {};

TEST_F(DocsTest, ControlFileExamplesMatchWhatTheFormsWrite) {
  // The example blocks: a fence named after the file, UTF-8 and LF in the document.
  const std::string doc = ReadFile(std::string(KESTREL_SOURCE_DIR) + "/docs/control-files.md");
  std::map<std::string, std::string> examples;
  for (std::size_t at = 0; (at = doc.find("```", at)) != std::string::npos;) {
    const std::size_t nameEnd = doc.find('\n', at);
    const std::string name = doc.substr(at + 3, nameEnd - at - 3);
    const std::size_t end = doc.find("\n```", nameEnd);
    std::string text = doc.substr(nameEnd + 1, end - nameEnd);  // keeps the last line's LF
    std::string crlf;
    for (char c : Cp(text)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    examples[name] = crlf;
    at = end + 4;
  }
  struct Case {
    const char* file;
    void (*form)();
    std::string keys;
  };
  const Case cases[] = {
      {"filearea.ctl", FileAreaForm, Cp("Утилиты") + "\r/bbs/files/util/\r/bbs/files/util/files.bbs\r/bbs/upload/\r10\r20\r\ry"},
      {"fgroups.ctl", FileGroupForm, Cp("Архивы") + "\rARC\r100\ry"},
      {"msgarea.ctl", MsgAreaForm, "Local\r2:5020/1\rThe Kestrel board\rPPP\r/bbs/msg/local\r7\r\r10\r20\r90\ry"},
      {"mgroups.ctl", MsgGroupForm, "Fido\rFIDO\r10\ry"},
      {"limits.ctl", LimitForm, "20\r60\r1024\r08:00-23:00\r0\ry"},
      {"upgrader.ctl", UpgradeForm, "\r50\rP\r3\rupgrade.txt\r\r10\r20\ry"},
  };
  EXPECT_EQ(examples.size(), 6u);
  for (const Case& c : cases) {
    Keys(c.keys);
    c.form();
    ASSERT_TRUE(examples.count(c.file)) << c.file;
    EXPECT_EQ(ReadFile(c.file), examples[c.file]) << c.file;
  }
}

// One version in one place: the newest entry of debian/changelog. Nothing
// else the program is built or documented from writes it out, so nothing can
// go on naming an old one.
TEST_F(DocsTest, TheVersionIsWrittenOnlyInTheChangelog) {
  const std::string shown = KESTREL_VERSION;  // as the program shows it
  std::string debian;
  for (char c : shown) {
    if (std::isalpha(static_cast<unsigned char>(c)) && debian.find('~') == std::string::npos) debian += '~';
    debian += c;
  }
  const fs::path root = KESTREL_SOURCE_DIR;
  EXPECT_EQ(ReadFile(root / "debian/changelog").rfind("kestrel-util (" + debian + ")", 0), 0u) << debian;
  int files = 0;
  for (const char* top : {"src", "docs", "debian", "tools", "README.md", "HACKING.md", "CMakeLists.txt", "Makefile"}) {
    std::vector<fs::path> paths;
    if (fs::is_directory(root / top))
      for (const auto& e : fs::recursive_directory_iterator(root / top))
        if (e.is_regular_file() && e.path().extension() != ".svg") paths.push_back(e.path());  // pictures of the screen
    if (fs::is_regular_file(root / top)) paths.push_back(root / top);
    for (const fs::path& p : paths) {
      if (p == root / "debian/changelog") continue;
      ++files;
      const std::string text = ReadFile(p);
      EXPECT_EQ(text.find(shown), std::string::npos) << p << " writes the version " << shown;
      EXPECT_EQ(text.find(debian), std::string::npos) << p << " writes the version " << debian;
    }
  }
  EXPECT_GT(files, 40);
}

// What the documents say arrows and function keys leave in a line input is
// what they leave, in the Russian manual too.
TEST_F(DocsTest, TheLettersKeysTypeIntoAnInputAreTheOnesTheDocumentsName) {
  struct Key {
    const char* name;
    uint8_t scan;
  };
  const Key keys[] = {{"Left", 75}, {"Right", 77}, {"Home", 71}, {"End", 79}, {"Delete", 83}};
  const fs::path root = KESTREL_SOURCE_DIR;
  const std::string readme = ReadFile(root / "README.md"), manual = ReadFile(root / "docs/kestrel-util.1"),
                    russian = ReadFile(root / "docs/kestrel-util.ru.1");
  for (const Key& k : keys) {
    ResetKeyboard();
    PushKeyByte(0);
    PushKeyByte(k.scan);
    Keys("\r");
    const Text typed = InputLine(10, 10, 5);
    ASSERT_EQ(typed.size(), 1u) << k.name;
    EXPECT_TRUE(std::regex_search(readme, std::regex(std::string(k.name) + " (gives )?`" + typed + "`")))
        << "README: " << k.name << " gives " << typed;
    EXPECT_TRUE(std::regex_search(manual, std::regex(std::string(k.name) + " (gives )?" + typed + "[,.]")))
        << "manual: " << k.name << " gives " << typed;
    EXPECT_TRUE(std::regex_search(russian, std::regex(std::string(k.name) + " (даёт |— )" + typed + "[,.]")))
        << "Russian manual: " << k.name << " gives " << typed;
  }
}
