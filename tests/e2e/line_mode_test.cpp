// add's line mode as the real binary on a pseudo-terminal: for each of the
// six kinds, the answers typed line by line on TERM=dumb give the bytes the
// same answers typed into the form through the menu give; a refused answer
// is asked again, and the cursor stands after each question, where a screen
// reader reads; Ctrl-D, Ctrl-C and "n" leave the file as it was; a section
// another copy saved while the question waited is found under the save's lock.
#include <gtest/gtest.h>

#include <iconv.h>
#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kLocales = KESTREL_BUILD_DIR "/locales";
const std::string kDown = "\x1b[B";

// One answer in the form's order: a text (a line input or a box), or a
// list's item (0 the first), typed in the line mode by its number or, where
// given, by a text of its own.
struct Answer {
  std::string text;
  int item = -1;  // -1: a text
  std::string byText = {};
};

struct KindSession {
  const char* kind;
  const char* file;
  int menuItem;  // 0 the first
  std::vector<Answer> answers;
  const char* locale = nullptr;  // the line mode's, with its terminal's codeset; none: the test's own
  const char* codeset = "UTF-8";
};

// UTF-8 text in another charset, as a terminal there sends it.
std::string InCharset(const std::string& utf8, const char* codeset) {
  if (std::string(codeset) == "UTF-8") return utf8;
  iconv_t cd = iconv_open(codeset, "UTF-8");
  std::string out(utf8.size() * 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* to = out.data();
  std::size_t left = utf8.size(), room = out.size();
  iconv(cd, &in, &left, &to, &room);
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

// The keys that answer the form in the menu: each text and Enter, each
// list's item reached with Down, then "y"; then Esc leaves the menu.
std::string FormKeys(const KindSession& s) {
  std::string keys;
  for (int i = 0; i < s.menuItem; ++i) keys += kDown;
  keys += "\r";
  for (const Answer& a : s.answers) {
    if (a.item < 0) keys += a.text + "\r";
    for (int i = 0; i < a.item; ++i) keys += kDown;
    if (a.item >= 0) keys += "\r";
  }
  return keys + "y";
}

class LineModeE2e : public ::testing::Test {
 protected:
  ScratchDir dir_{"line-mode"};

  // The program in dir with args, on TERM=dumb unless told.
  std::unique_ptr<PtySession> Start(const fs::path& dir, std::vector<std::string> args, const char* locale = nullptr,
                                    const char* codeset = "UTF-8", const char* term = "dumb") {
    args.insert(args.begin(), KESTREL_BINARY);
    std::vector<std::string> env;
    if (locale != nullptr) env = {"LOCPATH=" + kLocales, std::string("LC_ALL=") + locale, std::string("LANG=") + locale};
    return std::make_unique<PtySession>(args, dir.string(), 80, 25, term, env, /*answers=*/true, false, codeset);
  }
  // Waits until the program has said what came after output byte from and
  // reads its terminal for the next line.
  static bool WaitsForALine(PtySession& p, std::size_t from) {
    return p.WaitFor("", from) && p.WaitUntilIn(SYS_read, 0, 0) && p.WaitQuiet(20ms);
  }
  // Types a line as a terminal sends it (Enter is CR) once the question is out.
  static void TypeLine(PtySession& p, const std::string& line) {
    const std::size_t from = p.OutputSize();
    p.Send(line + "\r");
    WaitsForALine(p, from);
  }
  // The exit code; a program still waiting after ten seconds asks for more
  // than it should: it is killed and the test fails.
  static int Ended(PtySession& p) {
    if (!p.ExitWithin(10s)) {
      p.Signal(SIGKILL);
      ADD_FAILURE() << "still waiting; it said:\n" << p.Output();
    }
    return p.ExitCode();
  }
  static std::string Bytes(const fs::path& p) { return fs::exists(p) ? FileBytes(p) : "(none)"; }
};

}  // namespace

TEST_F(LineModeE2e, EachKindTypedLineByLineSavesWhatTheFormSaves) {
  const std::vector<KindSession> sessions = {
      {"filearea", "filearea.ctl", 0,
       {{"Архив \"старый\""}, {"/bbs/files/arc/"}, {""}, {"/bbs/up/"}, {"10"}, {"20"}, {"", 1}}},
      {"filegroup", "fgroups.ctl", 1, {{"Утилиты"}, {"UTIL"}, {"100"}}},
      {"msgarea", "msgarea.ctl", 2,
       {{"Местная"}, {"2:5020/1"}, {"Ёлки, Щ"}, {"", 3, "squish"}, {"/bbs/msg/local"}, {""}, {"", 1}, {"10"}, {"20"}, {"100"}}},
      {"msggroup", "mgroups.ctl", 3, {{"Фидо"}, {"FIDO"}, {""}}, "ru_RU.KOI8-R", "KOI8-R"},
      {"limit", "limits.ctl", 4, {{"20"}, {"60"}, {"1024"}, {"00:00-23:59"}, {"0"}}},
      {"upgrade", "upgrader.ctl", 5,
       {{"", 2, "date"}, {"31-12-99"}, {"", 1}, {""}, {"upgrade.log"}, {"", 1}, {"5"}, {"20"}}},
  };
  for (const KindSession& s : sessions) {
    const fs::path byForm = dir_.path() / (std::string(s.kind) + "-form"), byLines = dir_.path() / (std::string(s.kind) + "-lines");
    fs::create_directory(byForm);
    fs::create_directory(byLines);
    {
      auto menu = Start(byForm, {}, nullptr, "UTF-8", "xterm-256color");
      ASSERT_TRUE(menu->WaitUntilIdle(0)) << s.kind;
      menu->Send(FormKeys(s));
      ASSERT_TRUE(menu->WaitFor("", menu->OutputSize())) << s.kind;
      for (int i = 0; i < 500 && !fs::exists(byForm / s.file); ++i) std::this_thread::sleep_for(10ms);
      menu->Send("\x1b");
      EXPECT_EQ(Ended(*menu), 0) << s.kind;
    }
    auto lines = Start(byLines, {"add", s.kind, "--dir", "."}, s.locale, s.codeset);
    ASSERT_TRUE(WaitsForALine(*lines, 0)) << s.kind;
    for (const Answer& a : s.answers)
      TypeLine(*lines, InCharset(a.item < 0 ? a.text : !a.byText.empty() ? a.byText : std::to_string(a.item + 1), s.codeset));
    lines->Send("y\r");
    EXPECT_EQ(Ended(*lines), 0) << s.kind << "\n" << lines->Output();
    const std::string form = Bytes(byForm / s.file);
    EXPECT_GT(form.size(), 20u) << s.kind;
    EXPECT_EQ(Bytes(byLines / s.file), form) << s.kind << "\n" << lines->Output();
    EXPECT_EQ(lines->Output().find('\x1b'), std::string::npos) << s.kind << ": plain lines, nothing but text";
  }
}

// The whole session as the user sees it through a real terminal, a refused
// answer among it: after every question the cursor stands right after it,
// so that a screen reader, which reads from the cursor's line, reads the
// question and then what is typed; the reason of a refusal comes on the line
// before the question asked again.
TEST_F(LineModeE2e, ARefusedAnswerIsAskedAgainAndTheCursorStandsAfterEachQuestion) {
  auto p = Start(dir_.path(), {"add", "filearea", "--dir", "."});
  ASSERT_TRUE(WaitsForALine(*p, 0));
  struct Step {
    std::string typed;     // then Enter
    std::string question;  // the question it is asked after, its end
  };
  const Step steps[] = {
      {"Архив", "Название области: (at most 40 characters) "},
      {"/bbs/files/arc/", "Путь к области: (at most 40 characters) "},
      {"", "Путь к файллисту: (at most 40 characters) "},
      {"/bbs/up/", "Путь закачки: (at most 40 characters) "},
      {"1234567", "Уровень доступа для скачки: (at most 6 characters) "},
      {"10", "Уровень доступа для скачки: (at most 6 characters) "},
      {"10", "Уровень доступа для файллиста: (at most 6 characters) "},
      {"3", "(1 YES (True(Да)), 2 NO (False(Нет)); default 1) "},
      {"нет", "(1 YES (True(Да)), 2 NO (False(Нет)); default 1) "},
      {"2", "(1 YES (True(Да)), 2 NO (False(Нет)); default 1) "},
      {"y", "Сохранить настройки?(Y/N) "},
  };
  for (const Step& step : steps) {
    VtermScreen term(80, 25);
    term.Feed(p->Output());
    const std::string before = term.RowText(term.CursorY(), 0, term.CursorX() - 1);
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_TRUE(before.size() >= step.question.size() && before.compare(before.size() - step.question.size(), step.question.size(), step.question) == 0)
        << "the cursor's line before it: '" << before << "', wanted its end: '" << step.question << "'";
    if (&step == &steps[std::size(steps) - 1])
      p->Send(step.typed + "\r");  // the last: nothing more is read
    else
      TypeLine(*p, step.typed);
  }
  EXPECT_EQ(Ended(*p), 0);
  VtermScreen term(80, 25);
  term.Feed(p->Output());
  std::vector<std::string> rows;
  for (int y = 0; y < 25; ++y) {
    std::string row = term.RowText(y);
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  std::printf("The session on TERM=dumb, as the terminal shows it:\n");
  for (const std::string& row : rows) std::printf("| %s\n", row.c_str());
  const auto at = [&](const std::string& text) { return std::find(rows.begin(), rows.end(), text) - rows.begin(); };
  const auto refusal = at("Dl_Security: 7 characters, at most 6");
  ASSERT_LT(refusal, 25) << "the reason on a line of its own";
  EXPECT_EQ(rows[static_cast<std::size_t>(refusal - 1)], "Уровень доступа для скачки: (at most 6 characters) 1234567");
  EXPECT_EQ(rows[static_cast<std::size_t>(refusal + 1)], "Уровень доступа для скачки: (at most 6 characters) 10");
  EXPECT_LT(at("Scan_NewFiles: 'нет' is not one of YES (True(Да)), NO (False(Нет))"), 25);
  EXPECT_LT(at("./filearea.ctl: 1 section appended"), 25);
  EXPECT_EQ(Bytes(dir_.path() / "filearea.ctl"),
            "\r\n[FileArea]\r\nName           \"\x80\xe0\xe5\xa8\xa2\"\r\nDLPath         /bbs/files/arc/\r\nFileList       \r\n"
            "ULPath         /bbs/up/\r\nScan_NewFiles  NO\r\nDl_Security    10\r\nList_Security  10\r\n");
}

// Nothing is written but on "y": the end of input (Ctrl-D, also after a
// part of a line), Ctrl-C at a question or at the save question, and "n"
// leave the file byte for byte as it was, its Ctrl-Z mark included, and
// make no file where there was none.
TEST_F(LineModeE2e, CtrlDCtrlCAndNoLeaveTheFileAsItWas) {
  const std::string old = ";\r\n[FileGroup]\r\nName           \"old\"\r\nGroup_Tag      OLD\r\nShow_Security  1\r\n\x1a";
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // typed first, each with Enter
    std::string key;                 // then this, as it is
    int status;
    const char* said;  // the program's last words
  };
  const Case cases[] = {
      {"Ctrl-D at the first question", {}, "\x04", 1, "kestrel-util: end of input: nothing written\r\n"},
      {"Ctrl-D after a part of a line", {"Name"}, "Ta\x04\x04", 1, "kestrel-util: end of input: nothing written\r\n"},
      {"Ctrl-D at the save question", {"Name", "TAG", "5"}, "\x04", 1, "kestrel-util: end of input: nothing written\r\n"},
      {"Ctrl-C at a question", {"Name"}, "\x03", 128 + SIGINT, nullptr},
      {"Ctrl-C at the save question", {"Name", "TAG", "5"}, "\x03", 128 + SIGINT, nullptr},
      {"n at the save question", {"Name", "TAG", "5"}, "n\r", 1, "kestrel-util: not saved: nothing written\r\n"},
  };
  for (const bool there : {true, false}) {
    for (const Case& c : cases) {
      const fs::path dir = dir_.path() / (std::string(there ? "there " : "none ") + c.name);
      fs::create_directory(dir);
      if (there) std::ofstream(dir / "fgroups.ctl", std::ios::binary) << old;
      auto p = Start(dir, {"add", "filegroup", "--dir", "."});
      ASSERT_TRUE(WaitsForALine(*p, 0)) << c.name;
      for (const std::string& line : c.lines) TypeLine(*p, line);
      p->Send(c.key);
      EXPECT_EQ(Ended(*p), c.status) << c.name;
      const std::string out = p->Output();
      if (c.said != nullptr)
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), std::string(c.said).size())), c.said) << c.name << "\n" << out;
      EXPECT_EQ(Bytes(dir / "fgroups.ctl"), there ? old : "(none)") << c.name;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), there ? 1 : 0) << c.name << ": nothing beside it";
    }
  }
}

// The guard asks as soon as the name is typed, but the save decides under
// its lock: a section of the same name that another copy saved while the
// save question waited is found there, and nothing goes in.
TEST_F(LineModeE2e, ASectionSavedMeanwhileIsFoundUnderTheSavesLock) {
  auto p = Start(dir_.path(), {"add", "filegroup", "--dir", "."});
  ASSERT_TRUE(WaitsForALine(*p, 0));
  for (const char* line : {"Archives", "ARC", "5"}) TypeLine(*p, line);
  ASSERT_NE(p->Output().find("Сохранить настройки?(Y/N) "), std::string::npos);
  const std::string other = std::string(KESTREL_BINARY) + " add filegroup --dir '" + dir_.path().string() + "' Name=ARCHIVES Group_Tag=OTHER";
  ASSERT_EQ(std::system(other.c_str()), 0);
  const std::string theirs = Bytes(dir_.path() / "fgroups.ctl");
  p->Send("y\r");
  EXPECT_EQ(Ended(*p), 1);
  EXPECT_NE(p->Output().find("kestrel-util: Name: 'Archives', the same as on line 2 of ./fgroups.ctl\r\n"), std::string::npos)
      << p->Output();
  EXPECT_EQ(Bytes(dir_.path() / "fgroups.ctl"), theirs);
}
