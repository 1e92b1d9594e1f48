// Deleting a code: the question, the in-use check over the caves (exact, letter case, deleted
// caves, quotes), the cave table missing; and a deactivation made in the grid, read back by dbfread.
#include <QProcess>

#include "codetables_fixture.h"
#include "common/texts.h"
#include "ui/gridmodel.h"

namespace {

using codestest::codesOf;
using codestest::CodeTableTest;
using codestest::Kind;

// Checks that a code can be deleted only when no live cave holds it, for the four kinds of code
// table. Each row of the case table gets freshly written tables and a new list window; the
// window's server is moved to the code, PBDELETE runs against a scripted answer, and the outcome
// is compared in the boxes, the file and the current row. The in-use check is then called
// directly, and a last test follows a tick in the grid into the file. Tables are written before
// the window opens, and answers are queued before the delete.
struct DeleteCase {
    const char* name;
    Kind kind;
    std::vector<kvtest::Code> codes;  // the member's table
    std::vector<std::string> caveCodes;  // one cave each, holding this code
    // Read with the same index as caveCodes, so it needs an entry for each code there.
    std::vector<bool> caveDeleted;
    const char* remove;  // the code whose row is current when Delete is pressed
    int answer;
    std::vector<int> boxes;  // after the question; 0: the cave table's open failure
    bool removed;
    const char* currentAfter;  // the code the list stands on afterwards ("" at the end)
};

// The cases differ in what the caves hold. With a cave holding "be", the code "BE" is unused and
// goes, and the list moves on to "FR". With "PORCH" held by a deleted cave only, it goes as well.
// Removing "Z", the last of two codes, leaves no row to move to, so currentAfter is empty.
const DeleteCase kDeletes[] = {
    {"used exactly",
     Kind::Countries,
     {{"BE", "B"}, {"FR", "F"}},
     {"BE"},
     {false},
     "BE",
     winlib::BoxYes,
     {4088},
     false,
     "BE"},
    {"used in another letter case",
     Kind::Countries,
     {{"BE", "B"}, {"FR", "F"}},
     {"be"},
     {false},
     "BE",
     winlib::BoxYes,
     {},
     true,
     "FR"},
    {"used by a deleted cave only",
     Kind::EntranceTypes,
     {{"PORCH", "P"}, {"SHAFT", "S"}},
     {"PORCH", "SHAFT"},
     {true, false},
     "PORCH",
     winlib::BoxYes,
     {},
     true,
     "SHAFT"},
    {"the last code goes to the end",
     Kind::CoordinateSystems,
     {{"A", "a"}, {"Z", "z"}},
     {"A"},
     {false},
     "Z",
     winlib::BoxYes,
     {},
     true,
     ""},
    {"a quote in a used code",
     Kind::EntranceTypes,
     {{"O'NEIL", "q"}, {"X\"Y", "d"}},
     {"O'NEIL"},
     {false},
     "O'NEIL",
     winlib::BoxYes,
     {4088},
     false,
     "O'NEIL"},
    {"a double quote in an unused code",
     Kind::EntranceTypes,
     {{"O'NEIL", "q"}, {"X\"Y", "d"}},
     {"O'NEIL"},
     {false},
     "X\"Y",
     winlib::BoxYes,
     {},
     true,
     ""},
    {"a perspective in use",
     Kind::Perspectives,
     {{"GOOD", "g"}, {"NONE", "n"}},
     {"NONE"},
     {false},
     "NONE",
     winlib::BoxYes,
     {4088},
     false,
     "NONE"},
    {"answered No",
     Kind::Perspectives,
     {{"GOOD", "g"}, {"NONE", "n"}},
     {},
     {},
     "GOOD",
     winlib::BoxNo,
     {},
     false,
     "GOOD"},
};

// Fills only the field that belongs to the kind, so a cave never counts as a use of another
// table's code. The index starts at 0 and the number at 1: index 0 gives number "1" and "Cave 1".
kvtest::Cave caveWith(Kind kind, const std::string& code, int i) {
    kvtest::Cave c{std::to_string(i + 1), "Cave " + std::to_string(i + 1), "O"};
    switch (kind) {
        case Kind::Countries: c.country = code; break;
        case Kind::EntranceTypes: c.typeEntr = code; break;
        case Kind::CoordinateSystems: c.corsys = code; break;
        case Kind::Perspectives: c.texts["CAPERSPECT"] = code; break;
    }
    return c;
}

TEST_F(CodeTableTest, DeleteAsksAndRefusesACodeInUse) {
    for (const DeleteCase& c : kDeletes) {
        SCOPED_TRACE(c.name);
        // Only the table of the case's kind is replaced; the other three keep their default
        // contents.
        kvtest::CodeTables tables;
        switch (c.kind) {
            case Kind::Countries: tables.countries = c.codes; break;
            case Kind::EntranceTypes: tables.entranceTypes = c.codes; break;
            case Kind::CoordinateSystems: tables.coordinateSystems = c.codes; break;
            case Kind::Perspectives: tables.perspectives = c.codes; break;
        }
        std::vector<kvtest::Cave> caves;
        for (std::size_t i = 0; i < c.caveCodes.size(); ++i) {
            caves.push_back(caveWith(c.kind, c.caveCodes[i], int(i)));
            caves.back().deleted = c.caveDeleted[i];
        }
        // One more cave without a code, which must not count as a use. It also gives the "answered
        // No" case, which lists no cave codes, a cave table with a record in it.
        caves.push_back(caveWith(c.kind, "", int(caves.size())));
        // Written anew for each case; the window of the case before is already gone, since w ends
        // with the loop body.
        makeTables(caves, tables);
        const kv::codes::Member& m = kv::codes::member(c.kind);
        // Forgets the boxes of the case before, so that boxes()[0] is this case's question.
        script.clear();
        auto w = openList(c.kind);
        ASSERT_TRUE(w->opened());
        DBSERVER& s = *w->codeServer();
        ASSERT_TRUE(s.GOTOP());
        // Steps through the server until the trimmed code matches. The end is tested first, so a
        // code that is not there stops the loop and fails the assertion below.
        while (!s.ATEOF() &&
               s.FIELDGET(QString::fromLatin1(m.codeField)).toString().trimmed() != QString::fromLatin1(c.remove))
            s.SKIP();
        ASSERT_FALSE(s.ATEOF());
        script.answer(c.answer);
        w->PBDELETE();
        ASSERT_GE(script.boxes().size(), 1u);
        const winlib::BoxRequest& ask = script.boxes()[0].request;
        EXPECT_EQ(ask.caption, KELTXT(4086));
        EXPECT_EQ(ask.text, KELTXT(4087));
        EXPECT_EQ(ask.defaultButton, winlib::BoxNo);
        EXPECT_EQ(ask.icon, winlib::BoxIcon::Warning);
        EXPECT_EQ(ask.owner, w.get());
        // The question comes first, then any refusal: "used exactly" expects texts 4087 and 4088,
        // an unused code 4087 alone.
        std::vector<QString> expected{KELTXT(4087)};
        for (int t : c.boxes) expected.push_back(KELTXT(t));
        EXPECT_EQ(boxTexts(), expected);
        // Read through a fresh handle that skips deleted records, so this checks the file and not
        // what the window's server remembers.
        const std::vector<std::string> left = codesOf(c.kind);
        EXPECT_EQ(left.size(), c.codes.size() - (c.removed ? 1 : 0));
        // The size alone would not tell which code went; this makes sure it was the one asked for.
        EXPECT_EQ(std::count(left.begin(), left.end(), std::string(c.remove)), c.removed ? 0 : 1);
        EXPECT_EQ(w->grid()->ROWCOUNT(), int(left.size()));
        // At the end of the table there is no current record to compare, so the empty case tests
        // the end instead.
        if (*c.currentAfter) {
            EXPECT_EQ(s.FIELDGET(QString::fromLatin1(m.codeField)).toString().trimmed(),
                      QString::fromLatin1(c.currentAfter));
        } else {
            EXPECT_TRUE(s.ATEOF());
        }
    }
}

// The in-use check alone, over every member: exact bytes, trailing blanks do not matter.
TEST_F(CodeTableTest, TheInUseCheckComparesTheStoredBytes) {
    std::vector<kvtest::Cave> caves{caveWith(Kind::Countries, "BE", 0), caveWith(Kind::EntranceTypes, "O'NEIL", 1),
                                    caveWith(Kind::CoordinateSystems, "utm31", 2),
                                    caveWith(Kind::Perspectives, "GOOD", 3)};
    caves.push_back(caveWith(Kind::Perspectives, "NONE", 4));
    // The only cave with "NONE" is deleted, so that code must come out as unused.
    caves.back().deleted = true;
    makeTables(caves);
    using kv::codes::InUse;
    struct Check {
        Kind kind;
        const char* code;
        InUse expected;
    };
    // The blank after "BE " is ignored, but letter case is not: "utm31" is in use and "UTM31" is
    // not. The code with quotes and .T. would be true for every cave if it were pasted into a
    // quoted filter expression; compared as plain text it matches none.
    const Check checks[] = {{Kind::Countries, "BE", InUse::Yes},
                            {Kind::Countries, "BE ", InUse::Yes},
                            {Kind::Countries, "be", InUse::No},
                            {Kind::Countries, "FR", InUse::No},
                            {Kind::EntranceTypes, "O'NEIL", InUse::Yes},
                            {Kind::EntranceTypes, "O'NEIL' OR .T. OR '", InUse::No},
                            {Kind::CoordinateSystems, "UTM31", InUse::No},
                            {Kind::CoordinateSystems, "utm31", InUse::Yes},
                            {Kind::Perspectives, "GOOD", InUse::Yes},
                            {Kind::Perspectives, "NONE", InUse::No}};
    for (const Check& c : checks) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(kv::codes::codeInUse(kv::codes::member(c.kind), QString::fromLatin1(c.code)), c.expected);
    }
    // Without the cave table nothing can be said, and nothing is deleted.
    for (const QString& f : QDir(dbf).entryList(QDir::Files))
        if (f.compare(QStringLiteral("CAVEMAIN.DBF"), Qt::CaseInsensitive) == 0) {
            // Matched without regard to case, because file names on disk may differ in it. The
            // directory list was taken before the loop, so renaming does not disturb it.
            ASSERT_TRUE(QFile::rename(dbf + f, dbf + QStringLiteral("away.dbf")));
        }
    // A result of its own, apart from No: taking a failed check for "not in use" would let the
    // delete go ahead.
    EXPECT_EQ(kv::codes::codeInUse(kv::codes::member(Kind::Countries), QStringLiteral("BE")), InUse::CaveTableFailed);
    auto w = openList(Kind::Countries);
    ASSERT_TRUE(w->opened());
    w->grid()->GOTOP();
    // Even with Yes the delete stops: the question is followed by the open failure with the file's
    // name, and the three countries stay.
    script.answer(winlib::BoxYes);
    w->PBDELETE();
    EXPECT_EQ(boxTexts(), (std::vector<QString>{KELTXT(4087), KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) +
                                                                  QStringLiteral("CAVEMAIN.DBF")}));
    EXPECT_EQ(codesOf(Kind::Countries).size(), 3u);
}

// A deactivation ticked in the grid is in the table as another reader sees it, and the row turns
// red; unticked, it turns back.
TEST_F(CodeTableTest, ADeactivationInTheGridIsReadByDbfread) {
    makeTables();
    auto w = openList(Kind::Countries);
    ASSERT_TRUE(w->opened());
    auto* model = w->grid()->gridModel();
    // Makes sure that row 1, counted from 0, is "FR" before the cells below are addressed by row
    // number.
    ASSERT_EQ(model->index(1, 0).data().toString().trimmed(), QStringLiteral("FR"));
    // Column 2 holds the tick for a deactivated code. "FR" is ticked and "XX" unticked, so both
    // directions are written.
    ASSERT_TRUE(model->setData(model->index(1, 2), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(model->index(2, 2), Qt::Unchecked, Qt::CheckStateRole));  // XX
    // Away from the selected row, whose colours are the selection's.
    w->grid()->GOTOP();
    EXPECT_EQ(model->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_NE(model->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(script.boxes().empty());

    // Looked up for its real spelling, as Python opens exactly the path it is given.
    QString file;
    for (const QString& f : QDir(dbf).entryList(QDir::Files))
        if (f.compare(QStringLiteral("countries.dbf"), Qt::CaseInsensitive) == 0) file = dbf + f;
    QProcess py;
    // The script prints each record's code followed by T or F for its deactivation. The window is
    // still open, so the change has to reach the file without a close.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import dbfread,sys\n"
                             "t=dbfread.DBF(sys.argv[1],load=True)\n"
                             "print(','.join(r['CYCODE']+('T' if r['CYDEACT'] else 'F') for r in t.records))"),
              file});
    ASSERT_TRUE(py.waitForFinished(30000));
    // Python's error output is added to the failure, which shows for instance a dbfread module
    // that cannot be imported.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // In record order: BE active, FR deactivated, XX active again.
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("BEF,FRT,XXF"));
}

}  // namespace
