#pragma once
// The save's tests: a program folder with its settings file, the language library, a cave table
// made and indexed by the program's own definitions (cave key = position unless given), and the
// input-history table open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "cavedetail/cavesave.h"
#include "common/appobject.h"
#include "common/editstr.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/cavedetail/cavesave_form.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace cavesavetest {

// A stored cave: its key (also its number), its name, status "O", and whether it is deleted.
inline kvtest::Cave stored(int key, const std::string& name, bool deleted = false) {
    return {.number = std::to_string(key), .name = name, .status = "O", .key = key, .deleted = deleted};
}

class CaveSaveTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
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
        kv::cavesave::hooks() = {};
    }
    void TearDown() override {
        kv::cavesave::hooks() = {};
        if (KELAPPOBJ()) KELAPPOBJ()->EDITSTRSRVCLOSE();
        AppObjectTest::TearDown();
    }

    // The cave table with these caves, indexed (the tags leave deleted records out).
    void makeCaves(const std::vector<kvtest::Cave>& caves) {
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {caves, false, {}}), "");
    }
    void makeCaves(int count) {
        std::vector<kvtest::Cave> caves;
        for (int i = 1; i <= count; ++i) caves.push_back(stored(i, "Cave " + std::to_string(i)));
        makeCaves(caves);
    }
    void openHistory() { ASSERT_TRUE(KELAPPOBJ()->EDITSTRSRVOPEN()); }

    // A fresh reader of the stored table.
    std::unique_ptr<xb::Table> reader() {
        auto t = std::make_unique<xb::Table>("CAVEMAIN");
        EXPECT_TRUE(t->used()) << t->errorMessage();
        return t;
    }
    // A record's stored bytes, and every record's.
    std::string recordBytes(uint32_t recno) {
        std::string image;
        reader()->readRecord(recno, image);
        return image;
    }
    QByteArray tableBytes() const {
        QFile f(dbf + QStringLiteral("CAVEMAIN.DBF"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    uint32_t recCount() { return reader()->recCount(); }
    static QString text(const xb::Table& t, const char* field) { return winlib::fieldText(t.getText(field)); }

    // The save of a new cave (or of an existing one at recno).
    kv::cavesave::Result saveNew(Form& form, DBSERVER* grid = nullptr) {
        kv::cavesave::Context c;
        c.gridServer = grid;
        c.newRecord = true;
        return kv::cavesave::save(form, c);
    }
    kv::cavesave::Result saveExisting(Form& form, long recno, DBSERVER* grid = nullptr) {
        kv::cavesave::Context c;
        c.gridServer = grid;
        c.caveRecNo = recno;
        return kv::cavesave::save(form, c);
    }
    // The form of an existing cave: valid, with the key field holding its key.
    static Form existing(int key, const QString& name) {
        Form f = Form::valid(name);
        f.number(QStringLiteral("SLECAINTKEY"), key);
        return f;
    }
};

}  // namespace cavesavetest
