#pragma once
// Coordinate conversion through the converter library and its parameter file ConvCoord.txt.
#include <QString>

#include <functional>

// Converts one point from the system named by its converter code (with zone) to the target
// system (with option as its zone); x and y are whole thousandths as text. Returns 0 when
// converted (latitude, longitude and third then hold the trimmed results), 3 when ConvCoord.txt
// cannot be read, 4 when the conversion failed, 90 when the source code is blank. On any failure
// the by-reference arguments keep their values. Shows no message.
int COORDCONVERT(const QString& source, const QString& target, const QString& x, const QString& y, QString& latitude,
                 QString& longitude, int zone, QString& third, int option);

namespace kv {

// X or Y of a cave as the converter takes it: times 1000, rounded to a whole number, without
// blanks. A cave keeps kilometres (degrees for a geographic system), so the converter gets metres
// (thousandths of a degree); ConvCoord.txt declares its systems accordingly.
QString converterCoordinate(double value);

// The one path from a cave's X and Y, as the cave holds them, in the system of that converter
// code (CSCONVCDE) and zone (CSINDEX) to WGS 84, for the map link and the exports alike. The
// table layer's decimal separator is "." meanwhile. COORDCONVERT's result; on 0, latitude and
// longitude hold signed decimal degrees, otherwise they are left as they were.
int caveToWgs84(const QString& converterCode, int zone, double x, double y, QString& latitude, QString& longitude);

// Takes COORDCONVERT's place in caveToWgs84, with its arguments and result codes, for tests; an
// empty one restores it.
using CoordConverter =
    std::function<int(const QString& source, const QString& target, const QString& x, const QString& y,
                      QString& latitude, QString& longitude, int zone, QString& third, int option)>;
void setCoordConverter(CoordConverter converter);

// A folder of its own for COORDCONVERT to read ConvCoord.txt from (with or without a trailing
// separator), for tests; nullptr goes back to the shipped file of the program folder.
void setCoordConvertFolder(std::function<QString()> folder);

// The parameter file COORDCONVERT reads: ConvCoord.txt as shipped with the program (the program
// folder's, else the one beside the executable), or the one in the folder set above.
QString coordConvertParameterFile();

}  // namespace kv
