// The files sysops really have: the same rows saved as the spreadsheets of a
// Russian office save them, each imported (and dry-run) into exactly the
// sections of a clean UTF-8 CSV file of those rows, or refused with the
// cause named; and every choice the help prints, typed as printed.
#include <iconv.h>

#include <cstring>
#include <set>
#include <sstream>

#include "harness.h"
#include "script/kinds.h"
#include "script_harness.h"

namespace {

using Row = std::vector<std::string>;

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"Name", "DLPath", "Scan_NewFiles", "Dl_Security"},
      {"Архив, старый", "/bbs/files/arc/", "NO", "10"},
      {"Утилиты \"Ёж\"", "/bbs/util/", "YES (True(Да))", "20"},
      {"Игры; разные", "/bbs/games/", "", ""},
  };
  return rows;
}

// UTF-8 text in another charset, by the system's iconv.
std::string Iconv(const std::string& utf8, const char* charset) {
  const iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* to = out.data();
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1)) << charset;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The rows with a blank before every cell after the first, as they are read
// from a file written with a blank after every comma.
std::vector<Row> BlankAfterCommas() {
  std::vector<Row> rows = Rows();
  for (Row& row : rows)
    for (std::size_t i = 1; i < row.size(); ++i) row[i] = " " + row[i];
  rows[0] = Rows()[0];  // the header's names are taken without blanks
  return rows;
}

// Rows as a spreadsheet writes them: fields quoted where they hold the
// separator, a quote or a line end; lead before each field after the first.
std::string Csv(char separator, const std::string& lineEnd, const std::string& lead = "",
                const std::vector<Row>& rows = Rows()) {
  std::string out;
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string& cell = row[i];
      if (i > 0) out += separator + lead;
      if (cell.find_first_of(std::string(1, separator) + "\"\r\n") == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (const char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += lineEnd;
  }
  return out;
}

struct File {
  const char* name;
  std::string bytes;
  std::vector<std::string> options;
  std::string refused;  // a part of the one line of the refusal; empty: the clean file's sections
  std::string clean = Csv(',', "\r\n");  // the clean UTF-8 CSV file of the same rows
};

std::vector<File> Files() {
  const std::string lf = Csv(',', "\n"), crlf = Csv(',', "\r\n"), semicolons = Csv(';', "\r\n");
  std::string header = Csv(',', "\r\n");
  header.replace(0, header.find('\r'), "Name, DLPath , Scan_NewFiles,\tDl_Security");
  return {
      {"LibreOffice's defaults (UTF-8, commas, LF)", lf, {}, ""},
      {"Excel \"CSV UTF-8\" (a byte-order mark, commas, CR LF)", "\xEF\xBB\xBF" + crlf, {}, ""},
      {"Excel \"CSV UTF-8\" under Russian settings (the mark, semicolons)", "\xEF\xBB\xBF" + semicolons, {}, ""},
      {"the same read with --charset CP1251, as for Russian files", "\xEF\xBB\xBF" + semicolons, {"--charset", "CP1251"},
       "a UTF-8 byte-order mark begins it, so it is UTF-8, not CP1251: leave out --charset"},
      {"Excel \"CSV\" under Russian settings (CP1251, semicolons) with --charset CP1251", Iconv(semicolons, "CP1251"),
       {"--charset", "CP1251"}, ""},
      {"the same without --charset", Iconv(semicolons, "CP1251"), {},
       "row 2: Name: bytes that are not UTF-8; in CP1251 it reads 'Архив, старый', in KOI8-R"},
      {"Excel \"Unicode text\" (UTF-16 LE with its mark, tabs)", "\xFF\xFE" + Iconv(Csv('\t', "\r\n"), "UTF-16LE"), {}, ""},
      {"UTF-16 BE with its mark, tabs", "\xFE\xFF" + Iconv(Csv('\t', "\r\n"), "UTF-16BE"), {}, ""},
      {"hand-written, blanks around the header's names", header, {}, ""},
      {"hand-written, a blank after every comma: the values keep theirs", Csv(',', "\r\n", " "), {}, "",
       Csv(',', "\r\n", "", BlankAfterCommas())},
      {"hand-written, a blank before a quoted value", "Name,Scan_NewFiles\r\nx, \"NO\"\r\n", {},
       "row 2: a double quote inside a field that is not quoted"},
      {"a DOS file (CP866, CR LF, Ctrl-Z at its end) with --charset CP866", Iconv(crlf, "CP866") + "\x1a", {"--charset", "CP866"}, ""},
      {"the same without --charset", Iconv(crlf, "CP866") + "\x1a", {},
       "row 2: Name: bytes that are not UTF-8; in CP866 it reads 'Архив, старый': give --charset CP866"},
      {"KOI8-R with --charset KOI8-R", Iconv(crlf, "KOI8-R"), {"--charset", "KOI8-R"}, ""},
      {"the same without --charset", Iconv(crlf, "KOI8-R"), {},
       "row 2: Name: bytes that are not UTF-8; in CP1251 it reads 'бТИЙЧ, УФБТЩК', in KOI8-R 'Архив, старый': give the right "
       "one with --charset"},
      {"an old spreadsheet's CR-only lines", Csv(',', "\r"), {}, ""},
      {"semicolons given as the separator", semicolons, {"--separator", ";"}, ""},
      {"semicolons, commas given", semicolons, {"--separator", ","}, "row 1: 'Name;DLPath;Scan_NewFiles;Dl_Security': no such field"},
  };
}

class Spreadsheets : public ProgramTest {};

}  // namespace

TEST_F(Spreadsheets, EachFileGivesTheSectionsOfTheCleanOneOrARefusalThatNamesTheCause) {
  std::printf("%-76s %s\n", "file", "what happens");
  for (const File& f : Files()) {
    WriteFile("clean.csv", f.clean);
    fs::remove_all("clean");
    fs::create_directory("clean");
    // The dry run first: after the import its rows are there already.
    const ScriptRun cleanDry = RunCommand({"import", "filearea", "clean.csv", "--dir", "clean", "-n"});
    const ScriptRun clean = RunCommand({"import", "filearea", "clean.csv", "--dir", "clean"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string sections = ReadFile("clean/filearea.ctl");
    ASSERT_EQ(std::count(sections.begin(), sections.end(), '['), 3) << sections;
    WriteFile("in.csv", f.bytes);
    for (const bool dry : {false, true}) {
      fs::remove_all("out");
      fs::create_directory("out");
      std::vector<std::string> args = {"import", "filearea", "in.csv", "--dir", "out"};
      args.insert(args.end(), f.options.begin(), f.options.end());
      if (dry) args.push_back("--dry-run");
      const ScriptRun run = RunCommand(args);
      const std::string how = std::string(f.name) + (dry ? ", dry run" : "");
      if (f.refused.empty()) {
        EXPECT_EQ(run.status, 0) << how << ": " << run.err;
        EXPECT_EQ(run.err, "") << how;
        if (dry) EXPECT_EQ(run.out, cleanDry.out) << how;
        if (!dry) EXPECT_EQ(ReadFile("out/filearea.ctl"), sections) << how;
      } else {
        EXPECT_EQ(run.status, 1) << how;
        EXPECT_NE(run.err.find("kestrel-util: in.csv: " + f.refused), std::string::npos) << how << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << how;
        EXPECT_EQ(run.out, "") << how;
      }
      if (dry || !f.refused.empty()) EXPECT_FALSE(fs::exists("out/filearea.ctl")) << how << ": nothing written";
      if (!dry) std::printf("%-76s %s", f.name, run.status == 0 ? "the clean file's 3 sections\n" : run.err.c_str());
    }
  }
}

// The choices exactly as "add KIND --help" prints them, each typed as
// printed, in other cases and with other blanks: the item it names.
TEST_F(Spreadsheets, EveryChoiceTheHelpPrintsIsTakenAsPrinted) {
  struct Printed {
    const char* kind;
    const char* field;
    const char* item;  // as the help prints it
    int index;
    const char* line;  // the key line the section gets, empty for a field no line carries
  };
  const Printed printed[] = {
      {"filearea", "Scan_NewFiles", "YES (True(Да))", 0, "Scan_NewFiles  YES"},
      {"filearea", "Scan_NewFiles", "NO (False(Нет))", 1, "Scan_NewFiles  NO"},
      {"msgarea", "BaseType", "Hudson", 0, "BaseType       Hudson "},
      {"msgarea", "BaseType", "JAM", 1, "BaseType       JAM   "},
      {"msgarea", "BaseType", "Fido (*.MSG)", 2, "BaseType       Fido  "},
      {"msgarea", "BaseType", "Squish", 3, "BaseType       Squish"},
      {"msgarea", "Scan_PrivMail", "YES", 0, "Scan_PrivMail  YES"},
      {"msgarea", "Scan_PrivMail", "NO", 1, "Scan_PrivMail  NO "},
      {"upgrade", "Reason", "Call", 0, "Reason         Call (5)"},
      {"upgrade", "Reason", "BirthDay", 1, "Reason         BirthDay"},
      {"upgrade", "Reason", "Data (DATE:)", 2, "Reason         Data (25-06-?" "?)"},
      {"upgrade", "Inform_Via", "Display", 0, "Inform_Via     Display"},
      {"upgrade", "Inform_Via", "Message", 1, "Inform_Via     Message (1)"},
      {"upgrade", "Duration", "Forever", 0, ""},
      {"upgrade", "Duration", "Today", 1, ""},
  };
  // The table is what the help prints, no more and no less.
  std::set<std::string> listed, tabled;
  for (const Kind& kind : Kinds()) {
    std::istringstream help(RunCommand({"add", std::string(kind.name), "--help"}).out);
    bool table = false;  // from the table's head to the empty line after it
    for (std::string line; std::getline(help, line);) {
      if (line.rfind("Field ", 0) == 0) table = true;
      if (table && line.empty()) break;
      if (!table) continue;
      for (const KindField& field : kind.fields) {
        const std::string lead = std::string(field.name) + " ";
        if (field.choices.empty() || line.rfind(lead, 0) != 0) continue;
        std::string choices = line.substr(line.find_first_not_of(' ', line.find(" - ") + 2));
        choices = choices.substr(0, choices.find(';'));
        for (std::size_t at = 0; at != std::string::npos;) {
          const std::size_t comma = choices.find(", ", at);
          listed.insert(std::string(kind.name) + " " + lead + choices.substr(at, comma - at));
          at = comma == std::string::npos ? comma : comma + 2;
        }
      }
    }
  }
  for (const Printed& p : printed) tabled.insert(std::string(p.kind) + " " + p.field + " " + p.item);
  EXPECT_EQ(listed, tabled);

  auto upper = [](std::string s) {
    for (const auto& [lower, capital] : {std::pair{"а", "А"}, {"е", "Е"}, {"т", "Т"}}) {
      for (std::size_t at; (at = s.find(lower)) != std::string::npos;) s.replace(at, std::strlen(lower), capital);
    }
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto spaced = [](const std::string& s) {
    std::string out = "  ";
    for (const char c : s) out += c == '(' ? std::string(" ( ") : std::string(1, c);
    return out + " ";
  };
  for (const Printed& p : printed) {
    const Kind& kind = *FindKind(p.kind);
    const KindField& field = kind.fields[static_cast<std::size_t>(FindField(kind, p.field))];
    for (const std::string& typed : {std::string(p.item), upper(p.item), spaced(p.item)}) {
      EXPECT_EQ(FindChoice(field, Cp(typed)), p.index) << p.field << "=" << typed;
      const ScriptRun run = RunCommand({"add", p.kind, std::string(p.field) + "=" + typed, "--dry-run"});
      EXPECT_EQ(run.status, 0) << p.field << "=" << typed << ": " << run.err;
      if (*p.line) EXPECT_NE(run.out.find(std::string("\n") + p.line + "\n"), std::string::npos) << typed << "\n" << run.out;
    }
  }
}
