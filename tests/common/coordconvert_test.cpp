/*
 * Checks the conversion of cave coordinates at two levels: COORDCONVERT, which takes and fills
 * texts, and caveToWgs84, which turns numbers into such texts and passes them to the converter in
 * force. The fixture points the parameter folder at an empty temporary folder, and a test copies
 * ConvCoord.txt there with ship() when it needs it. Result 0 is success; the tests expect 90 for a
 * blank source system, 3 without the parameter file and 4 for a point that cannot be converted.
 * The folder and converter hooks outlive a test, so they are reset after use.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/coordconvert.h"
#include "xbase/settings.h"

namespace {

// A program folder of its own, with or without the shipped ConvCoord.txt.
class CoordConvert : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString folder = dir_.path() + QLatin1Char('/');
        // The lambda holds its own copy of the path, which ends in a slash.
        kv::setCoordConvertFolder([folder] { return folder; });
    }
    // A null function brings back the default folder, so later tests do not look into a deleted
    // one.
    void TearDown() override { kv::setCoordConvertFolder(nullptr); }
    // Not part of SetUp, so that a test can also run without the file. The copy does not
    // overwrite: it works once, or again after the file was removed.
    void ship() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/ConvCoord.txt"), dir_.filePath("ConvCoord.txt")));
    }

    QTemporaryDir dir_;
};

// The outputs start as blanks and the result as -1, which no test expects, so a value left
// untouched can be recognised.
struct Call {
    QString latitude = QString(30, QLatin1Char(' '));
    QString longitude = QString(30, QLatin1Char(' '));
    QString third = QString(3, QLatin1Char(' '));
    int result = -1;
};

Call run(const QString& source, const QString& x, const QString& y, int zone, const QString& target = "WGS84") {
    Call c;
    c.result = COORDCONVERT(source, target, x, y, c.latitude, c.longitude, zone, c.third, 0);
    return c;
}

}  // namespace

TEST_F(CoordConvert, ConvertsToTrimmedSignedDegrees) {
    ship();
    struct Case {
        QString source;
        QString x, y;
        // A UTM zone has its central meridian at 6 * zone - 183, so easting 500000 in zone 23
        // gives -45 and in zone 1 gives -177.
        int zone;
        double lat, lon;
    };
    // For WGS84 the inputs are thousandths of a degree with the longitude first: -70500 and -33250
    // mean longitude -70.5 and latitude -33.25. The results come the other way round, latitude
    // first.
    const Case cases[] = {
        {"LAMBERT93", "700000", "6600000", 0, 46.5, 3.0},
        {"UTM_WGS84_S", "500000", "10000000", 23, 0.0, -45.0},  // on the equator, west
        {"UTM_WGS84_N", "500000", "0", 1, 0.0, -177.0},
        {"PT_TM06", "0", "0", 0, 39.668258, -8.133108},
        {"WGS84", "-70500", "-33250", 0, -33.25, -70.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const Call r = run(c.source, c.x, c.y, c.zone);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.latitude, r.latitude.trimmed());
        bool ok = false;
        EXPECT_NEAR(r.latitude.toDouble(&ok), c.lat, 1e-6);
        EXPECT_TRUE(ok);
        EXPECT_NEAR(r.longitude.toDouble(&ok), c.lon, 1e-6);
        EXPECT_TRUE(ok);
        // On success the three blanks are replaced by an empty text, as a WGS84 target has no zone
        // to report.
        EXPECT_EQ(r.third, QString());
    }
}

TEST_F(CoordConvert, FailuresKeepTheOutputs) {
    ship();
    struct Case {
        const char* what;
        QString source, x, y;
        int zone;
        int result;
    };
    // Only an empty or blank source system gives 90. An unknown code, a zoned system with zone 0
    // and a fractional X all give 4.
    const Case cases[] = {
        {"no source system", "", "1000", "1000", 0, 90},
        {"blank source system", "   ", "1000", "1000", 0, 90},
        {"code not in the file", "NO_SUCH_SYSTEM", "1000", "1000", 0, 4},
        {"zoned system without zone", "UTM_WGS84_N", "500000", "0", 0, 4},
        {"X not a whole number", "WGS84", "1.5", "1000", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Call r = run(c.source, c.x, c.y, c.zone);
        EXPECT_EQ(r.result, c.result);
        // Still the 30 blanks that Call starts with, so nothing was written on failure.
        EXPECT_EQ(r.latitude, QString(30, QLatin1Char(' ')));
        EXPECT_EQ(r.longitude, QString(30, QLatin1Char(' ')));
        EXPECT_EQ(r.third, QString(3, QLatin1Char(' ')));
    }
}

TEST_F(CoordConvert, MissingParameterFileGivesThreeButBlankSourceStaysNinety) {
    // Nothing has been shipped yet. The file is needed even when the source is WGS84 itself.
    EXPECT_EQ(run("LAMBERT93", "700000", "6600000", 0).result, 3);
    EXPECT_EQ(run("WGS84", "1000", "1000", 0).result, 3);
    EXPECT_EQ(run("", "1000", "1000", 0).result, 90) << "the file is not looked at without a source system";
    ship();
    EXPECT_EQ(run("LAMBERT93", "700000", "6600000", 0).result, 0);
    ASSERT_TRUE(QFile::remove(dir_.filePath("ConvCoord.txt")));
    EXPECT_EQ(run("LAMBERT93", "700000", "6600000", 0).result, 3) << "read again for every point";
}

TEST_F(CoordConvert, ShortOutputTextsStillGetRoom) {
    ship();
    // Null strings instead of prepared blanks: the converter must size the outputs itself.
    QString lat, lon, third;
    ASSERT_EQ(COORDCONVERT("UTM_WGS84_N", "WGS84", "500000", "5000000", lat, lon, 31, third, 0), 0);
    EXPECT_TRUE(lat.startsWith("45."));
    EXPECT_EQ(lon, "3.0000000");
    // The other direction: the source zone is 0 and the wanted target zone 31 goes in as the last
    // argument, then comes back as text in third. Inputs 3000 and 45000 mean 3 and 45 degrees.
    ASSERT_EQ(COORDCONVERT("WGS84", "UTM_WGS84_N", "3000", "45000", lat, lon, 0, third, 31), 0);
    EXPECT_EQ(third, "31");
}

// A cave's kilometres (degrees for WGS84) reach the converter as whole metres (thousandths of a
// degree), rounded, with "." in force; the results come back only on success.
TEST_F(CoordConvert, ACavesKilometresReachTheConverterAsMetres) {
    ship();
    struct Seen {
        QString source, target, x, y;
        int zone = -1, option = -1, calls = 0;
        char separator = 0;
    } seen;
    // Notes the arguments and then calls the real converter, so the results are real too. It
    // refers to seen, so it must be reset before this test ends.
    kv::setCoordConverter([&seen](const QString& source, const QString& target, const QString& x, const QString& y,
                                  QString& lat, QString& lon, int zone, QString& third, int option) {
        // The new value is built in full before it is assigned, so seen.calls + 1 still reads the
        // old count.
        seen = {source, target, x, y, zone, option, seen.calls + 1, xb::settings().decimalSeparator};
        return COORDCONVERT(source, target, x, y, lat, lon, zone, third, option);
    });
    struct Case {
        const char* code;
        int zone;
        double x, y;
        const char* xText;
        const char* yText;
        double lat, lon;  // NAN: not converted
    };
    // 500.0004 km is 500000.4 m and becomes "500000"; -0.0004 km is -0.4 m and must become "0",
    // without a minus sign.
    const Case cases[] = {
        {"LAMBERT93", 0, 700, 6600, "700000", "6600000", 46.5, 3.0},
        {"UTM_WGS84_N", 31, 500.0004, -0.0004, "500000", "0", 0.0, 3.0},  // rounded to whole metres
        {"UTM_WGS84_S", 23, 500, 10000, "500000", "10000000", 0.0, -45.0},
        {"WGS84", 0, -70.5, -33.25, "-70500", "-33250", -33.25, -70.5},
        {"NO_SUCH_SYSTEM", 0, 1, 1, "1000", "1000", NAN, NAN},
    };
    // Puts a comma in force around the calls. caveToWgs84 has to switch to "." for the converter
    // and bring the comma back, and both are checked for each row.
    const xb::SettingGuard<char> comma(xb::settings().decimalSeparator, ',');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A marker text that shows whether the outputs were written.
        QString lat = QStringLiteral("before"), lon = QStringLiteral("before");
        const int result = kv::caveToWgs84(QString::fromLatin1(c.code), c.zone, c.x, c.y, lat, lon);
        EXPECT_EQ(seen.x, QString::fromLatin1(c.xText));
        EXPECT_EQ(seen.y, QString::fromLatin1(c.yText));
        EXPECT_EQ(seen.target, QStringLiteral("WGS84"));
        EXPECT_EQ(seen.zone, c.zone);
        EXPECT_EQ(seen.option, 0);
        EXPECT_EQ(seen.separator, '.');
        EXPECT_EQ(xb::settings().decimalSeparator, ',');
        // NAN compares unequal even to itself, so the row is recognised with isnan.
        if (std::isnan(c.lat)) {
            EXPECT_EQ(result, 4);
            EXPECT_EQ(lat, QStringLiteral("before"));
            EXPECT_EQ(lon, QStringLiteral("before"));
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_NEAR(lat.toDouble(), c.lat, 1e-6);
        EXPECT_NEAR(lon.toDouble(), c.lon, 1e-6);
    }
    // A coordinate no whole text can carry is refused before the converter.
    const int calls = seen.calls;
    QString lat, lon;
    // Not a number and a finite but huge value are both refused with 4, the same result as for an
    // unknown system. The unchanged call count tells the cases apart.
    EXPECT_EQ(kv::caveToWgs84("LAMBERT93", 0, std::numeric_limits<double>::quiet_NaN(), 1, lat, lon), 4);
    EXPECT_EQ(kv::caveToWgs84("LAMBERT93", 0, 1, 1e300, lat, lon), 4);
    EXPECT_EQ(seen.calls, calls);
    kv::setCoordConverter({});
}

TEST(CoordConvertFolder, DefaultsToTheProgramFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Without a folder hook the path comes from the program folder, which KORVELLA_HOME names.
    kv::setCoordConvertFolder(nullptr);
    const QByteArray old = qgetenv("KORVELLA_HOME");
    qputenv("KORVELLA_HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/ConvCoord.txt"), home.filePath("ConvCoord.txt")));
    EXPECT_EQ(kv::coordConvertParameterFile(), home.path() + "/ConvCoord.txt");
    QString lat(30, ' '), lon(30, ' '), third(3, ' ');
    EXPECT_EQ(COORDCONVERT("LAMBERT93", "WGS84", "700000", "6600000", lat, lon, 0, third, 0), 0);
    // qgetenv gives an empty array for an unset variable as well as for an empty one, and both end
    // up unset here.
    if (old.isEmpty()) qunsetenv("KORVELLA_HOME");
    else qputenv("KORVELLA_HOME", old);
}
