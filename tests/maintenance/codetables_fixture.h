#pragma once
// The code-table windows' tests: a program folder with the cave table and the four code tables made
// by the program's own definitions, a list window of any member opened offscreen (not shown), and
// its detail dialog run through the modal script.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/appobject.h"
#include "maintenance/codedetaildialog.h"
#include "maintenance/codelistwindow.h"
#include "maintenance/corsyswin.h"
#include "maintenance/landcodeswin.h"
#include "maintenance/perspwin.h"
#include "maintenance/typeentrwin.h"
#include "tables/choicelists.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "ui/kelbrowser.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace codestest {

using kv::codes::Kind;
using Record = std::map<std::string, std::string>;

// The application object with the choice lists read from the code tables, as the program's own.
class CodeApp : public MYAPP {
public:
    void FILLARRAYSCACYCODE() override { GLOACBCACYCODEACTIVE = kv::activeCountries(); }
    void FILLARRAYSCATYPEENTR() override { GLOACBCATYPEENTRACTIVE = kv::activeEntranceTypes(); }
    void FILLARRAYSCACORSYS() override { GLOACBCACORSYSACTIVE = kv::activeCoordinateSystems(); }
    void FILLARRAYSCAPERSPECT() override { GLOACBCAPERSPECTACTIVE = kv::activePerspectives(); }
};

inline std::unique_ptr<kv::CodeListWindow> makeList(Kind kind, QWidget* owner = nullptr) {
    switch (kind) {
        case Kind::Countries: return std::make_unique<LANDCODESWIN>(owner);
        case Kind::EntranceTypes: return std::make_unique<TYPEENTRWIN>(owner);
        case Kind::CoordinateSystems: return std::make_unique<CORSYSWIN>(owner);
        case Kind::Perspectives: return std::make_unique<PERSPECTWIN>(owner);
    }
    return nullptr;
}

// The member's table as a fresh handle reads it (deleted records left out): field -> trimmed text
// (UTF-8, logicals T/F).
inline std::vector<Record> liveRecords(const char* table) {
    std::vector<Record> all;
    xb::Table t(table, {xb::OpenMode::Shared});
    if (!t.used()) return all;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (t.deleted()) continue;
        Record rec;
        for (std::size_t f = 1; f <= t.fieldCount(); ++f) {
            std::string v = xb::cp1252ToUtf8(std::string(t.getRaw(f)));
            while (!v.empty() && v.back() == ' ') v.pop_back();
            while (!v.empty() && v.front() == ' ') v.erase(v.begin());
            rec[t.fieldName(f)] = v;
        }
        all.push_back(rec);
    }
    return all;
}

// The codes of a table in record order (deleted left out).
inline std::vector<std::string> codesOf(Kind kind) {
    const kv::codes::Member& m = kv::codes::member(kind);
    std::vector<std::string> codes;
    for (const Record& r : liveRecords(m.tableFile)) codes.push_back(r.at(m.codeField));
    return codes;
}

class CodeTableTest : public kvtest::AppObjectTest {
protected:
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    winlib::ModalScript script;
    QString dbf;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        auto app = std::make_unique<CodeApp>();
        app->GLOCPROGRAMDIR = KELAPPOBJ()->GLOCPROGRAMDIR;
        app->GLOOINIFILE = KELAPPOBJ()->GLOOINIFILE;
        app->GLOCLANGUAGE = KELAPPOBJ()->GLOCLANGUAGE;
        kv::registerAppObject(std::move(app));
        MYAPP* a = KELAPPOBJ();
        dbf = folder.path() + QStringLiteral("/DBFFiles/");
        QDir().mkpath(dbf);
        a->GLOCDBFFILESPATH = dbf;
        a->GLOCTEMPDIR = folder.path() + QStringLiteral("/Temp/");
        QDir().mkpath(a->GLOCTEMPDIR);
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 QFile::encodeName(dbf).toStdString());
    }

    void makeTables(std::vector<kvtest::Cave> caves = kvtest::numberedCaves(2), const kvtest::CodeTables& codes = {}) {
        ASSERT_EQ(kvtest::writeCaveFolder(dbf, {std::move(caves), true, codes}), "");
    }

    // The list window opened (post-initialised) but not shown.
    std::unique_ptr<kv::CodeListWindow> openList(Kind kind) {
        auto w = makeList(kind);
        w->ensurePostInit();
        w->resize(700, 400);
        return w;
    }

    std::vector<QString> boxTexts() const {
        std::vector<QString> texts;
        for (const winlib::AskedBox& b : script.boxes()) texts.push_back(b.request.text);
        return texts;
    }

    // What a run of the detail dialog saw: the boxes asked while it ran and whether it closed.
    struct DialogRun {
        std::vector<QString> boxes;
        bool closed = false;
        QString className, caption, codeText;
    };
    // The next detail dialog: post-initialised, filled by `fill`, saved with PBSAVE (when save).
    void onDetail(DialogRun& run, std::function<void(kv::CodeDetailDialog&)> fill, bool save = true) {
        script.onDialog([this, &run, fill = std::move(fill), save](QDialog& d) {
            auto& dd = dynamic_cast<kv::CodeDetailDialog&>(d);
            dd.ensurePostInit();
            run.className = QString::fromLatin1(dd.metaObject()->className());
            run.caption = dd.windowTitle();
            const std::size_t before = script.boxes().size();
            bool closed = false;
            QObject::connect(&dd, &kv::CodeDetailDialog::closedDown, &dd, [&closed] { closed = true; });
            if (fill) fill(dd);
            if (save) dd.PBSAVE();
            for (std::size_t i = before; i < script.boxes().size(); ++i)
                run.boxes.push_back(script.boxes()[i].request.text);
            run.closed = closed;
            run.codeText = dd.ODCSLECODE->text();
            return winlib::ModalScript::kUseDialogResult;
        });
    }
};

}  // namespace codestest
