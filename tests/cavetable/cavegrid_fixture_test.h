#pragma once
// A small cave table (built and indexed as the program does) in a fresh table folder, a cave server
// on it and a cave grid bound to it offscreen, with the columns the sorting and grouping touch.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "ui/gridmodel.h"
#include "ui/kelbrowser.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace cavetest {

using kvtest::Cave;

// A cave with the fields the sorting and grouping touch (texts UTF-8, entered YYYYMMDD or 0).
inline Cave cave(const char* number, const char* name, const char* place, double z, const char* area, int entered,
                 const char* system) {
    Cave c{
        .number = number, .name = name, .z = z, .texts = {{"CALOCAL", place}, {"CAAREA", area}, {"CASYSTEM", system}}};
    if (entered) c.dates["CAENTDATE"] = std::to_string(entered);
    return c;
}

class CaveGridTest : public kvtest::AppObjectTest {
protected:
    QTemporaryDir dir;
    xb::SettingGuard<std::string> tableFolder{xb::settings().defaultFolder, dir.path().toStdString() + "/"};
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    winlib::ModalScript boxes;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<CAVEMAINSRV> server;
    std::unique_ptr<KELBROWSER> grid;
    QString groupField;  // the window's CGROUPFIELDNAME

    void TearDown() override {
        grid.reset();
        server.reset();
        owner.reset();
        kv::setFullTextRebuild({});
        kvtest::AppObjectTest::TearDown();
    }

    // The table with these caves in record order (record n is caves[n - 1]), indexed, and the grid.
    void open(const std::vector<Cave>& caves) {
        ASSERT_TRUE(english.loaded());
        kv::setFullTextRebuild([] { return true; });
        ASSERT_EQ(kvtest::writeCaveFolder(dir.path() + u'/', {caves, false, {}}), "");
        server = std::make_unique<CAVEMAINSRV>();
        ASSERT_TRUE(server->USED());
        ASSERT_TRUE(server->SETORDER(QStringLiteral("CaveMainX1")));
        owner = std::make_unique<QWidget>();
        owner->setObjectName(QStringLiteral("CAVEBROWSERWIN"));
        grid = std::make_unique<KELBROWSER>(owner.get(), 100, QPoint(0, 0), QSize(600, 400));
        grid->setObjectName(QStringLiteral("ODCBROWSER"));
        grid->USE(server.get());
        grid->ADDCOLUMN(std::make_unique<BDATACOLUMN>(
            QStringLiteral("ST"), [](int) { return QVariant(); }, QStringLiteral("St")));
        for (const char* f : {"CANUMBER", "CANAME", "CALOCAL", "CAZCOORD", "CAAREA", "CASYSTEM", "CAENTDATE"})
            grid->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f), QString::fromLatin1(f)));
        grid->MAKESORTMARKERS();
        grid->setFOOTERHEIGHT(20);
        for (const char* f : {"CALOCAL", "CAAREA", "CASYSTEM", "CAENTDATE"})
            grid->GETCOLUMN(QString::fromLatin1(f))->setFOOTER(QStringLiteral("Group"));
        owner->resize(620, 420);
        owner->show();
    }

    // What each row of the grid shows in a column (a header row's text in the first column).
    QStringList shown(const char* column = "CANAME") const {
        int col = 0;
        const auto& open = grid->COLUMNOPENLIST();
        for (std::size_t i = 0; i < open.size(); ++i)
            if (open[i]->NAME() == QLatin1String(column)) col = int(i);
        QStringList out;
        for (int r = 0; r < grid->gridModel()->rowCount(); ++r) {
            const bool header = grid->recnoAt(r) <= 0;
            out << grid->gridModel()->index(r, header ? 0 : col).data().toString().trimmed();
        }
        return out;
    }
    BDATACOLUMN& column(const char* name) const { return *grid->GETCOLUMN(QString::fromLatin1(name)); }
    QString marker(const char* name) const { return column(name).captionMarker().value_or(QStringLiteral("<none>")); }
    QColor caption(const char* name) const { return column(name).captionView.foreground; }
    QColor footer(const char* name) const { return column(name).footerView.foreground; }
    QString tag() const { return server->ORDERINFO(DBSERVER::DBOI_NAME).toString().toUpper(); }
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : boxes.boxes()) out << b.request.text;
        return out;
    }
};

}  // namespace cavetest
