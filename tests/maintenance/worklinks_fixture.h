#pragma once
// The link maintenance tests: a program folder with the cave table (two caves) and its three link
// tables made by the program's own definitions, linked files under it, a destination outside it,
// and the rows of each link table as the engine reads them back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

#include "common/appobject.h"
#include "tables/definitions.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "tests/support/tempfolder.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace worklinkstest {

// One link record; the table's prefix (IM, TP, DC) goes in front of the field names.
struct LinkRow {
    std::string path, name;
    int key = 1;
    bool web = false;
    std::string descr = "a link";
};

class WorkLinksTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    QString program, dbf;
    kvtest::TempFolder outside;  // destinations and sources away from the program folder

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        MYAPP* a = KELAPPOBJ();
        program = a->GLOCPROGRAMDIR;
        dbf = program + QStringLiteral("DBFFiles/");
        QDir().mkpath(dbf);
        a->GLOCDBFFILESPATH = dbf;
        a->GLOCTEMPDIR = program + QStringLiteral("Temp/");
        QDir().mkpath(a->GLOCTEMPDIR);
        QDir().mkpath(program + QStringLiteral("KVSave"));
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
    }

    void makeLinks(const std::vector<LinkRow>& images, const std::vector<LinkRow>& topo = {},
                   const std::vector<LinkRow>& docs = {}) {
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {kvtest::numberedCaves(2), true, {}}), "");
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
            if (prefix == "DC") t.putLogical("DCWEBLINK", r.web);
        }
        t.commit();
    }
    // The stored folder of a record, trimmed (a fresh handle).
    static std::string storedFolder(const char* table, const char* field, int recno) {
        xb::Table t(table, {xb::OpenMode::Shared});
        if (!t.used() || !t.goTo(uint32_t(recno))) return "?";
        std::string s = xb::cp1252ToUtf8(t.getString(field));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // A file under the program folder (relative) or anywhere (absolute), with its folders.
    static QString writeFile(const QString& path, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& b : script.boxes()) texts << b.request.text;
        return texts;
    }
};

}  // namespace worklinkstest
