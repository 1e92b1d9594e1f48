#pragma once
// Windows-1252 <-> UTF-8 and the one fixed upper/lower-case table used for keys, filters and searches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

// Characters without a Windows-1252 form become '?'; *lossy (if given) is set when that happened.
std::string utf8ToCp1252(std::string_view utf8, bool* lossy = nullptr);
std::string cp1252ToUtf8(std::string_view bytes);

// Locale-independent: a-z, the accented letters 0xE0-0xFE except 0xF7, and 0x9A 0x9C 0x9E 0xFF.
// Length never changes (sharp s and micro sign stay as they are).
unsigned char upper1252(unsigned char c);
unsigned char lower1252(unsigned char c);
void upperInPlace(char* s, std::size_t n);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// ASCII-only case-insensitive equality, for field, tag and file names.
bool iequals(std::string_view a, std::string_view b);

}  // namespace xb
