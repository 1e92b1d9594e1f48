#pragma once
// The link editors' tests: a program folder with the cave table and its three link tables (cave key
// = position), the input-history table, a page that opens the editors (new or existing link, the
// cave key) and the page's link server, shared with automatic locking off as the pages open it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/appobject.h"
#include "links/linkowner.h"
#include "tables/servers.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace linkstest {

// The page an editor reads: its new-record flag and the cave key.
class FakePage : public kv::links::LinkEditorOwner {
public:
    bool isNew = false;
    double key = 1;
    QWidget page;
    bool newRecordFlag() const override { return isNew; }
    double caveKey() const override { return key; }
    QWidget* pageWidget() override { return &page; }
};

using Record = std::map<std::string, std::string>;

class LinkEditorTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    FakePage page;
    QString dbf;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        MYAPP* a = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        QDir().mkpath(dbf);
        a->GLOCDBFFILESPATH = dbf;
        a->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        QDir().mkpath(a->GLOCTEMPDIR);
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
        // Cave 1 with one link of each kind, cave 2 with none.
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(2);
        caves[0].imageLinks = caves[0].topoLinks = caves[0].docLinks = 1;
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {caves, true, {}}), "");
        ASSERT_TRUE(a->EDITSTRSRVOPEN());
    }
    void TearDown() override {
        if (MYAPP* a = KELAPPOBJ()) a->EDITSTRSRVCLOSE();
        AppObjectTest::TearDown();
    }

    // The page's server on its first record.
    template <class Server>
    std::unique_ptr<Server> openServer(bool readOnly = false) {
        auto s = std::make_unique<Server>(QVariant(), QVariant(true), QVariant(readOnly));
        EXPECT_TRUE(s->USED());
        s->setCONCURRENCYCONTROL(DBSERVER::ccNone);
        s->GOTOP();
        return s;
    }

    // Every record of the table as a fresh handle reads it: field name -> text (trimmed, UTF-8;
    // dates as YYYYMMDD, logicals T/F), with "*" for a record marked deleted.
    static std::vector<Record> records(const char* table) {
        std::vector<Record> all;
        xb::Table t(table, {xb::OpenMode::Shared});
        if (!t.used()) return all;
        for (uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            Record rec;
            for (std::size_t f = 1; f <= t.fieldCount(); ++f) {
                std::string v = xb::cp1252ToUtf8(std::string(t.getRaw(f)));
                while (!v.empty() && v.back() == ' ') v.pop_back();
                while (!v.empty() && v.front() == ' ') v.erase(v.begin());
                rec[t.fieldName(f)] = v;
            }
            if (t.deleted()) rec["*"] = "1";
            all.push_back(rec);
        }
        return all;
    }

    // The remembered strings of one window and control, as a fresh handle reads them.
    static std::vector<std::string> history(const char* window, const char* control) {
        std::vector<std::string> found;
        xb::Table t("EDITSTR", {xb::OpenMode::Shared});
        if (!t.used()) return found;
        for (uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            const auto trimmed = [&](const char* f) {
                std::string v(t.getRaw(t.fieldPos(f)));
                while (!v.empty() && v.back() == ' ') v.pop_back();
                return v;
            };
            if (!t.deleted() && trimmed("FWINDOW") == window && trimmed("FCONTROL") == control)
                found.push_back(trimmed("FSTRING"));
        }
        return found;
    }

    // The next file dialog chooses this file (or cancels for an empty name).
    void chooseFile(const QString& path) {
        script.onDialog([path](QDialog& d) {
            if (path.isEmpty()) return int(QDialog::Rejected);
            static_cast<QFileDialog&>(d).selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    // The texts of the boxes asked so far.
    std::vector<QString> boxTexts() const {
        std::vector<QString> texts;
        for (const winlib::AskedBox& b : script.boxes()) texts.push_back(b.request.text);
        return texts;
    }
    // A file in the program folder with bytes in it; its full name.
    QString makeFile(const QString& name, const QByteArray& bytes = "data") { return folder.write(name, bytes); }
};

}  // namespace linkstest
