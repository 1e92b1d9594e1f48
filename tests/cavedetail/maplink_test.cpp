// The map button's command: the hemisphere parts and the address, the checks, the coordinate-system
// lookup, every conversion result, the desktop's failure, the decimal separator restored on every
// path, and the address's position against PROJ's own cs2cs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cavedetail/maplink.h"
#include "common/appobject.h"
#include "common/coordconvert.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "tests/cavedetail/cs2cs_peer.h"
#include "tests/support/app_test.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace maplinktest {

using kv::maplink::latitudePart;
using kv::maplink::longitudePart;
using kv::maplink::mapAddress;

// One row for CORSYS: the code the command looks up, the converter code stored beside it, and the
// zone, which is 0 for the systems given here without one.
struct System {
    const char* code;
    const char* converterCode;
    int zone;
};

// Codes as the template ships them, one with a converter code of blanks around it, and a made-up
// plane whose false origin lands on latitude and longitude 0 exactly.
const System kSystems[] = {
    {"BE-LAMB72", "BE_LAMBERT72", 0}, {"UTM31N", " UTM_WGS84_N ", 31},  {"UTM23S", "UTM_WGS84_S", 23},
    {"PLATE", "TEST_PLATE", 0},       {"NOWHERE", "NO_SUCH_SYSTEM", 0},
};
// The leading newline keeps this entry on a line of its own once it is appended to the shipped
// file, however that file ends. A click at 20000 km, 10000 km becomes 20000000 m, 10000000 m,
// which is exactly x_0 and y_0, so the position comes out as 0, 0.
const char kPlateLine[] =
    "\nTEST_PLATE      -      km   +proj=eqc +datum=WGS84 +x_0=20000000 +y_0=10000000 +type=crs\n";

// Fixture for the command: table and converter folders inside the test's own folder, an opener
// that records addresses, and a script that answers and records message boxes. CORSYS and
// ConvCoord.txt are left out on purpose; a test that needs them calls makeCorSys or
// shipConverterFile, and their absence is itself tested.
class MapLinkTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    // Held by pointer because the folder it sets is known only in SetUp; it lives until the
    // fixture is destroyed, after TearDown.
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    QString dbf, conv;
    std::vector<QUrl> opened;
    // What the recording opener returns. Set to false, it plays a desktop that refuses the
    // address, which is still recorded in opened.
    bool openSucceeds = true;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        conv = folder.path() + QStringLiteral("/Conv/");
        ASSERT_TRUE(QDir().mkpath(dbf) && QDir().mkpath(conv));
        KELAPPOBJ()->GLOCDBFFILESPATH = dbf;
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
        // The callback captures a copy of the path, so it does not depend on the fixture object.
        const QString c = conv;
        kv::setCoordConvertFolder([c] { return c; });
        // This one captures the fixture itself, so TearDown has to remove it before the object
        // goes.
        kv::maplink::setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return openSucceeds;
        });
    }
    void TearDown() override {
        kv::maplink::setUrlOpener({});
        kv::maplink::setConverter({});
        kv::setCoordConvertFolder(nullptr);
        AppObjectTest::TearDown();
    }

    void makeCorSys() {
        ASSERT_TRUE(CREATECORSYS(dbf + QStringLiteral("CORSYS.DBF"))) << kv::lastDefinitionError();
        {
            // The inner block closes the exclusively opened table before REINDEXCORSYS needs the
            // same file.
            xb::Table t("CORSYS", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used());
            for (const System& s : kSystems) {
                t.append();
                t.putString("CSCODE", s.code);
                t.putString("CSDESCUK", s.code);
                t.putString("CSCONVCDE", s.converterCode);
                t.putNumber("CSINDEX", s.zone);
            }
            t.commit();
        }
        ASSERT_TRUE(REINDEXCORSYS()) << kv::lastDefinitionError();
    }
    // Puts the program's own parameter file, extended by the made-up plane, where the converter
    // looks for it. Until this runs, the real converter finds no file and answers with text 4249.
    void shipConverterFile() {
        QFile shipped(QStringLiteral(KV_SOURCE_DIR "/data/ConvCoord.txt"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("Conv/ConvCoord.txt"), shipped.readAll() + kPlateLine);
    }
    // Besides collecting the texts since the last script.clear(), checks that each box carries the
    // error caption, so a test comparing texts covers the caption too.
    QStringList boxTexts() const {
        QStringList texts;
        for (const winlib::AskedBox& b : script.boxes()) {
            EXPECT_EQ(b.request.caption, QStringLiteral("ERROR"));
            texts << b.request.text;
        }
        return texts;
    }
    // The command with a decimal comma in force, which must be back afterwards.
    void click(double x, double y, const QString& code, const QString& shown = QStringLiteral("Some system")) {
        // The guard puts the comma in force for this call. The check below runs while the guard
        // still exists, so it sees the separator the command left behind, not the one the guard
        // restores.
        const xb::SettingGuard<char> comma(xb::settings().decimalSeparator, ',');
        kv::maplink::showOnMap(nullptr, x, y, code, shown);
        EXPECT_EQ(xb::settings().decimalSeparator, ',');
    }
};

// What a stand-in converter was asked, and the separator in force while it ran.
struct ConverterCall {
    QString source, target, x, y;
    // Starting at -1 tells a zone or option of 0 that was really passed from a converter that was
    // not called.
    int zone = -1, option = -1;
    char separator = 0;
    int calls = 0;
};

// Builds a converter that records its arguments and gives a fixed result. It keeps a reference to
// seen, which must outlive every call; the answers are held as copies. The coordinates are filled
// in for result 0 alone, so a failure leaves the caller's strings as they were.
kv::maplink::Converter answering(ConverterCall& seen, int result, QString latitude = {}, QString longitude = {}) {
    return [&seen, result, latitude, longitude](const QString& source, const QString& target, const QString& x,
                                                const QString& y, QString& lat, QString& lon, int zone, QString&,
                                                int option) {
        // The new record is built in full before it is assigned, so seen.calls + 1 still reads the
        // old count and the counter survives the overwriting.
        seen = {source, target, x, y, zone, option, xb::settings().decimalSeparator, seen.calls + 1};
        if (result == 0) {
            lat = latitude;
            lon = longitude;
        }
        return result;
    };
}

TEST(MapQuery, PartsAndAddress) {
    struct Case {
        const char* latitude;
        const char* longitude;
        const char* latitudePart;
        const char* longitudePart;
    };
    // Each part is twelve characters wide: a hemisphere letter in place of the sign, then the
    // trimmed digits, padded or cut. "50.1745829" has ten characters, so with N it needs one
    // blank; "12.123456789012" keeps its first eleven.
    const Case cases[] = {
        {"50.1745829", "5.1734318", "N50.1745829 ", "E5.1734318  "},
        {"-33.8688197", "-70.6692655", "S33.8688197 ", "W70.6692655 "},
        {"0.0000000", "0.0000000", "S0.0000000  ", "W0.0000000  "},  // exactly 0: south and west
        {"-0.0000000", "0", "S0.0000000  ", "W0          "},
        {"12.123456789012", "-123.123456789", "N12.12345678", "W123.1234567"},  // cut at the right
        {"  45.5 ", " 7 ", "N45.5       ", "E7          "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        EXPECT_EQ(latitudePart(c.latitude), QString::fromLatin1(c.latitudePart));
        EXPECT_EQ(longitudePart(c.longitude), QString::fromLatin1(c.longitudePart));
        const QUrl url = mapAddress(c.latitude, c.longitude);
        // A blank joins the two parts, in addition to their own padding, which makes the query 25
        // characters long.
        const QString query = QString::fromLatin1(c.latitudePart) + u' ' + QString::fromLatin1(c.longitudePart);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QStringLiteral("https://www.google.com/maps?q=") +
                                                        QString(query).replace(u' ', QStringLiteral("%20")));
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), query);  // padding kept
    }
}

TEST(MapQuery, NothingInAPartChangesTheAddress) {
    // Characters with a meaning in an address: & would start a second item, # a fragment, %41
    // could be decoded to A and + read as a blank. They must arrive as plain text inside q. Text
    // that is no number gets S and W, as 0 does.
    const QUrl url = mapAddress(QStringLiteral("1&x=2#f"), QStringLiteral("%41?+"));
    EXPECT_EQ(url.host(), QStringLiteral("www.google.com"));
    EXPECT_EQ(url.path(), QStringLiteral("/maps"));
    EXPECT_FALSE(url.hasFragment());
    const QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              QStringLiteral("S1&x=2#f     W%41?+      "));
}

// Every check names X, Y and the system, and nothing is looked up or converted.
TEST_F(MapLinkTest, WithoutBothCoordinatesAndASystemNothingIsConverted) {
    makeCorSys();
    ConverterCall seen;
    kv::maplink::setConverter(answering(seen, 0, "50", "5"));
    struct Case {
        double x, y;
        const char* shown;
    };
    // Zero counts as not filled in, and so does a negative value. NaN needs its own case because
    // every ordered comparison with it is false, so a plain "x <= 0" would not catch it.
    const Case cases[] = {{0, 5, "Lambert"},
                          {5, 0, "Lambert"},
                          {-1, 5, "Lambert"},
                          {5, -0.1, "Lambert"},
                          {5, 5, ""},
                          {5, 5, "   "},
                          {std::numeric_limits<double>::quiet_NaN(), 5, "Lambert"},
                          {5, std::numeric_limits<double>::infinity(), "Lambert"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " '" + c.shown + "'");
        script.clear();
        // The code is a valid one in every case; for the blank names it is the shown text alone
        // that makes the command refuse.
        click(c.x, c.y, QStringLiteral("BE-LAMB72"), QString::fromLatin1(c.shown));
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4246)});
    }
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MapLinkTest, AMissingCoordinateSystemTableIsNamed) {
    // makeCorSys is not called here, so the table folder is empty and the command has to stop at
    // the lookup, before the converter.
    ConverterCall seen;
    kv::maplink::setConverter(answering(seen, 0, "50", "5"));
    click(207.48, 96.25, QStringLiteral("BE-LAMB72"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Error description: \r\nCan't open a file!CORSYSSRV.DBF")});
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(opened.empty());
}

// The row of the code, padded or not, with its index file or without, gives the converter its
// trimmed converter code and zone; the kilometres go as rounded metres with "." in force.
TEST_F(MapLinkTest, TheConverterIsAskedForTheRowOfTheCode) {
    makeCorSys();
    struct Case {
        const char* code;
        bool dropIndex;
        double x, y;
        const char* source;
        int zone;
        const char* xText;
        const char* yText;
    };
    // Kilometres times 1000, rounded: 431.2346 gives 431234.6 and so "431235", 4753.2104 gives
    // 4753210.4 and so "4753210", and 0.0006 gives 0.6 and so "1". A code without a row does not
    // stop the command: the converter is still asked, with an empty source and zone 0.
    const Case cases[] = {
        {"UTM31N", false, 431.2346, 4753.2104, "UTM_WGS84_N", 31, "431235", "4753210"},
        {"UTM31N         ", false, 0.0006, 1.5, "UTM_WGS84_N", 31, "1", "1500"},
        {"BE-LAMB72", true, 207.48, 96.25, "BE_LAMBERT72", 0, "207480", "96250"},
        {"NOT-THERE", false, 1, 1, "", 0, "1000", "1000"},
        {"UTM3", false, 1, 1, "", 0, "1000", "1000"},  // the start of a code is not that code
        {"A-CODE-LONGER-THAN-15", false, 1, 1, "", 0, "1000", "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Deletes the index so that the lookup has to manage with the table alone. The table is
        // built once before the loop and the loop does not put the index back, so the cases after
        // this one start without it as well.
        if (c.dropIndex) {
            const QStringList bags = QDir(dbf).entryList({QStringLiteral("*.cdx")}, QDir::Files);
            ASSERT_EQ(bags.size(), 1);
            ASSERT_TRUE(QFile::remove(dbf + bags.front()));
        }
        // A fresh record for each case, so the count of 1 belongs to this click; the converter set
        // next replaces the one that refers to the previous record.
        ConverterCall seen;
        kv::maplink::setConverter(answering(seen, 0, "41.9999999", "3.0000001"));
        opened.clear();
        script.clear();
        click(c.x, c.y, QString::fromLatin1(c.code));
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.source, QString::fromLatin1(c.source));
        EXPECT_EQ(seen.target, QStringLiteral("WGS84"));
        EXPECT_EQ(seen.x, QString::fromLatin1(c.xText));
        EXPECT_EQ(seen.y, QString::fromLatin1(c.yText));
        EXPECT_EQ(seen.zone, c.zone);
        EXPECT_EQ(seen.option, 0);
        EXPECT_EQ(seen.separator, '.');
        EXPECT_TRUE(boxTexts().isEmpty());
        // Stops the test here if nothing was opened, since front() on an empty vector is
        // undefined.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), mapAddress("41.9999999", "3.0000001"));
    }
}

TEST_F(MapLinkTest, EveryConversionResultHasItsTextOrNone) {
    makeCorSys();
    struct Case {
        int result;
        int text;  // 0: no box
    };
    // Five results have a text. The values beside them, 5, -1 and 91, show that an unlisted result
    // ends silently, without a box and without an address.
    const Case cases[] = {{1, 4247}, {2, 4248}, {3, 4249}, {4, 4250}, {90, 4251}, {5, 0}, {-1, 0}, {91, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ConverterCall seen;
        kv::maplink::setConverter(answering(seen, c.result));
        script.clear();
        click(207.48, 96.25, QStringLiteral("BE-LAMB72"));
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(boxTexts(), c.text ? QStringList{KELTXT(c.text)} : QStringList{});
    }
    EXPECT_TRUE(opened.empty());
}

// The converter of the program: a code missing from the table, a missing parameter file, and a
// desktop that cannot open the address, each with its one box and the comma back afterwards.
TEST_F(MapLinkTest, FailuresOfTheRealConverterAndOfTheDesktop) {
    makeCorSys();
    click(207.48, 96.25, QStringLiteral("BE-LAMB72"));  // no ConvCoord.txt yet
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4249)});

    shipConverterFile();
    script.clear();
    // An unknown code reaches the converter as an empty source, which it answers differently from
    // a filled-in but unknown one: text 4251 here, 4250 for NOWHERE below.
    click(207.48, 96.25, QStringLiteral("NOT-THERE"));
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4251)});

    script.clear();
    click(207.48, 96.25, QStringLiteral("NOWHERE"));  // in the table, unknown to the converter
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4250)});
    EXPECT_TRUE(opened.empty());

    // The conversion now succeeds, so the address is handed over once and the one box comes from
    // the opener's refusal.
    openSucceeds = false;
    script.clear();
    click(207.48, 96.25, QStringLiteral("BE-LAMB72"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4052)});
}

// The hemispheres through the program's converter: on the equator south, at the prime meridian west.
TEST_F(MapLinkTest, HemispheresThroughTheConverter) {
    makeCorSys();
    shipConverterFile();
    struct Case {
        const char* code;
        double x, y;
        const char* query;
    };
    // The points sit on their systems' origins. Zone 23 has its central meridian at 23 * 6 - 183 =
    // -45 and zone 31 at 3; 500 km is the false easting and 10000 km the southern false northing,
    // so UTM23S gives latitude 0 and longitude -45.
    const Case cases[] = {
        {"UTM23S", 500, 10000, "S0.0000000   W45.0000000 "},
        {"PLATE", 20000, 10000, "S0.0000000   W0.0000000  "},
        {"UTM31N", 500, 4649.776, "N41.9999980  E3.0000000  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        opened.clear();
        script.clear();
        click(c.x, c.y, QString::fromLatin1(c.code));
        EXPECT_TRUE(boxTexts().isEmpty());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(QUrlQuery(opened.front()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                  QString::fromLatin1(c.query));
    }
}

using cs2cspeer::cs2cs;
using cs2cspeer::degrees;

TEST_F(MapLinkTest, TheAddressAgreesWithCs2cs) {
    makeCorSys();
    shipConverterFile();
    struct Case {
        const char* code;
        const char* epsg;
        double x, y;
    };
    // Both points are whole metres, 207480, 96250 and 431235, 4753210, so the command's rounding
    // adds no difference to the comparison.
    const Case cases[] = {
        {"BE-LAMB72", "EPSG:31370", 207.48, 96.25},  // the demonstration cave
        {"UTM31N", "EPSG:32631", 431.235, 4753.21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        opened.clear();
        click(c.x, c.y, QString::fromLatin1(c.code));
        ASSERT_EQ(opened.size(), 1u) << boxTexts().join(u'|').toStdString();
        const QString q = QUrlQuery(opened.front()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        // Twelve characters, a blank and twelve more: this fixed layout is what lets left(12) and
        // mid(13) below cut out the two parts.
        ASSERT_EQ(q.size(), 25);
        double lat = 0, lon = 0;
        // Page 1 holds kilometres; cs2cs reads the metres they stand for.
        ASSERT_TRUE(cs2cs(c.epsg, c.x * 1000, c.y * 1000, lat, lon)) << "cs2cs (proj-bin) is needed";
        // A millionth of a degree is about 0.11 m of latitude, while the address carries seven
        // decimals.
        EXPECT_NEAR(degrees(q.left(12)), lat, 1e-6) << q.toStdString();
        EXPECT_NEAR(degrees(q.mid(13)), lon, 1e-6) << q.toStdString();
    }
}

}  // namespace maplinktest

namespace maplinktest {

// The desktop's opener gets the address as one argument; what its end says is told once it ends,
// as the shell's results were, and an opener that ends well (or is still running) says nothing.
TEST_F(MapLinkTest, TheDesktopOpenersEndIsTold) {
    makeCorSys();
    ConverterCall seen;
    kv::maplink::setConverter(answering(seen, 0, QStringLiteral("50.18"), QStringLiteral("5.17")));
    // Removes the recording opener that SetUp installed, so that the click goes through the opener
    // program set below.
    kv::maplink::setUrlOpener({});
    const QUrl address = kv::maplink::mapAddress(QStringLiteral("50.18"), QStringLiteral("5.17"));
    const struct {
        const char* what;
        const char* script;  // nullptr: no opener at all
        QStringList boxes;
    } cases[] = {
        {"opened", "exit 0", {}},
        {"no browser to open it with", "exit 3", {KELTXT(4062)}},
        {"file not found", "exit 2", {KELTXT(4061)}},
        {"the browser failed", "exit 4", {KELTXT(4052)}},
        {"killed", "kill -9 $$", {KELTXT(4052)}},
        {"no opener program", nullptr, {KELTXT(4062)}},
    };
    for (const auto& c : cases) {
        const QString argFile = folder.path() + QStringLiteral("/arg.txt");
        // An argument left by the previous case must not pass for this one's.
        QFile::remove(argFile);
        QString program = folder.path() + QStringLiteral("/no-such-opener");
        if (c.script) {
            // The script writes its first argument to the file, without a newline, before it ends
            // in the way of the case. An address split into several arguments would show as a
            // shortened text.
            program = folder.write(QStringLiteral("opener.sh"), QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") +
                                                                    argFile.toUtf8() + "'\n" + c.script + "\n");
            // The script is started directly by its path, which needs the execute permission.
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        kv::maplink::setOpenerProgram(program);
        script.clear();
        click(207.48, 96.25, QStringLiteral("BE-LAMB72"));
        // The opener runs on after the command has returned, and its box appears when it ends. Its
        // QProcess is a child of the application object, so the wait lasts until none is left, at
        // most 20 seconds.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(); }, 20000))
            << c.what;
        EXPECT_EQ(boxTexts(), c.boxes) << c.what;
        if (c.script) {
            QFile arg(argFile);
            EXPECT_TRUE(arg.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(QString::fromUtf8(arg.readAll()), address.toString(QUrl::FullyEncoded)) << c.what;
        }
    }
    // TearDown does not reset the opener program, so it is done here. The loop uses EXPECT
    // throughout, so a failed check does not return before this line.
    kv::maplink::setOpenerProgram({});
}

}  // namespace maplinktest
