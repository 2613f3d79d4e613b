// Strings written into generated C source.
#pragma once

#include <string>
#include <string_view>

// `s` as a C string literal, quotes included: '"', '\\' and '?' (no
// trigraph can form) escaped; control characters as \n, \t ... where C
// names them, else (and bytes that are not part of valid UTF-8) as
// three-digit octal escapes, which never take the next character in;
// valid UTF-8 stays as it is.
std::string CStringLiteral(std::string_view s);
