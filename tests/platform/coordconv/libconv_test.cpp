/*
 * Drives the library's two C calls, LitFichier to load a table and Conversion to convert a point,
 * mostly through the load and convert helpers. The loaded table stays inside the library between
 * calls, so a test loads one before it converts. The fixture does this with the shipped table; the
 * LitFichier tests write small tables of their own into a temporary folder. Coordinates go in as
 * whole thousandths of the system's unit and come back as decimal text, while the reasons for
 * failures are fetched separately, after the call they belong to.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "helpers.h"

using namespace coordconv_test;

namespace {

// Insists that the number fills the whole text: "12 " is read as 12 but uses two of three
// characters and fails the check. Text without a number makes std::stod throw, which also fails
// the test.
double num(const std::string& s) {
    std::size_t used = 0;
    const double v = std::stod(s, &used);
    EXPECT_EQ(used, s.size()) << "not a plain number: \"" << s << "\"";
    return v;
}

class ShippedFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a table that did not load.
    void SetUp() override { ASSERT_EQ(load(shippedFile()), 0); }
};

}  // namespace

// Points whose WGS 84 position follows from the definition of the projection alone (its origin
// or central meridian on a datum that equals WGS 84 at the metre level).
TEST_F(ShippedFile, ControlPointsGiveTheirPublishedPosition) {
    struct Case {
        const char* code;
        int zone;
        const char* x;
        const char* y;
        double lat, lon;
    };
    // X is the longitude or easting and comes first, while the expected values start with the
    // latitude. "-3500" means -3.5 degrees and "700000" means 700 km. The central meridian of a
    // UTM zone is 6 * zone - 183, so zone 31 gives 3 and zone 23 gives -45. On the southern side
    // the equator has a northing of 10000 km.
    const Case cases[] = {
        {"WGS84", 0, "-3500", "45250", 45.25, -3.5},
        {"UTM_WGS84_N", 31, "500000", "0", 0.0, 3.0},
        {"UTM_WGS84_S", 23, "500000", "10000000", 0.0, -45.0},
        {"UTM_WGS84_N", 1, "500000", "0", 0.0, -177.0},
        {"UTM_WGS84_N", 60, "500000", "0", 0.0, 177.0},
        {"UTM_ETRS89_N", 5, "500000", "0", 0.0, -153.0},
        {"UTM_ETRS89_N", 33, "500000", "0", 0.0, 15.0},
        {"UTM_ETRS89_S", 60, "500000", "10000000", 0.0, 177.0},
        {"LAMBERT93", 0, "700000", "6600000", 46.5, 3.0},
        {"LAMBERT93_KM", 0, "700000", "6600000", 46.5, 3.0},
        {"lambert93", 0, "700000", "6600000", 46.5, 3.0},
        // Belgian Lambert 2008 origin: 50 47 52.134 N, 4 21 33.177 E
        {"BE_LAMBERT2008", 0, "649328", "665262", 50 + 47 / 60.0 + 52.134 / 3600, 4 + 21 / 60.0 + 33.177 / 3600},
        // Portugal TM06 origin: 39 40 05.73 N, 8 07 59.19 W
        {"PT_TM06", 0, "0", "0", 39 + 40 / 60.0 + 5.73 / 3600, -(8 + 7 / 60.0 + 59.19 / 3600)},
        {"SE_SWEREF99TM", 0, "500000", "0", 0.0, 15.0},
        {"FI_TM35FIN", 0, "500000", "0", 0.0, 27.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.zone));
        const Result r = convert(c.code, "WGS84", c.x, c.y, c.zone);
        ASSERT_TRUE(r.ok) << coordconv::lastConversionError();
        EXPECT_NEAR(num(r.latitude), c.lat, 1e-6);
        EXPECT_NEAR(num(r.longitude), c.lon, 1e-6);
        // Enough here because no case expects a latitude between -1 and 0, which would rightly
        // start the same way.
        EXPECT_NE(r.latitude.substr(0, 2), "-0") << "no negative zero";
        // The buffer went in as three blanks, so an empty text shows that a successful call wrote
        // to it.
        EXPECT_EQ(r.third, "") << "WGS84 has no zones";
    }
}

TEST_F(ShippedFile, ResultsAreSignedTrimmedDecimalDegrees) {
    const Result r = convert("UTM_WGS84_S", "WGS84", "300123", "6200988", 19);  // Chile
    ASSERT_TRUE(r.ok);
    EXPECT_LT(num(r.latitude), -34);
    EXPECT_LT(num(r.longitude), -71);
    EXPECT_EQ(r.latitude.find(' '), std::string::npos);
    // Counts the digits after the point: "-34.1234567" has 11 characters with the point at index
    // 3, which leaves 7.
    EXPECT_EQ(r.latitude.size() - r.latitude.find('.') - 1, 7u) << r.latitude;
    // "-71." with seven decimals has 11 characters, and the letter makes 12.
    EXPECT_LE(r.longitude.size() + 1, 12u) << "fits a 12-character field with its hemisphere letter";
}

// Czech and Slovak surveys give S-JTSK as positive X (southing) and Y (westing).
TEST_F(ShippedFile, KrovakTakesSouthingThenWesting) {
    // Both values are positive thousandths of a kilometre, with the southing as X. The tolerance
    // of 0.05 degrees is wide, yet swapped axes or a wrong sign would land far outside it.
    const Result r = convert("CZ_SJTSK", "WGS84", "1043000", "742000");
    ASSERT_TRUE(r.ok) << coordconv::lastConversionError();
    EXPECT_NEAR(num(r.latitude), 50.08, 0.05);  // Prague
    EXPECT_NEAR(num(r.longitude), 14.42, 0.05);
}

TEST_F(ShippedFile, ConvertsBackAndReportsTheTargetZone) {
    const Result there = convert("LAMBERT93", "WGS84", "651235", "6862346");
    ASSERT_TRUE(there.ok);
    // Turns degrees back into the whole thousandths the converter accepts: "2.3345678" becomes
    // 2334.5678 and then "2335".
    const auto thousandths = [](const std::string& deg) { return std::to_string(std::llround(num(deg) * 1000)); };
    // The longitude goes first because it is X. The last two arguments are the source zone, 0 as
    // WGS84 has none, and the option, which carries the target zone 31.
    const Result back =
        convert("WGS84", "UTM_WGS84_N", thousandths(there.longitude), thousandths(there.latitude), 0, 31);
    ASSERT_TRUE(back.ok) << coordconv::lastConversionError();
    EXPECT_EQ(back.third, "31");
    EXPECT_EQ(back.latitude.size() - back.latitude.find('.') - 1, 6u) << "kilometres with 6 decimals";
    // WGS84 -> UTM 31 directly from the same rounded degrees, and Lambert 93 -> UTM 31 agree to the
    // rounding of the degrees (a thousandth of a degree, about 100 m).
    const Result direct = convert("LAMBERT93", "UTM_WGS84_N", "651235", "6862346", 0, 31);
    ASSERT_TRUE(direct.ok);
    // For a projected target the longitude field holds the easting and the latitude field the
    // northing, both in kilometres, so 0.12 allows 120 m.
    EXPECT_NEAR(num(back.longitude), num(direct.longitude), 0.12);
    EXPECT_NEAR(num(back.latitude), num(direct.latitude), 0.12);
    const Result km = convert("LAMBERT93", "LAMBERT93_KM", "651235", "6862346");
    ASSERT_TRUE(km.ok);
    // Source and target share one projection, so the input must come back exactly and can be
    // compared as text.
    EXPECT_EQ(km.longitude, "651.235000");
    EXPECT_EQ(km.latitude, "6862.346000");
}

TEST_F(ShippedFile, FailuresWriteNothing) {
    struct Case {
        const char* what;
        std::string source, target, x, y;
        int zone, option;
    };
    // Each row has one thing wrong. The limits are passed by the smallest step: 180001 is 180.001
    // degrees and -90001 is -90.001.
    const Case cases[] = {
        {"unknown source code", "NO_SUCH_SYSTEM", "WGS84", "1000", "1000", 0, 0},
        {"unknown target code", "WGS84", "NOWHERE", "1000", "1000", 0, 0},
        {"zoned source without zone", "UTM_WGS84_N", "WGS84", "500000", "0", 0, 0},
        {"zone outside the code", "UTM_WGS84_N", "WGS84", "500000", "0", 61, 0},
        {"zoned target without zone", "WGS84", "UTM_WGS84_N", "3000", "45000", 0, 0},
        {"decimal X", "WGS84", "WGS84", "12.5", "1000", 0, 0},
        {"empty Y", "WGS84", "WGS84", "1000", "", 0, 0},
        {"letters", "WGS84", "WGS84", "12a", "1000", 0, 0},
        {"double sign", "WGS84", "WGS84", "--12", "1000", 0, 0},
        {"too many digits", "WGS84", "WGS84", "1234567890123456", "1000", 0, 0},
        {"longitude beyond 180", "WGS84", "WGS84", "180001", "0", 0, 0},
        {"latitude beyond 90", "WGS84", "WGS84", "0", "-90001", 0, 0},
        {"empty source", "", "WGS84", "1000", "1000", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = convert(c.source, c.target, c.x, c.y, c.zone, c.option);
        EXPECT_FALSE(r.ok);
        // convert fills the outputs with blanks beforehand, so blanks of full length prove that
        // the failed call left them alone.
        EXPECT_EQ(r.latitude, std::string(30, ' '));
        EXPECT_EQ(r.longitude, std::string(30, ' '));
        EXPECT_EQ(r.third, "   ");
        EXPECT_FALSE(coordconv::lastConversionError().empty());
    }
    // Follows the failures on purpose: success must also clear the last error. -90000 is exactly
    // -90 degrees, so the limit itself is allowed.
    const Result ok = convert("WGS84", "WGS84", " +12 ", "-90000");
    EXPECT_TRUE(ok.ok) << "blanks and a plus sign are accepted";
    EXPECT_EQ(ok.latitude, "-90.0000000");
    EXPECT_TRUE(coordconv::lastConversionError().empty());
}

TEST_F(ShippedFile, RespectsBufferLengthsAndNullArguments) {
    // The input lengths passed below count the terminator, so the 11 characters of UTM_WGS84_N go
    // in as 12.
    const std::string src = "UTM_WGS84_N", dst = "WGS84", x = "500000", y = "5000000";
    // Eleven dots and the terminator fill each array, so a partial write would show.
    char lat[12] = "...........", lon[12] = "...........";
    // "45.1..." needs 11 bytes with its terminator; 10 are too few.
    EXPECT_EQ(Conversion(src.c_str(), 12, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, nullptr, lat, 10, lon, 12, 0),
              0);
    // The longitude would have fitted, but the call fails as a whole and the latitude buffer stays
    // as it was.
    EXPECT_STREQ(lat, "...........");
    EXPECT_EQ(Conversion(src.c_str(), 12, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, nullptr, lat, 12, lon, 12, 0),
              1);
    EXPECT_EQ(std::string(lat).substr(0, 3), "45.");
    EXPECT_EQ(std::string(lon), "3.0000000");
    // The third output is optional in two ways: the call above passed no pointer at all, this one
    // passes a pointer to a null buffer.
    char* noBuffer = nullptr;
    EXPECT_EQ(
        Conversion(src.c_str(), 12, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, &noBuffer, lat, 12, lon, 12, 0), 1);
    EXPECT_EQ(Conversion(nullptr, 12, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, nullptr, lat, 12, lon, 12, 0), 0);
    EXPECT_EQ(
        Conversion(src.c_str(), 12, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, nullptr, nullptr, 12, lon, 12, 0),
        0);
    EXPECT_EQ(Conversion(src.c_str(), 12, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, nullptr, lat, -1, lon, 12, 0),
              0);
    // A length shorter than the text cuts it: "UTM_WGS" is no code.
    EXPECT_EQ(Conversion(src.c_str(), 8, dst.c_str(), 6, x.c_str(), 7, y.c_str(), 8, 31, nullptr, lat, 12, lon, 12, 0),
              0);
}

TEST_F(ShippedFile, ProgramFolderHoldsTheShippedCopy) {
    EXPECT_EQ(readAll(std::string(KV_PROGRAM_DIR) + "/ConvCoord.txt"), readAll(shippedFile()));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(coordconv::lastLoadErrors().empty()) << coordconv::lastLoadErrors().front().reason;
}

TEST(LitFichier, UnreadableFilesFailAndClearWhatWasLoaded) {
    TempDir dir;
    const std::string good = dir.write("ConvCoord.txt", "WGS84 - deg EPSG:4326\n");
    ASSERT_EQ(load(good), 0);
    // Shows that the table is in use; otherwise the failed conversion after the next load would
    // prove nothing.
    ASSERT_TRUE(convert("WGS84", "WGS84", "1000", "2000").ok);

    EXPECT_EQ(load((dir.path() / "missing.txt").string()), 1);
    EXPECT_FALSE(convert("WGS84", "WGS84", "1000", "2000").ok) << "nothing stays loaded after a failed read";
    EXPECT_EQ(load(dir.path().string()), 1) << "a folder";
    // A null path and a zero length are refused with the same code as a file that cannot be read.
    EXPECT_EQ(LitFichier(nullptr, 5), 1);
    EXPECT_EQ(LitFichier(good.c_str(), 0), 1);
    // One byte more than 1 MiB. Code 2 tells a file that is too large from one that cannot be
    // read, which gives 1.
    const std::string big = dir.write("big.txt", std::string((1 << 20) + 1, '#'));
    EXPECT_EQ(load(big), 2);
    // The length given is the path: a longer buffer is cut there.
    const std::string padded = good + "XYZ";
    // No file has the padded name, so this load succeeds only if the path ends at the given
    // length.
    EXPECT_EQ(LitFichier(padded.c_str(), static_cast<int32_t>(good.size())), 0);
}

TEST(LitFichier, ReadsAChangedFileAgain) {
    TempDir dir;
    const std::string path = dir.write("ConvCoord.txt", "A - deg EPSG:4326\n");
    ASSERT_EQ(load(path), 0);
    EXPECT_TRUE(convert("A", "A", "1000", "2000").ok);
    EXPECT_FALSE(convert("B", "B", "1000", "2000").ok);

    dir.write("ConvCoord.txt", "B - deg EPSG:4326\n");  // same size, maybe the same second
    ASSERT_EQ(load(path), 0);
    // A load replaces the table and does not add to it, so the code of the earlier file must be
    // gone.
    EXPECT_FALSE(convert("A", "A", "1000", "2000").ok);
    EXPECT_TRUE(convert("B", "B", "1000", "2000").ok);

    if (geteuid() != 0) {  // root reads whatever the mode says
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        EXPECT_EQ(load(path), 1);
        chmod(path.c_str(), 0644);
    }
    std::filesystem::remove(path);
    // The successful loads before do not help: once the file is gone, the same path fails.
    EXPECT_EQ(load(path), 1);
}

TEST(LitFichier, MalformedLinesAreReportedAndTheRestWorks) {
    TempDir dir;
    const std::string path = dir.write("ConvCoord.txt",
                                       "WGS84 - deg EPSG:4326\n"
                                       "BROKEN 1-x m EPSG:32631\n"
                                       "UNKNOWNDEF - m EPSG:999999\n"
                                       "WRONGUNIT - deg EPSG:2154\n"
                                       "UTM - m EPSG:32631\n");
    // A malformed line does not make the load fail; it is found through lastLoadErrors.
    ASSERT_EQ(load(path), 0);
    const auto errors = coordconv::lastLoadErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 2);
    // This entry is in metres, so thousandths make 500000000 out of an easting of 500000 m, where
    // a kilometre entry would take 500000.
    EXPECT_TRUE(convert("UTM", "WGS84", "500000000", "0").ok);
    // Zone 1 is the readable part of "1-x"; the conversion must still fail, because a rejected
    // line leaves no entry at all.
    EXPECT_FALSE(convert("BROKEN", "WGS84", "500000000", "0", 1).ok);
    // Definitions PROJ rejects, or whose unit does not fit, fail when used.
    EXPECT_FALSE(convert("UNKNOWNDEF", "WGS84", "500000000", "0").ok);
    EXPECT_NE(coordconv::lastConversionError().find("UNKNOWNDEF"), std::string::npos);
    // EPSG:2154 is a projected system in metres, so the declared degrees contradict it, and the
    // message has to name the unit as the cause.
    EXPECT_FALSE(convert("WRONGUNIT", "WGS84", "1000", "2000").ok);
    EXPECT_NE(coordconv::lastConversionError().find("unit"), std::string::npos);
}
