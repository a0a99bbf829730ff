// What to tell of bytes that are not UTF-8 where no charset was named: most
// often a Russian spreadsheet's CP1251, or a file of KOI8-R or CP866.
#pragma once

#include <string>
#include <string_view>

// "; in CP1251 it reads 'Архив': give --charset CP1251" (CP866 text): the
// charsets among CP1251, KOI8-R and CP866 in which the bytes are Russian
// letters and printable ASCII alone, with what they read there, and the
// option to give; "; give its charset with --charset" when none.
std::string RussianCharsetHint(std::string_view bytes);
