// Arbitrary bytes as a control file: the section reader gives the same
// sections and notes whatever pieces the file comes in; check and list
// read it without a fault of their own; what list --csv gives is imported
// whole; and the file that import writes goes through list --csv and import
// again to the same bytes, nothing left out.
#include <stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "forms/section_reader.h"
#include "sandbox.h"
#include "script/kinds.h"
#include "script/script.h"
#include "section_checker.h"

namespace {

std::string ReadInPieces(const Kind& kind, std::string_view file, std::size_t piece) {
  std::string out;
  SectionReader reader(
      kind.file,
      [&](const SectionRead& s) {
        out += "S" + std::to_string(s.line);
        for (std::size_t k = 0; k < s.values.size(); ++k) out += "|" + std::string(s.values[k]) + "@" + std::to_string(s.lines[k]);
        for (const UnknownKey& u : s.unknown) out += "|" + std::string(u.key) + "=" + std::string(u.value);
        out += "\n";
      },
      [&](const ReadNoteAt& n) {
        out += "N" + std::to_string(static_cast<int>(n.note)) + "@" + std::to_string(n.line) + " " + std::string(n.text) + " " +
               std::to_string(n.number) + "\n";
      },
      true);
  for (std::size_t at = 0; at < file.size(); at += piece) reader.Feed(file.substr(at, piece));
  reader.Finish();
  return out;
}

struct Run {
  int status;
  std::string out, err;
};
Run Command(const std::vector<std::string>& args) {
  char* outBuf = nullptr;
  char* errBuf = nullptr;
  std::size_t outSize = 0, errSize = 0;
  FILE* out = open_memstream(&outBuf, &outSize);
  FILE* err = open_memstream(&errBuf, &errSize);
  Run r{RunScript(args, {.out = out, .err = err}), {}, {}};
  std::fclose(out);
  std::fclose(err);
  r.out.assign(outBuf, outSize);
  r.err.assign(errBuf, errSize);
  std::free(outBuf);
  std::free(errBuf);
  return r;
}

void Write(const std::string& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file in from listed as CSV and imported into to: what it wrote.
std::string Again(const Kind& kind, const char* from, const char* to, bool whole) {
  const Run listed = Command({"list", std::string(kind.name), "--csv", "--dir", from});
  if (listed.status != 0 || (whole && !listed.err.empty())) std::abort();
  Write("rows.csv", listed.out);
  if (Command({"import", std::string(kind.name), "rows.csv", "--dir", to, "--allow-duplicates"}).status != 0) std::abort();
  const std::string written = Read(std::string(to) + "/" + kind.file.name);
  if (!written.empty() && CheckControlFile(kind.file.name, written) != "") std::abort();
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const FuzzSandbox sandbox("sections");
  // The save's last steps in this process: a fork of a sanitized process,
  // its shadow memory and all, for every import would be most of the run.
  static const bool inProcess = [] {
    FileCalls.fork = []() -> pid_t {
      errno = ENOSYS;
      return -1;
    };
    return true;
  }();
  (void)inProcess;
  const Kind& kind = Kinds()[data[0] % Kinds().size()];
  const std::size_t piece = 1 + data[1] % 23;
  const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
  if (ReadInPieces(kind, file, file.size() + 1) != ReadInPieces(kind, file, piece)) std::abort();

  return sandbox.Run([&] {
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    Write(std::string("a/") + kind.file.name, file);
    const Run check = Command({"check", std::string(kind.name), "--dir", "a"});
    if (check.status != 0 && check.status != 1) std::abort();
    std::filesystem::create_directory("c");
    const std::string once = Again(kind, "a", "b", false);
    if (Again(kind, "b", "c", true) != once) std::abort();
    return 0;
  });
}
