// Positions in the PCX5, GPX and KML files through the program's converter, against PROJ's cs2cs on
// the EPSG codes of ConvCoord.txt fed the metre values (X and Y, kept in kilometres, times 1000).
#include <QDir>
#include <QRegularExpression>

#include <cmath>

#include "export_fixture.h"
#include "tests/cavedetail/cs2cs_peer.h"

namespace exporttest {
namespace {

// The system code has to match a row of kSystems for the cave to reach a converter. In the row
// without an EPSG code x is the longitude and y the latitude.
struct Placed {
    const char* number;
    const char* system;
    double x, y;  // as the cave keeps them
    const char* epsg;  // nullptr: degrees already
};
// The order counts, because the comparison loop pairs entry i with the i-th point of each file.
// UTM19S is the row with both values negative, so the letters S and W are exercised too.
const Placed kPlaced[] = {
    {"BE", "BE72", 207.48, 96.25, "EPSG:31370"},    {"FR", "L93", 652.469, 6862.035, "EPSG:2154"},
    {"U31", "UTM31N", 500.0, 5600.0, "EPSG:32631"}, {"U19", "UTM19S", 350.5, 6300.25, "EPSG:32719"},
    {"W", "WGS84", 4.35, 50.85, nullptr},
};
// NOCONV has a row but an empty converter code, while the system UNKNOWN used in SetUp has no row
// here at all. Both must end in the same error.
const std::vector<System> kSystems = {
    {"BE72", "BE_LAMBERT72"},      {"L93", "LAMBERT93"}, {"UTM31N", "UTM_WGS84_N", 31},
    {"UTM19S", "UTM_WGS84_S", 19}, {"WGS84", "WGS84"},   {"NOCONV", ""}};

class PositionsTest : public ExportTest {
protected:
    // Makes nine caves in a fixed order: five that can be placed, three without a usable system,
    // and one without a position. The tests rely on this order for the waypoint index and for the
    // order of the errors.
    void SetUp() override {
        ExportTest::SetUp();
        std::vector<Cave> caves;
        for (const Placed& p : kPlaced) {
            Cave c;
            c.number = p.number;
            c.name = p.number;
            c.corsys = p.system;
            c.x = p.x;
            c.y = p.y;
            caves.push_back(c);
        }
        for (const char* system : {"", "UNKNOWN", "NOCONV"}) {
            Cave c;
            c.number = std::string("S") + system;
            c.corsys = system;
            c.x = 100;
            c.y = 100;
            caves.push_back(c);
        }
        // The system is valid and only x is zero, so one zero coordinate is enough to count as
        // having no position.
        Cave none;
        none.number = "NONE";
        none.corsys = "BE72";
        none.x = 0;
        none.y = 96.25;
        caves.push_back(none);
        makeTables(caves, {}, kSystems);
        kv::setCoordConvertFolder([] { return QStringLiteral(KV_SOURCE_DIR "/data"); });
    }

    // What cs2cs makes of cave i.
    void expected(const Placed& p, double& lat, double& lon) {
        // The values are already degrees, so nothing is converted; x is the longitude and has to
        // go to lon.
        if (!p.epsg) {
            lat = p.y;
            lon = p.x;
            return;
        }
        // 207.48 km goes in as 207480 m. The results travel by reference because a fatal assertion
        // needs a function that returns void.
        ASSERT_TRUE(cs2cspeer::cs2cs(p.epsg, p.x * 1000, p.y * 1000, lat, lon)) << p.epsg;
    }
};

// The last character is the hemisphere letter, so the field is trimmed first: "33.5000000S "
// becomes 33.5 and then -33.5.
double signedPart(const QString& field) {
    const QString t = field.trimmed();
    const double v = t.left(t.size() - 1).toDouble();
    return t.endsWith(u'S') || t.endsWith(u'W') ? -v : v;
}

TEST_F(PositionsTest, Pcx5GpxAndKmlAgreeWithCs2cs) {
    const QString pcx5 = temp + QStringLiteral("pos.WPT"), gpx = temp + QStringLiteral("pos.GPX"),
                  kml = temp + QStringLiteral("pos.KML");
    ASSERT_EQ(run(ExportKind::Pcx5, pcx5), ExportEnd::Complete);
    const QStringList pcx5Errors = errorTexts();
    ASSERT_EQ(run(ExportKind::Gpx, gpx), ExportEnd::Complete);
    ASSERT_EQ(run(ExportKind::Kml, kml), ExportEnd::Complete);
    const QStringList kmlErrors = errorTexts();

    // The first ten lines are the PCX5 header, so index 0 is the first waypoint.
    const QStringList waypoints = QString::fromLatin1(bytes(pcx5)).split(QStringLiteral("\r\n")).mid(10);
    const QString gpxText = QString::fromUtf8(bytes(gpx)), kmlText = QString::fromUtf8(bytes(kml));
    // Both formats put the longitude first, so capture 1 is the longitude and capture 2 the
    // latitude.
    static const QRegularExpression wpt(QStringLiteral("<wpt lon=\"([^\"]*)\" lat=\"([^\"]*)\">"));
    static const QRegularExpression coords(QStringLiteral("<coordinates>([^,]*),([^<]*)</coordinates>"));
    auto g = wpt.globalMatch(gpxText);
    auto k = coords.globalMatch(kmlText);
    for (std::size_t i = 0; i < std::size(kPlaced); ++i) {
        const Placed& p = kPlaced[i];
        SCOPED_TRACE(p.system);
        double lat = 0, lon = 0;
        expected(p, lat, lon);
        ASSERT_GT(waypoints.size(), qsizetype(i));
        const QString w = waypoints[qsizetype(i)];
        const QString id = QString::fromLatin1(p.number);
        // For "U31" this is 3 + 3 + 1 = 7: the latitude fills 12 characters from 7, and the
        // longitude starts 13 further on, at 20, after one blank.
        const qsizetype at = 3 + id.size() + 1;  // "W  " + identifier + " "
        EXPECT_NEAR(signedPart(w.mid(at, 12)), lat, 1e-6) << w.toStdString();
        EXPECT_NEAR(signedPart(w.mid(at + 13, 12)), lon, 1e-6) << w.toStdString();
        ASSERT_TRUE(g.hasNext());
        const auto gm = g.next();
        EXPECT_NEAR(gm.captured(2).toDouble(), lat, 1e-6);
        EXPECT_NEAR(gm.captured(1).toDouble(), lon, 1e-6);
        ASSERT_TRUE(k.hasNext());
        const auto km = k.next();
        EXPECT_NEAR(km.captured(2).toDouble(), lat, 1e-6);
        EXPECT_NEAR(km.captured(1).toDouble(), lon, 1e-6);
    }
    // No point may be left over: the four caves that cannot be placed must not appear in the
    // files.
    EXPECT_FALSE(g.hasNext());
    EXPECT_FALSE(k.hasNext());
    // An empty, unknown or converter-less system gives 4251; no position 4252.
    for (const QStringList& errors : {pcx5Errors, errorTexts(), kmlErrors}) {
        // The errors follow the order of the caves, so the three system errors come before the
        // missing position.
        ASSERT_EQ(errors.size(), 4);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(errors[i].endsWith(KELTXT(4251))) << errors[i].toStdString();
        EXPECT_TRUE(errors[3].endsWith(KELTXT(4252))) << errors[3].toStdString();
    }
}

TEST_F(PositionsTest, AnUnreadableParameterFileGivesResultThreeForEveryPlacedCave) {
    const QString empty = folder.path() + QStringLiteral("/noconv");
    QDir().mkpath(empty);
    // The lambda holds its own copy of the path, so it stays valid after this scope.
    kv::setCoordConvertFolder([empty] { return empty; });
    for (const ExportKind kind : {ExportKind::Pcx5, ExportKind::Gpx, ExportKind::Kml}) {
        ASSERT_EQ(run(kind, temp + QStringLiteral("none.out")), ExportEnd::Complete);
        const QStringList errors = errorTexts();
        // Nine is 5 + 3 + 1: each cave of SetUp fails once, yet the run still ends as Complete.
        ASSERT_EQ(errors.size(), 9);
        // The five placed caves reach the converter; the three without a converter code give 90.
        int three = 0;
        // endsWith gives a bool, which adds 0 or 1.
        for (const QString& e : errors) three += e.endsWith(KELTXT(4249));
        EXPECT_EQ(three, 5) << errors.join(u'\n').toStdString();
        // The last cave has a valid system but still reports its missing position and not the
        // converter's failure.
        EXPECT_TRUE(errors.last().endsWith(KELTXT(4252)));
    }
}

}  // namespace
}  // namespace exporttest
