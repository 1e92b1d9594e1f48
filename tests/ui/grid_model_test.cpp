// The grid's rows and cells over a table server and an array server: rows under order, filter,
// scope and record filter; the grid following the server and the server following the grid; one
// refresh after nested suspensions; the record check; computed, link and check-box columns;
// colour conditions; the selection kept as record numbers across a sort; the information area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/qt_test.h"
#include "ui/bbrowser.h"
#include "ui/gridmodel.h"
#include "ui/linkcolumn.h"
#include "winlib/barrayserver.h"
#include "winlib/dbserver.h"
#include "xbase/settings.h"

namespace {

// Builds the tables and the grid that the tests here share, then checks what the grid shows and
// where its server stands after a change on either side. Before each test six cave records, the
// last one deleted, and two link records are written to a temporary directory. A test opens them
// through a server, binds a grid to it, acts on one of the two and reads the cells back through
// the model. Records count from 1, as does the grid's current row, while model rows and columns
// count from 0. The array server test uses no table.
class GridModelTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the owner widget first, then the two setting guards,
    // and the directory last.
    QTemporaryDir dir;
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder};
    xb::SettingGuard<bool> hidden{xb::settings().deletedHidden};
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();

    void SetUp() override {
        xb::settings().defaultFolder = QFile::encodeName(dir.path()).toStdString();
        xb::settings().deletedHidden = true;
        xb::Table::create(
            "CAVES",
            {{"KEY", 'N', 9, 0}, {"NAME", 'C', 20, 0}, {"ZONE", 'C', 4, 0}, {"DONE", 'L', 1, 0}, {"DEPTH", 'N', 7, 1}});
        xb::Table::create("LINKS", {{"CAVEKEY", 'N', 9, 0}, {"FILE", 'C', 12, 0}});
        xb::Table t("CAVES", {xb::OpenMode::Exclusive});
        // Key, name and zone. Keys differ from record numbers in the first three rows (record 1
        // has key 3, record 2 key 1, record 3 key 2), so a mix-up of the two shows in the results.
        const std::tuple<int, const char*, const char*> rows[] = {{3, "Torca", "B"},  {1, "Cueva", "A"},
                                                                  {2, "Sima", "A"},   {4, "Pozo", "C"},
                                                                  {5, "Abrigo", "B"}, {6, "Hoyo", "C"}};
        for (auto [k, n, z] : rows) {
            t.append();
            t.putNumber("KEY", k);
            t.putString("NAME", n);
            t.putString("ZONE", z);
            // Odd keys are done: Torca, Cueva and Abrigo.
            t.putLogical("DONE", k % 2 == 1);
            t.putNumber("DEPTH", k * 10.5);
        }
        t.goTo(6);
        t.deleteRecord();  // Hoyo
        // Both tags leave deleted records out by their own condition. Record order has no tag to
        // do so, hence deletedHidden above.
        t.createTags("CAVES", {{"BYNAME", "UPPER(NAME)", "!DELETED()", false},
                               {"BYZONE", "ZONE+UPPER(NAME)", "!DELETED()", false}});
        xb::Table l("LINKS", {xb::OpenMode::Exclusive});
        // Key 2 is Sima (record 3) and key 4 is Pozo (record 4); the other caves have no link.
        for (auto [k, f] : {std::pair{2, "s1.jpg"}, std::pair{4, "p1.jpg"}}) {
            l.append();
            l.putNumber("CAVEKEY", k);
            l.putString("FILE", f);
        }
        l.createTags("LINKS", {{"BYKEY", "CAVEKEY", "", false}});
    }

    // Reads one column from top to bottom as the display text. ROWCOUNT counts records and not
    // group headers, so the loop covers the whole model only in a grid without groups.
    static std::vector<QString> column(BBROWSER& g, int c) {
        std::vector<QString> out;
        for (int r = 0; r < g.ROWCOUNT(); ++r) out.push_back(g.gridModel()->index(r, c).data().toString());
        return out;
    }
    // The grid has a Qt parent and is also held by the returned pointer. It must be destroyed
    // before its parent, as the locals in the tests are; a child that goes first takes itself off
    // the parent's list.
    static std::unique_ptr<BBROWSER> grid(QWidget* owner, DBSERVER& s, const QStringList& fields) {
        auto g = std::make_unique<BBROWSER>(owner, 100, QPoint(0, 0), QSize(500, 300));
        g->USE(&s);
        for (const QString& f : fields) g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(f));
        return g;
    }
};

TEST_F(GridModelTest, RowsUnderOrderFilterScopeAndRecordFilter) {
    BDBSERVER s(QStringLiteral("CAVES"), true);
    ASSERT_TRUE(s.SETINDEX(QStringLiteral("CAVES")));
    auto g = grid(owner.get(), s, {"NAME", "DEPTH", "DONE"});
    auto tester = kvtest::checkModel(g->gridModel());
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<QString> names;
    };
    // The cases build on one another: each starts from the order, scope and filter the one before
    // it left, so they can't be reordered freely.
    const Case cases[] = {
        {"record order, the deleted record out", [&] { s.SETORDER(0); }, {"Torca", "Cueva", "Sima", "Pozo", "Abrigo"}},
        {"by name", [&] { s.SETORDER(QStringLiteral("BYNAME")); }, {"Abrigo", "Cueva", "Pozo", "Sima", "Torca"}},
        {"descending", [&] { s.setORDERDESCEND(true); }, {"Torca", "Sima", "Pozo", "Cueva", "Abrigo"}},
        {"zone scope",
         [&] {
             // Undoes the descending case, which would otherwise turn the zone order round as
             // well.
             s.setORDERDESCEND(false);
             s.SETORDER(QStringLiteral("BYZONE"));
             // The tag's keys are zone then name, such as "B   ABRIGO", so "B" as both bounds
             // takes in the entries that begin with B.
             s.setORDERSCOPE(DBSERVER::TOPSCOPE, QStringLiteral("B"));
             s.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QStringLiteral("B"));
         },
         {"Abrigo", "Torca"}},
        {"filter",
         [&] {
             // Empty bounds lift the scope, while the BYZONE order stays. The filter then drops
             // only Cueva (10.5), leaving Sima of zone A, Abrigo and Torca of B, and Pozo of C.
             s.setORDERSCOPE(DBSERVER::TOPSCOPE, {});
             s.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, {});
             s.SETFILTER(QStringLiteral("DEPTH > 20"));
         },
         {"Sima", "Abrigo", "Torca", "Pozo"}},
        {"record filter",
         [&] {
             // Comes on top of the filter and the order: records 1 (31.5) and 4 (42.0) both pass
             // DEPTH > 20, and zone B sorts before C.
             s.setRECORDFILTER(std::vector<int>{1, 4});
         },
         {"Torca", "Pozo"}},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(column(*g, 0), c.names) << c.what;
    }
    // Numbers with their decimals, right-aligned; logicals as text without a check box.
    s.setRECORDFILTER(std::nullopt);
    // Filter and order go too, so that row 0 is record 1 again: Torca, key 3, depth 3 * 10.5 =
    // 31.5, done.
    s.CLEARFILTER();
    s.SETORDER(0);
    EXPECT_EQ(g->gridModel()->index(0, 1).data().toString(), QStringLiteral("31.5"));
    EXPECT_TRUE(g->gridModel()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_EQ(g->gridModel()->index(0, 2).data().toString(), QStringLiteral(".T."));
}

TEST_F(GridModelTest, CurrentRowIsTheServersRecordBothWays) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    ASSERT_TRUE(s.SETINDEX(QStringLiteral("CAVES")));
    // Rows by name are Abrigo (record 5), Cueva (2), Pozo (4), Sima (3) and Torca (1); the row and
    // record numbers below follow from this.
    s.SETORDER(QStringLiteral("BYNAME"));
    auto g = grid(owner.get(), s, {"NAME"});
    auto tester = kvtest::checkModel(g->gridModel());
    s.GOTO(2);  // Cueva, row 2
    EXPECT_EQ(g->CURRENTROW(), 2);
    EXPECT_TRUE(g->GOBOTTOM());
    EXPECT_EQ(s.RECNO(), 1);  // Torca
    EXPECT_TRUE(g->GOTOP());
    EXPECT_EQ(s.RECNO(), 5);
    // From row 1 to row 3.
    EXPECT_TRUE(g->SKIP(2));
    EXPECT_EQ(s.RECNO(), 4);  // Pozo
    // Row 3 plus 10 lies past the five rows. The move still goes as far as it can, and false tells
    // that it fell short.
    EXPECT_FALSE(g->SKIP(10));  // stops on the last row
    EXPECT_EQ(g->CURRENTROW(), 5);
    // Unlike a SKIP that falls short, a GOTO that fails moves nothing: the server stays on Torca.
    EXPECT_FALSE(g->GOTO(6));  // deleted: not a row
    EXPECT_EQ(s.RECNO(), 1);
    EXPECT_TRUE(g->GOTO(3));
    EXPECT_EQ(g->CURRENTROW(), 4);
    EXPECT_EQ(s.RECNO(), 3);
}

TEST_F(GridModelTest, NestedSuspensionRefreshesOnceAndChangesRebuild) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    auto g = grid(owner.get(), s, {"NAME"});
    auto tester = kvtest::checkModel(g->gridModel());
    const int before = g->gridModel()->rebuilds();
    // Suspensions are counted, so two of them need two resets before the grid reads again.
    g->SUSPENDNOTIFICATION();
    g->SUSPENDNOTIFICATION();
    s.SETFILTER(QStringLiteral("ZONE = 'A'"));
    // The new record has no zone until the next line writes it, so it meets the filter only by the
    // time the grid reads.
    s.APPEND();
    s.FIELDPUT(QStringLiteral("ZONE"), QStringLiteral("A"));
    s.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Nueva"));
    s.COMMIT();
    g->RESETNOTIFICATION();
    // The inner reset leaves one suspension standing, so nothing has been read yet.
    EXPECT_EQ(g->gridModel()->rebuilds(), before);
    g->RESETNOTIFICATION();
    // One rebuild covers the filter, the append and both field writes.
    EXPECT_EQ(g->gridModel()->rebuilds(), before + 1);
    EXPECT_EQ(column(*g, 0), (std::vector<QString>{"Cueva", "Sima", "Nueva"}));
    g->RESETNOTIFICATION();  // one too many: nothing
    EXPECT_EQ(g->gridModel()->rebuilds(), before + 1);
    // Told at once without suspension: a delete rebuilds.
    s.GOTO(2);
    // Record 2 is Cueva, which leaves the filtered rows with no reset or refresh called.
    s.DELETE();
    EXPECT_EQ(column(*g, 0), (std::vector<QString>{"Sima", "Nueva"}));
}

TEST_F(GridModelTest, AServerGivenWhileSuspendedIsReadOnceAndTheResetReadsOnlyAfterChanges) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    DBSERVER other(QStringLiteral("CAVES"), true);
    auto g = std::make_unique<BBROWSER>(owner.get(), 100, QPoint(0, 0), QSize(500, 300));
    auto tester = kvtest::checkModel(g->gridModel());
    // Bound to another server first, so that the test can see the suspension leave one server and
    // reach the next. The rebuild count is taken after this, which keeps this binding out of it.
    g->USE(&other);
    const int before = g->gridModel()->rebuilds();
    g->SUSPENDNOTIFICATION();
    g->USE(&s);
    // The grid's suspension goes with it to the new server.
    EXPECT_FALSE(other.NOTIFICATIONSUSPENDED());
    EXPECT_TRUE(s.NOTIFICATIONSUSPENDED());
    for (const char* f : {"NAME", "ZONE"}) g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)));
    g->GETCOLUMN(QStringLiteral("NAME"))->setWIDTH(90);
    // Column positions count from 1. ZONE moves to the front and NAME to model column 1, which is
    // why the names are read from column 1 from here on.
    g->MOVECOLUMN(QStringLiteral("ZONE"), 1);
    EXPECT_EQ(g->gridModel()->rebuilds(), before);
    g->RESETNOTIFICATION();
    // A single read serves the new server, the two columns, the width and the move.
    EXPECT_EQ(g->gridModel()->rebuilds(), before + 1);
    EXPECT_FALSE(s.NOTIFICATIONSUSPENDED());
    EXPECT_EQ(column(*g, 1), (std::vector<QString>{"Torca", "Cueva", "Sima", "Pozo", "Abrigo"}));

    // Each case is one suspension with something done inside it. State carries over: record 4
    // stays current after the move, and the zone filter still holds when the field is written.
    struct Case {
        const char* what;
        std::function<void()> inside;  // while suspended
        int rebuilds;
        std::vector<QString> names;
        int row;  // the current row after the reset
    };
    const Case cases[] = {
        {"nothing", [] {}, 0, {"Torca", "Cueva", "Sima", "Pozo", "Abrigo"}, 1},
        {"a move: followed, nothing read", [&] { s.GOTO(4); }, 0, {"Torca", "Cueva", "Sima", "Pozo", "Abrigo"}, 4},
        {"a refresh: read there only", [&] { g->REFRESH(); }, 1, {"Torca", "Cueva", "Sima", "Pozo", "Abrigo"}, 4},
        {"a filter after a refresh: read again",
         [&] {
             // REFRESH reads at once even while suspended, which is the first rebuild. The filter
             // set after it makes that reading stale, so the reset reads a second time.
             g->REFRESH();
             s.SETFILTER(QStringLiteral("ZONE = 'A'"));
             // Record 3 is Sima, the second of the two zone A rows.
             s.GOTO(3);
         },
         2,
         {"Cueva", "Sima"},
         2},
        {"a field written",
         [&] { s.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Simona")); },
         1,
         {"Cueva", "Simona"},
         2},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so that the rebuilds of earlier cases don't count.
        const int was = g->gridModel()->rebuilds();
        g->SUSPENDNOTIFICATION();
        c.inside();
        g->RESETNOTIFICATION();
        EXPECT_EQ(g->gridModel()->rebuilds() - was, c.rebuilds) << c.what;
        EXPECT_EQ(column(*g, 1), c.names) << c.what;
        EXPECT_EQ(g->CURRENTROW(), c.row) << c.what;
    }
}

TEST_F(GridModelTest, ComputedLinkAndErrorColumnsAndColourConditions) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    DBSERVER links(QStringLiteral("LINKS"), true);
    ASSERT_TRUE(links.SETINDEX(QStringLiteral("LINKS")));
    // The relation looks up a cave's KEY among the links, so BYKEY, the first tag, must be the
    // order in force before it is set.
    links.SETORDER(1);
    ASSERT_TRUE(s.SETRELATION(links, QStringLiteral("KEY")));
    auto g = grid(owner.get(), s, {"NAME"});
    auto tester = kvtest::checkModel(g->gridModel());
    // The callable takes no record number into account: it relies on the caves server standing on
    // the row's record and on the relation having moved links along. A cave without a link leaves
    // links at its end, which gives an empty cell.
    g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("LINK"), [&](int) -> QVariant {
        return links.ATEOF() ? QString() : links.FIELDGET(QStringLiteral("FILE")).toString().trimmed();
    }));
    g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("BAD"), [&](int recno) -> QVariant {
        // An invalid value stands for the failure and must show as an empty cell without
        // disturbing the other rows, whose doubled keys are 6, 4, 8 and 10.
        return recno == 2 ? QVariant() : s.EVAL(QStringLiteral("KEY * 2"));  // Cueva's fails
    }));
    g->addColorCondition(BCOLORCONDITION(QStringLiteral("Server:DONE"), Qt::black, Qt::green));
    // This condition belongs to the name column and the one above to the whole row. Cueva meets
    // both, and its name must turn red and not the row's black.
    g->GETCOLUMN(QStringLiteral("NAME"))
        ->addColorCondition(BCOLORCONDITION(
            [&](int) { return s.FIELDGET(QStringLiteral("ZONE")).toString().startsWith(u'A'); }, Qt::red));
    int moves = 0;
    const winlib::Observation watch =
        s.addObserver([&](DBSERVER&, DBSERVER::Notification n) { moves += n == DBSERVER::NOTIFYRECORDCHANGE; });
    s.GOTO(1);
    // The GOTO above is a real move, so the count starts again after it and covers only the
    // reading of cells.
    moves = 0;
    EXPECT_EQ(column(*g, 1), (std::vector<QString>{"", "", "s1.jpg", "p1.jpg", ""}));
    EXPECT_EQ(column(*g, 2), (std::vector<QString>{"6", "", "4", "8", "10"}));
    EXPECT_EQ(moves, 0);  // quiet moves only
    EXPECT_EQ(s.RECNO(), 1);
    // Torca is current again and has key 3, for which there is no link.
    EXPECT_EQ(links.FIELDGET(QStringLiteral("FILE")).toString().trimmed(), QString());  // back with the current
    auto* m = g->gridModel();
    // A selected row shows the selection's background, which would hide the colours checked next.
    g->SELECTIONREMOVE();
    EXPECT_EQ(m->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));  // Torca done
    EXPECT_FALSE(m->index(3, 1).data(Qt::BackgroundRole).isValid());  // Pozo not
    EXPECT_EQ(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));  // zone A name
    // Torca is in zone B, so the column's own condition doesn't apply and the row's black text
    // does.
    EXPECT_EQ(m->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
}

TEST_F(GridModelTest, CheckBoxEditedInPlaceIsReadBackByAnotherReader) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    auto g = grid(owner.get(), s, {"NAME", "DONE"});
    auto tester = kvtest::checkModel(g->gridModel());
    g->GETCOLUMN(QStringLiteral("DONE"))->setCheckBox(true);
    auto* m = g->gridModel();
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsUserCheckable);  // not editable
    // The model must refuse the write itself, not merely leave the check flag off.
    EXPECT_FALSE(m->setData(m->index(1, 1), Qt::Checked, Qt::CheckStateRole));
    g->setEditable(true);
    ASSERT_TRUE(m->flags(m->index(1, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(m->index(1, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);  // Cueva, key 1
    ASSERT_TRUE(m->setData(m->index(1, 1), Qt::Unchecked, Qt::CheckStateRole));
    // Writing a cell makes its record the current one: model row 1 is record 2.
    EXPECT_EQ(s.RECNO(), 2);
    EXPECT_EQ(m->index(1, 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A read-only column stays so even in an editable grid.
    g->GETCOLUMN(QStringLiteral("DONE"))->setReadOnly(true);
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsUserCheckable);

    // A separate process reads the file while the server is still open, so the test passes only if
    // the edit has reached the table file and isn't just held in the server. The reader's records
    // leave out the deleted Hoyo. Before the edit the line would be T,T,F,F,T; Cueva's tick is the
    // one that changed.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import dbfread,sys\n"
                             "t=dbfread.DBF(sys.argv[1],load=True)\n"
                             "print(','.join('T' if r['DONE'] else 'F' for r in t.records))"),
              dir.filePath(QStringLiteral("CAVES.DBF"))});
    // Also false when the interpreter can't be started, so the test then fails here and not on an
    // empty result.
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("T,F,F,F,T"));
}

TEST_F(GridModelTest, SelectionIsRecordNumbersAcrossASortAndWalks) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    ASSERT_TRUE(s.SETINDEX(QStringLiteral("CAVES")));
    s.SETORDER(0);
    auto g = grid(owner.get(), s, {"NAME"});
    auto tester = kvtest::checkModel(g->gridModel());
    g->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    // In record order with Hoyo hidden, rows 1 to 5 are records 1 to 5; only the sort below tells
    // the two apart.
    g->SELECT(1);
    g->SELECT(4);
    g->SELECT(5);
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 3);
    s.SETORDER(QStringLiteral("BYNAME"));  // Abrigo 5, Cueva 2, Pozo 4, Sima 3, Torca 1
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 3);
    std::vector<int> walked;
    // The walk gives record numbers in the order of the rows as they now stand, not in the order
    // of selecting. Zero is no record number, so it can mark the end.
    for (int r = g->SELECTIONFIRSTROW(); r != 0; r = g->SELECTIONNEXTROW()) walked.push_back(r);
    EXPECT_EQ(walked, (std::vector<int>{5, 4, 1}));
    // Qt's selection model holds row positions, which a sort would leave pointing at other
    // records.
    EXPECT_EQ(g->selectionModel()->selection().size(), 0);  // nothing kept by Qt
    g->SELECTALL();
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 5);
    walked.clear();
    for (int r = g->SELECTIONFIRSTROW(); r != 0; r = g->SELECTIONNEXTROW()) walked.push_back(r);
    EXPECT_EQ(walked, (std::vector<int>{5, 2, 4, 3, 1}));
    EXPECT_EQ(g->gridModel()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), g->selectedBackground());
    g->SELECTIONREMOVE();
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 0);
    EXPECT_EQ(g->SELECTIONFIRSTROW(), 0);
}

TEST_F(GridModelTest, InformationAreaForNoServerNotUsedAndNoRows) {
    auto g = std::make_unique<BBROWSER>(owner.get(), 100, QPoint(0, 0), QSize(400, 200));
    g->SETINFO(BBROWSER::INFONOSERVER, QStringLiteral("no server"));
    g->SETINFO(BBROWSER::INFONOTUSED, QStringLiteral("not open"));
    g->SETINFO(BBROWSER::INFONOROWS, QStringLiteral("no rows"));
    g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("NAME")));
    EXPECT_EQ(g->infoSituation(), BBROWSER::INFONOSERVER);
    EXPECT_EQ(g->infoView()->text(), QStringLiteral("no server"));
    // A server for a table that doesn't exist can still be made and bound; the grid tells this
    // apart from having no server.
    DBSERVER missing(QStringLiteral("NOSUCH"), true);
    g->USE(&missing);
    EXPECT_EQ(g->infoView()->text(), QStringLiteral("not open"));
    DBSERVER s(QStringLiteral("CAVES"), true);
    g->USE(&s);
    EXPECT_EQ(g->infoSituation(), BBROWSER::INFONONE);
    EXPECT_TRUE(g->infoView()->isHidden());
    // Keys go no higher than 6, so the server is open but has no rows.
    s.SETFILTER(QStringLiteral("KEY > 100"));
    EXPECT_EQ(g->infoView()->text(), QStringLiteral("no rows"));
    EXPECT_FALSE(g->infoView()->isHidden());
    g->show();
    const QImage shot = g->grab().toImage();
    // The image covers the whole grid with its captions, so the point is mapped from the viewport
    // to the grid before the pixel is read.
    const QPoint mid = g->viewport()->mapTo(g.get(), g->viewport()->rect().center() + QPoint(0, 40));
    EXPECT_EQ(shot.pixelColor(mid), QColor(0, 0, 255));
    // Taking the server away brings back the first situation, even though the filtered server is
    // still open.
    g->USE(static_cast<DBSERVER*>(nullptr));
    EXPECT_EQ(g->infoSituation(), BBROWSER::INFONOSERVER);
}

// A window that owns its servers and its grid lets them go in any order, with nothing of its own
// in between: a server that goes first unbinds the grid (which then shows that it has none, paints
// and follows a new server), and a link column whose server went shows no tick.
TEST_F(GridModelTest, AServerThatGoesFirstUnbindsItsGrid) {
    // When a window goes, its own members are destroyed before the QWidget base deletes its
    // children. Both servers therefore go before the grid, which is a plain pointer owned by the
    // window as its parent.
    struct Window : QWidget {
        std::unique_ptr<DBSERVER> caves = std::make_unique<DBSERVER>(QStringLiteral("CAVES"), true);
        std::unique_ptr<DBSERVER> links = std::make_unique<DBSERVER>(QStringLiteral("LINKS"), true);
        BBROWSER* grid = new BBROWSER(this, 100, QPoint(0, 0), QSize(400, 200));
    };
    // Each round has a fresh window, since destroying one of the servers can't be undone for the
    // next.
    for (const bool cavesFirst : {true, false}) {
        auto w = std::make_unique<Window>();
        // The link order comes first because the relation looks up keys in it.
        ASSERT_TRUE(w->links->SETINDEX(QStringLiteral("LINKS")) && w->links->SETORDER(1));
        ASSERT_TRUE(w->caves->SETRELATION(*w->links, QStringLiteral("KEY")));
        w->grid->SETINFO(BBROWSER::INFONOSERVER, QStringLiteral("no server"));
        w->grid->USE(w->caves.get());
        w->grid->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("NAME")));
        w->grid->ADDCOLUMN(ui::linkTickColumn(QStringLiteral("IM"), w->links.get(), QIcon(QPixmap(8, 8))));
        w->show();
        // Sima (row 3) has a link, Torca (row 1) none.
        const auto ticked = [&](int row) {
            // Without a tick the model gives a null decoration.
            return !w->grid->gridModel()->index(row, 1).data(Qt::DecorationRole).isNull();
        };
        ASSERT_EQ(w->grid->ROWCOUNT(), 5) << cavesFirst;
        // Model row 2 is record 3, Sima, whose key 2 is in the links; row 0 is Torca with key 3,
        // which is not.
        EXPECT_TRUE(ticked(2));
        EXPECT_FALSE(ticked(0));
        if (cavesFirst) {
            // Destroyed while still bound: the grid must drop its pointer, report no server and
            // count no rows, and painting it next must not touch the old server.
            w->caves.reset();
            EXPECT_EQ(w->grid->dbServer(), nullptr);
            EXPECT_EQ(w->grid->infoSituation(), BBROWSER::INFONOSERVER);
            EXPECT_EQ(w->grid->ROWCOUNT(), 0);
            w->grid->grab();
            // This server is opened without a relation to links, so the names come back but no
            // tick is expected on Sima's row.
            DBSERVER again(QStringLiteral("CAVES"), true);
            w->grid->USE(&again);
            EXPECT_EQ(w->grid->ROWCOUNT(), 5);
            EXPECT_FALSE(ticked(2)) << "its link server has gone";
            // The server is local to this block and the grid outlives it, so it is unbound here.
            w->grid->USE(static_cast<DBSERVER*>(nullptr));
        } else {
            // The caves server and its grid live on while the target of the relation and of the
            // tick column is gone. A refresh and a paint must still work, with the names intact
            // and the tick missing.
            w->links.reset();
            w->grid->REFRESH();
            w->grid->grab();
            EXPECT_FALSE(ticked(2));
            EXPECT_EQ(w->grid->gridModel()->index(2, 0).data().toString().trimmed(), QStringLiteral("Sima"));
        }
        w.reset();  // members first, the grid after them: nothing left to unbind by hand
    }
}

TEST_F(GridModelTest, ArrayServerRowsAndTicks) {
    // Declared before the grid, so the grid is destroyed first.
    BARRAYSERVER a({{"VELDNAAM", 'C', 10}, {"VELDSEL", 'L'}, {"VELDSEQ", 'N', 3}});
    for (int i = 1; i <= 4; ++i) {
        a.APPEND();
        a.FIELDPUT(QStringLiteral("VELDNAAM"), QStringLiteral("F%1").arg(i));
        // Runs against the record order: F1 gets 9, F2 8, F3 7 and F4 6.
        a.FIELDPUT(QStringLiteral("VELDSEQ"), 10 - i);
    }
    a.COMMIT();
    BBROWSER g(owner.get());
    auto tester = kvtest::checkModel(g.gridModel());
    g.USE(&a);
    g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("VELDSEL")))->setCheckBox(true);
    g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("VELDNAAM")));
    g.setEditable(true);
    EXPECT_EQ(column(g, 1), (std::vector<QString>{"F1", "F2", "F3", "F4"}));
    auto* m = g.gridModel();
    // Ticks F3 and then F1 while the rows are still in record order; once the filter is set, the
    // row numbers would mean other records.
    ASSERT_TRUE(m->setData(m->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    a.SETFILTER(QStringLiteral("VELDSEL"));
    // The new order takes effect at once, without a separate call to choose it. F3 with 7 comes
    // before F1 with 9, the reverse of record order.
    a.CREATEORDER(QStringLiteral("SEQ"), QStringLiteral("VELDSEQ"));
    EXPECT_EQ(column(g, 1), (std::vector<QString>{"F3", "F1"}));
    // Record 1 is F1, which the order has put in the second row.
    a.GOTO(1);
    EXPECT_EQ(g.CURRENTROW(), 2);
}

}  // namespace
