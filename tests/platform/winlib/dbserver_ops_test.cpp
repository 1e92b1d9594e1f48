// The inherited operations of a data server: locking modes, orders, seeks and scopes, filters,
// locate and eval, relations, the record filter of the grid kit's server, and notifications.
#include <gtest/gtest.h>

#include "dbserver_fixture_test.h"
#include "winlib/dbserver.h"

namespace {

// Gives each test two small tables with their indexes in a fresh folder, and two helpers that list
// what a server lets through. The tests then open the same files through DBSERVER or BDBSERVER.
class ServerOps : public dbtest::TableFolderTest {
protected:
    void SetUp() override {
        // The base goes first: it makes the fresh folder the default one, where tables created by
        // bare name land.
        TableFolderTest::SetUp();
        // CAVES: key, name, zone; LINKS: key of the cave, file.
        xb::Table::create("CAVES", {{"KEY", 'N', 9, 0}, {"NAME", 'C', 20, 0}, {"ZONE", 'C', 4, 0}});
        xb::Table::create("LINKS", {{"CAVEKEY", 'N', 9, 0}, {"FILE", 'C', 12, 0}});
        {
            // The block closes the exclusively opened table at its end; the servers in the tests
            // open it afterwards.
            xb::Table t("CAVES", {xb::OpenMode::Exclusive});
            // Keys and record numbers differ on purpose of the checks: Torca is record 1 with key
            // 3, Cueva record 2 with key 1, Sima record 3 with key 2. Record order, key order and
            // name order can thus be told apart.
            const std::tuple<int, const char*, const char*> rows[] = {
                {3, "Torca", "B"}, {1, "Cueva", "A"}, {2, "Sima", "A"}, {4, "Pozo", "C"}, {5, "Abrigo", "B"}};
            for (auto [k, n, z] : rows) {
                t.append();
                t.putNumber("KEY", k);
                t.putString("NAME", n);
                t.putString("ZONE", z);
            }
            // Three orders: by key, by name in capitals, and by zone then name. ZONE is padded to
            // four characters, so a key of the third reads "A   CUEVA".
            t.createTags("CAVES", {{"CAVESX1", "KEY", "!DELETED()", false},
                                   {"CAVESX2", "UPPER(NAME)", "!DELETED()", false},
                                   {"CAVESX3", "ZONE+UPPER(NAME)", "!DELETED()", false}});
        }
        {
            xb::Table t("LINKS", {xb::OpenMode::Exclusive});
            // Key 2 has two links, while keys 3 and 5 have none: the cases of several children and
            // of no child for the relation tests.
            const std::pair<int, const char*> rows[] = {{2, "s1.jpg"}, {1, "c1.jpg"}, {2, "s2.jpg"}, {4, "p1.jpg"}};
            for (auto [k, f] : rows) {
                t.append();
                t.putNumber("CAVEKEY", k);
                t.putString("FILE", f);
            }
            t.createTags("LINKS", {{"LINKSX1", "CAVEKEY", "!DELETED()", false}});
        }
    }
    // Walks from the top in the order, scope and filter in force, and leaves the server at the end
    // of file. Values are trimmed because character fields come padded to their width.
    static std::vector<QString> names(DBSERVER& s) {
        std::vector<QString> out;
        for (s.GOTOP(); !s.ATEOF(); s.SKIP()) out.push_back(s.FIELDGET(QStringLiteral("NAME")).toString().trimmed());
        return out;
    }
    // Has no GOTOP, unlike names: it starts where a relation has put the child, which is what the
    // relation tests look at.
    static std::vector<QString> files(DBSERVER& s) {
        std::vector<QString> out;
        for (; !s.ATEOF(); s.SKIP()) out.push_back(s.FIELDGET(QStringLiteral("FILE")).toString().trimmed());
        return out;
    }
};

TEST_F(ServerOps, OrdersSeeksScopesAndOrderInfo) {
    DBSERVER caves(QStringLiteral("caves"));
    ASSERT_TRUE(caves.USED());
    EXPECT_EQ(caves.HYPERLABEL().NAME(), QStringLiteral("CAVES"));
    // Opening the index file does not choose an order; until SETORDER the records still come as
    // they were written.
    ASSERT_TRUE(caves.SETINDEX(QStringLiteral("Caves")));
    EXPECT_EQ(names(caves), (std::vector<QString>{"Torca", "Cueva", "Sima", "Pozo", "Abrigo"}));  // record order
    ASSERT_TRUE(caves.SETORDER(QStringLiteral("cavesx2")));
    EXPECT_EQ(names(caves), (std::vector<QString>{"Abrigo", "Cueva", "Pozo", "Sima", "Torca"}));
    EXPECT_FALSE(caves.SETORDER(QStringLiteral("NOSUCH")));
    EXPECT_EQ(caves.ORDERINFO(DBSERVER::DBOI_NAME), QVariant(QStringLiteral("CAVESX2")));  // unchanged
    EXPECT_EQ(caves.ORDERINFO(DBSERVER::DBOI_EXPRESSION), QVariant(QStringLiteral("UPPER(NAME)")));
    EXPECT_EQ(caves.ORDERINFO(DBSERVER::DBOI_CONDITION), QVariant(QStringLiteral("!DELETED()")));
    EXPECT_EQ(caves.ORDERINFO(DBSERVER::DBOI_ISCOND), QVariant(true));

    // Seek: a prefix of a character key, a number for a numeric key.
    EXPECT_TRUE(caves.SEEK(QStringLiteral("SI")));
    EXPECT_EQ(caves.FIELDGET(QStringLiteral("KEY")), QVariant(qlonglong(2)));
    EXPECT_EQ(caves.ORDERINFO(DBSERVER::DBOI_KEYVAL).toString().trimmed(), QStringLiteral("SIMA"));
    // A key that is not found leaves the server at the end of file, not on a neighbouring record.
    EXPECT_FALSE(caves.SEEK(QStringLiteral("X")));
    EXPECT_TRUE(caves.ATEOF());
    // A key of the wrong type fails too, and leaves an error in STATUS.
    EXPECT_FALSE(caves.SEEK(7));  // a number in a character order
    ASSERT_NE(caves.STATUS(), nullptr);
    // Order 1 is CAVESX1, on the numeric KEY, so a number can be sought now.
    ASSERT_TRUE(caves.SETORDER(1));
    EXPECT_TRUE(caves.SEEK(4));
    EXPECT_EQ(caves.FIELDGET(QStringLiteral("NAME")).toString().trimmed(), QStringLiteral("Pozo"));

    // Scopes on the zone order, set and cleared one by one.
    ASSERT_TRUE(caves.SETORDER(QStringLiteral("CAVESX3")));
    ASSERT_TRUE(caves.setORDERSCOPE(DBSERVER::TOPSCOPE, QStringLiteral("A")));
    // Both ends are included, and a short value matches as a prefix: "B" takes in "B   ABRIGO" and
    // "B   TORCA". Pozo in zone C falls outside, which leaves 4 keys.
    ASSERT_TRUE(caves.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QStringLiteral("B")));
    EXPECT_EQ(names(caves), (std::vector<QString>{"Cueva", "Sima", "Abrigo", "Torca"}));
    EXPECT_EQ(caves.ORDERKEYCOUNT(), 4);
    EXPECT_EQ(caves.ORDERSCOPE(DBSERVER::TOPSCOPE), QVariant(QStringLiteral("A")));
    // Moving the top leaves the bottom as it was, so zone B alone remains.
    ASSERT_TRUE(caves.setORDERSCOPE(DBSERVER::TOPSCOPE, QStringLiteral("B")));
    EXPECT_EQ(names(caves), (std::vector<QString>{"Abrigo", "Torca"}));
    // An invalid QVariant clears one end of the scope.
    ASSERT_TRUE(caves.setORDERSCOPE(DBSERVER::TOPSCOPE, QVariant()));
    ASSERT_TRUE(caves.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QVariant()));
    EXPECT_FALSE(caves.ORDERSCOPE(DBSERVER::BOTTOMSCOPE).isValid());
    EXPECT_EQ(caves.ORDERKEYCOUNT(), 5);
    ASSERT_TRUE(caves.setORDERDESCEND(true));
    EXPECT_TRUE(caves.ORDERDESCEND());
    // With the order turned round, the highest key, "C   POZO", comes first.
    EXPECT_EQ(names(caves).front(), QStringLiteral("Pozo"));
}

TEST_F(ServerOps, FiltersLocateAndEval) {
    DBSERVER caves(QStringLiteral("CAVES.DBF"));
    // Zone A lets through Cueva and Sima, and key 5 lets through Abrigo. No order is set, so they
    // come by record number.
    ASSERT_TRUE(caves.SETFILTER(QStringLiteral("ZONE = 'A' .OR. KEY > 4")));
    EXPECT_EQ(caves.FILTERTEXT(), QStringLiteral("ZONE = 'A' .OR. KEY > 4"));
    EXPECT_EQ(names(caves), (std::vector<QString>{"Cueva", "Sima", "Abrigo"}));
    // A text that does not compile keeps the filter in force.
    EXPECT_FALSE(caves.SETFILTER(QStringLiteral("ZONE = ")));
    ASSERT_NE(caves.STATUS(), nullptr);
    EXPECT_EQ(caves.FILTERTEXT(), QStringLiteral("ZONE = 'A' .OR. KEY > 4"));
    ASSERT_TRUE(caves.CLEARFILTER());
    EXPECT_EQ(names(caves).size(), 5u);
    // The double sign compares exactly, so the padding of the field has to be written out; the
    // single sign in the filter above matched 'A' as a prefix. Records 1 and 5 fit, and CONTINUE
    // then finds no more.
    EXPECT_TRUE(caves.LOCATE(QStringLiteral("ZONE == 'B   '")));
    EXPECT_EQ(caves.RECNO(), 1);
    EXPECT_TRUE(caves.CONTINUE());
    EXPECT_EQ(caves.RECNO(), 5);
    EXPECT_FALSE(caves.CONTINUE());
    caves.GOTO(3);
    // Record 3 is Sima with key 2. TRIM drops the padding of the name, while ZONE keeps its own.
    EXPECT_EQ(caves.EVAL(QStringLiteral("TRIM(NAME) + '/' + ZONE")), QVariant(QStringLiteral("Sima/A   ")));
    EXPECT_EQ(caves.EVAL(QStringLiteral("KEY * 2")).toDouble(), 4.0);
    EXPECT_FALSE(caves.EVAL(QStringLiteral("NOSUCH + 1")).isValid());
}

TEST_F(ServerOps, LockingModes) {
    // Two servers on one table stand for two users: what one locks, the other must be refused.
    DBSERVER a(QStringLiteral("CAVES")), b(QStringLiteral("CAVES"));
    ASSERT_TRUE(a.USED() && b.USED());
    // Automatic locking: a write locks the record until commit.
    a.GOTO(2);
    ASSERT_TRUE(a.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Cueva Grande")).isValid());
    b.GOTO(2);
    EXPECT_FALSE(b.RLOCK());
    EXPECT_FALSE(b.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Other")).isValid());
    // COMMIT also gives up the lock that the automatic mode took for the write.
    ASSERT_TRUE(a.COMMIT());
    EXPECT_TRUE(b.RLOCK());
    EXPECT_TRUE(b.UNLOCK());
    // No automatic locking: the caller locks, writes, commits, unlocks.
    a.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    EXPECT_EQ(a.CONCURRENCYCONTROL(), 0);
    // Refused although nobody holds the record: in this mode a write needs a lock the caller took
    // first.
    EXPECT_FALSE(a.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Unlocked")).isValid());
    ASSERT_TRUE(a.RLOCK());
    EXPECT_TRUE(a.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Locked")).isValid());
    ASSERT_TRUE(a.COMMIT());
    EXPECT_FALSE(b.RLOCK(2));  // the explicit lock stays until UNLOCK
    ASSERT_TRUE(a.UNLOCK());
    EXPECT_TRUE(b.RLOCK(2));
    b.GOTO(2);
    EXPECT_EQ(b.FIELDGET(QStringLiteral("NAME")).toString().trimmed(), QStringLiteral("Locked"));
    // Append locks the new record; delete and recall on it.
    b.UNLOCK();
    // The new record is locked for the one who appended it, even with automatic locking off, so
    // the writes below need no RLOCK.
    ASSERT_TRUE(a.APPEND());
    EXPECT_EQ(a.RECNO(), 6);
    EXPECT_FALSE(b.RLOCK(6));
    a.FIELDPUT(QStringLiteral("KEY"), 6);
    // DELETE marks the record and leaves it in the table, which is why RECALL can bring it back
    // and the count stays at 6.
    EXPECT_TRUE(a.DELETE());
    EXPECT_TRUE(a.DELETED());
    EXPECT_TRUE(a.RECALL());
    EXPECT_FALSE(a.DELETED());
    ASSERT_TRUE(a.COMMIT());
    EXPECT_EQ(b.RECCOUNT(), 6);
    // Zap and pack need the table to themselves.
    EXPECT_FALSE(b.PACK());
}

TEST_F(ServerOps, RelationsMoveTheChild) {
    DBSERVER caves(QStringLiteral("CAVES")), links(QStringLiteral("LINKS"));
    ASSERT_TRUE(caves.SETINDEX(QStringLiteral("CAVES.CDX")) && caves.SETORDER(1));
    // The child needs an order on the key that the relation supplies: the parent's KEY is looked
    // up in CAVEKEY.
    ASSERT_TRUE(links.SETINDEX(QStringLiteral("LINKS")) && links.SETORDER(1));
    caves.GOTOP();
    ASSERT_TRUE(caves.SETRELATION(links, QStringLiteral("KEY")));
    EXPECT_EQ(links.FIELDGET(QStringLiteral("FILE")).toString().trimmed(), QStringLiteral("c1.jpg"));  // at once
    caves.SEEK(2);
    EXPECT_EQ(files(links), (std::vector<QString>{"s1.jpg", "s2.jpg", "p1.jpg"}));  // plain: the rest follows
    // Key 3 has no link, so the child goes to the end of file and does not stay on its old record.
    caves.SEEK(3);
    EXPECT_TRUE(links.ATEOF());
    // Selective: the child is held to the parent's key.
    ASSERT_TRUE(caves.SETSELECTIVERELATION(links, QStringLiteral("KEY")));
    caves.SEEK(2);
    EXPECT_EQ(files(links), (std::vector<QString>{"s1.jpg", "s2.jpg"}));
    // A server cannot be its own child, and an expression that does not compile makes no relation.
    EXPECT_FALSE(caves.SETRELATION(caves, QStringLiteral("KEY")));
    EXPECT_FALSE(caves.SETRELATION(links, QStringLiteral("NOSUCH")));
    // A child closed first drops out of its parent's relations.
    links.CLOSE();
    // Moving the parent would move its children, so it must no longer reach for the closed one.
    EXPECT_TRUE(caves.SKIP());
    caves.CLEARRELATION();
}

TEST_F(ServerOps, RecordFilterOfTheGridServer) {
    BDBSERVER caves(QStringLiteral("CAVES"));
    ASSERT_TRUE(caves.USED());
    EXPECT_FALSE(caves.RECORDFILTER().has_value());
    caves.GOTO(4);
    // Only 2 and 5 exist in a table of five records. The walk goes by record number and not in the
    // order given, and 9 is passed over; RECORDFILTER still returns the list as it was set.
    caves.setRECORDFILTER(std::vector<int>{5, 2, 9});
    EXPECT_EQ(caves.RECNO(), 2);  // goes to the first of the set
    EXPECT_EQ(names(caves), (std::vector<QString>{"Cueva", "Abrigo"}));
    ASSERT_TRUE(caves.RECORDFILTER().has_value());
    EXPECT_EQ(*caves.RECORDFILTER(), (std::vector<int>{5, 2, 9}));
    // An empty list lets no record through, while nullopt below takes the filter away.
    caves.setRECORDFILTER(std::vector<int>{});
    EXPECT_TRUE(names(caves).empty());
    caves.setRECORDFILTER(std::nullopt);
    EXPECT_EQ(names(caves).size(), 5u);
}

TEST_F(ServerOps, NotificationsNestAndReachObservers) {
    BDBSERVER caves(QStringLiteral("CAVES")), links(QStringLiteral("LINKS"));
    std::vector<DBSERVER::Notification> seen, childSeen;
    // The returned Observation controls the watch, so it is kept in a variable; resetting it near
    // the end stops the calls.
    winlib::Observation watch = caves.addObserver([&](DBSERVER&, DBSERVER::Notification n) { seen.push_back(n); });
    const winlib::Observation childWatch =
        links.addObserver([&](DBSERVER&, DBSERVER::Notification n) { childSeen.push_back(n); });
    caves.SKIP();
    caves.FIELDPUT(QStringLiteral("ZONE"), QStringLiteral("Z"));
    caves.COMMIT();
    EXPECT_EQ(seen, (std::vector<DBSERVER::Notification>{DBSERVER::NOTIFYRECORDCHANGE, DBSERVER::NOTIFYFIELDCHANGE,
                                                         DBSERVER::NOTIFYCOMMIT}));
    seen.clear();
    caves.SUSPENDNOTIFICATION();
    caves.SUSPENDNOTIFICATION();
    caves.GOTOP();
    // Suspensions are counted: after two, one reset is not enough, and the SKIP that follows stays
    // silent.
    caves.RESETNOTIFICATION();
    caves.SKIP();
    EXPECT_TRUE(caves.NOTIFICATIONSUSPENDED());
    EXPECT_TRUE(seen.empty());
    caves.RESETNOTIFICATION();
    caves.RESETNOTIFICATION();  // one too many changes nothing
    EXPECT_FALSE(caves.NOTIFICATIONSUSPENDED());
    caves.NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    // Only the new notice is there: the moves made while suspended are not delivered afterwards.
    // The surplus reset also did not upset the count.
    EXPECT_EQ(seen, (std::vector<DBSERVER::Notification>{DBSERVER::NOTIFYFILECHANGE}));
    // A relation child is told when the parent moves it.
    ASSERT_TRUE(links.SETINDEX(QStringLiteral("LINKS")) && links.SETORDER(1));
    ASSERT_TRUE(caves.SETRELATION(links, QStringLiteral("KEY")));
    // Cleared because setting the relation already moves the child. The SKIP then takes the parent
    // to Sima, key 2, and the child gets exactly one notice.
    childSeen.clear();
    caves.SKIP();
    EXPECT_EQ(childSeen, (std::vector<DBSERVER::Notification>{DBSERVER::NOTIFYRECORDCHANGE}));
    watch.reset();
    seen.clear();
    caves.SKIP();
    EXPECT_TRUE(seen.empty());
}

}  // namespace
