// The re-index of every table: pack, the tags in order with their texts, the orders they give.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using deftest::TableFolder;

// The full-text rebuild is tested on its own; here it only has to succeed.
struct FullTextStub {
    // The rebuild is a hook set through a free function, so this replacement holds for the whole
    // test and has to be in place before the first re-index that asks for it.
    FullTextStub() {
        kv::setFullTextRebuild([] { return true; });
    }
    // An empty function goes back in, so the stub does not reach into the tests that run after
    // this one.
    ~FullTextStub() { kv::setFullTextRebuild({}); }
};

// Reads one field of the records not marked deleted, by record number and not through an index.
// recCount() still counts the marked ones before a pack, which is why each record is asked. The
// table closes on return, and it must: a re-index fails while the table is open anywhere else.
std::vector<std::string> liveValues(const char* table, const char* field) {
    std::vector<std::string> v;
    xb::Table t(table, {xb::OpenMode::Shared});
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (!t.deleted()) v.push_back(t.getText(std::string_view(field)));
    }
    return v;
}

// Runs each table twice, with autoOpenStructural off and then on, because the re-index must give
// the same result either way and leave the setting as it found it. The folder is shared by both
// passes, so on the second one the table is created over the one left by the first.
TEST(Reindex, EveryTableIsPackedAndGetsItsTagsInOrder) {
    TableFolder folder;
    FullTextStub fullText;
    winlib::ModalScript boxes;
    for (bool autoOpen : {false, true}) {
        xb::SettingGuard<bool> guard(xb::settings().autoOpenStructural, autoOpen);
        for (const deftest::Tags& list : deftest::tagLists()) {
            SCOPED_TRACE(list.table);
            ASSERT_TRUE(deftest::structure(list.table).create(folder.path()));
            deftest::fillTable(list.table, 40, 3, 7);
            // The first field serves as the record's mark, whatever the table. The unnamed table
            // object closes at the end of this statement, before the re-index needs the file.
            const std::string first = xb::Table(list.table).fieldName(1);
            const std::vector<std::string> live = liveValues(list.table, first.c_str());
            // Of the 40 rows 13 are marked deleted (40 / 3, rounded down), which leaves 27.
            // Without deleted rows the pack would have nothing to remove and the checks below
            // would prove little.
            ASSERT_EQ(live.size(), 27u);

            ASSERT_TRUE(list.reindex()) << kv::lastDefinitionError();
            EXPECT_TRUE(kv::lastDefinitionError().empty());
            EXPECT_EQ(xb::settings().autoOpenStructural, autoOpen);

            // The records marked deleted are gone, the others numbered from 1 in their order.
            xb::Table t(list.table, {xb::OpenMode::Shared});
            ASSERT_TRUE(t.used());
            // Fatal on purpose: recCount() now counts live records alone, 27 and no longer 40, and
            // the loop below relies on it.
            ASSERT_EQ(t.recCount(), live.size());
            std::vector<std::string> after;
            for (uint32_t r = 1; r <= t.recCount(); ++r) {
                t.goTo(r);
                EXPECT_FALSE(t.deleted());
                after.push_back(t.getText(std::string_view(first)));
            }
            // Compares values and order in one step: a pack that kept the right records but
            // shuffled them would fail here.
            EXPECT_EQ(after, live);
            EXPECT_TRUE(t.structuralFlag());

            ASSERT_TRUE(t.setIndex(list.table)) << t.errorMessage();
            // The count has to match with the setting on as well as off, and it must hold before
            // the loop asks for orders by number.
            ASSERT_EQ(t.orderCount(), int(list.tags.size()));
            for (std::size_t i = 0; i < list.tags.size(); ++i) {
                const deftest::Tag& want = list.tags[i];
                // Orders count from 1 and the list from 0, so tags[0] is order 1.
                xb::OrderInfo got = t.orderInfo(int(i) + 1);
                SCOPED_TRACE(want.name);
                EXPECT_EQ(got.tag, want.name);
                EXPECT_EQ(got.keyExpr, want.key);
                EXPECT_TRUE(got.hasFor);
                EXPECT_EQ(got.forExpr, "!DELETED()");
                EXPECT_EQ(got.keyType, want.type);
                EXPECT_EQ(got.keyLen, want.keyLen);
                EXPECT_EQ(got.descending, want.descending);
            }
            // Needed before the second re-index, which cannot have the table while this object
            // holds it.
            t.close();
            // Again over its own index file: the same tags, nothing added.
            ASSERT_TRUE(list.reindex()) << kv::lastDefinitionError();
            xb::Table again(list.table, {xb::OpenMode::Shared});
            ASSERT_TRUE(again.setIndex(list.table));
            EXPECT_EQ(again.orderCount(), int(list.tags.size()));
        }
    }
    // One script watches over both passes and every table, so a single message box anywhere above
    // is enough to fail.
    EXPECT_TRUE(boxes.boxes().empty()) << "the re-index shows no message of its own";
}

// An index file left from elsewhere, with a tag of another name, is erased, not added to.
TEST(Reindex, BuildsIntoAFreshIndexFile) {
    TableFolder folder;
    ASSERT_TRUE(CREATECOUNTRIES(folder.path() + QStringLiteral("COUNTRIES.DBF")));
    deftest::fillTable("COUNTRIES", 10, 0, 3);
    {
        // The block closes this exclusive table before the re-index below opens it for itself.
        xb::Table t("COUNTRIES", {xb::OpenMode::Exclusive});
        t.createTag("COUNTRIES", {"OLDTAG", "CYDESCR", "", false});
    }
    ASSERT_TRUE(REINDEXCOUNTRIES()) << kv::lastDefinitionError();
    xb::Table t("COUNTRIES");
    ASSERT_TRUE(t.setIndex("countries.cdx"));
    // Were the new tag added to the old file, the count would be 2 and OLDTAG would still be
    // there.
    ASSERT_EQ(t.orderCount(), 1);
    EXPECT_EQ(t.orderInfo(1).tag, "COUNTRIESX");
}

// Walks the order that is active in t from its top, so the caller selects it first. An empty order
// gives an empty list, and a failed move ends the walk as the end of file does. The record pointer
// of t is moved.
std::vector<std::string> inOrder(xb::Table& t, const char* field) {
    std::vector<std::string> v;
    for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip()) v.push_back(t.getText(std::string_view(field)));
    return v;
}

// Appends the rows as text, also into numeric fields, and closes the table on return so that a
// re-index can follow. Fields not named in a row keep what append() gives them. A failed ASSERT
// here leaves this helper and not the calling test, which then goes on with fewer rows.
void appendRows(const char* table, const std::vector<std::vector<std::pair<const char*, const char*>>>& rows) {
    xb::Table t(table, {xb::OpenMode::Exclusive});
    ASSERT_TRUE(t.used());
    for (const auto& row : rows) {
        ASSERT_TRUE(t.append());
        for (const auto& [field, value] : row) t.putText(std::string_view(field), value);
    }
    t.commit();
}

TEST(Reindex, CaveOrdersSortAsTheirKeysSay) {
    TableFolder folder;
    FullTextStub fullText;
    ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    // The names stand in record order b, A, c, which none of the orders checked below gives. A
    // walk that ignored the selected order would therefore fail each time.
    appendRows("CAVEMAIN", {
                               {{"CANUMBER", "12"},
                                {"CANAME", "b"},
                                {"CAZCOORD", "1200.5"},
                                {"CADEPTH", "-5"},
                                {"CASYSTEM", "alpha"},
                                {"CAPROVDEP", "Ariège"}},
                               {{"CANUMBER", "12"},
                                {"CANAME", "A"},
                                {"CAZCOORD", "-30"},
                                {"CADEPTH", "100"},
                                {"CASYSTEM", "ALPHA"},
                                {"CAPROVDEP", "ariège"}},
                               {{"CANUMBER", "3"},
                                {"CANAME", "c"},
                                {"CAZCOORD", "850"},
                                {"CADEPTH", "20.5"},
                                {"CASYSTEM", "Alpha"},
                                {"CAPROVDEP", "Ariège"}},
                           });
    ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    xb::Table t("CAVEMAIN");
    ASSERT_TRUE(t.setIndex("CAVEMAIN"));

    // Order 1 is number then name.
    ASSERT_TRUE(t.setOrder(1));
    EXPECT_EQ(t.orderInfo().tag, "CAVEMAINX1");
    // The number is text, so both "12" come before "3"; between those two the name decides, A
    // before b.
    EXPECT_EQ(inOrder(t, "CANAME"), (std::vector<std::string>{"A", "b", "c"}));
    // Names in any case select by their first ten characters.
    ASSERT_TRUE(t.setOrder("CaveMainX4"));
    EXPECT_EQ(t.orderInfo().tag, "CAVEMAINX4");
    // The highest entrance first; the depth smallest first, as a number.
    ASSERT_TRUE(t.setOrder("caveMainXK"));
    EXPECT_TRUE(t.orderDescending());
    // Numeric order, highest first. Sorted as text, "850" would come before "1200.5".
    EXPECT_EQ(inOrder(t, "CAZCOORD"), (std::vector<std::string>{"1200.5000", "850.0000", "-30.0000"}));
    ASSERT_TRUE(t.setOrder("CAVEMAINX6"));
    // As text, "100.0" would come before "20.5"; as numbers the 20.5 is in the middle.
    EXPECT_EQ(inOrder(t, "CADEPTH"), (std::vector<std::string>{"-5.0", "20.5", "100.0"}));
    // Systems that differ in case only sort by name; provinces that do keep their case apart.
    ASSERT_TRUE(t.setOrder("CAVEMAINX5"));
    // alpha, ALPHA and Alpha count as one system here, so the names alone put the records in
    // order.
    EXPECT_EQ(inOrder(t, "CANAME"), (std::vector<std::string>{"A", "b", "c"}));
    ASSERT_TRUE(t.setOrder("CAVEMAINXA"));
    // Capital A sorts before small a, so the two records with "Ariège" come first and the one with
    // "ariège" last.
    EXPECT_EQ(inOrder(t, "CANAME"), (std::vector<std::string>{"b", "c", "A"}));
}

TEST(Reindex, CodeTablesSortByTheCodeAsStored) {
    TableFolder folder;
    ASSERT_TRUE(CREATECOUNTRIES(folder.path() + QStringLiteral("COUNTRIES.DBF")));
    // The same two codes in both cases, entered out of order, so that the result tells a sort by
    // stored bytes from one that ignores case.
    appendRows("COUNTRIES", {{{"CYCODE", "fr"}}, {{"CYCODE", "BE"}}, {{"CYCODE", "FR"}}, {{"CYCODE", "be"}}});
    ASSERT_TRUE(REINDEXCOUNTRIES());
    xb::Table t("COUNTRIES");
    ASSERT_TRUE(t.setIndex("COUNTRIES"));
    ASSERT_TRUE(t.setOrder("CountriesX1"));
    // The name asked for has eleven characters, the tag ten: "CountriesX1" is cut to "CountriesX"
    // and then found whatever its case.
    EXPECT_EQ(t.orderInfo().tag, "COUNTRIESX");
    // Capitals sort before small letters. With case ignored, BE and be would stand side by side.
    EXPECT_EQ(inOrder(t, "CYCODE"), (std::vector<std::string>{"BE", "FR", "be", "fr"}));
    // A record deleted later leaves the order at once.
    ASSERT_TRUE(t.seek(xb::Value::character("FR")));
    // Acts on the record the seek stopped at. The tag's condition is !DELETED(), and because the
    // index is attached to t, the mark takes the key out of the tag without another re-index.
    t.deleteRecord();
    t.commit();
    EXPECT_EQ(inOrder(t, "CYCODE"), (std::vector<std::string>{"BE", "be", "fr"}));
}

// The history key upper-cases window, control and string at their full widths.
TEST(Reindex, HistoryKeyFindsStringsWhateverTheirCase) {
    TableFolder folder;
    ASSERT_TRUE(kv::createEditStrTable());
    // Two rows share window and control but for their case, and one belongs to another control.
    // Under the upper-cased key the first and third rows are neighbours and the second is apart.
    appendRows("EDITSTR", {{{"FWINDOW", "CAVEDETMAINWIN"}, {"FCONTROL", "SLECANAME"}, {"FSTRING", "Gouffre Berger"}},
                           {{"FWINDOW", "CAVEDETMAINWIN"}, {"FCONTROL", "SLECASYSTEM"}, {"FSTRING", "gouffre"}},
                           {{"FWINDOW", "CaveDetMainWin"}, {"FCONTROL", "SleCaName"}, {"FSTRING", "grotte"}}});
    ASSERT_TRUE(kv::reindexEditStrTable()) << kv::lastDefinitionError();
    xb::Table t("EDITSTR");
    ASSERT_TRUE(t.setIndex("EDITSTR"));
    ASSERT_TRUE(t.setOrder("EDITSTRX1"));
    // s must not be longer than n: the difference is unsigned and would wrap to a huge count.
    auto pad = [](std::string s, std::size_t n) { return s.append(n - s.size(), ' '); };
    // Each part has to fill its field's width, or the next part would be compared at the wrong
    // place. "CAVEDETMAINWIN" gets 16 blanks and "SLECANAME" 21, which makes a prefix of 60
    // characters.
    const std::string control = pad("CAVEDETMAINWIN", 30) + pad("SLECANAME", 30);
    ASSERT_TRUE(t.seek(xb::Value::character(control)));
    // A seek with the beginning of a key stops at the first key that starts so: GOUFFRE BERGER
    // comes before GROTTE.
    EXPECT_EQ(t.getText(std::string_view("FSTRING")), "Gouffre Berger");
    ASSERT_TRUE(t.skip());
    // The row stored in mixed case is next. The plain "gouffre" does not come between them, since
    // it belongs to SLECASYSTEM.
    EXPECT_EQ(t.getText(std::string_view("FSTRING")), "grotte");
    ASSERT_TRUE(t.seek(xb::Value::character(control + "GR")));
    EXPECT_EQ(t.getText(std::string_view("FSTRING")), "grotte");
    // The stored key has a blank where this one has its last S, so no key begins with the text and
    // the seek fails.
    EXPECT_FALSE(t.seek(xb::Value::character(control + "GROTTES")));
}

TEST(Reindex, AMissingTableFailsAndTouchesNothing) {
    TableFolder folder;
    // The setting is on before the calls, so a failing re-index that switched it off and returned
    // early would show.
    xb::SettingGuard<bool> guard(xb::settings().autoOpenStructural, true);
    for (const deftest::Tags& list : deftest::tagLists()) {
        SCOPED_TRACE(list.table);
        EXPECT_FALSE(list.reindex());
        EXPECT_FALSE(kv::lastDefinitionError().empty());
        EXPECT_TRUE(xb::settings().autoOpenStructural);
    }
    // Not even an empty index file may be left behind for a table that does not exist.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

// Compares the files byte by byte around the refused calls, so a pack, a changed header flag or an
// erased index would show. Each table is tried against a shared and an exclusive holder.
TEST(Reindex, ATableOpenElsewhereFailsAndNothingChanges) {
    TableFolder folder;
    FullTextStub fullText;
    for (const deftest::Tags& list : deftest::tagLists()) {
        SCOPED_TRACE(list.table);
        ASSERT_TRUE(deftest::structure(list.table).create(folder.path()));
        deftest::fillTable(list.table, 20, 4, 11);
        // This first re-index has to succeed, since it builds the index file whose bytes are
        // compared later.
        ASSERT_TRUE(list.reindex());
        deftest::fillTable(list.table, 5, 2, 12);  // new deleted records that a pack would remove
        QFile ia(folder.path() + QStringLiteral("CAVEMAIN.IA"));
        if (std::string(list.table) == "CAVEMAIN") {
            ASSERT_TRUE(ia.open(QIODevice::WriteOnly));
            // The full-text index stands for work that a refused re-index must not throw away; the
            // text itself does not matter, as only the file's existence is checked.
            ia.write("old full-text index");
            ia.close();
        }
        const std::string dbf = folder.file(std::string(list.table) + ".DBF");
        const std::string cdx = folder.file(std::string(list.table) + ".CDX");
        const QByteArray dbfBefore = deftest::readAll(dbf), cdxBefore = deftest::readAll(cdx);
        // Two empty readings would be equal and prove nothing, so there must be content to
        // compare.
        ASSERT_FALSE(cdxBefore.isEmpty());

        for (xb::OpenMode mode : {xb::OpenMode::Shared, xb::OpenMode::Exclusive}) {
            // Held open through the re-index call and closed at the end of each pass, which lets
            // the exclusive open of the second pass succeed.
            xb::Table grid(list.table, {mode});
            ASSERT_TRUE(grid.used());
            // A shared open elsewhere is enough to refuse the re-index, because it needs the table
            // for itself.
            EXPECT_FALSE(list.reindex());
            EXPECT_FALSE(kv::lastDefinitionError().empty());
            EXPECT_TRUE(grid.used());
        }
        EXPECT_EQ(deftest::readAll(dbf), dbfBefore);
        EXPECT_EQ(deftest::readAll(cdx), cdxBefore);
        if (std::string(list.table) == "CAVEMAIN") {
            EXPECT_TRUE(ia.exists());
        }
    }
}

// An old index file that cannot be erased is not built into: its tags would mix with the new ones.
TEST(Reindex, AnIndexFileThatCannotBeErasedStopsTheBuild) {
    TableFolder folder;
    ASSERT_TRUE(CREATECAVEIMAG(folder.path() + QStringLiteral("CAVEIMAG.DBF")));
    // Twelve rows with four marked deleted, so a pack leaves the 8 checked at the end.
    deftest::fillTable("CAVEIMAG", 12, 3, 5);
    // Something in the way of the erase that the folder's owner cannot remove as a file.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("CAVEIMAG.CDX/inside")));

    EXPECT_FALSE(REINDEXCAVEIMAG());
    EXPECT_NE(kv::lastDefinitionError().find("CAVEIMAG.CDX"), std::string::npos) << kv::lastDefinitionError();
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("CAVEIMAG.CDX/inside")).exists());
    xb::Table t("CAVEIMAG");
    ASSERT_TRUE(t.used());
    // No index was built, so the header must not announce one.
    EXPECT_FALSE(t.structuralFlag());
    // A failed re-index can still have changed the table: the 12 rows are down to 8 and the
    // records after a removed one have new numbers.
    EXPECT_EQ(t.recCount(), 8u) << "the pack came first";
}

// A tag that cannot be built: the ones before it stay, no later one is tried, and the events are
// still let through once per tag.
TEST(Reindex, AFailingTagKeepsTheTagsBeforeIt) {
    TableFolder folder;
    // A link table of an older shape, without the folder field the third tag needs.
    xb::Table::create(folder.file("CAVEDOCS.DBF"), {{"DCINTKEY", 'N', 9, 0, 0}, {"DCNAME", 'C', 100, 0, 0}});
    deftest::fillTable("CAVEDOCS", 6, 0, 2);

    // Keeps one event waiting: each one handled is counted and posts its successor. The count
    // therefore tells how often the re-index let events through, where a single posted event could
    // show no more than the first time.
    struct Counter : QObject {
        int seen = 0;
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User) return QObject::event(e);
            ++seen;
            // Qt takes over the posted event and deletes it after delivery, so it must come from
            // new and is not deleted here.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            return true;
        }
    } counter;
    // Starts the chain; without a first event the counter would stay at 0.
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));

    EXPECT_FALSE(REINDEXCAVEDOCS());
    EXPECT_NE(kv::lastDefinitionError().find("CAVEDOCSX3"), std::string::npos) << kv::lastDefinitionError();
    // The third tag counts too, although building it fails.
    EXPECT_EQ(counter.seen, 3) << "once per tag";
    // The last event handled has posted another one, which is still waiting for a counter that is
    // about to go out of scope.
    QCoreApplication::removePostedEvents(&counter);

    xb::Table t("CAVEDOCS");
    ASSERT_TRUE(t.setIndex("CAVEDOCS"));
    // The first two tags were written before the third failed and remain usable through the index
    // file.
    ASSERT_EQ(t.orderCount(), 2);
    EXPECT_EQ(t.orderInfo(1).tag, "CAVEDOCSX1");
    EXPECT_EQ(t.orderInfo(2).tag, "CAVEDOCSX2");
}

// Between tags the events waiting are handled while the table is held exclusively.
TEST(Reindex, EventsRunBetweenTagsWhileTheTableIsHeld) {
    TableFolder folder;
    ASSERT_TRUE(CREATECAVETOPO(folder.path() + QStringLiteral("CAVETOPO.DBF")));
    deftest::fillTable("CAVETOPO", 5, 0, 9);
    // Both start as false, so a function that never runs cannot pass for a table that is held.
    bool ran = false, heldExclusively = false;
    QObject context;
    // Queued, so the function waits until events are processed. The test processes none itself,
    // which means it can run only inside the re-index. What it captures by reference outlives that
    // call.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            ran = true;
            xb::Table other("CAVETOPO", {xb::OpenMode::Shared});
            // Even a shared open is refused while another holds the table exclusively, so an
            // unused table object is the sign looked for.
            heldExclusively = !other.used();
        },
        Qt::QueuedConnection);
    // The refused open from within the event must not disturb the build that is going on.
    EXPECT_TRUE(REINDEXCAVETOPO());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(heldExclusively);
}

}  // namespace
