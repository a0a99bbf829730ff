// Arbitrary bytes from the terminal, split anywhere as reads may split them,
// through the key decoding: only characters, or 0 and a known scan code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input.h"
#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % size;
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string out, pending = in.substr(0, cut);
  pending.erase(0, DecodeKeys(pending, false, out));
  pending += in.substr(cut);
  if (DecodeKeys(pending, true, out) != pending.size()) std::abort();
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0) {
      if (i + 1 >= out.size() || !KnownScanCode(static_cast<unsigned char>(out[i + 1]))) std::abort();
      ++i;
    } else if (b == 0x7f || b == '\n') {
      std::abort();
    }
  }
  return 0;
}
