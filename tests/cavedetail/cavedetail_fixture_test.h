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
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "ui/kelbrowser.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace detailtest {

using kvtest::Cave;
using kvtest::Code;
using kvtest::CodeTables;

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
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
    }

    void TearDown() override {
        if (MYAPP* a = KELAPPOBJ()) a->EDITSTRSRVCLOSE();
        AppObjectTest::TearDown();
    }

    // The cave table with these caves (cave key = position), its link tables with the links asked
    // for, and the code tables, all indexed by the program. Coordinates and the confidential mark
    // not given are stored as 0 and false.
    void makeTables(std::vector<Cave> caves, const CodeTables& codes = {}) {
        for (Cave& c : caves) {
            for (std::optional<double>* v : {&c.x, &c.y, &c.z}) *v = v->value_or(0);
            c.confidential = c.confidential.value_or(false);
        }
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {std::move(caves), true, codes}), "");
    }
    void makeCaves(int count) { makeTables(kvtest::numberedCaves(count)); }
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
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbfread,sys\n"
                                 "t=dbfread.DBF(sys.argv[1],load=True)\n"
                                 "print(','.join(str(r['PRINTKEY']) for r in t.records))"),
                  dbf + QStringLiteral("CAPRINT.DBF")});
        EXPECT_TRUE(py.waitForFinished(30000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    }
};

}  // namespace detailtest
