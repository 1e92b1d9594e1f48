/*
 * Builds a small program folder for each test, drives the report runtime over it and reads the
 * output back through outside tools. SetUp points the application's paths and language at the
 * test's folder and registers the cave source. A test then calls makeCaves, which writes the
 * tables and the print selection, and run, which takes one report from chooseReport to endReport;
 * fillPrint and addImages change the tables in between. The free functions turn what a peer prints
 * into page counts, orientation and page texts.
 */
#pragma once
// The report tests' program folder: twelve caves with accents, long memos and links (X and Y in
// kilometres), the print selection in an order of its own, the shipped layouts copied in, and the
// peers (pdftotext, pdfinfo, pdftoppm, unrtf) run on what the runtime wrote.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/appobject.h"
#include "common/files.h"
#include "common/texts.h"
#include "output/printsource.h"
#include "report/kit.h"
#include "report/layout.h"
#include "report/render.h"
#include "tables/definitions.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace reporttest {

// A peer's output; a missing peer fails the test.
inline QByteArray runPeer(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " is missing (poppler-utils, unrtf)";
        return {};
    }
    // QProcess gathers the output while it waits, so a long text doesn't block the peer. The wait
    // ends after 60 seconds, and the exit code goes to the caller unjudged.
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// Takes the number from pdfinfo's "Pages:" line. A file pdfinfo can't read gives no such line and
// so -1, which no real page count equals.
inline int pdfPages(const QString& pdf) {
    const QString info = QString::fromUtf8(runPeer(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline bool pdfLandscape(const QString& pdf) {
    const QString info = QString::fromUtf8(runPeer(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    // A4 on its side is about 842 x 595 points, so the width is the greater. Without a size line
    // the answer is false, the same as for portrait.
    return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

// The text of each page.
inline QStringList pdfText(const QString& pdf) {
    QStringList pages =
        QString::fromUtf8(runPeer(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})).split(u'\f');
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty. Dropping it makes the list's size the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Turns each run of white space, line breaks too, into one space, so a sentence wrapped over
// several lines is found by a plain contains.
inline QString squeezed(QString s) {
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// Memo sentences: numbered, so each one is found whole or not at all.
inline QString sentence(int cave, int k) {
    return QStringLiteral("Passage %1 of cave %2 goes on past the sump towards the north.").arg(k).arg(cave);
}

class ReportTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    QString dbf, images;
    QByteArray savedHome;
    static constexpr int kCaves = 12;
    // The print selection: every cave in an order of its own, a missing key and a deleted cave.
    std::vector<int> printKeys{7, 3, 12, 1, 9, 999, 2, 11, 4, 10, 5, 13, 6, 8};

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        MYAPP* app = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        images = folder.path() + QStringLiteral("/Images/");
        QDir().mkpath(dbf);
        QDir().mkpath(images);
        QDir().mkpath(folder.path() + QStringLiteral("/Temp"));
        app->GLOCDBFFILESPATH = dbf;
        app->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        app->GLOCLANGUAGEDLL = QStringLiteral("KVENGLISH.DLL");
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
        // Read before the variable is changed. qgetenv gives a null array for an unset variable
        // and an empty one for a variable set to nothing, and TearDown tells the two apart to put
        // back the right state.
        savedHome = qgetenv("KORVELLA_HOME");
        qputenv("KORVELLA_HOME", QFile::encodeName(folder.path() + u'/'));
        kv::setLanguageFolder(QStringLiteral(KV_PROGRAM_DIR));
        for (const char* name : {"CaveDet.RRW", "CaveLst.RRW", "CaveSvy.RRW", "CaveCom.RRW"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(name),
                                    folder.file(QLatin1String(name))));
        kv::output::registerReportSource();
        app->UPDATERRWINI();
    }
    void TearDown() override {
        kv::setLanguageFolder(QString());
        if (savedHome.isNull()) qunsetenv("KORVELLA_HOME");
        else qputenv("KORVELLA_HOME", savedHome);
        report::setKit(nullptr);
        AppObjectTest::TearDown();
    }

    static QString number(int i) { return QStringLiteral("N-%1").arg(i, 2, 10, QChar(u'0')); }
    static QString name(int i) { return QStringLiteral("Gouffre de l'Été n°%1").arg(i); }
    static QString memo(int cave, int sentences) {
        QStringList s;
        for (int k = 1; k <= sentences; ++k) s << sentence(cave, k);
        return s.join(u' ');
    }

    // The caves; cave 13 exists and is deleted. Cave 1 has the longest memos (more than a page).
    void makeCaves(int count = kCaves + 1) {
        std::vector<kvtest::Cave> caves;
        for (int i = 1; i <= count; ++i) {
            kvtest::Cave c;
            c.number = number(i).toStdString();
            c.name = name(i).toStdString();
            c.status = i % 2 ? "O" : "X";
            c.country = i % 3 ? "BE" : "FR";
            // Eighths and halves are exact in binary, so cave 1's x of 151.125 prints as 151.1250
            // with no rounding to allow for.
            c.x = 150.125 + i;
            c.y = 165.5 + i;
            c.z = 300 + i;
            // Plain multiples make totals easy to work out: the depths 10 to 120 of caves 1 to 12
            // add up to 780, and to 6240 when each cave is selected eight times.
            c.numbers = {{"CADEPTH", 10.0 * i}, {"CADEV", 100.0 * i}, {"CADEPTH2", 1.5 * i}, {"CADEV2", 2.5 * i}};
            c.texts = {
                {"CALOCAL", "Sainte-Anne-É " + std::to_string(i)},
                {"CAPROVDEP", "Namur"},
                {"CASYSTEM", "Réseau " + std::to_string(i)},
                {"CADESCRIP", (memo(i, i == 1 ? 160 : 12) + QStringLiteral("\r\nEntry costs 5 €.")).toStdString()},
                {"CAACCESS", "Ask the farmer.\r\nSecond line of access."},
                {"CAMETINF", ("Metrics note of cave " + std::to_string(i)).c_str()}};
            // Cave 13 is filled in like the others and its key is in printKeys, so a report that
            // ignored the deletion mark would show it. With a count below 13 no cave is deleted.
            c.deleted = i == 13;
            caves.push_back(c);
        }
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {caves, true, kvtest::CodeTables{}}), "");
        fillPrint(printKeys);
    }

    // Replaces the whole selection: the table is made if it isn't there, emptied, then filled in
    // the order of keys, duplicates included. That order is the one the reports are checked
    // against.
    void fillPrint(const std::vector<int>& keys) {
        if (!QFile::exists(dbf + QStringLiteral("CAPRINT.DBF"))) {
            ASSERT_TRUE(CREATECAPRINT());
        }
        xb::Table t("CAPRINT", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used());
        t.zap();
        for (int k : keys) {
            t.append();
            t.putNumber("PRINTKEY", k);
        }
        t.commit();
    }
    // Image links of a cave: {stored path, name, description}.
    void addImages(int cave, const std::vector<std::array<QString, 3>>& rows) {
        xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used());
        for (const auto& r : rows) {
            t.append();
            t.putNumber("IMINTKEY", cave);
            // The table holds Windows-1252 while toStdString gives UTF-8, so the texts are
            // converted on the way in.
            t.putString("IMPATH", xb::utf8ToCp1252(r[0].toStdString()));
            t.putString("IMNAME", xb::utf8ToCp1252(r[1].toStdString()));
            t.putString("IMDESCR", xb::utf8ToCp1252(r[2].toStdString()));
        }
        t.commit();
        // The table is open exclusively here, so it is closed before REINDEXCAVEIMAG works on it.
        t.close();
        ASSERT_TRUE(REINDEXCAVEIMAG());
    }
    // The runtime's run, as the print window makes it, into a file.
    struct Run {
        int result = 0;
        char letter = 0;
        QString message;
    };
    Run run(const QString& layout, const QString& dest, const QString& out, const QString& parm2 = QStringLiteral("0"),
            const QString& language = QStringLiteral("KVENGLISH.DLL"),
            const QString& title = QStringLiteral("Inventory 2026")) {
        report::Kit& k = report::runtimeKit();
        Run r;
        const QString path = folder.file(layout);
        const int h = k.chooseReport(QStringLiteral("Korvella"), QString(), 0, path, int(path.size()));
        // No handle means the layout did not open. The Run goes back with its defaults, result 0
        // and letter 0, and there is no report to end.
        if (!h) return r;
        k.setUserParam(h, QStringLiteral("PARM1"), title);
        k.setUserParam(h, QStringLiteral("PARM2"), parm2);
        k.setUserParam(h, QStringLiteral("PARM3"), KELAPPOBJ()->GLOCPROGRAMDIR);
        k.setUserParam(h, QStringLiteral("PARM4"), language);
        k.setMasterTableName(h, dbf + QStringLiteral("CAPRINT.DBF"));
        k.setDataDir(h, u'\'' + dbf + u'\'');
        k.setDisplayErrors(h, 1);
        k.setDisplayStatus(h, 1);
        k.setIndexExtension(h, 5);
        k.setWriteAllow(h, 1);
        // PDF is reached through a printer name, with a blank as the destination; other values of
        // dest, such as T or RTF, are passed on as they are.
        if (dest == u"PDF") {
            k.setOutputDest(h, QStringLiteral(" "));
            k.setPrinter(h, QStringLiteral("R&R PDF Export"));
        } else {
            k.setOutputDest(h, dest);
        }
        k.setOutputFile(h, out);
        std::int32_t letter = 0, second = 0;
        char message[200] = {};
        r.result = k.execRuntime(h, 1, 1, &letter, &second, message, 200);
        r.letter = char(letter);
        r.message = QString::fromUtf8(message);
        // The letter and the message are already copied into r, so nothing is needed from the
        // handle after this.
        k.endReport(h);
        return r;
    }
};

// A picture of one colour, written as a file.
inline void writeImage(const QString& path, QColor colour, QSize size, const char* format) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path, format)) << path.toStdString();
}

}  // namespace reporttest
