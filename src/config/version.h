// The program's version, from the build (the newest entry of
// debian/changelog): what --version prints, here alone, and what the title
// row and the farewell join into their texts (a literal, so that they stay
// CP866 constants made at compile time).
#pragma once

#include <string_view>

#ifndef KESTREL_VERSION
#error "KESTREL_VERSION comes from the build"
#endif

// The answer to --version, the menu's and every command's.
inline constexpr std::string_view kVersionLine = "kestrel-util " KESTREL_VERSION "\n";
