#pragma once
// A program folder with the eight tables made by the program's definitions, a main window as
// GLOOSHELL and backup generations made by the table upkeep, for the restore tests.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <string>

#include "common/appobject.h"
#include "common/files.h"
#include "common/settings.h"
#include "maintenance/restorerun.h"
#include "shell/hoofdshellwin.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_integrity.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace restoretest {

// The tables as the definitions spell them in a folder written by the cave-folder builder.
inline const char* const kLiveTables[] = {"CAVEMAIN.DBF",  "CAVEIMAG.DBF", "CAVETOPO.DBF", "CAVEDOCS.DBF",
                                          "countries.dbf", "Perspect.dbf", "TypeEntr.dbf", "CorSys.dbf"};

// Caves named after a label, so that each generation is told apart by its rows.
inline kvtest::CaveFolder caves(const std::string& label, int count, int links = 1) {
    kvtest::CaveFolder f;
    for (int i = 1; i <= count; ++i) {
        kvtest::Cave c{
            .number = label + std::to_string(i), .name = label + " cave " + std::to_string(i), .status = "O"};
        c.texts["CAHISTORY"] = "Found by the " + label + " team\r\nsecond line";
        c.imageLinks = links;
        c.docLinks = links;
        f.caves.push_back(c);
    }
    f.codes = kvtest::CodeTables{};
    f.codes->countries.push_back({label.substr(0, 2), label + " land"});
    return f;
}

// Every record of a table as text: the deletion flag and each field.
inline std::string rows(const QString& path) {
    xb::SettingGuard<bool> noIndex(xb::settings().autoOpenStructural, false);
    xb::Table t(QFile::encodeName(path).toStdString(), {xb::OpenMode::Shared, true});
    if (!t.used()) return "not open: " + t.errorMessage();
    std::string out;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        out += t.deleted() ? "*" : " ";
        for (std::size_t i = 1; i <= t.fieldCount(); ++i)
            out += "|" + (t.fieldType(i) == 'M' ? t.getMemo(i) : t.getText(i));
        out += "\n";
    }
    return out;
}

inline QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

class RestoreTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        program = folder.path() + u'/';
        tables = program + QStringLiteral("DBFFiles/");
        save = program + QStringLiteral("KVSave/");
        ASSERT_TRUE(QDir().mkpath(tables));
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("Temp/Thumbnails")));
        MYAPP* app = KELAPPOBJ();
        app->GLOCDBFFILESPATH = tables;
        app->GLOCTEMPDIR = program + QStringLiteral("Temp/");
        savedFolder = xb::settings().defaultFolder;
        xb::settings().defaultFolder = QFile::encodeName(tables).toStdString();
        savedStructural = xb::settings().autoOpenStructural;
        xb::settings().autoOpenStructural = false;
        ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 5)), "");
    }
    void TearDown() override {
        kv::setRestoreFault({});
        shell.reset();
        xb::settings().defaultFolder = savedFolder;
        xb::settings().autoOpenStructural = savedStructural;
        AppObjectTest::TearDown();
    }

    // The main window the window and the restore call by name.
    void withShell() {
        shell = std::make_unique<HOOFDSHELLWIN>(nullptr);
        KELAPPOBJ()->GLOOSHELL = shell.get();
    }
    // Writes the label's caves as the live tables and makes the next generation of them; its number.
    QString generation(const std::string& label, int count = 5, int links = 1) {
        EXPECT_EQ(kvtest::writeCaveFolder(tables, caves(label, count, links)), "");
        EXPECT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
        return seqNr();
    }
    QString seqNr() { return ini().readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr); }

    // The live tables' DBF and FPT bytes.
    std::map<QString, QByteArray> liveFiles() const {
        std::map<QString, QByteArray> out;
        for (const QString& f : QDir(tables).entryList(QDir::Files | QDir::System | QDir::Hidden))
            if (f.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive) ||
                f.endsWith(QStringLiteral(".FPT"), Qt::CaseInsensitive))
                out[f] = bytes(tables + f);
        return out;
    }
    // Every file of the table folder (leftovers show here).
    QStringList tableFolderFiles() const {
        return QDir(tables).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }
    // The records of every live table.
    std::map<std::string, std::string> liveRows() const {
        std::map<std::string, std::string> out;
        for (const char* t : kLiveTables) out[t] = rows(tables + QLatin1String(t));
        return out;
    }

    kv::RestoreServices services() {
        kv::RestoreServices s;
        s.backup = [] { return kv::upkeep::createKvFileBackup(nullptr); };
        s.upgrade = [] { kv::upkeep::convertDbf(nullptr, true); };
        return s;
    }
    kv::RestoreResult restore(const QString& nn) {
        return kv::restoreGeneration(save, tables, nn + QStringLiteral("CaveMain.DBF"), services());
    }

    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    QString program, tables, save;
    std::string savedFolder;
    bool savedStructural = false;
    std::unique_ptr<HOOFDSHELLWIN> shell;
};

}  // namespace restoretest
