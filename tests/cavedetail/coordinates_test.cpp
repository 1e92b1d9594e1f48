// Coordinates end to end: a cave typed on page 1 in kilometres, saved, opened again and shown on the
// map, whose address must match PROJ's cs2cs on the metres the kilometres stand for; and the
// demonstration cave, which opens, saves unchanged and maps to its entrance near Han-sur-Lesse.
// The coordinate systems are those the program ships (template and ConvCoord.txt).
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "cavedetail/cavedetpag1win.h"
#include "cavedetail/maplink.h"
#include "common/coordconvert.h"
#include "shell/upkeep_firstrun.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "tests/cavedetail/cs2cs_peer.h"
#include "ui/kelcombobox.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kelsinglelineedit.h"
#include "ui/numbersle.h"

namespace coordinatestest {

using detailtest::Cave;
using detailtest::CodeTables;

using cs2cspeer::cs2cs;
using cs2cspeer::Position;
using cs2cspeer::positionOf;

class CoordinatesTest : public detailtest::DetailTest {
protected:
    std::vector<QUrl> opened;

    void SetUp() override {
        DetailTest::SetUp();
        kv::setCoordConvertFolder([] { return QStringLiteral(KV_PROGRAM_DIR); });  // the shipped ConvCoord.txt
        kv::maplink::setUrlOpener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
    }
    void TearDown() override {
        kv::maplink::setUrlOpener({});
        kv::setCoordConvertFolder(nullptr);
        kv::upkeep::setShippedFolder(QString());
        DetailTest::TearDown();
    }

    // The tables with these caves and the coordinate systems of the shipped English template.
    void makeTablesWithShippedSystems(const std::vector<Cave>& caves) {
        CodeTables codes;
        codes.coordinateSystems.clear();
        makeTables(caves, codes);
        if (HasFatalFailure()) return;
        {
            xb::Table t("CorSys", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used());
            t.appendFrom(KV_PROGRAM_DIR "/Templates/E/CORSYS.DBF");
            ASSERT_GT(t.recCount(), 300u);
        }
        ASSERT_TRUE(REINDEXCORSYS()) << kv::lastDefinitionError();
    }

    // The map button of the cave's page 1, pressed; the address it handed to the desktop.
    QUrl mapOf(CAVEBROWSERWIN& browser, int key) {
        auto w = openDetail(browser, QStringLiteral("U"), key);
        if (!w) return {};
        opened.clear();
        w->OTPCAVEDETPAG1WIN->control<QAbstractButton>("PBMAPCOORDINATES")->click();
        EXPECT_TRUE(script.boxes().empty()) << script.boxes().front().request.text.toStdString();
        return opened.size() == 1 ? opened.front() : QUrl();
    }

    static void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The entry whose code is that, as the user picks it from the list.
    static bool choose(QComboBox* box, const QString& code) {
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemData(i).toString().trimmed() == code) {
                box->setCurrentIndex(i);
                return true;
            }
        }
        return false;
    }
};

// Six systems, each typed in kilometres with metre digits, as a surveyor's list gives them.
TEST_F(CoordinatesTest, KilometresTypedOnPageOneMapWhereCs2csPutsTheirMetres) {
    struct Case {
        const char* code;  // the shipped template's
        const char* crs;  // the system as EPSG names it, for cs2cs
        bool northFirst;  // the EPSG system's axis order
        const char* x;  // typed, kilometres
        const char* y;
    };
    const Case cases[] = {
        {"BE-LAMB72", "EPSG:31370", false, "207.5", "96.3"},
        {"BE-LAMB2008", "EPSG:3812", false, "707.512", "596.341"},
        {"LAMB93", "EPSG:2154", false, "652.381", "6862.047"},
        {"UTM31N", "EPSG:32631", false, "431.235", "4753.21"},
        {"DE-GK3", "EPSG:31467", true, "3512.345", "5487.654"},
        {"CH-LV95", "EPSG:2056", false, "2601.234", "1199.876"},
    };
    Cave first;
    first.number = "1";
    first.name = "Existing";
    first.status = "O";
    makeTablesWithShippedSystems({first});
    ASSERT_FALSE(HasFatalFailure());
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    int key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        script.clear();
        {
            auto w = openDetail(*browser, QStringLiteral("C"));
            ASSERT_TRUE(w);
            CAVEDETPAG1WIN* p = w->OTPCAVEDETPAG1WIN;
            type(p->control<QLineEdit>("SLECANUMBER"), QStringLiteral("K-%1").arg(key + 1));
            type(p->control<QLineEdit>("SLECANAME"), QString::fromLatin1(c.code));
            ASSERT_TRUE(choose(p->control<QComboBox>("CBCACYCODE"), QStringLiteral("BE")));
            type(p->control<QComboBox>("CBCALOCAL")->lineEdit(), QStringLiteral("Han-sur-Lesse"));
            ASSERT_TRUE(choose(p->control<QComboBox>("CBCASTATUS"), QStringLiteral("O")));
            type(p->control<QLineEdit>("SLECAXCOORD"), QString::fromLatin1(c.x));
            type(p->control<QLineEdit>("SLECAYCOORD"), QString::fromLatin1(c.y));
            ASSERT_TRUE(choose(p->control<QComboBox>("CBCACORSYS"), QString::fromLatin1(c.code)));
            EXPECT_FALSE(p->control<QComboBox>("CBCACORSYS")->currentText().contains(QStringLiteral("mètres")));
            w->PBSAVE();
            ASSERT_TRUE(script.boxes().empty()) << script.boxes().front().request.text.toStdString();
            key = int(w->SLECAINTKEY());
        }
        // Stored as typed: kilometres.
        EXPECT_DOUBLE_EQ(std::stod(storedText(key, "CAXCOORD")), std::stod(c.x));
        EXPECT_DOUBLE_EQ(std::stod(storedText(key, "CAYCOORD")), std::stod(c.y));

        const QUrl address = mapOf(*browser, key);
        ASSERT_FALSE(address.isEmpty());
        const Position ours = positionOf(address);
        double lat = 0, lon = 0;
        ASSERT_TRUE(cs2cs(c.crs, std::stod(c.x) * 1000, std::stod(c.y) * 1000, lat, lon, c.northFirst))
            << "cs2cs (Debian package proj-bin) is needed";
        EXPECT_NEAR(ours.latitude, lat, 1e-6) << ours.query.toStdString();
        EXPECT_NEAR(ours.longitude, lon, 1e-6) << ours.query.toStdString();
    }
}

// The demonstration cave as a first run imports it: it opens, saves with every field as it was
// (but the modification date, which a save sets to today) and maps to its entrance near
// Han-sur-Lesse, where the metres of Belgian Lambert 72 put it.
TEST_F(CoordinatesTest, TheDemonstrationCaveSavesUnchangedAndMapsToItsEntrance) {
    makeTablesWithShippedSystems({});
    ASSERT_FALSE(HasFatalFailure());
    kv::upkeep::setShippedFolder(QStringLiteral(KV_PROGRAM_DIR));
    ASSERT_TRUE(kv::upkeep::importDemoCave(nullptr));
    const auto fields = [] {
        std::map<std::string, std::string> values;
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared});
        EXPECT_TRUE(t.used() && t.goTop() && !t.eof());
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) values[t.fieldName(i)] = t.getString(i);
        return values;
    };
    const std::map<std::string, std::string> before = fields();
    ASSERT_EQ(QString::fromStdString(before.at("CACORSYS")).trimmed(), QStringLiteral("BE-LAMB72"));
    EXPECT_DOUBLE_EQ(std::stod(before.at("CAXCOORD")), 207.48);
    EXPECT_DOUBLE_EQ(std::stod(before.at("CAYCOORD")), 96.25);

    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    {
        auto w = openDetail(*browser, QStringLiteral("U"), 1);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->OTPCAVEDETPAG1WIN->control<QComboBox>("CBCACORSYS")->currentText().trimmed(),
                  QStringLiteral("Belgian Lambert 72 (BD72)"));
        w->PBSAVE();
        ASSERT_TRUE(script.boxes().empty()) << script.boxes().front().request.text.toStdString();
        EXPECT_TRUE(w->LCLOSEASKED);
    }
    std::map<std::string, std::string> after = fields();
    EXPECT_EQ(after.at("CAMODDATE"), QDate::currentDate().toString(u"yyyyMMdd").toStdString());
    after["CAMODDATE"] = before.at("CAMODDATE");
    for (const auto& [name, value] : before) EXPECT_EQ(after.at(name), value) << name;

    const QUrl address = mapOf(*browser, 1);
    ASSERT_FALSE(address.isEmpty());
    const Position ours = positionOf(address);
    double lat = 0, lon = 0;
    ASSERT_TRUE(cs2cs("EPSG:31370", 207480, 96250, lat, lon)) << "cs2cs (Debian package proj-bin) is needed";
    EXPECT_NEAR(ours.latitude, lat, 1e-6) << ours.query.toStdString();
    EXPECT_NEAR(ours.longitude, lon, 1e-6) << ours.query.toStdString();
    EXPECT_NEAR(ours.latitude, 50.1746, 1e-4);
    EXPECT_NEAR(ours.longitude, 5.1734, 1e-4);
}

}  // namespace coordinatestest
