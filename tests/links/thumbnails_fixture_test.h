#pragma once
// The thumbnail tests' program folder: CAVEIMAG with one cave's links to pictures of one colour each
// in LINKS/, the cache folder Temp/Thumbnails, and a grid bound to the page's kind of server.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/appobject.h"
#include "links/thumbnailcolumn.h"
#include "tables/servers.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "ui/bdatacolumn.h"
#include "ui/kelbrowser.h"
#include "ui/kelfabpaintlib.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace thumbs {

// A link of the fixture: its stored folder and name, and the picture written there (none: no file).
struct Link {
    std::string folder, name;
    QSize size;
    QColor colour;
};

class ThumbnailTest : public kvtest::AppObjectTest {
protected:
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    QString dbf, thumbDir;

    void SetUp() override {
        AppObjectTest::SetUp();
        MYAPP* app = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        QDir().mkpath(dbf);
        app->GLOCDBFFILESPATH = dbf;
        app->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        thumbDir = app->GLOCTEMPDIR + QStringLiteral("Thumbnails/");
        QDir().mkpath(thumbDir);
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
    }

    static QImage solid(QSize size, const QColor& colour) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        return picture;
    }
    // Cave 1 with these links, records 1, 2, ... in order; pictures as JPEG (or PNG by name).
    void makeLinks(const std::vector<Link>& links) {
        kvtest::Cave cave{.number = "1", .name = "Cave 1", .status = "O"};
        cave.imageLinks = int(links.size());
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {{cave}, true, {}}), "");
        xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        for (std::size_t i = 0; i < links.size(); ++i) {
            ASSERT_TRUE(t.goTo(uint32_t(i + 1)));
            t.putString("IMPATH", links[i].folder);
            t.putString("IMNAME", links[i].name);
            if (links[i].size.isValid()) writePicture(links[i]);
        }
        t.commit();
    }
    // The file a link in the program folder's form ("..\LINKS\") names.
    QString fileOf(const Link& l) const {
        QString rel = QString::fromStdString(l.folder + l.name);
        rel.replace(u'\\', u'/');
        if (rel.startsWith(QLatin1String("../"))) rel = rel.mid(3);
        return folder.path() + u'/' + rel;
    }
    void writePicture(const Link& l) const {
        const QString file = fileOf(l);
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(solid(l.size, l.colour).save(file, file.endsWith(QLatin1String(".png")) ? "PNG" : "JPEG", 95));
    }
    QString cache(int size, int recno) const { return thumbDir + QStringLiteral("CDP%1%2.JPG").arg(size).arg(recno); }
    static bool near(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
               std::abs(a.blue() - b.blue()) < 24;
    }
};

// A grid over the page's kind of server on cave 1's links, with two plain columns.
struct Grid {
    QWidget owner;
    std::unique_ptr<CAVEIMAGSRV> server = std::make_unique<CAVEIMAGSRV>();
    KELBROWSER* grid = nullptr;
    std::unique_ptr<kv::links::ThumbnailColumn> column;

    explicit Grid(const QString& thumbDir) {
        owner.resize(700, 500);
        grid = new KELBROWSER(&owner, 102);
        grid->setGeometry(0, 0, 700, 500);
        server->SETORDER(1);
        grid->USE(server.get());
        for (const char* f : {"IMNAME", "IMDESCR"}) {
            auto c = std::make_unique<BDATACOLUMN>(QString::fromLatin1(f));
            c->setWIDTH(f[2] == 'N' ? 300 : 200);
            grid->ADDCOLUMN(std::move(c));
        }
        column = std::make_unique<kv::links::ThumbnailColumn>(grid, server.get(), thumbDir);
        owner.show();
    }
    ~Grid() {
        column.reset();
        delete grid;  // before the server it is bound to
    }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // The viewport as painted now; the top-left of the thumbnail cell of a row.
    QImage painted() const { return grid->viewport()->grab().toImage(); }
    QPoint cellCorner(int row) const {
        const int c = int(std::find_if(grid->COLUMNOPENLIST().begin(), grid->COLUMNOPENLIST().end(),
                                       [](BDATACOLUMN* col) { return col->NAME() == QLatin1String("IMAGE"); }) -
                          grid->COLUMNOPENLIST().begin());
        return grid->visualRect(grid->model()->index(row, c)).topLeft();
    }
};

}  // namespace thumbs
