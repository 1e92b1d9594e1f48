/*
 * Builds a small cave database in the test's folder, opens servers on it, runs one export and
 * keeps the log lines, hook calls and message boxes where a test can check them. A test first
 * calls makeTables, which writes and indexes the tables and ends in openServers; run then ties
 * sources() and the hooks to the members and hands them to runExport. The selection is read
 * through lambdas while the export walks, so it can be changed up to the call of run. Clock,
 * converter and settings are shared by the whole process and have to be put back after each test.
 */
#pragma once
// The export tests' folder: a program folder with the cave table, its link tables and the code tables
// (the coordinate-system table with converter codes), servers on them as the cave table window holds
// them, a selection of record numbers and a log that records every line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/appobject.h"
#include "common/clock.h"
#include "common/coordconvert.h"
#include "output/exportrun.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace exporttest {

using kv::output::ExportEnd;
using kv::output::ExportKind;
using kvtest::Cave;

// One CAVEIMAG record. The key goes into IMINTKEY, which ties the link to the cave with that
// CAINTKEY.
struct ImageLink {
    int key;
    std::string path, name, description, date, author;  // date YYYYMMDD or empty
};

// One CorSys record; code fills both CSCODE and CSDESCUK, and zone goes into CSINDEX.
struct System {
    std::string code, converterCode;
    int zone = 0;
};

// The log as a list of lines; the user stops the walk before cave number stopBefore (from 1).
class RecordedLog : public kv::output::ExportLog {
public:
    struct Line {
        QString text;
        bool error;
    };
    // The run owns the log through a unique_ptr, so the results go by reference into fixture
    // members that outlive it.
    explicit RecordedLog(std::vector<Line>& lines, bool& finished, int stopBefore)
        : lines_(lines), finished_(finished), stopBefore_(stopBefore) {}
    void addLine(const QString& text, bool error) override { lines_.push_back({text, error}); }
    // With stopBefore 2 the first call counts 1 and answers false, the second counts 2 and answers
    // true, so one cave gets through. With 0 the walk is never stopped and nothing is counted.
    bool closeAsked() const override { return stopBefore_ > 0 && ++asked_ >= stopBefore_; }
    void finished() override { finished_ = true; }

private:
    std::vector<Line>& lines_;
    bool& finished_;
    int stopBefore_;
    // Mutable because closeAsked is const but has to count its calls.
    mutable int asked_ = 0;
};

class ExportTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    // A pointer because its value, the dbf path, is worked out only in SetUp; the guards below
    // take constants.
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    xb::SettingGuard<xb::DateOrder> dateOrder{xb::settings().dateOrder, xb::DateOrder::DMY};
    xb::SettingGuard<bool> century{xb::settings().century, true};
    winlib::ModalScript script;
    QString dbf, temp;

    std::unique_ptr<CAVEMAINSRV> caves;
    std::unique_ptr<CAVEIMAGSRV> images;
    std::unique_ptr<CAVETOPOSRV> topos;
    std::unique_ptr<CAVEDOCSSRV> docs;
    std::vector<int> rows;  // the selection
    // Index in rows of the record that nextRow hands out next.
    std::size_t at = 0;

    std::vector<RecordedLog::Line> log;
    QString logCaption, logName;
    bool finished = false;
    // Read when the run opens its log, so it must be set before run; it keeps its value for later
    // runs.
    int stopBefore = 0;
    int walking = 0, hourglass = 0;  // how often each was switched on
    // The last state the walking hook was given; it has to be false again after a run, a stopped
    // one too.
    bool walkingNow = false;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        MYAPP* a = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        temp = folder.path() + QStringLiteral("/Temp/");
        QDir().mkpath(dbf);
        QDir().mkpath(temp);
        a->GLOCDBFFILESPATH = dbf;
        a->GLOCTEMPDIR = temp;
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
        // A fixed time lets the log's closing line, which carries time and date, be compared as a
        // whole.
        kv::setClock([] { return QDateTime(QDate(2026, 12, 27), QTime(14, 5, 9)); });
    }
    // The servers go first, while their folder and the settings are still in place. A clock or
    // converter left behind would reach into the next test.
    void TearDown() override {
        closeServers();
        kv::setClock({});
        kv::setCoordConverter({});
        kv::setCoordConvertFolder(nullptr);
        AppObjectTest::TearDown();
    }

    // Needed before a test changes table files directly or lets another program read them. Calling
    // it twice does no harm, as resetting an empty pointer does nothing.
    void closeServers() {
        caves.reset();
        images.reset();
        topos.reset();
        docs.reset();
    }

    void makeTables(std::vector<Cave> list, const std::vector<ImageLink>& links = {},
                    const std::vector<System>& systems = {{"BE72", "BE_LAMBERT72"}}) {
        kvtest::CaveFolder what;
        what.caves = std::move(list);
        what.codes = kvtest::CodeTables{};
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, what), "");
        ASSERT_TRUE(CREATECORSYS(dbf + QStringLiteral("CorSys.dbf"))) << kv::lastDefinitionError();
        {
            // The block ends the exclusive hold on the table before the reindex and the servers
            // need the same file.
            xb::Table t("CorSys.dbf", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used());
            for (const System& s : systems) {
                t.append();
                t.putString("CSCODE", s.code);
                t.putString("CSDESCUK", s.code);
                t.putString("CSCONVCDE", s.converterCode);
                t.putNumber("CSINDEX", s.zone);
            }
            t.commit();
        }
        ASSERT_TRUE(REINDEXCORSYS()) << kv::lastDefinitionError();
        if (!links.empty()) {
            {
                xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
                ASSERT_TRUE(t.used());
                for (const ImageLink& l : links) {
                    t.append();
                    t.putNumber("IMINTKEY", l.key);
                    t.putString("IMPATH", l.path);
                    t.putString("IMNAME", l.name);
                    t.putString("IMDESCR", l.description);
                    t.putString("IMAUTHOR", l.author);
                    // An empty date leaves the field blank; any other text must be a valid date,
                    // since the parse result is dereferenced directly.
                    if (!l.date.empty()) t.putDate("IMDATE", *xb::parseDtos(l.date));
                }
                t.commit();
            }
            ASSERT_TRUE(REINDEXCAVEIMAG()) << kv::lastDefinitionError();
        }
        openServers();
    }

    // Also sets the selection back to all records, so a test with its own rows must set them after
    // this call.
    void openServers() {
        caves = std::make_unique<CAVEMAINSRV>();
        ASSERT_TRUE(caves->USED());
        images = std::make_unique<CAVEIMAGSRV>();
        topos = std::make_unique<CAVETOPOSRV>();
        docs = std::make_unique<CAVEDOCSSRV>();
        ASSERT_TRUE(images->USED() && topos->USED() && docs->USED());
        images->SETORDER(QStringLiteral("CaveImagX1"));
        topos->SETORDER(QStringLiteral("CaveTopoX1"));
        docs->SETORDER(QStringLiteral("CaveDocsX1"));
        rows.clear();
        // Record numbers start at 1, which leaves 0 free as the end mark in sources().
        for (int r = 1; r <= caves->RECCOUNT(); ++r) rows.push_back(r);
    }

    // A converter that answers from a table of X texts: the latitude and longitude texts, or a
    // result; a blank source code gives 90, as the converter does.
    struct Answer {
        QString x;
        int result;
        QString latitude, longitude;
    };
    // X is compared as exact text, so an answer must be spelled as the export passes it. An X that
    // is not listed gives 4, and a result other than 0 leaves both output texts untouched.
    void fakeConverter(std::vector<Answer> answers) {
        kv::setCoordConverter([answers](const QString& source, const QString&, const QString& x, const QString&,
                                        QString& lat, QString& lon, int, QString&, int) {
            if (source.trimmed().isEmpty()) return 90;
            for (const Answer& a : answers)
                if (a.x == x) {
                    if (a.result == 0) {
                        lat = a.latitude;
                        lon = a.longitude;
                    }
                    return a.result;
                }
            return 4;
        });
    }

    // The servers are passed as plain pointers and stay the fixture's, so they must be open until
    // the run returns.
    kv::output::ExportSources sources() {
        kv::output::ExportSources s;
        s.caves = caves.get();
        s.images = images.get();
        s.topos = topos.get();
        s.docs = docs.get();
        // Rewinds the selection: rows {2, 1} gives 2 here, then 1 and 0 from nextRow. An empty
        // selection gives 0 at once.
        s.firstRow = [this] {
            at = 0;
            return rows.empty() ? 0 : rows[at++];
        };
        s.nextRow = [this] { return at < rows.size() ? rows[at++] : 0; };
        return s;
    }

    // Clears only the log and the finished flag. The counters, stopBefore and the boxes in script
    // carry over, so a test with several runs clears the script itself.
    ExportEnd run(ExportKind kind, const QString& destination, kv::output::ExportOptions options = {}) {
        log.clear();
        finished = false;
        kv::output::ExportHooks hooks;
        hooks.openLog = [this](const QString& caption, const QString& name) {
            logCaption = caption;
            logName = name;
            return std::unique_ptr<kv::output::ExportLog>(std::make_unique<RecordedLog>(log, finished, stopBefore));
        };
        hooks.walking = [this](bool on) {
            // Adds 1 for on and 0 for off, so only the switching on is counted.
            walking += on;
            walkingNow = on;
        };
        hooks.hourglass = [this](bool on) { hourglass += on; };
        return kv::output::runExport(kind, destination, options, sources(), hooks);
    }

    QStringList logTexts() const {
        QStringList t;
        for (const auto& l : log) t << l.text;
        return t;
    }
    QStringList errorTexts() const {
        QStringList t;
        for (const auto& l : log)
            if (l.error) t << l.text;
        return t;
    }
    QStringList boxTexts() const {
        QStringList t;
        for (const winlib::AskedBox& b : script.boxes()) t << b.request.text;
        return t;
    }
    // A file that is missing or cannot be opened gives the same empty array as an empty file.
    QByteArray bytes(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A peer program's output; nullopt (and a test failure) when it is missing or fails.
inline std::optional<QByteArray> peer(const QString& program, const QStringList& args, QByteArray* errors = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " is not installed";
        return std::nullopt;
    }
    // Closes the program's input, so one that reads it sees the end instead of waiting.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QByteArray err = p.readAllStandardError();
    if (errors) *errors = err;
    // A non-zero exit code is also how cmp reports a difference and how Python reports a failed
    // assert, so callers need only check for a value.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << err.toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

inline QString python3() { return QStringLiteral("/usr/bin/python3"); }

}  // namespace exporttest
