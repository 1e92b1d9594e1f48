#pragma once
// The coordinate converter: load the parameter file ConvCoord.txt, then convert X/Y pairs
// between two systems it names. Backed by PROJ with networking off; each transformation is made
// once and kept for the life of the process.
//
// Texts are byte strings with an explicit length; numbers are 32-bit integers.

#include <cstdint>
#include <string>
#include <vector>

#include "coordconv/catalog.h"

extern "C" {

// Loads the parameter file. path: pathLength bytes (no terminator needed).
// 0: read (malformed lines are left out, see coordconv::lastLoadErrors());
// 1: the file cannot be read; 2: it is larger than 1 MiB.
// Reading again an unchanged file (same size, times and inode) reuses what was parsed.
int32_t LitFichier(const char* path, int32_t pathLength);

// Converts one point from the system source (with zone) to the system target (with option as
// its zone). Every length counts the terminating zero. x and y hold whole numbers: thousandths
// of the source system's unit (metres for a km system, thousandths of a degree, millimetres for
// an m system).
// X is the easting or longitude, Y the northing or latitude, in the axis order PROJ shows
// ("for visualisation"). On success latitude receives the target's Y and longitude its X in
// plain decimal notation (7 decimals for degrees, 3 for metres, 6 for kilometres), each
// zero-terminated within its length; *third (a buffer of at least 4 bytes, or null) receives
// the target zone, empty for a system without zones. Returns 1 on success, 0 on failure, when
// nothing is written.
int32_t Conversion(const char* source, int32_t sourceLength, const char* target, int32_t targetLength, const char* x,
                   int32_t xLength, const char* y, int32_t yLength, int32_t zone, char** third, char* latitude,
                   int32_t latitudeLength, char* longitude, int32_t longitudeLength, int32_t option);
}

namespace coordconv {

// The malformed lines of the file that the last LitFichier read (empty after a failure).
std::vector<LineError> lastLoadErrors();

// Why the last Conversion of this process failed; empty after a success.
std::string lastConversionError();

}  // namespace coordconv
