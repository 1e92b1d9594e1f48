// The re-index run over the eight tables, and the navigation bar's command with its test first.
#include <QDir>
#include <QWidget>

#include "common/settings.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "upkeep_support.h"
#include "winlib/modal.h"
#include "xbase/table.h"

#include <functional>

namespace {

// Pairs the bare table name, as xb::Table takes it, with the function that creates the file from a
// full path.
struct Def {
    const char* name;
    bool (*create)(const QString&);
};
const Def kTables[] = {{"CAVEMAIN", CREATECAVEMAIN}, {"CAVEIMAG", CREATECAVEIMAG},   {"CAVETOPO", CREATECAVETOPO},
                       {"CAVEDOCS", CREATECAVEDOCS}, {"COUNTRIES", CREATECOUNTRIES}, {"PERSPECT", CREATEPERSPECT},
                       {"TYPEENTR", CREATETYPEENTR}, {"CORSYS", CREATECORSYS}};

class UpkeepReindex : public upkeeptest::UpkeepTest {
protected:
    // The eight tables with three records each, the second marked deleted.
    void makeTables() {
        for (const Def& d : kTables) {
            ASSERT_TRUE(d.create(tables + QLatin1String(d.name) + QStringLiteral(".DBF"))) << d.name;
            // Opened by bare name, which resolves through the default folder that SetUp points at
            // the table folder.
            xb::Table t(d.name, {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            for (int r = 1; r <= 3; ++r) {
                ASSERT_TRUE(t.append());
                // Marks the record just appended. It stays in the file and in the record count
                // until the table is packed.
                if (r == 2) t.deleteRecord();
            }
            t.close();
        }
    }
    // Counts deleted records too, so a table from makeTables gives 3 before packing and 2 after. A
    // table that cannot be opened gives 0, which no check here expects.
    static uint32_t records(const char* name) {
        xb::Table t(name, {xb::OpenMode::Shared, true});
        return t.used() ? t.recCount() : 0;
    }
    // The texts in the order the boxes were shown, so a comparison with a list also checks the
    // sequence and that no further box came up.
    static QStringList texts(const winlib::ModalScript& s) {
        QStringList out;
        for (const auto& b : s.boxes()) out << b.request.text;
        return out;
    }
};

TEST_F(UpkeepReindex, EveryTableIsPackedAndIndexed) {
    makeTables();
    QDir().mkpath(temp + QStringLiteral("Thumbnails/sub"));
    QFile thumb(temp + QStringLiteral("Thumbnails/1.jpg"));
    ASSERT_TRUE(thumb.open(QIODevice::WriteOnly));
    thumb.close();
    winlib::ModalScript script;
    kv::upkeep::callReindex(nullptr);
    EXPECT_EQ(texts(script), QStringList{KELTXT(3518)});
    EXPECT_EQ(script.boxes().back().request.caption, KELTXT(3514));
    for (const Def& d : kTables) {
        EXPECT_EQ(records(d.name), 2u) << d.name << ": the deleted record is gone";
        // The peer prints one line per record, deleted ones included, and escapes line breaks
        // within memos. Two line feeds therefore mean two records left in the file, not just one
        // hidden.
        EXPECT_EQ(dbfread(tables + QLatin1String(d.name) + QStringLiteral(".DBF")).count(u'\n'), 2) << d.name;
    }
    EXPECT_TRUE(QFile::exists(tables + QStringLiteral("CAVEMAIN.CDX")));
    // The cache files are gone after the image links were packed; a folder is none of them.
    EXPECT_EQ(
        QDir(temp + QStringLiteral("Thumbnails")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList{QStringLiteral("sub")});
}

TEST_F(UpkeepReindex, ATableOpenElsewhereFailsAloneAndTheRunGoesOn) {
    makeTables();
    // Stays open until the test ends, so the run cannot get this table exclusively. The shared
    // open in records() still works beside it.
    xb::Table open("CAVEIMAG", {xb::OpenMode::Shared});
    ASSERT_TRUE(open.used());
    QFile::remove(tables + QStringLiteral("CORSYS.DBF"));
    winlib::ModalScript script;
    kv::upkeep::callReindex(nullptr);
    // The fixed text, then the cause of each: held elsewhere, or missing.
    EXPECT_EQ(
        texts(script),
        (QStringList{
            QStringLiteral("CAVEIMAG.DBF ") + KELTXT(3516) +
                QStringLiteral("\r\nCAVEIMAG.DBF: the table is in use elsewhere and cannot be opened exclusively"),
            QStringLiteral("CORSYS.DBF ") + KELTXT(3516) + QStringLiteral("\r\nCORSYS.DBF: the table does not exist"),
            KELTXT(3517)}));
    // Still three, so the failed table was not packed, not even in part.
    EXPECT_EQ(records("CAVEIMAG"), 3u);
    EXPECT_EQ(records("CAVETOPO"), 2u) << "the tables after the failed one are re-indexed";
}

TEST_F(UpkeepReindex, TheCommandAsksTestsTheCaveTableAndReindexes) {
    makeTables();
    struct Case {
        const char* why;
        int answer;
        bool lockCaves;
        // The full sequence of box texts. It starts with the question, which is the one box that
        // is given a scripted answer.
        QStringList boxes;
    } cases[] = {
        {"No: nothing happens", winlib::BoxNo, false, {KELTXT(3515)}},
        {"Yes on sound tables", winlib::BoxYes, false, {KELTXT(3515), KELTXT(3547), KELTXT(3518)}},
        {"Yes with the cave table open elsewhere: no all-clear after a test that could not run",
         winlib::BoxYes,
         true,
         {KELTXT(3515),
          KELTXT(3546) + QStringLiteral(". ") + KELTXT(4094) + QStringLiteral(": ") + tables +
              QStringLiteral("CAVEMAIN.DBF"),
          QStringLiteral("CAVEMAIN.DBF ") + KELTXT(3516) +
              QStringLiteral("\r\nCAVEMAIN.DBF: the table is in use elsewhere and cannot be opened exclusively"),
          KELTXT(3517)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Declared inside the loop, so the table is released at the end of each case.
        xb::Table holder;
        if (c.lockCaves) {
            ASSERT_TRUE(holder.open("CAVEMAIN", {xb::OpenMode::Shared}));
        }
        winlib::ModalScript script;
        script.answer(c.answer);
        kv::upkeep::onCallReindex(nullptr);
        EXPECT_EQ(texts(script), c.boxes);
    }
}

TEST_F(UpkeepReindex, ADamagedCaveTableIsRepairedBeforeTheReindex) {
    makeTables();
    QFile f(tables + QStringLiteral("CAVEMAIN.DBF"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(4));
    // Bytes 4 to 7 hold the record count, lowest byte first. The length is passed because the text
    // contains zero bytes, at which a plain C string would end.
    f.write(QByteArray("\x01\0\0\0", 4));  // counts 1 of 3
    f.close();
    ini().writeString(kv::ini::kDefault, kv::ini::kFileTempBackUpSeqNr, QStringLiteral("02"));
    winlib::ModalScript script;
    script.answer(winlib::BoxYes);
    kv::upkeep::onCallReindex(nullptr);
    EXPECT_EQ(texts(script),
              (QStringList{KELTXT(3515), KELTXT(3551) + temp + QStringLiteral("03CAVEMAIN.DBF"), KELTXT(3518)}));
    // The repair must restore the count to 3 before packing drops the deleted second record.
    // Re-indexing on the damaged count of 1 could not leave two records.
    EXPECT_EQ(records("CAVEMAIN"), 2u);
}

TEST_F(UpkeepReindex, NoCommandOfTheOwnerStartsWhileARunGoesOn) {
    makeTables();
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QString());
    const std::function<void(QWidget*)> runs[] = {
        [this](QWidget* w) { kv::upkeep::testTable(w, tables + QStringLiteral("CAVEMAIN.DBF")); },
        [](QWidget* w) { kv::upkeep::callReindex(w); },
        [](QWidget* w) { kv::upkeep::createKvFileBackup(w); },
    };
    // Each run gets an owner of its own, so an owner left disabled by one cannot affect the next.
    for (const auto& run : runs) {
        QWidget owner;
        owner.show();
        // Both start opposite to what is expected, so if the queued call never runs, both checks
        // fail.
        bool enabledInside = true, ranInside = false;
        // Runs at the first moment the run lets the events through.
        QMetaObject::invokeMethod(
            &owner, [&] { enabledInside = owner.isEnabled(), ranInside = true; }, Qt::QueuedConnection);
        winlib::ModalScript script;
        run(&owner);
        EXPECT_TRUE(ranInside) << "the run let the events through";
        EXPECT_FALSE(enabledInside) << "the owner was disabled meanwhile";
        EXPECT_TRUE(owner.isEnabled()) << "and enabled again at the end";
    }
}

}  // namespace
