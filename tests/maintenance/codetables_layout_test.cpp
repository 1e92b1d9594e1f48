// The four code-table windows and their detail dialogs as each opens: control numbers, captions,
// columns, cells editable in place, widths, the red rows and the icon.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "codetables_fixture.h"
#include "common/texts.h"
#include "ui/gridmodel.h"
#include "ui/kelsinglelineedit.h"

namespace {

using codestest::CodeTableTest;
using codestest::Kind;

// One expected layout per window. The two id vectors are compared whole, so their order must match
// the order in which the test gathers the controls. The columns, columnCaptions and editable
// vectors are read with one index that runs over columns, so a row needs the same length in all
// three, or the loop reads past the end of the shorter one.
struct LayoutCase {
    Kind kind;
    const char* listClass;
    // Captions are text numbers; the test turns them into text with KELTXT before it compares.
    int caption;
    // Navigation buttons first..last, Add, Delete, Close, grid, note.
    std::vector<int> listIds;
    std::vector<const char*> columns;
    std::vector<int> columnCaptions;
    std::vector<bool> editable;
    // Compared for the second column only (index 1), the one that shows the description.
    int descriptionWidth;
    // The condition text of the grid's single colour rule, compared letter for letter, so the
    // field's capitals count: CyDeact here, but TEDeact, CSDeact and PPDeact for the other tables.
    const char* colour;
    const char* detailClass;
    int detailCaption;
    // Code, description, flag, Save, Close.
    std::vector<int> detailIds;
    int codeLimit, descriptionLimit;
    const char* deactivatedCode;  // drawn red
};

// The countries window numbers its controls from 100 to 108 in the order listed. The other three
// share another scheme: navigation 105 to 108, Add 101, Delete 102, Close 103, the grid 100 and
// the note 104.
const LayoutCase kLayouts[] = {
    {Kind::Countries,
     "LANDCODESWIN",
     1206,
     {100, 101, 102, 103, 104, 105, 106, 107, 108},
     {"CYCODE", "CYDESCR", "CYDEACT"},
     {6006, 6007, 6003},
     {false, false, true},
     200,
     "Server:CyDeact",
     "LANDCODESDETWIN",
     1224,
     {100, 101, 102, 107, 106},
     2,
     50,
     "XX"},
    {Kind::EntranceTypes,
     "TYPEENTRWIN",
     1209,
     {105, 106, 107, 108, 101, 102, 103, 100, 104},
     {"TECODE", "TEDESCFR", "TEDEACT"},
     {6006, 6001, 6003},
     {false, false, true},
     200,
     "Server:TEDeact",
     "TYPEENTRDETWIN",
     1225,
     {100, 101, 102, 106, 107},
     25,
     45,
     "OLDTYPE"},
    {Kind::CoordinateSystems,
     "CORSYSWIN",
     1207,
     {105, 106, 107, 108, 101, 102, 103, 100, 104},
     {"CSCODE", "CSDESCFR", "CSDEACT", "CSCONVCDE", "CSINDEX"},
     {6000, 6001, 6003, 6004, 6005},
     {false, false, true, true, true},
     170,
     "Server:CSDeact",
     "CORSYSDETWIN",
     1210,
     {100, 101, 102, 105, 113},
     15,
     45,
     "OLDSYS"},
    {Kind::Perspectives,
     "PERSPECTWIN",
     1208,
     {105, 106, 107, 108, 101, 102, 103, 100, 104},
     {"PPCODE", "PPDESCFR", "PPDEACT"},
     {6006, 6001, 6003},
     {false, false, true},
     200,
     "Server:PPDeact",
     "PERSPECTDETWIN",
     1223,
     {100, 101, 102, 106, 107},
     10,
     45,
     "OLD"},
};

// A missing control gives -1 and a control without the property gives 0, since an invalid variant
// converts to 0. The expected numbers start at 100, so either case shows up as a mismatch instead
// of a crash.
int id(const QWidget* w) { return w ? w->property("controlId").toInt() : -1; }

// Walks kLayouts and opens each list in turn: first the frame and buttons, then the grid's
// columns, colours and order, then the detail dialog on the first code, and last the close.
TEST_F(CodeTableTest, EachMemberOpensWithItsLayout) {
    kvtest::CodeTables codes;
    // Gives these two tables the deactivated codes that kLayouts expects to see in red.
    codes.coordinateSystems.push_back({"OLDSYS", "Old system", true});
    codes.perspectives.push_back({"OLD", "Old", true});
    makeTables(kvtest::numberedCaves(2), codes);
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.listClass);
        // The script is shared by all rounds; emptying it makes the check for no boxes near the
        // end speak of this window alone.
        script.clear();
        auto w = openList(c.kind);
        ASSERT_TRUE(w->opened());
        EXPECT_EQ(QString::fromLatin1(w->metaObject()->className()), QLatin1String(c.listClass));
        EXPECT_EQ(w->objectName(), QLatin1String(c.listClass));
        EXPECT_EQ(w->windowTitle(), KELTXT(c.caption));
        EXPECT_FALSE(w->windowIcon().isNull());
        // Gathered in the order of listIds: the four navigation buttons, Add, Delete, Close, the
        // grid and the note.
        const std::vector<int> ids{id(w->OCCPBGOTOP),    id(w->OCCPBSKIPPREVIOUS), id(w->OCCPBSKIPNEXT),
                                   id(w->OCCPBGOBOTTOM), id(w->OCCPBINSERT),       id(w->OCCPBDELETE),
                                   id(w->OCCENDWINDOW),  id(w->ODCBROWSER),        id(w->ODCFIXEDTEXT1)};
        EXPECT_EQ(ids, c.listIds);
        EXPECT_EQ(w->ODCFIXEDTEXT1->text(), KELTXT(1197));
        EXPECT_EQ(w->ODCFIXEDTEXT1->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(w->OCCPBINSERT->text(), KELTXT(1202));
        EXPECT_EQ(w->OCCPBDELETE->toolTip(), KELTXT(1205));
        EXPECT_EQ(w->OCCPBGOTOP->font().family(), QStringLiteral("Microsoft Sans Serif"));
        EXPECT_TRUE(w->OCCPBGOTOP->font().bold());
        EXPECT_EQ(w->LNEWRECORD, false);

        KELBROWSER& g = *w->grid();
        EXPECT_EQ(g.toolTip(), KELTXT(1003));
        EXPECT_EQ(g.infoText(BBROWSER::INFONOROWS), KELTXT(4019));
        ASSERT_EQ(g.COLUMNOPENLIST().size(), c.columns.size());
        auto* model = g.gridModel();
        // The cell flags below are read from row 0, so a grid without rows has to stop the test
        // here.
        ASSERT_GT(g.ROWCOUNT(), 0);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            SCOPED_TRACE(c.columns[i]);
            const BDATACOLUMN* col = g.COLUMNOPENLIST()[i];
            EXPECT_EQ(col->NAME(), QLatin1String(c.columns[i]));
            EXPECT_EQ(col->CAPTION(), KELTXT(c.columnCaptions[i]));
            EXPECT_EQ(col->readOnly(), !c.editable[i]);
            const Qt::ItemFlags f = model->flags(model->index(0, int(i)));
            // Either flag counts as editable in place: a cell can be changed by typing or by
            // ticking its check box. The bool conversion reduces the flag mask to yes or no before
            // the comparison.
            EXPECT_EQ(bool(f & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)), c.editable[i]);
            if (i == 1) {
                EXPECT_EQ(col->WIDTH(), c.descriptionWidth);
            }
        }
        ASSERT_EQ(g.colorConditions().size(), 1u);
        EXPECT_EQ(g.colorConditions()[0].conditionText(), QLatin1String(c.colour));
        EXPECT_EQ(g.colorConditions()[0].FOREGROUND(), QColor(Qt::red));
        // An invalid colour means the rule sets no background, so only the text turns red.
        EXPECT_FALSE(g.colorConditions()[0].BACKGROUND().isValid());
        // Code order; the deactivated code's row in red, the others not.
        QStringList shown;
        for (int r = 0; r < g.ROWCOUNT(); ++r) {
            const QString code = model->index(r, 0).data().toString().trimmed();
            shown << code;
            const QColor fore = model->index(r, 1).data(Qt::ForegroundRole).value<QColor>();
            // Comparing two truth values tests both directions at once: the deactivated code has
            // to be red, and a red row has to be the deactivated code.
            EXPECT_EQ(fore == QColor(Qt::red), code == QLatin1String(c.deactivatedCode)) << code.toStdString();
        }
        // QStringList::sort compares by character code with case counted, so capitals come before
        // small letters.
        QStringList sorted = shown;
        sorted.sort();
        EXPECT_EQ(shown, sorted);

        // The detail dialog on the first code.
        codestest::CodeTableTest::DialogRun run;
        // The dialog is gone from the test's reach after the double click returns, so the callback
        // copies what is needed into these locals.
        std::vector<int> detailIds;
        int codeLimit = 0, descriptionLimit = 0;
        // The start values are the opposite of what is expected further down, so a callback that
        // was not run fails the test instead of passing it.
        bool codeEnabled = true, iconSet = false;
        onDetail(
            run,
            [&](kv::CodeDetailDialog& d) {
                detailIds = {id(d.ODCSLECODE), id(d.ODCSLEDESCR), id(d.ODCCHBDEACT), id(d.OCCPBSAVE),
                             id(d.OCCENDWINDOW)};
                codeLimit = d.ODCSLECODE->maxLength();
                descriptionLimit = d.ODCSLEDESCR->maxLength();
                codeEnabled = d.ODCSLECODE->isEnabled();
                iconSet = !d.windowIcon().isNull();
            },
            false);
        // The dialog shows the record the list stands on; going to the top first is what makes its
        // code equal shown.front().
        g.GOTOP();
        w->CELLDOUBLECLICK(nullptr);
        EXPECT_EQ(run.className, QLatin1String(c.detailClass));
        EXPECT_EQ(run.caption, KELTXT(c.detailCaption));
        EXPECT_EQ(detailIds, c.detailIds);
        EXPECT_EQ(codeLimit, c.codeLimit);
        EXPECT_EQ(descriptionLimit, c.descriptionLimit);
        // The code of an existing record cannot be changed in the dialog.
        EXPECT_FALSE(codeEnabled);
        EXPECT_TRUE(iconSet);
        EXPECT_EQ(run.codeText, shown.front());
        EXPECT_EQ(w->LNEWRECORD, false);
        EXPECT_TRUE(boxTexts().empty());

        // Closing keeps the column order and lets the table go.
        EXPECT_TRUE(w->ENDWINDOW());
        EXPECT_EQ(w->codeServer(), nullptr);
        const QString name = QString::fromLatin1(c.listClass);
        // The setting's name ends in the window's class name, for example
        // RestoreColPosAtNextStart_LANDCODESWIN, so each list keeps its own.
        EXPECT_EQ(ini().readString(QStringLiteral("Defaults"), QStringLiteral("RestoreColPosAtNextStart_") + name),
                  QStringLiteral("1"));
    }
}

// A table that cannot be opened names its file, and the window ends without a grid.
TEST_F(CodeTableTest, AMissingTableNamesItsFileAndEndsTheWindow) {
    makeTables();
    for (Kind k : kv::codes::kAllKinds) {
        const kv::codes::Member& m = kv::codes::member(k);
        SCOPED_TRACE(m.tableFile);
        QString file;
        // The name on disk may differ in case from m.tableFile, which matters on a file system
        // that tells cases apart, so the folder is searched for the real name.
        for (const QString& f : QDir(dbf).entryList(QDir::Files))
            if (f.compare(QLatin1String(m.tableFile), Qt::CaseInsensitive) == 0) file = dbf + f;
        ASSERT_FALSE(file.isEmpty());
        // Moved aside, not deleted, so that the same file can be put back at the end of the round.
        ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
        script.clear();
        auto w = openList(k);
        EXPECT_FALSE(w->opened());
        EXPECT_EQ(boxTexts(), std::vector<QString>{KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) +
                                                   QString::fromLatin1(m.tableFile)});
        EXPECT_EQ(w->codeServer(), nullptr);
        // Run modally as the main window runs it: it ends by itself once its loop runs.
        script.clear();
        // A second window for the modal run, because the one above was only opened and not run in
        // a loop of its own.
        auto run = codestest::makeList(k);
        bool stuck = false;
        // A watchdog: if the loop has not ended after five seconds, it is ended from here and the
        // test fails instead of hanging. With the window as context object, the timer cannot fire
        // once the window is destroyed.
        QTimer::singleShot(5000, run.get(), [&] {
            stuck = true;
            run->reject();
        });
        run->exec();
        EXPECT_FALSE(stuck);
        EXPECT_FALSE(run->isVisible());
        // Still one box: running the window modally does not repeat the message.
        EXPECT_EQ(script.boxes().size(), 1u);
        // Puts the table back so that the next kind starts with only its own file missing.
        ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    }
}

// An empty table: the information text, a double click opens nothing, Delete does nothing.
TEST_F(CodeTableTest, AnEmptyTableShowsItsTextAndOffersNothing) {
    kvtest::CodeTables none;
    // Only the countries are emptied; the other code tables keep their default rows.
    none.countries.clear();
    makeTables(kvtest::numberedCaves(1), none);
    auto w = openList(Kind::Countries);
    ASSERT_TRUE(w->opened());
    EXPECT_EQ(w->grid()->ROWCOUNT(), 0);
    EXPECT_EQ(w->grid()->infoSituation(), BBROWSER::INFONOROWS);
    // With no record under the cursor both calls have to return quietly: no detail dialog, and not
    // even the question that Delete asks first.
    w->CELLDOUBLECLICK(nullptr);
    w->PBDELETE();
    EXPECT_TRUE(script.dialogs().empty());
    EXPECT_TRUE(script.boxes().empty());
}

}  // namespace
