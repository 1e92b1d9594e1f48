#pragma once
// The cave table window's tests: the four tables of a program folder made with the program's own
// definitions (cave key = position), and a window opened on them offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "ui/kelbrowser.h"
#include "ui/pictures.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace cavewin {

using kvtest::Cave;

class CaveTableTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    QString dbf;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        MYAPP* app = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        QDir().mkpath(dbf);
        app->GLOCDBFFILESPATH = dbf;
        app->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
    }

    // The four tables with these caves (cave key = position), indexed by the program; a depth and the
    // confidential mark not given are stored as (key % 1000) * 10.5 and false.
    void makeTables(std::vector<Cave> caves) {
        int key = 0;
        for (Cave& c : caves) {
            c.numbers.try_emplace("CADEPTH", (++key % 1000) * 10.5);
            c.confidential = c.confidential.value_or(false);
        }
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {std::move(caves), true, {}}), "");
    }
    void makeCaves(int count) { makeTables(kvtest::numberedCaves(count)); }
    // A cave with its place (CALOCAL).
    static Cave placed(const char* number, const char* name, const char* status, const char* place) {
        return {.number = number, .name = name, .status = status, .texts = {{"CALOCAL", place}}};
    }

    std::unique_ptr<CAVEBROWSERWIN> open() {
        auto w = std::make_unique<CAVEBROWSERWIN>(nullptr);
        if (w->opened()) w->resize(1100, 500);
        return w;
    }
    QString order(CAVEBROWSERWIN& w) { return w.ODBCAVEMAIN->ORDERINFO(DBSERVER::DBOI_NAME).toString(); }
    static int columnOf(KELBROWSER& g, const QString& name) {
        const auto& open = g.COLUMNOPENLIST();
        for (std::size_t i = 0; i < open.size(); ++i)
            if (open[i]->NAME().compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    static QStringList openNames(KELBROWSER& g) {
        QStringList names;
        for (BDATACOLUMN* c : g.COLUMNOPENLIST()) names << c->NAME();
        return names;
    }
    static QImage picture16(const char* resource) {
        return QIcon(QPixmap::fromImage(ui::resourcePicture(QString::fromLatin1(resource)))
                         .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))
            .pixmap(16, 16)
            .toImage();
    }
};

}  // namespace cavewin
