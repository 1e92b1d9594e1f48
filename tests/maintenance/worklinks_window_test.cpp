// The link maintenance window: its controls and columns, the rows of each kind (web links left
// out, red rows for missing files), the kind change, a kind that does not open, an image list tag
// that cannot be selected, the double click, select all, and a run from the window.
#include <QLabel>
#include <QRadioButton>

#include "common/files.h"
#include "maintenance/worklinkswin.h"
#include "tests/maintenance/worklinks_fixture.h"
#include "ui/foldersle.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "ui/iconpushbutton.h"
#include "ui/kelbrowser.h"
#include "ui/sefixedtext.h"
#include "winlib/dbserver.h"

namespace {

using worklinkstest::LinkRow;
using worklinkstest::WorkLinksTest;

class WorkLinksWindowTest : public WorkLinksTest {
protected:
    std::unique_ptr<WORKLINKSWIN> open() {
        auto w = std::make_unique<WORKLINKSWIN>(nullptr);
        w->ensurePostInit();
        w->resize(900, 600);
        return w;
    }
    // Column texts of every row, "|"-joined, in grid order.
    static QStringList rows(WORKLINKSWIN& w) {
        QStringList out;
        ui::GridModel* m = w.ODCBROWSER->gridModel();
        for (int r = 0; r < w.ODCBROWSER->ROWCOUNT(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->data(m->index(r, c), Qt::DisplayRole).toString().trimmed();
            out << cells.join(u'|');
        }
        return out;
    }
    static QColor background(WORKLINKSWIN& w, int row) {
        ui::GridModel* m = w.ODCBROWSER->gridModel();
        return m->data(m->index(row, 0), Qt::BackgroundRole).value<QColor>();
    }
    static QStringList captions(WORKLINKSWIN& w) {
        QStringList out;
        for (const BDATACOLUMN* c : w.ODCBROWSER->COLUMNOPENLIST())
            out << c->CAPTION() + u'=' + QString::number(c->WIDTH());
        return out;
    }
};

TEST_F(WorkLinksWindowTest, OpensOnTheImageLinksOfAllCaves) {
    makeLinks({{"..\\LINKS\\B\\", "b.jpg", 2}, {"..\\LINKS\\A\\", "a.jpg", 1}, {"..\\LINKS\\A\\", "gone.jpg", 9}});
    writeFile(program + QStringLiteral("LINKS/A/a.jpg"));
    writeFile(program + QStringLiteral("LINKS/B/b.jpg"));
    auto w = open();
    EXPECT_EQ(w->windowTitle(), KELTXT(1516));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_TRUE(w->OCCRBIMAGES->isChecked());
    EXPECT_TRUE(w->OCCRBMOVE->isChecked());
    EXPECT_EQ(w->ODCSLESAVECOPYPATH->text(), QString());
    EXPECT_EQ(w->ODCBROWSER->selectionKind(), BBROWSER::SELECTIONMULTIPLE);
    EXPECT_EQ(w->ODCBROWSER->infoText(BBROWSER::INFONOSERVER), KELTXT(4020));
    EXPECT_EQ(w->ODCBROWSER->infoText(BBROWSER::INFONOROWS), KELTXT(4019));
    EXPECT_EQ(w->ODCFIXEDTEXT2->text(), KELTXT(1111));
    QStringList c = captions(*w);
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c.mid(0, 4), (QStringList{KELTXT(1444) + QStringLiteral("=220"), KELTXT(1443) + QStringLiteral("=140"),
                                        KELTXT(1442) + QStringLiteral("=200"), KELTXT(1414) + QStringLiteral("=66")}));
    EXPECT_TRUE(c[4].startsWith(KELTXT(1417) + u'='));
    // By folder, then name; a link whose cave is gone shows no number or name.
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("..\\LINKS\\A\\|a.jpg|a link|1|Cave 1"),
                                     QStringLiteral("..\\LINKS\\A\\|gone.jpg|a link||"),
                                     QStringLiteral("..\\LINKS\\B\\|b.jpg|a link|2|Cave 2")}));
    EXPECT_NE(background(*w, 0), QColor(Qt::red));
    EXPECT_EQ(background(*w, 1), QColor(Qt::red));
    // A double click opens nothing and says nothing.
    ui::GridEvent e(w->ODCBROWSER, w->ODCBROWSER->COLUMNOPENLIST().front(), 1);
    w->CELLDOUBLECLICK(&e);
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_TRUE(script.dialogs().empty());
    w->PBSELECTALL();
    EXPECT_EQ(w->ODCBROWSER->SELECTIONROWCOUNT(), 3);
    w->ENDWINDOW();
    for (DBSERVER* s : {w->ODBCAVEIMAG.get(), w->ODBCAVEMAINI.get()}) EXPECT_EQ(s, nullptr);
    // The window keeps no size of its own.
    EXPECT_FALSE(iniBytes().contains("WORKLINKSWIN"));
}

// Each kind shows its own rows; the list server left behind is closed, web links never listed, and
// back to images the list starts at its first row again.
TEST_F(WorkLinksWindowTest, TheKindChangeRebindsTheGrid) {
    makeLinks({{"..\\I\\", "i.jpg"}}, {{"..\\T\\", "t.dat"}},
              {{"..\\D\\", "d.pdf"}, {"", "", 1, true, "web"}, {"..\\D\\", "e.pdf", 2}});
    auto w = open();
    EXPECT_EQ(rows(*w).size(), 1);
    w->OCCRBTOPO->click();
    EXPECT_EQ(w->ODCBROWSER->dbServer(), w->ODBCAVETOPO.get());
    EXPECT_FALSE(w->ODBCAVEIMAG && w->ODBCAVEIMAG->USED());
    EXPECT_EQ(rows(*w), QStringList{QStringLiteral("..\\T\\|t.dat|a link|1|Cave 1")});
    w->OCCRBDOCS->click();
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("..\\D\\|d.pdf|a link|1|Cave 1"),
                                     QStringLiteral("..\\D\\|e.pdf|a link|2|Cave 2")}));
    w->ODCBROWSER->GOBOTTOM();
    w->OCCRBIMAGES->click();
    EXPECT_EQ(w->ODCBROWSER->dbServer(), w->ODBCAVEIMAG.get());
    EXPECT_EQ(rows(*w), QStringList{QStringLiteral("..\\I\\|i.jpg|a link|1|Cave 1")});
    EXPECT_EQ(w->ODCBROWSER->CURRENTROW(), 1);
    EXPECT_TRUE(script.boxes().empty());
}

// A kind whose table does not open: its error, an empty grid with 4020, Start off until a kind opens.
TEST_F(WorkLinksWindowTest, AKindThatDoesNotOpen) {
    makeLinks({{"..\\I\\", "i.jpg"}}, {{"..\\T\\", "t.dat"}});
    auto w = open();
    for (const QString& f : QDir(dbf).entryList({QStringLiteral("CAVETOPO.*")}, QDir::Files, QDir::Name))
        ASSERT_TRUE(QFile::remove(dbf + f));
    w->OCCRBTOPO->click();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text,
              KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QStringLiteral("CAVETOPO.DBF"));
    EXPECT_FALSE(w->kindOpen());
    EXPECT_EQ(w->ODCBROWSER->ROWCOUNT(), 0);
    EXPECT_EQ(w->ODCBROWSER->infoSituation(), BBROWSER::INFONOSERVER);
    EXPECT_FALSE(w->OCCPBSTART->isEnabled());
    EXPECT_TRUE(w->TESTLINK());
    w->ODCSLESAVECOPYPATH->setText(outside.path());
    w->PBSTART();  // nothing: no run, no box
    EXPECT_EQ(script.boxes().size(), 1u);
    w->OCCRBIMAGES->click();
    EXPECT_TRUE(w->kindOpen());
    EXPECT_TRUE(w->OCCPBSTART->isEnabled());
    EXPECT_EQ(rows(*w).size(), 1);
}

// The grid's text for a kind without rows and for one that does not open, as the window shows it,
// in the user's language (not the grid kit's own Dutch).
TEST_F(WorkLinksWindowTest, TheEmptyListSaysSoInTheUsersLanguage) {
    struct Case {
        const char* library;
        QString noRows, notOpen;
    } cases[] = {
        {"KVEnglish.DLL", QStringLiteral("No records to be shown!"),
         QStringLiteral("no file is attached to this table!")},
        {"KVFrench.DLL", QStringLiteral("Aucun enregistrement à afficher !"),
         QStringLiteral("aucun fichier n'est associé à cette table !")},
        {"KVSpanish.DLL", QStringLiteral("¡No hay registros que mostrar!"),
         QStringLiteral("¡no hay ningún archivo asociado a esta tabla!")},
    };
    makeLinks({{"..\\I\\", "i.jpg"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        kvtest::UsingLanguage language(c.library);
        ASSERT_TRUE(language.loaded());
        auto w = open();
        w->show();
        w->OCCRBTOPO->click();  // no survey data links
        ASSERT_EQ(w->ODCBROWSER->ROWCOUNT(), 0);
        const QLabel* info = w->ODCBROWSER->infoView();
        EXPECT_TRUE(info->isVisible());
        EXPECT_EQ(info->text(), c.noRows);
        EXPECT_NE(info->text(), KELBROWSER::kNoRows);
        if (qEnvironmentVariableIsSet("KV_SHOTS"))
            w->grab().save(qEnvironmentVariable("KV_SHOTS") + u'/' + QString::fromLatin1(c.library) +
                           QStringLiteral(".png"));
        // The table gone: the text for a grid without a table.
        for (const QString& f : QDir(dbf).entryList({QStringLiteral("CAVEDOCS.*")}, QDir::Files, QDir::Name))
            ASSERT_TRUE(QFile::copy(dbf + f, outside.path() + u'/' + f) && QFile::remove(dbf + f));
        script.clear();
        w->OCCRBDOCS->click();
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(info->text(), c.notOpen);
        EXPECT_NE(info->text(), KELBROWSER::kNotOpen);
        for (const QString& f : QDir(outside.path()).entryList({QStringLiteral("CAVEDOCS.*")}, QDir::Files))
            ASSERT_TRUE(QFile::rename(outside.path() + u'/' + f, dbf + f));
    }
}

// Without the image index the list tag cannot be chosen: the fixed box, and the window goes on.
TEST_F(WorkLinksWindowTest, AnImageTagThatCannotBeSelected) {
    makeLinks({{"..\\I\\", "i.jpg"}});
    ASSERT_TRUE(QFile::remove(dbf + QStringLiteral("CAVEIMAG.CDX")));
    auto w = open();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("error opening caveimagx3"));
    EXPECT_TRUE(w->kindOpen());
    EXPECT_EQ(rows(*w).size(), 1);
}

// From the window: a refused destination, then a move of the selected rows; the grid comes back
// from its first row with nothing selected, the moved row no longer red.
TEST_F(WorkLinksWindowTest, ARunFromTheWindow) {
    makeLinks({{"..\\LINKS\\", "a.jpg"}, {"..\\LINKS\\", "b.jpg"}});
    writeFile(program + QStringLiteral("LINKS/a.jpg"), "A");
    writeFile(program + QStringLiteral("LINKS/b.jpg"), "B");
    auto w = open();
    w->PBSTART();
    w->ODCSLESAVECOPYPATH->setText(program);
    w->PBSTART();
    EXPECT_EQ(worklinkstest::WorkLinksTest::boxTexts(), (QStringList{KELTXT(4164), KELTXT(4187)}));
    const QString dest = outside.path() + QStringLiteral("/dest");
    QDir().mkpath(dest);
    w->ODCSLESAVECOPYPATH->setText(dest);
    w->ODCBROWSER->SELECT(2);
    w->PBSTART();
    EXPECT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(readFile(dest + QStringLiteral("/b.jpg")), QByteArray("B"));
    EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("LINKS/a.jpg")));
    EXPECT_EQ(storedFolder("CAVEIMAG", "IMPATH", 2), KELABS2RELPATH(program, dest + u'/').toStdString());
    EXPECT_EQ(w->ODCBROWSER->SELECTIONROWCOUNT(), 0);
    EXPECT_EQ(w->ODCBROWSER->CURRENTROW(), 1);
    for (int r = 0; r < w->ODCBROWSER->ROWCOUNT(); ++r) EXPECT_NE(background(*w, r), QColor(Qt::red)) << r;
}

}  // namespace
