// What a grid reads of its server: the records that show in order, fields of any record without
// moving (the current one with its unsaved change), quiet moves with relations, compiled
// expressions; and the in-memory array server behind the same interface.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dbserver_fixture_test.h"
#include "winlib/barrayserver.h"
#include "winlib/dbserversource.h"
#include "xbase/settings.h"

namespace {

// Builds two tables for each test. CAVES holds, by record number, Torca (key 3, zone B), Cueva (1,
// A), Sima (2, A), Pozo (4, C, deleted) and Abrigo (5, B). In the first three records key and
// record number differ, so a mix-up of the two shows in the results. LINKS has one record, which
// points at Sima by its key.
class GridSourceTest : public dbtest::TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        xb::Table::create("CAVES",
                          {{"KEY", 'N', 9, 0}, {"NAME", 'C', 20, 0}, {"ZONE", 'C', 4, 0}, {"DONE", 'L', 1, 0}});
        xb::Table::create("LINKS", {{"CAVEKEY", 'N', 9, 0}, {"FILE", 'C', 12, 0}});
        xb::Table t("CAVES", {xb::OpenMode::Exclusive});
        const std::tuple<int, const char*, const char*> rows[] = {
            {3, "Torca", "B"}, {1, "Cueva", "A"}, {2, "Sima", "A"}, {4, "Pozo", "C"}, {5, "Abrigo", "B"}};
        for (auto [k, n, z] : rows) {
            t.append();
            t.putNumber("KEY", k);
            t.putString("NAME", n);
            t.putString("ZONE", z);
            // True for odd keys, that is for records 1, 2 and 5.
            t.putLogical("DONE", k % 2 == 1);
        }
        t.goTo(4);
        t.deleteRecord();  // Pozo
        // BYNAME leaves out deleted records by its own condition, whatever the deleted setting
        // says. BYZONE has no condition and holds all five records, so there only the setting can
        // hide Pozo.
        t.createTags("CAVES", {{"BYNAME", "UPPER(NAME)", "!DELETED()", false}, {"BYZONE", "ZONE", "", false}});
        xb::Table l("LINKS", {xb::OpenMode::Exclusive});
        l.append();
        l.putNumber("CAVEKEY", 2);
        l.putString("FILE", "s1.jpg");
        l.createTags("LINKS", {{"BYKEY", "CAVEKEY", "", false}});
    }
};

TEST_F(GridSourceTest, RecordNumbersFollowOrderScopeFilterDeletedAndRecordFilter) {
    xb::SettingGuard<bool> hide(xb::settings().deletedHidden);
    BDBSERVER s(QStringLiteral("CAVES"), false);
    ASSERT_TRUE(s.USED());
    ASSERT_TRUE(s.SETINDEX(QStringLiteral("CAVES")));
    const int at = s.RECNO();
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<int> rows;
    };
    // The cases build on each other: each changes the server as the one before left it, so their
    // order matters. The hidden-deleted setting stays on from the second case to the end. In name
    // order the records run ABRIGO, CUEVA, SIMA, TORCA, which gives 5, 2, 3, 1, and the descending
    // case is exactly that list reversed.
    const Case cases[] = {
        {"record order, deleted shown", [&] { s.SETORDER(0); }, {1, 2, 3, 4, 5}},
        {"SET DELETED", [&] { xb::settings().deletedHidden = true; }, {1, 2, 3, 5}},
        {"name order (its condition hides Pozo)", [&] { s.SETORDER(QStringLiteral("BYNAME")); }, {5, 2, 3, 1}},
        {"descending", [&] { s.setORDERDESCEND(true); }, {1, 3, 2, 5}},
        {"zone order with a scope",
         [&] {
             // With both ends of the scope at B only records 1 and 5 remain, equal keys following
             // in record order. That they come ascending shows that the descending flag set on
             // BYNAME does not carry over to this order.
             s.SETORDER(QStringLiteral("BYZONE"));
             s.setORDERSCOPE(DBSERVER::TOPSCOPE, QStringLiteral("B"));
             s.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QStringLiteral("B"));
         },
         {1, 5}},
        {"a filter",
         [&] {
             // An empty QVariant removes an end of the scope. Zone order then gives 2, 3, 1, 5,
             // and the filter drops record 2, whose key is 1.
             s.setORDERSCOPE(DBSERVER::TOPSCOPE, {});
             s.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, {});
             s.SETFILTER(QStringLiteral("KEY > 1"));
         },
         {3, 1, 5}},
        {"a record filter",
         [&] {
             // The list only says which records may show, not their sequence. The filter KEY > 1
             // still holds and removes record 2, and the zone order puts 3 before 5.
             s.setRECORDFILTER(std::vector<int>{5, 2, 3});
         },
         {3, 5}},
    };
    for (const Case& c : cases) {
        c.set();
        // Taken after the change, because selecting an order or a filter may itself move the
        // server; only the move of recordNumbers is under test.
        const int before = s.RECNO();
        EXPECT_EQ(s.recordNumbers(), c.rows) << c.what;
        EXPECT_EQ(s.RECNO(), before) << c.what << ": the server moved";
    }
    (void)at;
}

TEST_F(GridSourceTest, RecordNumbersLetOtherHandlesWriteTheIndexAfterTheWalk) {
    // The walk holds the index's read lock for its whole length, and only for it.
    DBSERVER s(QStringLiteral("CAVES"), true);
    ASSERT_TRUE(s.SETINDEX(QStringLiteral("CAVES")));
    ASSERT_TRUE(s.SETORDER(QStringLiteral("BYNAME")));
    // A second, separate handle on the same table and index file; both handles have to be opened
    // shared for this.
    xb::Table other("CAVES", {xb::OpenMode::Shared});
    other.setIndex("CAVES");
    for (const char* name : {"Aaa", "Zzz"}) {
        const std::vector<int> before = s.recordNumbers();
        other.goTo(2);
        // Record 2 goes first to the front, as AAA sorts before ABRIGO, and in the second round to
        // the end, as ZZZ sorts after TORCA. The second walk of each round must therefore read the
        // index as the other handle left it.
        other.putString("NAME", name);  // a key change: the other handle writes the index
        other.commit();
        const std::vector<int> after = s.recordNumbers();
        EXPECT_EQ(after.size(), before.size()) << name;
        EXPECT_EQ(std::string(name) == "Aaa" ? after.front() : after.back(), 2) << name;
    }
}

// A run is a stretch of neighbouring records in the given list with equal values: starts holds the
// position in the list, not the record number, where each run begins, and values holds its value.
// Zones B, A, A, C, B give the starts 0, 1, 3, 4; the second B is a run of its own because only
// neighbours are joined.
TEST_F(GridSourceTest, ValueRunsSplitWhereTheValueChanges) {
    DBSERVER s(QStringLiteral("CAVES"), false);
    ASSERT_TRUE(s.USED());
    struct Case {
        const char* expression;
        std::vector<int> recnos;
        std::vector<std::size_t> starts;
        std::vector<QVariant> values;
    };
    // In the IIF case the records 1, 5, 2, 3 have the keys 3, 5, 1, 2, so the results are 1, 1, 0,
    // 0 and the second run starts at position 2. Character fields arrive padded to their width,
    // hence the three blanks after each zone letter.
    const Case cases[] = {
        {"ZONE", {1, 2, 3, 4, 5}, {0, 1, 3, 4}, {"B   ", "A   ", "C   ", "B   "}},
        {"UPPER(NAME) = 'SIMA'", {1, 2, 3, 5}, {0, 2, 3}, {false, true, false}},
        {"KEY", {1, 2, 3, 5}, {0, 1, 2, 3}, {qlonglong(3), qlonglong(1), qlonglong(2), qlonglong(5)}},
        {"IIF(KEY > 2, 1, 0)", {1, 5, 2, 3}, {0, 2}, {1.0, 0.0}},
        {"LEFT(ZONE, 1) + ''", {2, 3, 5, 1}, {0, 2}, {"A", "B"}},
        // A record that does not exist gives the invalid value, which shows as an empty text.
        {"''", {1, 99, 2}, {0}, {""}},
        {"ZONE", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Both vectors start with content, so a call that appended instead of replacing would
        // fail, above all in the last case, where an empty record list must leave them empty.
        std::vector<std::size_t> starts{7};
        std::vector<QVariant> values{QVariant(1)};
        ASSERT_TRUE(s.valueRuns(QString::fromLatin1(c.expression), c.recnos, starts, values)) << c.expression;
        EXPECT_EQ(starts, c.starts) << c.expression;
        EXPECT_EQ(values, c.values) << c.expression;
    }
    // The current record gives its unsaved change; a text that does not compile fills nothing.
    ASSERT_TRUE(s.GOTO(2));
    ASSERT_TRUE(s.FIELDPUT(QStringLiteral("ZONE"), QStringLiteral("B")).isValid());
    std::vector<std::size_t> starts;
    std::vector<QVariant> values;
    ASSERT_TRUE(s.valueRuns(QStringLiteral("ZONE"), {1, 2, 3}, starts, values));
    // With the unsaved B in record 2 the zones read B, B, A. The value in the file would have
    // given the starts 0 and 1.
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 2}));
    // The vectors still hold the result of the call before, so finding them empty proves that the
    // failing call clears them.
    EXPECT_FALSE(s.valueRuns(QStringLiteral("ZONE +"), {1, 2, 3}, starts, values));
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(values.empty());
}

TEST_F(GridSourceTest, PeekSeesUnsavedChangeAndQuietMoveAppliesRelations) {
    DBSERVER caves(QStringLiteral("CAVES"), false);
    DBSERVER links(QStringLiteral("LINKS"), false);
    ASSERT_TRUE(links.SETINDEX(QStringLiteral("LINKS")));
    // The relation looks up the parent's KEY in the child's current order, so the CAVEKEY tag has
    // to be selected for it to find a record.
    ASSERT_TRUE(links.SETORDER(1));
    ASSERT_TRUE(caves.SETRELATION(links, QStringLiteral("KEY")));
    int told = 0, childTold = 0;
    // The handle must be kept in a variable: the registration ends when it is destroyed, and a
    // discarded one would leave the counter at zero for the wrong reason.
    const winlib::Observation watch = caves.addObserver([&](DBSERVER&, DBSERVER::Notification) { ++told; });
    const winlib::Observation childWatch = links.addObserver([&](DBSERVER&, DBSERVER::Notification) { ++childTold; });
    caves.GOTO(1);
    caves.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Changed"));  // not committed
    // The GOTO and the FIELDPUT above may have been announced; from here on the counters cover
    // only the peeks, the expressions and the quiet move.
    told = childTold = 0;
    const int key = caves.FIELDPOS(QStringLiteral("KEY")), name = caves.FIELDPOS(QStringLiteral("NAME")),
              done = caves.FIELDPOS(QStringLiteral("DONE"));
    EXPECT_EQ(caves.peekFields(1, {name})[0].toString().trimmed(), QStringLiteral("Changed"));
    // Record 3 is not the current one. Its key 2 is even, so DONE is false.
    const std::vector<QVariant> sima = caves.peekFields(3, {key, name, done});
    EXPECT_EQ(sima[0], QVariant(qlonglong(2)));
    EXPECT_EQ(sima[1].toString().trimmed(), QStringLiteral("Sima"));
    EXPECT_EQ(sima[2], QVariant(false));
    // Both a record number past the last record and a field position past the four fields give an
    // invalid value instead of a failure that moves the server.
    EXPECT_FALSE(caves.peekField(99, key).isValid());
    EXPECT_FALSE(caves.peekField(3, 42).isValid());
    EXPECT_EQ(caves.RECNO(), 1);

    // Compiled once, evaluated anywhere without moving.
    QString error;
    // Record 1 has the odd key 3 and zone B, so both halves are true; record 3 fails both. A text
    // that cannot be compiled gives an empty function object and fills the error text.
    const DBSERVER::RecordExpression finished =
        caves.compileExpression(QStringLiteral("DONE .AND. ZONE = 'B'"), &error);
    ASSERT_TRUE(finished) << error.toStdString();
    EXPECT_EQ(finished(1), QVariant(true));
    EXPECT_EQ(finished(3), QVariant(false));
    EXPECT_FALSE(caves.compileExpression(QStringLiteral("NOSUCH = 1"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(told, 0);

    // The quiet move: the child follows, nobody hears.
    ASSERT_TRUE(caves.moveQuietly(3));
    // Record 3 has key 2, the CAVEKEY of the only link, so the file name can be read from the
    // child without moving it by hand.
    EXPECT_EQ(links.FIELDGET(QStringLiteral("FILE")).toString().trimmed(), QStringLiteral("s1.jpg"));
    EXPECT_EQ(told + childTold, 0);
}

TEST_F(GridSourceTest, DbServerSourceWritesUnderEitherLockingMode) {
    // The two modes write different values, true for ccNone and false for ccOptimistic, so the
    // second pass cannot succeed on what the first left behind.
    for (int mode : {int(DBSERVER::ccNone), int(DBSERVER::ccOptimistic)}) {
        DBSERVER caves(QStringLiteral("CAVES"), true);
        caves.setCONCURRENCYCONTROL(mode);
        winlib::DbServerSource src(caves);
        int commits = 0;
        // The comparison counts as 1 or 0, so only commit notifications are added up. The empty
        // second callback means that this observer does not ask to hear of the server's end.
        const winlib::Observation watch =
            src.addObserver([&](DBSERVER::Notification n) { commits += n == DBSERVER::NOTIFYCOMMIT; }, {});
        caves.GOTO(2);
        ASSERT_TRUE(src.writeField(caves.FIELDPOS(QStringLiteral("DONE")), mode == DBSERVER::ccNone)) << mode;
        // writeField commits by itself: one call, one notification, and no record lock left over.
        EXPECT_EQ(commits, 1);
        EXPECT_TRUE(caves.table().lockedRecords().empty()) << mode;
        // A new handle has no share in the first one's unsaved values, so the value it reads must
        // have reached the table.
        DBSERVER other(QStringLiteral("CAVES"), true);
        other.GOTO(2);
        EXPECT_EQ(other.FIELDGET(QStringLiteral("DONE")), QVariant(mode == DBSERVER::ccNone)) << mode;
    }
}

TEST(ArrayServer, FieldsNavigationFilterOrdersAndNotifications) {
    // The types L, M and D are given without a width. A server without records is in use all the
    // same, but it stands at its end and cannot go to a first record.
    BARRAYSERVER a({{"NAME", 'C', 10}, {"SEQ", 'N', 3}, {"SEL", 'L'}, {"NOTE", 'M'}, {"WHEN", 'D'}});
    ASSERT_TRUE(a.USED());
    EXPECT_TRUE(a.ATEOF());
    EXPECT_FALSE(a.GOTOP());
    std::vector<DBSERVER::Notification> heard;
    const winlib::Observation watch = a.addObserver([&](DBSERVER::Notification n) { heard.push_back(n); });
    const std::tuple<const char*, int, bool> rows[] = {
        {"delta", 4, true}, {"alpha", 9, false}, {"charlie", 1, true}, {"bravo", 9, true}};
    for (auto [n, q, s] : rows) {
        ASSERT_TRUE(a.APPEND());
        a.FIELDPUT(QStringLiteral("name"), QString::fromLatin1(n));
        a.FIELDPUT(QStringLiteral("SEQ"), q);
        a.FIELDPUT(QStringLiteral("SEL"), s);
        a.FIELDPUT(QStringLiteral("NOTE"), QStringLiteral("memo of ") + QString::fromLatin1(n));
        ASSERT_TRUE(a.COMMIT());
    }
    EXPECT_EQ(heard.front(), DBSERVER::NOTIFYAPPEND);
    EXPECT_EQ(a.RECCOUNT(), 4);
    // The last appended record is still the current one. Its name is padded to the field's ten
    // characters, while the memo keeps its own length.
    EXPECT_EQ(a.FIELDGET(QStringLiteral("NAME")), QVariant(QStringLiteral("bravo     ")));
    EXPECT_EQ(a.FIELDGET(QStringLiteral("SEQ")), QVariant(qlonglong(9)));
    EXPECT_EQ(a.FIELDGET(QStringLiteral("NOTE")), QVariant(QStringLiteral("memo of bravo")));
    // The date was not written in any row; such a field reads as a null QDate, which is still a
    // valid QVariant.
    EXPECT_EQ(a.FIELDGET(QStringLiteral("WHEN")), QVariant(QDate()));
    EXPECT_FALSE(a.FIELDPUT(QStringLiteral("SEQ"), 12345).isValid());  // does not fit N 3
    EXPECT_FALSE(a.FIELDPUT(QStringLiteral("NOSUCH"), 1).isValid());
    EXPECT_TRUE(a.RLOCK());

    // Orders from key expressions, ties in record order; a filter as text.
    ASSERT_TRUE(a.CREATEORDER(QStringLiteral("BYSEQ"), QStringLiteral("SEQ")));
    // The order just created is at once the current one. The SEQ values 4, 9, 1, 9 give 3, 1, 2,
    // 4: the two nines stay in record order.
    EXPECT_EQ(a.recordNumbers(), (std::vector<int>{3, 1, 2, 4}));
    // The third argument makes the order descending: delta, charlie, bravo, alpha.
    ASSERT_TRUE(a.CREATEORDER(QStringLiteral("BYNAME"), QStringLiteral("UPPER(NAME)"), true));
    EXPECT_EQ(a.recordNumbers(), (std::vector<int>{1, 3, 4, 2}));
    ASSERT_TRUE(a.SETFILTER(QStringLiteral("SEL")));
    EXPECT_EQ(a.FILTERTEXT(), QStringLiteral("SEL"));
    // A refused filter, whether it does not compile or gives a number, leaves the former one in
    // force, as the text and the walk below show.
    EXPECT_FALSE(a.SETFILTER(QStringLiteral("SEQ +")));
    EXPECT_FALSE(a.SETFILTER(QStringLiteral("SEQ")));  // not a condition
    EXPECT_EQ(a.FILTERTEXT(), QStringLiteral("SEL"));
    std::vector<int> walked;
    for (a.GOTOP(); !a.ATEOF(); a.SKIP()) walked.push_back(a.RECNO());
    EXPECT_EQ(walked, (std::vector<int>{1, 3, 4}));
    // The walk ended past the last record, so a further step fails. A step back from there lands
    // on record 4, the last one that passes the filter, not on the one before it.
    EXPECT_FALSE(a.SKIP());
    EXPECT_TRUE(a.SKIP(-1));
    EXPECT_EQ(a.RECNO(), 4);
    // Only two records lie before record 4 in this order, so the move stops at the first one and
    // reports the beginning.
    EXPECT_FALSE(a.SKIP(-5));
    EXPECT_TRUE(a.ATBOF());
    EXPECT_EQ(a.RECNO(), 1);
    ASSERT_TRUE(a.SETORDER(QStringLiteral("BYSEQ")));
    a.GOBOTTOM();
    // BYSEQ with the filter runs 3, 1, 4, since record 2 has SEL false.
    EXPECT_EQ(a.RECNO(), 4);

    // A change of a key field moves the record in the order.
    a.GOTO(3);
    a.FIELDPUT(QStringLiteral("SEQ"), 99);
    // The new value counts before any COMMIT: with SEQ 99 record 3 goes from the first place to
    // the last.
    EXPECT_EQ(a.recordNumbers(), (std::vector<int>{1, 4, 3}));

    // Peeks and compiled expressions read any record without moving.
    a.GOTO(1);
    // Forgets what the moves and changes above announced, so the list can show that reading is
    // silent.
    heard.clear();
    // Record 2 is hidden by the filter on SEL and can still be read by its number.
    EXPECT_EQ(a.peekFields(2, {1})[0].toString().trimmed(), QStringLiteral("alpha"));
    const auto big = a.compileExpression(QStringLiteral("SEQ > 5"), nullptr);
    ASSERT_TRUE(big);
    EXPECT_EQ(big(2), QVariant(true));
    EXPECT_EQ(big(1), QVariant(false));
    EXPECT_FALSE(big(77).isValid());
    EXPECT_EQ(a.RECNO(), 1);
    EXPECT_TRUE(heard.empty());

    // Nested suspension: nothing is heard until the last reset.
    a.SUSPENDNOTIFICATION();
    // Suspensions are counted, so two of them need two resets. What happens meanwhile is dropped,
    // not saved up: after the last reset just the one GOTOP is heard.
    a.SUSPENDNOTIFICATION();
    a.GOTOP();
    a.RESETNOTIFICATION();
    a.GOTOP();
    EXPECT_TRUE(heard.empty());
    a.RESETNOTIFICATION();
    a.GOTOP();
    EXPECT_EQ(heard.size(), 1u);
}

TEST(ArrayServer, BadFieldListIsNotUsed) {
    // X is not a field type the server accepts. The constructor still finishes; the refusal shows
    // in USED and the status text, and later operations fail.
    BARRAYSERVER a({{"NAME", 'X', 10}});
    EXPECT_FALSE(a.USED());
    EXPECT_FALSE(a.STATUSTEXT().isEmpty());
    EXPECT_FALSE(a.APPEND());
}

}  // namespace

// A registration ends with its handle or with its server, whichever goes first: a server that goes
// tells each observer once, and a handle that outlives it ends nothing; an observer ended by
// another's call during a notification is not called any more.
TEST_F(GridSourceTest, ObservationsEndWithTheirHandleOrWithTheirServer) {
    struct Heard {
        int told = 0, gone = 0;
    };
    // Table and array servers behind the grid's interface, and the table server's own.
    using Make = std::function<std::unique_ptr<winlib::GridSource>(std::unique_ptr<DBSERVER>&)>;
    const std::pair<const char*, Make> kinds[] = {
        {"table server",
         [](std::unique_ptr<DBSERVER>& s) {
             s = std::make_unique<DBSERVER>(QStringLiteral("CAVES"));
             return std::make_unique<winlib::DbServerSource>(*s);
         }},
        {"array server",
         [](std::unique_ptr<DBSERVER>&) -> std::unique_ptr<winlib::GridSource> {
             auto a = std::make_unique<BARRAYSERVER>(std::vector<BARRAYSERVER::Field>{{"NAME", 'C', 10}});
             a->APPEND();
             return a;
         }},
    };
    for (const auto& [what, make] : kinds) {
        std::unique_ptr<DBSERVER> table;
        std::unique_ptr<winlib::GridSource> source = make(table);
        auto tell = [&] {
            // The cast holds because a null table occurs only with the factory that returns a
            // BARRAYSERVER.
            table ? table->NOTIFY(DBSERVER::NOTIFYFILECHANGE)
                  : static_cast<BARRAYSERVER&>(*source).NOTIFY(DBSERVER::NOTIFYFILECHANGE);
        };
        Heard a, b, c;
        // Declared before the first registration, since the first observer's callback captures hb
        // and resets it.
        winlib::Observation ha, hb, hc;
        ha = source->addObserver(
            [&](DBSERVER::Notification) {
                ++a.told;
                // Ends the second registration while the notification is still going round, so the
                // server must cope with its observer list changing under the loop: the second is
                // skipped, the third still called.
                hb.reset();
            },
            [&] { ++a.gone; });
        hb = source->addObserver([&](DBSERVER::Notification) { ++b.told; }, [&] { ++b.gone; });
        hc = source->addObserver([&](DBSERVER::Notification) { ++c.told; }, [&] { ++c.gone; });
        tell();
        EXPECT_EQ(a.told, 1) << what;
        EXPECT_EQ(b.told, 0) << what << ": ended by the first observer's call";
        EXPECT_EQ(c.told, 1) << what;
        EXPECT_FALSE(hb.active()) << what;
        // Moving hands the registration over: the source handle becomes inactive and resetting the
        // new one ends it, so the next notification reaches only the first observer.
        winlib::Observation moved = std::move(hc);
        EXPECT_FALSE(hc.active()) << what;
        EXPECT_TRUE(moved.active()) << what;
        moved.reset();
        tell();
        EXPECT_EQ(a.told, 2) << what;
        EXPECT_EQ(c.told, 1) << what;
        // The server goes first: only the one still registered hears of it, once.
        if (table) {
            // The source holds a reference to the table server and therefore goes before it.
            source.reset();  // the grid's view of it holds nothing
            table.reset();
        } else {
            source.reset();
        }
        EXPECT_EQ(a.gone, 1) << what;
        // These two were ended through their handles while the server was alive, so its end is not
        // reported to them.
        EXPECT_EQ(b.gone + c.gone, 0) << what;
        EXPECT_FALSE(ha.active()) << what;
        ha.reset();  // ends nothing, touches nothing
    }
}
