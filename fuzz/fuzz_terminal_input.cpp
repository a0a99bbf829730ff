// Arbitrary bytes from the terminal, split anywhere as reads may split them,
// through the input decoding: only characters, or 0 and a known scan code,
// beside clicks on cells and pastes of text without control bytes; and the
// same whether or not the input was split (a report, a paste or a key cut
// between reads is held together).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/input.h"
#include "terminal/keys.h"

namespace {

struct Decoded {
  std::string keys;
  std::vector<InputRecord> records;
};

// Pastes with no key between them as one, since reads may split a paste.
std::vector<InputRecord> Joined(const std::vector<InputRecord>& records) {
  std::vector<InputRecord> out;
  for (const InputRecord& r : records) {
    if (r.kind == InputRecord::Kind::Paste && !out.empty() && out.back().kind == InputRecord::Kind::Paste &&
        out.back().at == r.at)
      out.back().text += r.text;
    else
      out.push_back(r);
  }
  return out;
}

bool Same(const Decoded& a, const Decoded& b) {
  const auto x = Joined(a.records), y = Joined(b.records);
  if (a.keys != b.keys || x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].kind != y[i].kind || x[i].x != y[i].x || x[i].y != y[i].y || x[i].text != y[i].text || x[i].at != y[i].at)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % size;
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);

  Decoded split, whole;
  DecodeState splitState, wholeState;
  std::string pending = in.substr(0, cut);
  pending.erase(0, DecodeInput(pending, false, splitState, split.keys, split.records));
  pending += in.substr(cut);
  if (DecodeInput(pending, true, splitState, split.keys, split.records) != pending.size()) std::abort();
  if (DecodeInput(in, true, wholeState, whole.keys, whole.records) != in.size()) std::abort();
  if (!Same(split, whole)) std::abort();

  const std::string& out = split.keys;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0) {
      if (i + 1 >= out.size() || !KnownScanCode(static_cast<unsigned char>(out[i + 1]))) std::abort();
      ++i;
    } else if (b == 0x7f || b == '\n') {
      std::abort();
    }
  }
  std::size_t at = 0;
  for (const InputRecord& r : split.records) {
    if (r.at < at || r.at > out.size()) std::abort();  // in order, between whole keys
    if (r.at > 0 && r.at < out.size() && out[r.at - 1] == '\0') std::abort();
    at = r.at;
    if (r.kind == InputRecord::Kind::Paste) {
      if (r.text.empty()) std::abort();
      for (char c : r.text)
        if (static_cast<unsigned char>(c) < 32) std::abort();
    } else if (r.x < 0 || r.y < 0 || !r.text.empty()) {
      std::abort();
    }
  }
  return 0;
}
