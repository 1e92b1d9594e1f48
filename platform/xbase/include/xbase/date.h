#pragma once
// Dates as Julian day numbers; 0 is the empty date, which sorts before every date.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xb {

using JulianDay = int32_t;

JulianDay julianFromYmd(int year, int month, int day);  // 0 when the date does not exist
void ymdFromJulian(JulianDay jd, int& year, int& month, int& day);
// "YYYYMMDD", or 8 blanks for the empty date.
std::string dtos(JulianDay jd);
// Reads "YYYYMMDD"; blanks give 0; anything else that is no date gives nullopt.
std::optional<JulianDay> parseDtos(std::string_view s);
// Text <-> date in the process date order, century and epoch. Blank or invalid text gives 0.
JulianDay ctod(std::string_view text);
std::string dtoc(JulianDay jd);

}  // namespace xb
