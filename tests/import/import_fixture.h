#pragma once
// An installation on a temporary program folder (DBFFiles/, Temp/) with chosen caves, exchange sets
// written beside it by the cave-folder builder under the set's file names (or by python3-dbf), the
// import run driven with its boxes scripted, and the tables compared record for record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/importrun.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/dbf.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace importtest {

inline const std::vector<std::string>& liveTables() {
    static const std::vector<std::string> all{"CAVEMAIN",  "CAVEIMAG", "CAVETOPO", "CAVEDOCS",
                                              "COUNTRIES", "CORSYS",   "PERSPECT", "TYPEENTR"};
    return all;
}

// Every record of a table as text: the deletion flag, then each field.
inline std::vector<std::string> rowsOf(const std::string& path, bool liveOnly = false) {
    xb::SettingGuard<bool> all(xb::settings().deletedHidden, false);
    xb::Table t(path, {xb::OpenMode::Shared, true});
    std::vector<std::string> out;
    if (!t.used()) {
        ADD_FAILURE() << path << ": " << t.errorMessage();
        return out;
    }
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (liveOnly && t.deleted()) continue;
        std::string line = t.deleted() ? "*" : " ";
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) line += "\t" + xb::escapeText(xb::cp1252ToUtf8(t.getText(i)));
        out.push_back(line);
    }
    return out;
}

struct Sink : kv::import::LogSink {
    QStringList lines;
    QList<bool> errors;
    int stopAfterCaves = -1;  // closeAsked after that many records
    int asked = 0;
    std::function<void(const QString&)> onLine;
    void addLine(const QString& text, bool error) override {
        if (onLine) onLine(text);
        lines << text;
        errors << error;
    }
    bool closeAsked() override { return stopAfterCaves >= 0 && asked++ >= stopAfterCaves; }
};

inline std::optional<QByteArray> python(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForStarted(20000) || !p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        ADD_FAILURE() << "python3 " << args.join(u' ').toStdString() << " failed (are python3-dbf and python3-dbfread "
                      << "installed?): " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

inline QString peerScript(const char* name) { return QStringLiteral(KV_SOURCE_DIR "/tests/import/peers/") + name; }

// A set written by python3-dbf (peers/write_set.py) into the folder from its JSON; false, with a
// failure, when python3-dbf is missing or failed.
inline bool writeSetWithPythonDbf(const QString& dir, const QByteArray& json) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {peerScript("write_set.py"), dir});
    if (p.waitForStarted()) {
        p.write(json);
        p.closeWriteChannel();
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
    }
    ADD_FAILURE() << "python3-dbf is missing or failed: " << p.readAllStandardError().toStdString();
    return false;
}

// A cave of a set written by python3-dbf: its name, its history memo and its one image link.
struct PeerRow {
    QString name, history, imagePath;
};

class ImportTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        kvtest::AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        MYAPP* app = KELAPPOBJ();
        QDir(folder.path()).mkpath(QStringLiteral("DBFFiles"));
        QDir(folder.path()).mkpath(QStringLiteral("Temp"));
        app->GLOCDBFFILESPATH = folder.path() + QStringLiteral("/DBFFiles/");
        app->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        dbfFolder = app->GLOCDBFFILESPATH;
        xb::settings().defaultFolder = QFile::encodeName(dbfFolder).toStdString();
    }
    void TearDown() override {
        xb::settings().defaultFolder.clear();
        kvtest::AppObjectTest::TearDown();
    }

    // The live installation.
    void makeLive(const kvtest::CaveFolder& what) { ASSERT_EQ(kvtest::writeCaveFolder(dbfFolder, what), ""); }

    // An exchange set in its own folder: the tables written as an installation's, then given the
    // set's file names, their index files left out.
    // A set in its own folder written by python3-dbf, both tables in its code page (python3-dbf's
    // name); the mark poked over the cave table's when given.
    QString writePeerSet(const QString& name, const char* codepage, const std::vector<PeerRow>& rows, int mark = -1) {
        const QString dir = folder.path() + u'/' + name + u'/';
        QDir().mkpath(dir);
        QJsonArray caves, images;
        int key = 70;
        for (const PeerRow& r : rows) {
            caves.append(QJsonArray{key, QStringLiteral("P%1").arg(key), r.name, QStringLiteral("Han"), r.history});
            images.append(QJsonArray{key, r.imagePath, QStringLiteral("p%1.jpg").arg(key)});
            ++key;
        }
        const QJsonObject in{
            {"codepage", QString::fromLatin1(codepage)},
            {"caves", QJsonObject{{"spec", "CAINTKEY N(9,0); CANUMBER C(10); CANAME C(50); CALOCAL C(50); CAHISTORY M"},
                                  {"rows", caves}}},
            {"images", QJsonObject{{"spec", "IMINTKEY N(9,0); IMPATH C(254); IMNAME C(100)"}, {"rows", images}}}};
        if (!writeSetWithPythonDbf(dir, QJsonDocument(in).toJson())) return {};
        if (mark >= 0) {
            QFile f(dir + "KVCaveMain.DBF");
            EXPECT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(29) && f.write(QByteArray(1, char(mark))) == 1);
        }
        return dir + QStringLiteral("KVCaveMain.DBF");
    }

    QString makeSet(const QString& name, const kvtest::CaveFolder& what) {
        const QString dir = folder.path() + u'/' + name + u'/';
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        {
            xb::SettingGuard<std::string> there(xb::settings().defaultFolder, QFile::encodeName(dir).toStdString());
            EXPECT_EQ(kvtest::writeCaveFolder(dir, what), "");
        }
        static const std::map<QString, QString> names{
            {"CAVEMAIN.DBF", "KVCaveMain.DBF"},   {"CAVEMAIN.FPT", "KVCaveMain.FPT"},
            {"CAVEIMAG.DBF", "KVCaveImag.DBF"},   {"CAVETOPO.DBF", "KVCaveTopo.DBF"},
            {"CAVEDOCS.DBF", "KVCaveDocs.DBF"},   {"PERSPECT.DBF", "KVPerspect.DBF"},
            {"COUNTRIES.DBF", "KVCOUNTRIES.DBF"}, {"CORSYS.DBF", "KVCORSYS.DBF"},
            {"TYPEENTR.DBF", "KVTypeEntr.DBF"}};
        for (const QString& f : QDir(dir).entryList(QDir::Files)) {
            const auto it = names.find(f.toUpper());
            if (it == names.end()) QFile::remove(dir + f);
            else QFile::rename(dir + f, dir + it->second);
        }
        return dir + QStringLiteral("KVCaveMain.DBF");
    }

    // Every file of the table folder, for the cases that must change no byte.
    std::map<QString, QByteArray> liveBytes() const {
        std::map<QString, QByteArray> out;
        for (const QString& f : QDir(dbfFolder).entryList(QDir::Files)) {
            QFile file(dbfFolder + f);
            if (file.open(QIODevice::ReadOnly)) out[f] = file.readAll();
        }
        return out;
    }
    // The records of the eight tables that are not deleted.
    std::map<std::string, std::vector<std::string>> liveRows() const {
        std::map<std::string, std::vector<std::string>> out;
        for (const std::string& t : liveTables())
            if (QFile::exists(dbfFolder + QString::fromStdString(t) + QStringLiteral(".DBF"))) out[t] = rowsOf(t, true);
        return out;
    }

    // The run with its boxes answered: every information box with OK, the replace question with
    // replaceAnswer.
    kv::import::Result run(const QString& source, std::vector<uint32_t> selection, kv::import::Rule rule, Sink& sink,
                           int replaceAnswer = winlib::BoxYes, bool* prepared = nullptr) {
        kv::import::Seams seams;
        seams.now = [] { return QDateTime(QDate(2026, 12, 27), QTime(14, 5, 9)); };
        replace = replaceAnswer;
        kv::import::ImportRun r(source, std::move(selection), rule, seams);
        const bool ok = prepareAnswering(r);
        if (prepared) *prepared = ok;
        if (!ok) return r.result();
        return r.execute(sink);
    }

    bool prepareAnswering(kv::import::ImportRun& r) {
        // Answers in the order the boxes come: 4226 OK, then (replace) the question.
        script.clear();
        script.answer(winlib::BoxOk);
        script.answer(replace);
        script.answer(winlib::BoxOk);
        return r.prepare();
    }

    std::vector<uint32_t> all(uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 1; i <= n; ++i) v.push_back(i);
        return v;
    }
    // The boxes shown, as caption: text.
    QStringList boxes() const {
        QStringList out;
        for (const winlib::AskedBox& b : script.boxes())
            out << b.request.caption + QStringLiteral(": ") + b.request.text;
        return out;
    }
    QStringList errorBoxes() const {
        QStringList out;
        for (const winlib::AskedBox& b : script.boxes())
            if (b.request.caption == QLatin1String("ERROR")) out << b.request.text;
        return out;
    }

    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    winlib::ModalScript script;
    QString dbfFolder;
    int replace = winlib::BoxYes;
};

}  // namespace importtest
