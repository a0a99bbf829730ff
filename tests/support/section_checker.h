// Knows the six section layouts as the board reads them, independently of
// the program's own tables: a control file must be nothing but whole
// sections of its file's layout.
#pragma once

#include <string>
#include <string_view>

// Empty when bytes (the whole content of the control file named fileName)
// is a run of whole sections; otherwise what is wrong and where.
std::string CheckControlFile(std::string_view fileName, std::string_view bytes);

// The number of whole sections in bytes, or -1 when CheckControlFile fails.
int CountSections(std::string_view fileName, std::string_view bytes);
