// The control-file reference shows exactly what the program writes.
#include <map>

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
