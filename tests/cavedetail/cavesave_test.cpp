// Saving a cave without widgets: the checks in order, the derived partial metrics, the field map,
// the keys of new caves, the failures that write nothing, the input history, the last-save values
// and the full-text index following the save.
#include <QSet>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "cavedetail/cavebindings.h"
#include "cavesave_fixture_test.h"
#include "common/texts.h"
#include "ui/inputhistory.h"

namespace {

using cavesavetest::Form;
using kv::cavesave::Outcome;

class CaveSave : public cavesavetest::CaveSaveTest {};

// ---- checks ----------------------------------------------------------------------------------

TEST_F(CaveSave, ChecksRunInOrderAndTheFirstFailureEndsTheSave) {
    // The table is made once for the whole case list. Cases that go through add a record to it,
    // which is why the count is taken anew before each save.
    makeCaves(3);
    struct Case {
        const char* what;
        std::function<void(Form&)> change;
        const char* control;  // nullptr: the save goes through
        int text;
    };
    // Three blanks rather than an empty text: the checks must treat a control holding only blanks
    // as empty.
    const auto blank = [](const char* c) {
        return [c](Form& f) { f.text(QString::fromLatin1(c), QStringLiteral("   ")); };
    };
    const auto num = [](const char* c, double v) { return [c, v](Form& f) { f.number(QString::fromLatin1(c), v); }; };
    // The limits are inclusive: X 9999 and Y 99999 are saved, 9999.1 and 99999.5 are rejected,
    // both with the caret in X. Number and name fail only when both are blank. Country and status
    // are judged by the shown text, so a code with a blank text beside it is still rejected.
    const Case cases[] = {
        {"as filled in", [](Form&) {}, nullptr, 0},
        {"number and name blank",
         [](Form& f) {
             f.text(QStringLiteral("SLECANUMBER"), QStringLiteral(" "));
             f.text(QStringLiteral("SLECANAME"), {});
         },
         "SLECANUMBER", 4065},
        {"only a name", blank("SLECANUMBER"), nullptr, 0},
        {"only a number", blank("SLECANAME"), nullptr, 0},
        {"number, name and date empty: only the first",
         [](Form& f) {
             // Four controls are emptied, yet only the first check may report: the number's.
             f.text(QStringLiteral("SLECANUMBER"), {});
             f.text(QStringLiteral("SLECANAME"), {});
             f.date(QStringLiteral("SLECAENTDATE"), QDate());
             f.text(QStringLiteral("CBCASTATUS"), {});
         },
         "SLECANUMBER", 4065},
        {"no creation date", [](Form& f) { f.date(QStringLiteral("SLECAENTDATE"), QDate()); }, "SLECAENTDATE", 4057},
        {"no country",
         [](Form& f) { f.code(QStringLiteral("CBCACYCODE"), QStringLiteral("FR"), QStringLiteral("  ")); },
         "CBCACYCODE", 4066},
        {"no place", blank("CBCALOCAL"), "CBCALOCAL", 4067},
        {"X 0, Y 5, no system",
         [](Form& f) {
             // One coordinate other than 0 is enough to require a system, so the X 0, Y 5 pair and
             // its mirror below both fail.
             f.number(QStringLiteral("SLECAXCOORD"), 0);
             f.number(QStringLiteral("SLECAYCOORD"), 5);
             f.text(QStringLiteral("CBCACORSYS"), {});
         },
         "CBCACORSYS", 4068},
        {"X 5, Y 0, no system",
         [](Form& f) {
             f.number(QStringLiteral("SLECAXCOORD"), 5);
             f.number(QStringLiteral("SLECAYCOORD"), 0);
             f.text(QStringLiteral("CBCACORSYS"), {});
         },
         "CBCACORSYS", 4068},
        {"X 0, Y 0 need no system",
         [](Form& f) {
             // Two zeros count as no coordinates at all, and the missing system is accepted.
             f.number(QStringLiteral("SLECAXCOORD"), 0);
             f.number(QStringLiteral("SLECAYCOORD"), 0);
             f.text(QStringLiteral("CBCACORSYS"), {});
         },
         nullptr, 0},
        {"X 9999", num("SLECAXCOORD", 9999), nullptr, 0},
        {"X 9999.1", num("SLECAXCOORD", 9999.1), "SLECAXCOORD", 4259},
        {"Y 99999", num("SLECAYCOORD", 99999), nullptr, 0},
        {"Y 99999.5: the caret in X", num("SLECAYCOORD", 99999.5), "SLECAXCOORD", 4259},
        {"negative X and Y",
         [](Form& f) {
             // Both are far beyond the limits in size but below zero, and are saved: the check
             // compares with the upper limit only.
             f.number(QStringLiteral("SLECAXCOORD"), -999999.5);
             f.number(QStringLiteral("SLECAYCOORD"), -99999.25);
         },
         nullptr, 0},
        {"impossible coordinates come before the status",
         [](Form& f) {
             f.number(QStringLiteral("SLECAXCOORD"), 10000);
             f.text(QStringLiteral("CBCASTATUS"), {});
         },
         "SLECAXCOORD", 4259},
        {"no status", [](Form& f) { f.code(QStringLiteral("CBCASTATUS"), QStringLiteral("X"), {}); }, "CBCASTATUS",
         4069},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each case, so a suspension left behind by one save cannot hide in or
        // spoil the next.
        CAVEMAINSRV grid;
        Form form = Form::valid();
        c.change(form);
        const uint32_t before = recCount();
        const kv::cavesave::Result r = saveNew(form, &grid);
        // Notifications must be on again after a rejected save as well as after one that went
        // through.
        EXPECT_FALSE(grid.NOTIFICATIONSUSPENDED());
        EXPECT_TRUE(form.errors.empty());
        if (!c.control) {
            EXPECT_EQ(r.outcome, Outcome::SavedNew);
            EXPECT_TRUE(form.rejects.empty());
            EXPECT_EQ(recCount(), before + 1);
            continue;
        }
        EXPECT_EQ(r.outcome, Outcome::Rejected);
        ASSERT_EQ(form.rejects.size(), 1u);
        EXPECT_EQ(form.rejects[0].first, QString::fromLatin1(c.control));
        EXPECT_EQ(form.rejects[0].second, KELTXT(c.text));
        // A rejected save ends before a key is given and before the history is touched, so the
        // window keeps the state the user typed.
        EXPECT_TRUE(form.keysSet.empty());
        EXPECT_TRUE(form.remembered.empty());
        EXPECT_EQ(recCount(), before);
    }
}

TEST_F(CaveSave, ZeroPartialMetricsTakeTheTotalsEvenWhenACheckFails) {
    makeCaves(1);
    {
        Form form = Form::valid();
        form.number(QStringLiteral("SLECADEPTH"), 123.5);
        form.number(QStringLiteral("SLECADEPTH2"), 0);
        form.number(QStringLiteral("SLECADEV"), 4321.5);
        form.number(QStringLiteral("SLECADEV2"), 0);
        // The blank status makes the first save fail, to show that the partial values are filled
        // in before the checks are through.
        form.text(QStringLiteral("CBCASTATUS"), {});
        EXPECT_EQ(saveNew(form).outcome, Outcome::Rejected);
        const std::vector<std::pair<QString, double>> derived{{QStringLiteral("SLECADEPTH2"), 123.5},
                                                              {QStringLiteral("SLECADEV2"), 4321.5}};
        // The form gets both values in this order, depth before length, although nothing is
        // stored.
        EXPECT_EQ(form.numbersSet, derived);
        // With the status filled in, the same form is saved again. It still holds the derived
        // numbers, since setNumber also puts them in its values, and they must reach the table.
        form.code(QStringLiteral("CBCASTATUS"), QStringLiteral("O"), QStringLiteral("Found, not explored"));
        const auto r = saveNew(form);
        ASSERT_EQ(r.outcome, Outcome::SavedNew);
        auto t = reader();
        ASSERT_TRUE(t->goTo(uint32_t(r.recno)));
        EXPECT_EQ(t->getNumber("CADEPTH"), 123.5);
        EXPECT_EQ(t->getNumber("CADEPTH2"), 123.5);
        EXPECT_EQ(t->getNumber("CADEV2"), 4321.5);
    }
    // 80 and 1200 are in the partial fields here, so no total is copied over them.
    Form kept = Form::valid();  // partial values of their own stay
    EXPECT_EQ(saveNew(kept).outcome, Outcome::SavedNew);
    EXPECT_TRUE(kept.numbersSet.empty());
}

// ---- the field map ---------------------------------------------------------------------------

TEST_F(CaveSave, FieldsAreWrittenTrimmedUpperCasedAndDatedToday) {
    makeCaves(2);
    Form f = Form::valid();
    // The outer blanks must go, the inner line feed must become CR LF, and € and œ must survive
    // the table's code page.
    const QString memo = QStringLiteral("  Première ligne\nsecond line with € and œ  ");
    f.text(QStringLiteral("SLECANUMBER"), QStringLiteral("  B 12  "));
    f.text(QStringLiteral("SLECANAME"), QStringLiteral(" Grotte de l'Église "));
    f.text(QStringLiteral("SLECANAMESYN"), QStringLiteral("   Trou souffleur"));
    f.code(QStringLiteral("CBCACYCODE"), QStringLiteral("ES "), QStringLiteral("ES - Spain"));
    // For place and massif the shown text is stored, not the code behind it; a field holding
    // "ignored" would mean that the wrong half was taken.
    f.code(QStringLiteral("CBCALOCAL"), QStringLiteral("ignored"), QStringLiteral("  Sainte-Engrâce "));
    f.code(QStringLiteral("CBCAMASSIF"), QStringLiteral("ignored"), QStringLiteral(" Pierre Saint-Martin "));
    f.code(QStringLiteral("CBCACORPREC"), QStringLiteral("10"), QStringLiteral("+/- 10m"));
    // Lower-case codes here and in the next two lines are stored in upper case, while the shown
    // texts differ from the code in two of the three, so a mix-up would be seen.
    f.code(QStringLiteral("CBCAPERSPECT"), QStringLiteral("suite"), QStringLiteral("Continues"));
    f.code(QStringLiteral("CBCAWORKCODE"), QStringLiteral("wk-ß1é"), QStringLiteral("wk-ß1é"));
    f.code(QStringLiteral("CBCATYPEENTR"), QStringLiteral("puits"), QStringLiteral("Shaft"));
    f.logical(QStringLiteral("CHBCACONFID"), true);
    f.text(QStringLiteral("MLECACORINFO"), memo);
    // Mixed line ends: the existing CR LF stays as it is, the bare line feed at the end becomes CR
    // LF, and trimming does not take that last line break away.
    f.text(QStringLiteral("MLECAHISTORY"), QStringLiteral("line 1\r\nline 2\n"));
    f.text(QStringLiteral("MLECAINTREST"), QStringLiteral("page 3"));
    f.number(QStringLiteral("SLECAZCOORD"), 1712.1234);
    const auto r = saveNew(f);
    ASSERT_EQ(r.outcome, Outcome::SavedNew);
    auto t = reader();
    ASSERT_TRUE(t->goTo(uint32_t(r.recno)));
    EXPECT_EQ(text(*t, "CANUMBER"), QStringLiteral("B 12"));
    EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Grotte de l'Église"));
    EXPECT_EQ(text(*t, "CANAMESYN"), QStringLiteral("Trou souffleur"));
    EXPECT_EQ(text(*t, "CACYCODE"), QStringLiteral("ES"));
    EXPECT_EQ(text(*t, "CALOCAL"), QStringLiteral("Sainte-Engrâce"));
    EXPECT_EQ(text(*t, "CAMASSIF"), QStringLiteral("Pierre Saint-Martin"));
    EXPECT_EQ(text(*t, "CACORPREC"), QStringLiteral("10"));
    EXPECT_EQ(text(*t, "CAPERSPECT"), QStringLiteral("SUITE"));
    EXPECT_EQ(text(*t, "CAWORKCODE"), QStringLiteral("WK-ß1É"));  // the engine's UPPER: ß stays
    EXPECT_EQ(text(*t, "CATYPEENTR"), QStringLiteral("PUITS"));
    EXPECT_EQ(text(*t, "CACORSYS"), QStringLiteral("LAMB3"));
    EXPECT_EQ(text(*t, "CASTATUS"), QStringLiteral("X"));
    EXPECT_TRUE(t->getLogical("CACONFID"));
    EXPECT_EQ(text(*t, "CACORINFO"), QStringLiteral("Première ligne\r\nsecond line with € and œ"));
    EXPECT_EQ(text(*t, "CAHISTORY"), QStringLiteral("line 1\r\nline 2\r\n"));
    EXPECT_EQ(text(*t, "CAINTREST"), QStringLiteral("page 3"));
    EXPECT_EQ(text(*t, "CADESCRIP"), QString());
    EXPECT_EQ(t->getNumber("CAZCOORD"), 1712.1234);
    EXPECT_EQ(t->getNumber("CAXCOORD"), 512.25);
    // The two stored caves have the keys 1 and 2, so the new one gets 3.
    EXPECT_EQ(t->getNumber("CAINTKEY"), 3);
    EXPECT_EQ(text(*t, "CAENTDATE"), QStringLiteral("20200517"));
    EXPECT_EQ(text(*t, "CAMODDATE"), QDate::currentDate().toString(u"yyyyMMdd"));  // not the edit's date
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(CaveSave, ANewCaveGetsTheHighestKeyOfTheKeyOrderPlusOne) {
    struct Case {
        const char* what;
        std::vector<kvtest::Cave> caves;
        double key;
        bool withoutIndex = false;  // the index file gone: every record is looked at
    };
    // The key rule is tried on four tables: 41 caves in order, the same with a deleted key 77
    // behind them, three caves whose highest key comes first, and the 41 with the last one
    // deleted.
    std::vector<kvtest::Cave> upTo41, deletedTop;
    for (int k = 1; k <= 41; ++k) upTo41.push_back(cavesavetest::stored(k, "Cave " + std::to_string(k)));
    deletedTop = upTo41;
    deletedTop.push_back(cavesavetest::stored(77, "Gone", true));
    std::vector<kvtest::Cave> shuffled = {cavesavetest::stored(41, "Z"), cavesavetest::stored(3, "A"),
                                          cavesavetest::stored(17, "M")};
    std::vector<kvtest::Cave> lastDeleted = upTo41;
    lastDeleted.back().deleted = true;
    // Deleted caves do not count: with 77 deleted the highest key is still 41 and the next one 42,
    // and with 41 itself deleted the highest is 40, so 41 is given again. The last two cases want
    // the same answers from a search through the records.
    const Case cases[] = {
        {"empty table", {}, 1},
        {"keys 1 to 41", upTo41, 42},
        {"highest key first in record order", shuffled, 42},
        {"a deleted cave with key 77", deletedTop, 42},
        {"the cave with key 41 deleted: its key is given again", lastDeleted, 41},
        {"no index file, highest key first", shuffled, 42, true},
        {"no index file, a deleted cave with key 77", deletedTop, 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeCaves(c.caves);
        // The table is written together with its index, so the index file can be taken away only
        // now, and before the grid's server opens the table.
        if (c.withoutIndex) {
            ASSERT_TRUE(QFile::remove(dbf + QStringLiteral("CAVEMAIN.CDX")));
        }
        // The grid shows few caves, in another order: the key does not follow it.
        CAVEMAINSRV grid;
        // Choosing an order works only while the index file is there, so the expected answer is
        // the reverse of the flag.
        ASSERT_EQ(grid.SETORDER(QStringLiteral("CaveMainX4")), !c.withoutIndex);
        // The grid then sees keys below 5 only. A key taken from what it shows would be 5 for the
        // 41 caves, not 42.
        ASSERT_TRUE(grid.SETFILTER(QStringLiteral("CAINTKEY < 5")));
        bool suspendedMeanwhile = false;
        Form form = Form::valid();
        // Looks at the server from inside the save, at each call that changes or asks the form.
        // The variable keeps the state at the last such call, and a form that is never called
        // leaves it false.
        form.during = [&] { suspendedMeanwhile = grid.NOTIFICATIONSUSPENDED(); };
        const auto r = saveNew(form, &grid);
        ASSERT_EQ(r.outcome, Outcome::SavedNew);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(form.keysSet, std::vector<double>{c.key});
        EXPECT_TRUE(suspendedMeanwhile);
        EXPECT_FALSE(grid.NOTIFICATIONSUSPENDED());
        // The new record goes to the end, deleted records included in the count: 41 caves and the
        // deleted one give record 43.
        EXPECT_EQ(r.recno, long(c.caves.size() + 1));
        auto t = reader();
        ASSERT_TRUE(t->goTo(uint32_t(r.recno)));
        EXPECT_EQ(t->getNumber("CAINTKEY"), c.key);
        // With the index in place, the append must also have brought its tags up to date, so that
        // the check finds nothing to report.
        if (!c.withoutIndex) {
            ASSERT_TRUE(t->setIndex("CAVEMAIN"));
            EXPECT_TRUE(t->checkIndexes().empty());
        }
    }
}

TEST_F(CaveSave, ANewCaveSavedTwiceIsOneRecord) {
    makeCaves(5);
    Form form = Form::valid(QStringLiteral("First"));
    kv::cavesave::Context c;
    c.newRecord = true;
    const auto first = kv::cavesave::save(form, c);
    ASSERT_EQ(first.outcome, Outcome::SavedNew);
    // The save writes the new record's number back into the context. The second save depends on it
    // to find its record.
    EXPECT_EQ(c.caveRecNo, 6);
    c.newRecord = false;  // as the window's completion leaves it
    form.text(QStringLiteral("SLECANAME"), QStringLiteral("Second"));
    const auto second = kv::cavesave::save(form, c);
    ASSERT_EQ(second.outcome, Outcome::SavedExisting);
    EXPECT_EQ(second.recno, 6);
    EXPECT_EQ(second.key, 6);
    EXPECT_EQ(recCount(), 6u);
    auto t = reader();
    ASSERT_TRUE(t->goTo(6));
    EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Second"));
    EXPECT_EQ(t->getNumber("CAINTKEY"), 6);
    // The key was handed to the form once, by the first save; the update keeps it and sets none.
    EXPECT_EQ(form.keysSet, std::vector<double>{6});
}

// ---- failures that write nothing -------------------------------------------------------------

TEST_F(CaveSave, WhatCannotBeSavedShows4070WithItsCauseAndWritesNothing) {
    struct Case {
        const char* what;
        bool newCave;
        const char* cause;  // the line after the fixed text; empty: none is known
        std::function<void(Form&, long& recno)> arrange;  // may hold things in `held`
    };
    // Declared outside the case list because the lambdas fill it and the lock has to last until
    // the save is over.
    std::unique_ptr<xb::Table> held;
    // Opens the table a second time, as another user would have it. Automatic locking is off, so
    // the handle holds just the lock that a case asks for.
    const auto other = [&] {
        held = std::make_unique<xb::Table>("CAVEMAIN");
        held->setAutoLock(false);
        return held.get();
    };
    const Case cases[] = {
        {"the record locked by another handle", false, "The cave is locked by another user or program.",
         [&](Form&, long& r) { ASSERT_TRUE(other()->rlock(uint32_t(r))); }},
        {"the record deleted meanwhile", false, "The cave has been deleted by another user or program.",
         [&](Form&, long& r) {
             // Deletes and commits through a server of its own, which is gone at the end of the
             // lambda, so the save meets a record deleted on disk and no lock.
             CAVEMAINSRV s;
             ASSERT_TRUE(s.GOTO(int(r)));
             ASSERT_TRUE(s.DELETE());
             ASSERT_TRUE(s.COMMIT());
         }},
        {"a record that does not exist", false, "", [](Form&, long& r) { r = 99; }},
        {"a depth too wide for its field", false, "CADEPTH: the value does not fit the field",
         [](Form& f, long&) { f.number(QStringLiteral("SLECADEPTH"), 100000); }},
        {"a new cave with a length too wide", true, "CADEV2: the value does not fit the field",
         [](Form& f, long&) { f.number(QStringLiteral("SLECADEV2"), 1e7); }},
        {"a place longer than its field", true, "CALOCAL: the value does not fit the field",
         [](Form& f, long&) { f.code(QStringLiteral("CBCALOCAL"), {}, QString(51, u'p')); }},
        {"a character the table cannot hold", false, "CADESCRIP: the value does not fit the field",
         [](Form& f, long&) { f.text(QStringLiteral("MLECADESCRIP"), QStringLiteral("arrow \u2192")); }},
        {"a failed commit of an existing cave", false, "",
         [](Form&, long&) { kv::cavesave::hooks().commit = [](DBSERVER&) { return false; }; }},
        {"a failed commit of a new cave", true, "",
         [](Form&, long&) { kv::cavesave::hooks().commit = [](DBSERVER&) { return false; }; }},
        {"the append lock held by another handle", true, "The cave table is locked by another user or program.",
         [&](Form&, long&) {
             // No waiting for the append lock, which would only delay the expected failure. The
             // hooks are put back after each save.
             kv::cavesave::hooks().appendWaitMs = 0;
             ASSERT_TRUE(other()->lockAppend());
         }},
    };
    // Each case gets a new table of four caves and works on record 3, unless arrange moves the
    // number. The new caves use the same form but start with record number 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeCaves(4);
        openHistory();
        Form form = existing(3, QStringLiteral("Changed"));
        std::vector<QString> remembered;
        form.remember = [&](const QString& control, const QString&) { remembered.push_back(control); };
        long recno = 3;
        c.arrange(form, recno);
        CAVEMAINSRV grid;
        // Taken after arrange, so a deletion made by the case itself counts as the state before
        // the save.
        const QByteArray before = tableBytes();
        // The form's name is "Changed", so a failed save that still reached the full-text index
        // would add a hit here.
        const std::optional<std::vector<int>> hitsBefore = grid.S_FIND(QStringLiteral("CHANGED"));
        kv::cavesave::Context ctx;
        ctx.gridServer = &grid;
        ctx.newRecord = c.newCave;
        ctx.caveRecNo = c.newCave ? 0 : recno;
        const auto r = kv::cavesave::save(form, ctx);
        // Hooks and locks are given up before the checks below open the table again and before the
        // next case writes it anew.
        kv::cavesave::hooks() = {};
        if (held && held->used()) held->unlockAppend();
        held.reset();
        EXPECT_EQ(r.outcome, Outcome::Failed);
        ASSERT_EQ(form.errors.size(), 1u);
        // A known cause follows the fixed text on a line of its own and may itself go on, so only
        // its beginning is compared. Without a cause the fixed text must stand alone.
        if (*c.cause)
            EXPECT_TRUE(form.errors[0].startsWith(KELTXT(4070) + QStringLiteral("\r\n") + QLatin1String(c.cause)))
                << form.errors[0].toStdString();
        else EXPECT_EQ(form.errors[0], KELTXT(4070));
        EXPECT_TRUE(form.rejects.empty());
        EXPECT_TRUE(remembered.empty());
        EXPECT_TRUE(ini().keys(QStringLiteral("LastSaveValues")).isEmpty());
        EXPECT_FALSE(grid.NOTIFICATIONSUSPENDED());
        if (c.newCave) {
            // The context must still say that there is no record, so that another try appends a
            // cave instead of updating the emptied one.
            EXPECT_EQ(ctx.caveRecNo, 0);
        }
        const QByteArray after = tableBytes();
        auto t = reader();
        ASSERT_TRUE(t->setIndex("CAVEMAIN"));
        EXPECT_TRUE(t->checkIndexes().empty());
        if (after.size() == before.size()) {
            // The header's date may be today's; the records are as they were.
            EXPECT_EQ(after.mid(32), before.mid(32));
        } else {
            // Only a record appended and deleted again, with nothing in it.
            ASSERT_TRUE(c.newCave);
            // Four caves and the one left behind by the failed append. It must be deleted and
            // blank, key included, so that it neither shows up nor uses up a key.
            ASSERT_EQ(t->recCount(), 5u);
            ASSERT_TRUE(t->goTo(5));
            EXPECT_TRUE(t->deleted());
            EXPECT_EQ(t->getText("CANAME"), "");
            EXPECT_EQ(t->getText("CAINTKEY"), "");
            // Compares the old records only. The first 32 bytes hold the date and the record
            // count, which may change, and the old file's last byte is its end mark, where the
            // fifth record now begins; 33 bytes are therefore left out.
            EXPECT_EQ(after.left(after.size() - 1).mid(32, before.size() - 33), before.mid(32, before.size() - 33));
        }
        EXPECT_EQ(grid.S_FIND(QStringLiteral("CHANGED")), hitsBefore);
    }
}

TEST_F(CaveSave, ATableThatCannotBeOpenedShowsTheOpenFailure) {
    // No caves were made, so the folder has no cave table, and the grid's own server is without
    // one too. The save must report the failure and still leave notifications on.
    CAVEMAINSRV grid;  // nothing there to open either
    Form form = Form::valid();
    const auto r = saveNew(form, &grid);
    EXPECT_EQ(r.outcome, Outcome::OpenFailed);
    ASSERT_EQ(form.errors.size(), 1u);
    EXPECT_EQ(form.errors[0], KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QStringLiteral("CAVEMAINSRV.DBF"));
    EXPECT_FALSE(grid.NOTIFICATIONSUSPENDED());
    EXPECT_TRUE(form.remembered.empty());
    EXPECT_TRUE(ini().keys(QStringLiteral("LastSaveValues")).isEmpty());
}

// ---- input history and last-save values ------------------------------------------------------

TEST_F(CaveSave, HistoryTextsAreRememberedOnceAndCommittedOnce) {
    makeCaves(2);
    openHistory();
    // Only borrowed: the application object owns the history server, which openHistory has opened.
    EDITSTRSRV* history = KELAPPOBJ()->GLOOEDITSTRSRV.get();
    int commits = 0;
    // Adds 1 for a commit and 0 for any other notification of the history server.
    const winlib::Observation watch =
        history->addObserver([&](DBSERVER&, DBSERVER::Notification n) { commits += n == DBSERVER::NOTIFYCOMMIT; });
    Form form = Form::valid();
    form.code(QStringLiteral("CBCAWORKCODE"), QStringLiteral("wk 7a"), QStringLiteral("wk 7a"));
    // The author has blanks around it and is expected trimmed; the zone below has nothing but
    // blanks and must leave no row.
    form.code(QStringLiteral("CBCAAUTHOR"), {}, QStringLiteral("  Norbert "));
    form.code(QStringLiteral("CBCAZONE"), {}, QStringLiteral("   "));
    // Does what the detail window does with a remembered box, writing into the real history table,
    // so that the commits and rows below come from the save.
    form.remember = [&](const QString& control, const QString& shown) {
        ui::rememberString(history, QStringLiteral("CAVEDETPAG1WIN"), control, shown);
    };
    ASSERT_EQ(saveNew(form).outcome, Outcome::SavedNew);
    const std::vector<QString> order = {
        QStringLiteral("CBCAAUTHOR"),  QStringLiteral("CBCAEXPLNAME"), QStringLiteral("CBCALOCAL"),
        QStringLiteral("CBCAPROVDEP"), QStringLiteral("CBCAAREA"),     QStringLiteral("CBCAXYMETHOD"),
        QStringLiteral("CBCAMASSIF"),  QStringLiteral("CBCAMAP"),      QStringLiteral("CBCAZONE"),
        QStringLiteral("CBCAZMETHOD"), QStringLiteral("CBCAWORKCODE")};
    // Eleven boxes are handed over in this fixed order, empty ones too. Leaving out the blank
    // texts is left to the history, as the three rows below show.
    EXPECT_EQ(form.remembered, order);
    // One commit for the eleven boxes together, not one for each.
    EXPECT_EQ(commits, 1);
    form.clearCalls();
    ASSERT_EQ(saveNew(form).outcome, Outcome::SavedNew);  // the same texts again
    // The second save commits once more, although its texts are already stored and add no rows.
    EXPECT_EQ(commits, 2);
    // The rows on disk, as another reader sees them: each text once; the work code as typed.
    xb::Table rows("EDITSTR");
    ASSERT_TRUE(rows.used());
    QStringList stored;
    for (uint32_t r = 1; r <= rows.recCount(); ++r) {
        ASSERT_TRUE(rows.goTo(r));
        stored << winlib::fieldText(rows.getText("FCONTROL")) + u'=' + winlib::fieldText(rows.getText("FSTRING"));
    }
    // Sorted because the order of the rows is not what is tested; a text stored twice would still
    // show up as an extra entry.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("CBCAAUTHOR=Norbert"), QStringLiteral("CBCALOCAL=Arbas"),
                                   QStringLiteral("CBCAWORKCODE=wk 7a")}));
    auto t = reader();
    // Record 3 is the first of the two new caves. The work code is in upper case in the cave
    // table, while the history keeps it as typed.
    ASSERT_TRUE(t->goTo(3));
    EXPECT_EQ(text(*t, "CAWORKCODE"), QStringLiteral("WK 7A"));
}

TEST_F(CaveSave, LastSaveValuesAreWrittenWhateverTheSetting) {
    makeCaves(1);
    // The setting is off, and the values must be written all the same.
    KELAPPOBJ()->GLOLUSELASTSAVEVALUES = false;
    Form form = Form::valid();
    form.code(QStringLiteral("CBCACYCODE"), QStringLiteral(" BE "), QStringLiteral("BE - Belgium"));
    form.code(QStringLiteral("CBCACORSYS"), QStringLiteral("UTM31 "), QStringLiteral("UTM 31"));
    form.code(QStringLiteral("CBCAPROVDEP"), {}, QStringLiteral(" Namur "));
    form.code(QStringLiteral("CBCAZMETHOD"), {}, QStringLiteral("GPS"));
    form.code(QStringLiteral("CBCAEXPLNAME"), {}, QStringLiteral("GRPS"));
    // The form has no key in its key field, as valid() does not fill it in; record 1 is found by
    // its number alone.
    ASSERT_EQ(saveExisting(form, 1).outcome, Outcome::SavedExisting);
    EXPECT_TRUE(form.keysSet.empty());
    const QStringList keys = {
        QStringLiteral("SavCaCyCode"),  QStringLiteral("SavCaLocal"),    QStringLiteral("SavCaProvDep"),
        QStringLiteral("SavCaArea"),    QStringLiteral("SavCaXYMethod"), QStringLiteral("SavCaCorSys"),
        QStringLiteral("SavCaMassif"),  QStringLiteral("SavCaMap"),      QStringLiteral("SavCaZone"),
        QStringLiteral("SavCaZmethod"), QStringLiteral("SavCaAuthor"),   QStringLiteral("SavCaExplName")};
    EXPECT_EQ(ini().keys(QStringLiteral("LastSaveValues")), keys);
    const auto value = [&](const char* k) {
        // A missing key would read as "?", which tells it from a key written with an empty value,
        // as expected for SavCaMap.
        return ini()
            .profileString(QStringLiteral("LastSaveValues"), QString::fromLatin1(k))
            .value_or(QStringLiteral("?"));
    };
    EXPECT_EQ(value("SavCaCyCode"), QStringLiteral("BE"));
    EXPECT_EQ(value("SavCaCorSys"), QStringLiteral("UTM31"));
    EXPECT_EQ(value("SavCaProvDep"), QStringLiteral("Namur"));
    EXPECT_EQ(value("SavCaLocal"), QStringLiteral("Arbas"));
    EXPECT_EQ(value("SavCaZMethod"), QStringLiteral("GPS"));  // the key read back in its other spelling
    EXPECT_EQ(value("SavCaExplName"), QStringLiteral("GRPS"));
    EXPECT_EQ(value("SavCaMap"), QString());
    // Looks at the raw file, because reading by key accepted the other spelling above: the file
    // itself must have the lower-case m.
    EXPECT_TRUE(iniBytes().contains("SavCaZmethod=GPS"));
    auto t = reader();
    ASSERT_TRUE(t->goTo(1));
    EXPECT_EQ(t->getNumber("CAINTKEY"), 1);  // the key field held no key: the cave keeps its own
}

// ---- the one binding list

// Every field of the cave table has exactly one control in the list the save goes through, and a
// text typed into each text control lands in its own field.
TEST_F(CaveSave, EveryFieldHasOneControlAndTakesItsText) {
    makeCaves(1);
    using kv::cavedetail::Take;
    const auto& bindings = kv::cavedetail::bindings();
    std::set<std::string> bound, controls;
    for (const kv::cavedetail::Binding& b : bindings) {
        // insert reports false for a name already in the set, so a field or control listed twice
        // is named in the failure.
        EXPECT_TRUE(bound.insert(b.field).second) << b.field;
        EXPECT_TRUE(controls.insert(b.control).second) << b.control;
    }
    auto t = reader();
    // Equal counts, together with the loop finding each table field among the bound ones, leave no
    // room for a binding to a field that does not exist.
    ASSERT_EQ(bound.size(), t->fieldCount());
    for (std::size_t pos = 1; pos <= t->fieldCount(); ++pos)
        EXPECT_TRUE(bound.count(t->fieldName(pos))) << t->fieldName(pos);
    EXPECT_EQ(kv::cavedetail::historyBoxes().size(), 11u);
    EXPECT_EQ(kv::cavedetail::lastSaveValues().size(), 12u);

    Form form = existing(1, QStringLiteral("Cave 1"));
    std::vector<std::pair<std::string, QString>> typed;
    for (const kv::cavedetail::Binding& b : bindings) {
        // Only controls that take free text are filled in here; the others keep the values of the
        // valid form, so the checks still pass.
        if (b.take != Take::Text && b.take != Take::Shown) continue;
        const std::size_t pos = t->fieldPos(b.field);
        // The text is the end of the control's own name, since the names begin alike: at most 12
        // characters, fewer in a narrower field. A field five wide would get UMBER from
        // SLECANUMBER. Memos have no such limit and take 12.
        QString v =
            QString::fromLatin1(b.control).right(t->fieldType(pos) == 'M' ? 12 : std::min(t->fieldWidth(pos), 12));
        if (QLatin1String(b.control) == QLatin1String("SLECANAME")) v = QStringLiteral("Cave 1");
        // Code and shown text are the same, so the text arrives whichever of the two the binding
        // takes.
        form.values[QString::fromLatin1(b.control)] = {v, v};
        typed.emplace_back(b.field, v);
    }
    EXPECT_EQ(typed.size(), 35u);  // 13 edits, 10 history boxes and 12 memos of pages 2 and 3
    ASSERT_EQ(saveExisting(form, 1).outcome, Outcome::SavedExisting);
    // A new reader, as the first one was opened before the save.
    t = reader();
    ASSERT_TRUE(t->goTo(1));
    // A text that landed in another control's field would differ here, and the field's name is
    // printed with the failure.
    for (const auto& [field, v] : typed) EXPECT_EQ(text(*t, field.c_str()).trimmed(), v) << field;
}

// ---- the full-text index ---------------------------------------------------------------------

TEST_F(CaveSave, TheFullTextSearchFindsTheSavedCaveAtOnce) {
    makeCaves(3);
    CAVEMAINSRV grid;  // open before the save, as the cave table window's server is
    Form form = Form::valid(QStringLiteral("Aven Zyxwvu"));
    const auto r = saveNew(form, &grid);
    ASSERT_EQ(r.outcome, Outcome::SavedNew);
    // The search goes through the server that was open during the save and must find record 4
    // alone, written in another case than the stored name.
    EXPECT_EQ(grid.S_FIND(QStringLiteral("zyxwvu")), std::optional<std::vector<int>>(std::vector<int>{4}));
    Form changed = existing(2, QStringLiteral("Puits Qwertz"));
    ASSERT_EQ(saveExisting(changed, 2, &grid).outcome, Outcome::SavedExisting);
    // The same for an update: the new name of record 2 is found without opening the server again.
    EXPECT_EQ(grid.S_FIND(QStringLiteral("QWERTZ")), std::optional<std::vector<int>>(std::vector<int>{2}));
}

}  // namespace
