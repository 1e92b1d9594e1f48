#pragma once
// The cave detail window's tests: a program folder with the cave table, its three link tables and
// the four code tables made with the program's own definitions (cave key = position), a cave table
// window opened on them offscreen, and the detail window opened on one of its caves in a mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cavedetail/cavedetmainwin.h"
#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "tables/choicelists.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/ui/ui_fixture_test.h"
#include "ui/kelbrowser.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace detailtest {

// One cave row. Texts are UTF-8 here and stored as Windows-1252; memo texts keep their CR LF.
struct Cave {
    std::string number, name, status;
    std::string country;      // CACYCODE
    std::string typeEntr;     // CATYPEENTR
    std::string corsys;       // CACORSYS
    double x = 0, y = 0, z = 0;
    bool confidential = false;
    // Any other character or memo field: {"CAHISTORY", "line 1\r\nline 2"}.
    std::map<std::string, std::string> texts;
    // Any other numeric field: {"CADEPTH", 120.5}.
    std::map<std::string, double> numbers;
    // Date fields as YYYYMMDD: {"CAENTDATE", "20240115"}.
    std::map<std::string, std::string> dates;
    int imageLinks = 0, topoLinks = 0, docLinks = 0;
};

// One code-table row: code, description, deactivated.
struct Code {
    std::string code, description;
    bool deactivated = false;
};

struct CodeTables {
    std::vector<Code> countries{{"BE", "Belgium"}, {"FR", "France"}, {"XX", "Old country", true}};
    std::vector<Code> entranceTypes{{"SHAFT", "Shaft"}, {"PORCH", "Porch"}, {"ABYSS", "Abyss"}, {"OLDTYPE", "Old type", true}};
    std::vector<Code> coordinateSystems{{"LAMBERT72", "Lambert 72"}, {"UTM31", "UTM 31"}};
    std::vector<Code> perspectives{{"GOOD", "Good"}, {"NONE", "None"}};
};

// The application object with the choice lists read from the code tables, as the program's own.
class DetailApp : public MYAPP {
public:
    void FILLARRAYSCACYCODE() override { GLOACBCACYCODEACTIVE = kv::activeCountries(); }
    void FILLARRAYSCATYPEENTR() override { GLOACBCATYPEENTRACTIVE = kv::activeEntranceTypes(); }
    void FILLARRAYSCACORSYS() override { GLOACBCACORSYSACTIVE = kv::activeCoordinateSystems(); }
    void FILLARRAYSCAPERSPECT() override { GLOACBCAPERSPECTACTIVE = kv::activePerspectives(); }
};

class DetailTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    QString dbf;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        // The same folders and settings as the plain object, with the code-table lists.
        auto app = std::make_unique<DetailApp>();
        app->GLOCPROGRAMDIR = KELAPPOBJ()->GLOCPROGRAMDIR;
        app->GLOOINIFILE = KELAPPOBJ()->GLOOINIFILE;
        app->GLOCLANGUAGE = KELAPPOBJ()->GLOCLANGUAGE;
        kv::registerAppObject(std::move(app));
        MYAPP* a = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        QDir().mkpath(dbf);
        a->GLOCDBFFILESPATH = dbf;
        a->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        QDir().mkpath(a->GLOCTEMPDIR);
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder, QFile::encodeName(dbf).toStdString());
    }

    void TearDown() override {
        if (MYAPP* a = KELAPPOBJ()) a->EDITSTRSRVCLOSE();
        AppObjectTest::TearDown();
    }

    // The cave table with these caves (cave key = position), its link tables with the links asked
    // for, and the code tables, all indexed by the program.
    void makeTables(const std::vector<Cave>& caves, const CodeTables& codes = {}) {
        ASSERT_TRUE(CREATECAVEMAIN(dbf + QStringLiteral("CAVEMAIN.DBF"))) << kv::lastDefinitionError();
        ASSERT_TRUE(CREATECAVEIMAG(dbf + QStringLiteral("CAVEIMAG.DBF")));
        ASSERT_TRUE(CREATECAVETOPO(dbf + QStringLiteral("CAVETOPO.DBF")));
        ASSERT_TRUE(CREATECAVEDOCS(dbf + QStringLiteral("CAVEDOCS.DBF")));
        {
            xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used());
            int key = 0;
            for (const Cave& c : caves) {
                t.append();
                t.putNumber("CAINTKEY", ++key);
                t.putString("CANUMBER", xb::utf8ToCp1252(c.number));
                t.putString("CANAME", xb::utf8ToCp1252(c.name));
                t.putString("CASTATUS", c.status);
                t.putString("CACYCODE", c.country);
                t.putString("CATYPEENTR", c.typeEntr);
                t.putString("CACORSYS", c.corsys);
                t.putNumber("CAXCOORD", c.x);
                t.putNumber("CAYCOORD", c.y);
                t.putNumber("CAZCOORD", c.z);
                t.putLogical("CACONFID", c.confidential);
                for (const auto& [field, text] : c.texts) t.putString(field, xb::utf8ToCp1252(text));
                for (const auto& [field, value] : c.numbers) t.putNumber(field, value);
                for (const auto& [field, date] : c.dates) t.putText(field, date);
            }
            t.commit();
        }
        links("CAVEIMAG", "IMINTKEY", "IMNAME", caves, &Cave::imageLinks);
        links("CAVETOPO", "TPINTKEY", "TPNAME", caves, &Cave::topoLinks);
        links("CAVEDOCS", "DCINTKEY", "DCNAME", caves, &Cave::docLinks);
        ASSERT_TRUE(CREATECOUNTRIES(dbf + QStringLiteral("countries.dbf")));
        ASSERT_TRUE(CREATETYPEENTR(dbf + QStringLiteral("TypeEntr.dbf")));
        ASSERT_TRUE(CREATECORSYS(dbf + QStringLiteral("CorSys.dbf")));
        ASSERT_TRUE(CREATEPERSPECT(dbf + QStringLiteral("Perspect.dbf")));
        fillCodes("countries", "CYCODE", "CYDESCR", "CYDEACT", codes.countries);
        fillCodes("TypeEntr", "TECODE", "TEDESCFR", "TEDEACT", codes.entranceTypes);
        fillCodes("CorSys", "CSCODE", "CSDESCFR", "CSDEACT", codes.coordinateSystems);
        fillCodes("Perspect", "PPCODE", "PPDESCFR", "PPDEACT", codes.perspectives);
        ASSERT_TRUE(REINDEXCAVEMAIN() && REINDEXCAVEIMAG() && REINDEXCAVETOPO() && REINDEXCAVEDOCS()) << kv::lastDefinitionError();
        ASSERT_TRUE(REINDEXCOUNTRIES() && REINDEXTYPEENTR() && REINDEXCORSYS() && REINDEXPERSPECT()) << kv::lastDefinitionError();
    }
    void makeCaves(int count) {
        std::vector<Cave> caves;
        for (int i = 1; i <= count; ++i) {
            Cave c;
            c.number = std::to_string(i);
            c.name = "Cave " + std::to_string(i);
            c.status = "O";
            caves.push_back(c);
        }
        makeTables(caves);
    }
    // The input-history table, open as the program opens it.
    bool openEditStr() { return KELAPPOBJ()->EDITSTRSRVOPEN(); }

    // The cave table window on the tables, offscreen and not shown; null when it did not open.
    std::unique_ptr<CAVEBROWSERWIN> openBrowser() {
        auto w = std::make_unique<CAVEBROWSERWIN>(nullptr);
        w->ensurePostInit();
        if (!w->opened()) return nullptr;
        w->resize(1100, 500);
        return w;
    }
    // The grid's server on the cave with that key (the grid's current row follows).
    static bool goToCave(CAVEBROWSERWIN& browser, int key) {
        DBSERVER* s = browser.BROWSER()->dbServer();
        if (!s || !s->GOTOP()) return false;
        while (!s->ATEOF()) {
            if (s->FIELDGET(QStringLiteral("CAINTKEY")).toInt() == key) return true;
            s->SKIP();
        }
        return false;
    }
    // The detail window built on the grid's current cave as the cave table window builds it:
    // LNEWRECORD set for "C" and "K", not shown.
    static std::unique_ptr<CAVEDETMAINWIN> openDetail(CAVEBROWSERWIN& browser, const QString& mode) {
        browser.LNEWRECORD = mode != QLatin1String("U");
        return std::make_unique<CAVEDETMAINWIN>(&browser, QVariant(), browser.BROWSER()->dbServer(), mode);
    }
    // The same on the cave with that key.
    static std::unique_ptr<CAVEDETMAINWIN> openDetail(CAVEBROWSERWIN& browser, const QString& mode, int key) {
        if (!goToCave(browser, key)) return nullptr;
        return openDetail(browser, mode);
    }

    // A field of the cave with that key as the table holds it (fresh handle, shared).
    static std::string storedText(int key, const char* field) {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared});
        if (!t.used()) return {};
        for (t.goTop(); !t.eof(); t.skip())
            if (int(t.getNumber("CAINTKEY")) == key) return xb::cp1252ToUtf8(t.getString(field));
        return {};
    }

    // The print selection's keys as python3-dbfread reads them, joined by ",".
    QString printKeys() const {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import dbfread,sys\n"
                                                       "t=dbfread.DBF(sys.argv[1],load=True)\n"
                                                       "print(','.join(str(r['PRINTKEY']) for r in t.records))"),
                  dbf + QStringLiteral("CAPRINT.DBF")});
        EXPECT_TRUE(py.waitForFinished(30000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    }

private:
    void links(const char* table, const char* keyField, const char* nameField, const std::vector<Cave>& caves,
               int Cave::*count) {
        xb::Table t(table, {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used());
        int key = 0;
        for (const Cave& c : caves) {
            ++key;
            for (int i = 0; i < c.*count; ++i) {
                t.append();
                t.putNumber(keyField, key);
                t.putString(nameField, "link" + std::to_string(i + 1) + ".txt");
            }
        }
        t.commit();
    }
    void fillCodes(const char* table, const char* code, const char* description, const char* deactivated,
                   const std::vector<Code>& rows) {
        xb::Table t(table, {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used());
        for (const Code& r : rows) {
            t.append();
            t.putString(code, r.code);
            t.putString(description, xb::utf8ToCp1252(r.description));
            t.putLogical(deactivated, r.deactivated);
        }
        t.commit();
    }
};

}  // namespace detailtest
