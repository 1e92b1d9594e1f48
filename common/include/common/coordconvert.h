#pragma once
// Coordinate conversion through the converter library and its parameter file ConvCoord.txt.
#include <QString>

#include <functional>

// Converts one point from the system named by its converter code (with zone) to the target
// system (with option as its zone); x and y are whole thousandths as text. Returns 0 when
// converted (latitude, longitude and third then hold the trimmed results), 3 when ConvCoord.txt
// cannot be read, 4 when the conversion failed, 90 when the source code is blank. On any failure
// the by-reference arguments keep their values. Shows no message.
int COORDCONVERT(const QString& source, const QString& target, const QString& x, const QString& y,
                 QString& latitude, QString& longitude, int zone, QString& third, int option);

namespace kv {

// A folder of its own for COORDCONVERT to read ConvCoord.txt from (with or without a trailing
// separator), for tests; nullptr goes back to the shipped file of the program folder.
void setCoordConvertFolder(std::function<QString()> folder);

// The parameter file COORDCONVERT reads: ConvCoord.txt as shipped with the program (the program
// folder's, else the one beside the executable), or the one in the folder set above.
QString coordConvertParameterFile();

}  // namespace kv
