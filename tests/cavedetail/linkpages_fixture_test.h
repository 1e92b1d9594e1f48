#pragma once
// The link pages' tests: the detail window's tables with chosen link rows, linked files under the
// program folder, a recorder that stands in for viewers and the desktop's opener (each argument on
// a line of its own, then "--"), and the page of a detail window opened on cave 1.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QModelIndex>
#include <QTest>

#include <string>
#include <vector>

#include "cavedetail/cavedetlinkpages.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "ui/gridmodel.h"
#include "winlib/opener.h"
#include "xbase/codec.h"

namespace linktest {

// One link record; the table's prefix (IM, TP, DC) is put in front of the field names.
struct LinkRow {
    std::string path, name;
    int key = 1;
    bool web = false;
    std::string url;
    std::string descr = "a link";
};

class LinkPageTest : public detailtest::DetailTest {
protected:
    QString program, links, log;

    void SetUp() override {
        DetailTest::SetUp();
        program = KELAPPOBJ()->GLOCPROGRAMDIR;
        links = program + QStringLiteral("LINKS/");
        QDir().mkpath(links);
        log = folder.path() + QStringLiteral("/started.txt");
        recorder = writeScript(QStringLiteral("bin/recorder"), 0);
        winlib::setDesktopOpener(recorder);
    }
    void TearDown() override {
        window.reset();
        browser.reset();
        winlib::setDesktopOpener(QStringLiteral("xdg-open"));
        if (MYAPP* a = KELAPPOBJ()) a->GLOCEXTERNALVIEWER.clear();
        DetailTest::TearDown();
    }

    // A program that records its arguments in the log and ends with the exit code.
    QString writeScript(const QString& name, int exitCode) {
        const QString script = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '") + log +
                               QStringLiteral("'; done\nprintf -- '--\\n' >> '") + log +
                               QStringLiteral("'\nexit %1\n").arg(exitCode);
        const QString path = folder.write(name, script.toUtf8());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // What the recorder was started with, once it has written it (empty after the wait).
    QStringList recorded(int waitMs = 5000) {
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(log) && readLog().endsWith(QStringLiteral("--\n")); },
                              waitMs);
        QStringList lines = readLog().split(u'\n', Qt::SkipEmptyParts);
        QFile::remove(log);
        return lines;
    }
    QString readLog() const {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString linkedFile(const QString& relative, const QByteArray& bytes = "x") {
        return folder.write(QStringLiteral("LINKS/") + relative, bytes);
    }

    // The tables with one cave (key 1) and a second one (key 2), then the rows of each link table.
    void makeLinks(const std::vector<LinkRow>& images, const std::vector<LinkRow>& topo = {},
                   const std::vector<LinkRow>& docs = {}) {
        makeCaves(2);
        writeRows("CAVEIMAG", "IM", images);
        writeRows("CAVETOPO", "TP", topo);
        writeRows("CAVEDOCS", "DC", docs);
        ASSERT_TRUE(REINDEXCAVEIMAG() && REINDEXCAVETOPO() && REINDEXCAVEDOCS());
    }
    static void writeRows(const char* table, const std::string& prefix, const std::vector<LinkRow>& rows) {
        xb::Table t(table, {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << table;
        for (const LinkRow& r : rows) {
            t.append();
            t.putNumber(prefix + "INTKEY", r.key);
            t.putString(prefix + "PATH", xb::utf8ToCp1252(r.path));
            t.putString(prefix + "NAME", xb::utf8ToCp1252(r.name));
            t.putString(prefix + "DESCR", xb::utf8ToCp1252(r.descr));
            if (prefix == "DC") {
                t.putLogical("DCWEBLINK", r.web);
                t.putString("DCWEBURL", xb::utf8ToCp1252(r.url));
            }
        }
        t.commit();
    }

    // The detail window on cave 1 and its page of that class.
    template <class Page>
    Page* openPage() {
        browser = openBrowser();
        if (!browser) return nullptr;
        window = openDetail(*browser, QStringLiteral("U"), 1);
        if (!window) return nullptr;
        for (QWidget* w : {window->OTPCAVEDETPAG4WIN, window->OTPCAVEDETPAG5WIN, window->OTPCAVEDETPAG6WIN})
            if (auto* p = qobject_cast<Page*>(w)) return p;
        return nullptr;
    }
    // The grid's row of the record made current and selected.
    static bool selectRecord(CAVEDETLINKPAGE& page, int recno) {
        KELBROWSER& g = *page.grid();
        for (int row = 0; row < g.ROWCOUNT(); ++row)
            if (g.recnoAt(row) == recno) {
                g.setCurrentIndex(g.gridModel()->index(row, 0));
                return g.SELECTIONROWCOUNT() > 0 && page.linkServer()->RECNO() == recno;
            }
        return false;
    }
    // The background the grid gives the record's row while it is not selected.
    static QColor rowBackground(CAVEDETLINKPAGE& page, int recno) {
        KELBROWSER& g = *page.grid();
        g.SELECTIONREMOVE();
        for (int row = 0; row < g.ROWCOUNT(); ++row)
            if (g.recnoAt(row) == recno) {
                const QVariant v = g.gridModel()->data(g.gridModel()->index(row, 1), Qt::BackgroundRole);
                return v.value<QColor>();
            }
        return QColor(Qt::transparent);
    }
    // Whether the record is still there and not deleted (a fresh handle).
    static bool liveRecord(const char* table, int recno) {
        xb::Table t(table, {xb::OpenMode::Shared});
        return t.used() && t.goTo(uint32_t(recno)) && !t.deleted();
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& b : script.boxes()) texts << b.request.text;
        return texts;
    }
    QString trashed(const QString& name) const {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/") + name;
    }

    QString recorder;
    std::unique_ptr<CAVEBROWSERWIN> browser;
    std::unique_ptr<CAVEDETMAINWIN> window;
};

}  // namespace linktest
