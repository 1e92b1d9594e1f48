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
#include "tests/ui/ui_fixture_test.h"
#include "ui/kelbrowser.h"
#include "ui/pictures.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace cavewin {

struct Cave {
    std::string number, name, status;
    bool confidential = false;
    int imageLinks = 0;
    std::string synonym, description;
    std::string place;
};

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
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder, QFile::encodeName(dbf).toStdString());
    }

    // The four tables with these caves (cave key = position), indexed by the program.
    void makeTables(const std::vector<Cave>& caves) {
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
                t.putString("CANUMBER", c.number);
                t.putString("CANAME", c.name);
                t.putString("CASTATUS", c.status);
                t.putLogical("CACONFID", c.confidential);
                t.putString("CANAMESYN", c.synonym);
                t.putNumber("CADEPTH", (key % 1000) * 10.5);
                if (!c.description.empty()) t.putString("CADESCRIP", c.description);
                t.putString("CALOCAL", xb::utf8ToCp1252(c.place));
            }
            t.commit();
        }
        {
            xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used());
            int key = 0;
            for (const Cave& c : caves) {
                ++key;
                for (int i = 0; i < c.imageLinks; ++i) {
                    t.append();
                    t.putNumber("IMINTKEY", key);
                    t.putString("IMNAME", "pic.jpg");
                }
            }
            t.commit();
        }
        ASSERT_TRUE(REINDEXCAVEMAIN() && REINDEXCAVEIMAG() && REINDEXCAVETOPO() && REINDEXCAVEDOCS()) << kv::lastDefinitionError();
    }
    void makeCaves(int count) {
        std::vector<Cave> caves;
        for (int i = 1; i <= count; ++i) caves.push_back({std::to_string(i), "Cave " + std::to_string(i), "O"});
        makeTables(caves);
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
