// The checker that the fuzzers and the sudden-death test rely on: it takes
// every section the forms write and refuses any cut or altered one.
#include <random>

#include "forms/forms.h"
#include "harness.h"
#include "section_checker.h"

class SectionCheckerTest : public ProgramTest {};

TEST_F(SectionCheckerTest, TakesWhatTheFormsWriteAndRefusesEveryCut) {
  struct Form {
    const char* file;
    void (*run)();
    std::string keys;
  };
  const Form forms[] = {
      {"filearea.ctl", FileAreaForm, "A \"q\"\r/p\r\r/u\r1\r2\rP\ry"},
      {"fgroups.ctl", FileGroupForm, "G\rT\r5\ry"},
      {"mgroups.ctl", MsgGroupForm, "\r\r\ry"},
      {"msgarea.ctl", MsgAreaForm, "M\r2:1/1\rO\rPP\r/b\r3\rP\r1\r2\r3\ry"},
      {"limits.ctl", LimitForm, "1\r2\r3\r4\r5\ry"},
      {"upgrader.ctl", UpgradeForm, "PP\r\rP\r9\rf\rP\r+\r7\ry"},
  };
  for (const Form& f : forms) {
    Keys(f.keys + f.keys);  // two sections
    f.run();
    f.run();
    const std::string bytes = ReadFile(f.file);
    EXPECT_EQ(CheckControlFile(f.file, bytes), "") << f.file;
    EXPECT_EQ(CountSections(f.file, bytes), 2) << f.file;
    const std::size_t oneSection = bytes.size() / 2;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut)
      if (cut != oneSection) EXPECT_NE(CheckControlFile(f.file, bytes.substr(0, cut)), "") << f.file << " cut at " << cut;
    std::string altered = bytes;
    altered[bytes.find("\r\n") + 3] ^= 0x20;  // the header's first letter
    EXPECT_NE(CheckControlFile(f.file, altered), "") << f.file;
  }
}
