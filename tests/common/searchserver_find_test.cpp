// Full-text searches through the search server: words inside words, every word on its own, deleted
// records, filter, scope and order condition, empty searches, case and accents.
#include "searchserver_fixture_test.h"

namespace searchtest {
namespace {

class Find : public SearchServerTest {};

TEST_F(Find, WordsAreFoundInsideWordsAndEachOnItsOwn) {
    makeNotes(sixNotes());
    NOTESRV srv;
    ASSERT_TRUE(srv.USED());
    struct Case {
        const char* text;
        std::optional<std::vector<int>> hits;
    };
    const Case cases[] = {
        {"LA SALA GRANDE", found({1})},  // LA also inside SALA; each word on its own
        {"SALA", found({1, 2, 3})},  // SALA inside SALAS; the deleted record 4 never
        {"sala", found({1, 2, 3})},  // callers may pass the words as entered
        {"LA  SALA", found({1, 2, 3})},  // runs of blanks
        {"  GRANDE ", found({1, 5})},  // the memo is part of the text
        {"GRANDE POZO", found({5})},  // across fields
        {"GALERÍA", found({5})},  // accented capitals
        {"galería colada", found({5})}, {"CAÑÓN", found({6})},
        {"RAMALES SALA", found({1})},   {"~RAMALES~", found({1})},  // the separators are part of the text
        {"XYZZY", found({})},  // no candidate verifies: an empty array
        {"SALA XYZZY", found({})},      {"", std::nullopt},  // no array at all
        {"    ", std::nullopt},
    };
    for (const Case& c : cases) {
        srv.GOTO(2);
        EXPECT_EQ(srv.S_FIND(QString::fromUtf8(c.text)), c.hits) << c.text;
        EXPECT_EQ(srv.RECNO(), 2) << c.text;  // the server does not move
        EXPECT_FALSE(srv.LOPENED);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Find, FilterScopeAndOrderConditionAreRespected) {
    makeNotes(sixNotes());
    NOTESRV srv;
    ASSERT_TRUE(srv.SETINDEX(QStringLiteral("NOTES")));
    struct Case {
        const char* order;
        const char* filter;
        const char* top;
        const char* bottom;
        const char* text;
        std::vector<int> hits;
    };
    const Case cases[] = {
        {"", "", nullptr, nullptr, "SALA", {1, 2, 3}},
        {"", "ZONE = 'A'", nullptr, nullptr, "SALA", {1, 2}},
        {"", "'HOYO' $ UPPER(NAME)", nullptr, nullptr, "SALA", {3}},
        {"NOTESX1", "", "B", "B", "SALA", {3}},
        {"NOTESX1", "", "A", nullptr, "SALA", {1, 2, 3}},
        {"NOTESX1", "", nullptr, "A", "GRANDE", {1}},
        {"NOTESX1", "", "A   SIMA", "B", "SALA", {2, 3}},  // a scope bounds the key's prefix
        {"NOTESX2", "", nullptr, nullptr, "GRANDE", {1}},  // the order's condition leaves zone C out
        {"NOTESX1", "", nullptr, nullptr, "GRANDE", {1, 5}},  // and the next order's does not
        {"NOTESX2", "PLACE = 'Ramales'", nullptr, nullptr, "SALA", {1}},
    };
    for (const Case& c : cases) {
        const QString order = QString::fromLatin1(c.order);
        ASSERT_TRUE(order.isEmpty() ? srv.SETORDER(0) : srv.SETORDER(order)) << c.order;
        ASSERT_TRUE(*c.filter ? srv.SETFILTER(QString::fromLatin1(c.filter)) : srv.CLEARFILTER());
        if (!order.isEmpty()) {
            srv.setORDERSCOPE(DBSERVER::TOPSCOPE, c.top ? QVariant(QString::fromLatin1(c.top)) : QVariant());
            srv.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, c.bottom ? QVariant(QString::fromLatin1(c.bottom)) : QVariant());
        }
        EXPECT_EQ(srv.S_FIND(QString::fromLatin1(c.text)), c.hits) << c.order << " " << c.filter << " " << c.text;
    }
    // In a descending order the top scope bounds the high end: the hits are the records the
    // order shows.
    ASSERT_TRUE(srv.SETORDER(QStringLiteral("NOTESX1")));
    srv.CLEARFILTER();
    ASSERT_TRUE(srv.setORDERDESCEND(true));
    srv.setORDERSCOPE(DBSERVER::TOPSCOPE, QStringLiteral("B"));
    srv.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QVariant());
    std::vector<int> shown;
    for (srv.GOTOP(); !srv.ATEOF(); srv.SKIP()) shown.push_back(srv.RECNO());
    EXPECT_EQ(shown, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 2, 3}));
    srv.setORDERSCOPE(DBSERVER::TOPSCOPE, QVariant());
    srv.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QStringLiteral("B"));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({3}));
}

TEST_F(Find, ADeletedRecordIsNeverAHit) {
    makeNotes(sixNotes());
    NOTESRV srv;
    srv.GOTO(2);
    ASSERT_TRUE(srv.DELETE());
    EXPECT_TRUE(srv.indexObject().OPEN() && srv.indexObject().ISDELETED(2));
    srv.indexObject().CLOSE();
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 3}));
    // A commit refreshes the entry and drops its mark; the record's own flag still keeps it out.
    ASSERT_TRUE(srv.COMMIT());
    ASSERT_TRUE(srv.indexObject().OPEN());
    EXPECT_FALSE(srv.indexObject().ISDELETED(2));
    EXPECT_EQ(srv.indexObject().ERRORNO(), 0);
    srv.indexObject().CLOSE();
    EXPECT_TRUE(srv.DELETED());
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 3}));
    // A recall brings it back.
    ASSERT_TRUE(srv.RECALL());
    ASSERT_TRUE(srv.COMMIT());
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 2, 3}));
}

TEST_F(Find, ChangesThroughTheServerAreFound) {
    makeNotes(sixNotes());
    NOTESRV srv;
    srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    ASSERT_TRUE(srv.APPEND(true));  // an argument changes nothing
    EXPECT_EQ(srv.RECNO(), 7);
    srv.setNAME(QStringLiteral("Sumidero Nuevo"));
    srv.setNOTE(QStringLiteral("Entrada entre bloques"));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SUMIDERO")), found({}));  // the entry holds the blank record
    ASSERT_TRUE(srv.COMMIT());
    ASSERT_TRUE(srv.UNLOCK());
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SUMIDERO BLOQUES")), found({7}));
    // A second server on the table sees it too.
    NOTESRV other;
    EXPECT_EQ(other.S_FIND(QStringLiteral("sumidero")), found({7}));
    // REPLACE refreshes the entry of the current record.
    srv.GOTO(1);
    ASSERT_TRUE(srv.RLOCK());
    ASSERT_TRUE(srv.REPLACE(QStringLiteral("NAME"), QStringLiteral("Cueva Vieja")));
    srv.UNLOCK();
    EXPECT_EQ(other.S_FIND(QStringLiteral("VIEJA")), found({1}));
    EXPECT_EQ(other.S_FIND(QStringLiteral("LA SALA GRANDE")), found({}));
}

TEST_F(Find, VerificationOfOneCandidate) {
    makeNotes(sixNotes());
    NOTESRV srv;
    srv.GOTO(1);
    const QByteArray text = srv.S_KEYTEXT();
    EXPECT_EQ(text, QByteArray("CUEVA DE LA SALA GRANDE~RAMALES~"));
    struct Case {
        const char* search;
        bool hit;
    };
    const Case cases[] = {{"la sala grande", true}, {" GRANDE ", true},      {"SALAS", false},
                          {"GRANDE~RAM", true},     {"CUEVA  GRANDE", true}, {"LA X", false}};
    for (const Case& c : cases) EXPECT_EQ(srv.S_VERIFYIT(QString::fromLatin1(c.search), text), c.hit) << c.search;
    EXPECT_EQ(SEARCHSERVER::S_SINGLESPACES(QStringLiteral("a    b  c d")), QStringLiteral("a b c d"));
    EXPECT_EQ(SEARCHSERVER::S_SINGLESPACES(QStringLiteral("  x")), QStringLiteral(" x"));
    // Leading blanks of a value stay, trailing ones go.
    srv.GOTO(6);
    EXPECT_EQ(srv.S_KEYTEXT(), winlib::fieldBytes(QStringLiteral("CAÑÓN~  VALLE~")).c_str());
}

}  // namespace
}  // namespace searchtest
