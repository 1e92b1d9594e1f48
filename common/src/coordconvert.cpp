/*
 * Converts a cave's x and y to WGS84 latitude and longitude through the conversion library.
 * caveToWgs84 checks and scales the numbers, then calls the installed override or, without one,
 * COORDCONVERT, which loads the parameter file and runs the library on byte buffers. Both report 0
 * for success and hand back their output texts only then. The override and the folder provider are
 * process-wide, and an empty function puts the default back.
 */
#include "common/coordconvert.h"

#include <QByteArray>
#include <QFile>

#include <cmath>

#include "common/files.h"
#include "coordconv/libconv.h"
#include "xbase/settings.h"

namespace {

kv::CoordConverter& converterOverride() {
    static kv::CoordConverter converter;
    return converter;
}

std::function<QString()>& folderProvider() {
    static std::function<QString()> provider;
    return provider;
}

// An empty folder stays empty, so the file name appended to it remains relative instead of
// pointing at the root.
QString withSeparator(QString folder) {
    if (folder.endsWith(QLatin1Char('\\'))) folder.chop(1);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

const QString kParameterFile = QStringLiteral("ConvCoord.txt");

// text with its terminator, as a buffer with room for at least minChars characters.
QByteArray buffer(const QString& text, int minChars) {
    QByteArray b = text.toLatin1();
    // Padding comes before the terminator, so 30 requested characters give at least 31 bytes.
    if (b.size() < minChars) b.append(minChars - b.size(), ' ');
    b.append('\0');
    return b;
}

}  // namespace

namespace kv {

// Whole thousandths, rounded to nearest: 123.4567 becomes "123457".
QString converterCoordinate(double value) { return QString::number(std::llround(value * 1000.0)); }

int caveToWgs84(const QString& converterCode, int zone, double x, double y, QString& latitude, QString& longitude) {
    // A number no whole text can carry is no point the converter could place.
    constexpr double kLargest = 1e12;
    // The negated comparisons also turn away NaN, which compares false with everything; below the
    // limit the scaled value stays under 1e15 and fits llround.
    if (!(std::fabs(x) < kLargest) || !(std::fabs(y) < kLargest)) return 4;
    const xb::SettingGuard<char> separator(xb::settings().decimalSeparator, '.');
    const QString target = QStringLiteral("WGS84");
    QString lat(30, u' '), lon(30, u' '), third(3, u' ');
    const QString xs = converterCoordinate(x), ys = converterCoordinate(y);
    const int result = converterOverride()
                           ? converterOverride()(converterCode, target, xs, ys, lat, lon, zone, third, 0)
                           : COORDCONVERT(converterCode, target, xs, ys, lat, lon, zone, third, 0);
    if (result == 0) {
        latitude = lat;
        longitude = lon;
    }
    return result;
}

void setCoordConverter(CoordConverter converter) { converterOverride() = std::move(converter); }

void setCoordConvertFolder(std::function<QString()> folder) { folderProvider() = std::move(folder); }

QString coordConvertParameterFile() {
    if (folderProvider()) return withSeparator(folderProvider()()) + kParameterFile;
    return shippedFile(kParameterFile);
}

}  // namespace kv

int COORDCONVERT(const QString& source, const QString& target, const QString& x, const QString& y, QString& latitude,
                 QString& longitude, int zone, QString& third, int option) {
    if (source.trimmed().isEmpty()) return 90;

    const QByteArray path = QFile::encodeName(kv::coordConvertParameterFile());
    // Read again for each conversion, so a changed folder takes effect at the next call.
    if (LitFichier(path.constData(), static_cast<int32_t>(path.size())) != 0) return 3;

    const QByteArray src = source.toLatin1(), dst = target.toLatin1(), xs = x.toLatin1(), ys = y.toLatin1();
    // The callers give 30 blanks of room; a shorter text still gets that room, and the third
    // output at least the 3 characters and terminator the library may write.
    QByteArray lat = buffer(latitude, 30), lon = buffer(longitude, 30), thr = buffer(third, 3);
    char* thirdPtr = thr.data();
    // The text lengths passed here count the terminator, unlike the path length above. Zero means
    // failure here, the reverse of this function's own result.
    const int32_t done = Conversion(
        src.constData(), static_cast<int32_t>(src.size() + 1), dst.constData(), static_cast<int32_t>(dst.size() + 1),
        xs.constData(), static_cast<int32_t>(xs.size() + 1), ys.constData(), static_cast<int32_t>(ys.size() + 1), zone,
        &thirdPtr, lat.data(), static_cast<int32_t>(lat.size()), lon.data(), static_cast<int32_t>(lon.size()), option);
    if (done == 0) return 4;

    // Reading stops at the first terminator, and trimming removes leftover padding.
    latitude = QString::fromLatin1(lat.constData()).trimmed();
    longitude = QString::fromLatin1(lon.constData()).trimmed();
    third = QString::fromLatin1(thr.constData()).trimmed();
    return 0;
}
