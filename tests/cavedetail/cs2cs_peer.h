#pragma once
// PROJ's cs2cs (Debian package proj-bin), the independent reading of a map address's position,
// and the address's query parts back to signed degrees.
#include <QProcess>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace cs2cspeer {

// Latitude and longitude in WGS 84 of a point given in metres, in the system's own axis order
// (northFirst for a system whose first axis is the northing); false when cs2cs did not answer.
inline bool cs2cs(const char* system, double east, double north, double& latitude, double& longitude,
                  bool northFirst = false) {
    QProcess p;
    p.start(QStringLiteral("cs2cs"),
            {QStringLiteral("-d"), QStringLiteral("9"), QString::fromLatin1(system), QStringLiteral("EPSG:4326")});
    if (!p.waitForStarted()) return false;
    const QByteArray e = QByteArray::number(east, 'f', 4), n = QByteArray::number(north, 'f', 4);
    p.write((northFirst ? n + ' ' + e : e + ' ' + n) + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
    const QList<QByteArray> fields = p.readAllStandardOutput().simplified().split(' ');
    if (fields.size() < 2) return false;
    bool okLat = false, okLon = false;
    latitude = fields[0].toDouble(&okLat);
    longitude = fields[1].toDouble(&okLon);
    return okLat && okLon;
}

// A part ("N50.1745829 ") back to signed degrees.
inline double degrees(const QString& part) {
    const double v = part.mid(1).trimmed().toDouble();
    return part.startsWith(u'S') || part.startsWith(u'W') ? -v : v;
}

// The position a map address shows: its query and the two parts in degrees.
struct Position {
    QString query;
    double latitude = 0, longitude = 0;
};
inline Position positionOf(const QUrl& address) {
    Position p;
    p.query = QUrlQuery(address).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    p.latitude = degrees(p.query.left(12));
    p.longitude = degrees(p.query.mid(13));
    return p;
}

}  // namespace cs2cspeer
