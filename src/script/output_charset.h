// CP866 text written exactly in a command's charset, for output that is
// read back (list --csv): a character the charset lacks is never replaced
// by a stand-in, and a byte outside CP866's printable ones has no place.
#pragma once

#include <array>
#include <string>

#include "screen/text.h"
#include "script/value_charset.h"

struct OutputCharset {
  std::string name;
  std::array<std::string, 256> bytes;  // by CP866 byte; empty where there are none
};

OutputCharset OpenOutputCharset(const ValueCharset& charset);

// Appends the text in the charset; false, and out as it was, when a
// character of it has no bytes there.
bool EncodeText(const OutputCharset& charset, TextView cp866, std::string& out);
