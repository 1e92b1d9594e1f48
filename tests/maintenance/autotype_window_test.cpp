// The input-history maintenance: the list of remembered strings beside the application's own server
// on the table, a correction that moves its row, a blank string refused, a delete (answered Yes and
// No), and a record another program holds, both for a correction and for a delete.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include "common/editstr.h"
#include "maintenance/autotypedetwin.h"
#include "maintenance/autotypewin.h"
#include "tests/maintenance/worklinks_fixture.h"
#include "ui/gridmodel.h"
#include "ui/kelbrowser.h"
#include "winlib/dbserver.h"

namespace {

// Drives the window that lists remembered strings over a table which two servers have open at
// once: the application's GLOOEDITSTRSRV and the window's own ODBEDITSTR. Rows go in through the
// first, are read back from the grid's model, and after a change are sought again through the
// first to see that it follows the second. The table must exist before the window opens, since
// without it the window closes itself. Dialogs and message boxes run through the modal script, so
// each answer or dialog handler is set before the call that needs it.
class AutoTypeTest : public worklinkstest::WorkLinksTest {
protected:
    void TearDown() override {
        // Closed while the application object can still be reached; the null check covers a test
        // that ends without one.
        if (MYAPP* a = KELAPPOBJ()) a->EDITSTRSRVCLOSE();
        WorkLinksTest::TearDown();
    }
    // The table with these strings (window, control, string), through the application's server.
    void makeStrings(const std::vector<std::array<const char*, 3>>& rows) {
        // A failed ASSERT leaves this helper only, not the test that called it.
        MYAPP* a = KELAPPOBJ();
        ASSERT_TRUE(a->EDITSTRSRVOPEN());
        EDITSTRSRV& s = *a->GLOOEDITSTRSRV;
        for (const auto& r : rows) {
            ASSERT_TRUE(s.APPEND());
            s.setFWINDOW(QString::fromLatin1(r[0]));
            s.setFCONTROL(QString::fromLatin1(r[1]));
            // One fixed date for the rows, which the detail dialog must show as 17/03/2024.
            s.setFSTRDATE(QDate(2024, 3, 17));
            s.setFSTRING(QString::fromLatin1(r[2]));
            ASSERT_TRUE(s.COMMIT());
            // Released after the commit, because the window's correction and delete need to lock
            // these same records.
            s.UNLOCK();
        }
    }
    std::unique_ptr<AUTOTYPEWIN> open() {
        auto w = std::make_unique<AUTOTYPEWIN>(nullptr);
        // The window is not shown, so its post-initialisation is run by hand; opened() and the
        // grid are read only after it.
        w->ensurePostInit();
        return w;
    }
    // Gives the strings in grid order, which is what the sorting checks need. Column 3, counted
    // from 0, is STRING, and the trim drops the field's padding.
    static QStringList strings(AUTOTYPEWIN& w) {
        QStringList out;
        ui::GridModel* m = w.ODCBROWSER->gridModel();
        for (int r = 0; r < w.ODCBROWSER->ROWCOUNT(); ++r)
            out << m->data(m->index(r, 3), Qt::DisplayRole).toString().trimmed();
        return out;
    }
    // Grid rows are turned into record numbers, and the window's server is read after each move.
    // On a match the search stops there, so the window's next correction or delete acts on that
    // record. The comparison heeds letter case.
    static bool goToString(AUTOTYPEWIN& w, const QString& text) {
        for (int r = 0; r < w.ODCBROWSER->ROWCOUNT(); ++r)
            if (w.ODCBROWSER->GOTO(w.ODCBROWSER->recnoAt(r)) &&
                w.ODBEDITSTR->FIELDGET(QStringLiteral("FSTRING")).toString().trimmed() == text)
                return true;
        return false;
    }
    // The detail dialog on the current string, typed into and saved; what it ended with.
    struct Saved {
        // No QDialog result (Rejected is 0, Accepted 1), so a dialog that never ran can be told
        // apart.
        int result = -99;
        QString window, date, shown, leftInEdit;
    };
    Saved correct(AUTOTYPEWIN& w, const QString& typed) {
        Saved s;
        // Set before the window opens the dialog, which runs modally inside OPENAUTOTYPEDETWIN.
        // The handler can fill s by reference because that call ends before s is returned. Another
        // kind of dialog would make the cast throw.
        script.onDialog([&](QDialog& d) {
            auto& det = dynamic_cast<AUTOTYPEDETWIN&>(d);
            det.ensurePostInit();
            s.window = det.ODCSLEFWINDOW->text().trimmed();
            s.date = det.ODCSLEFSTRDATE->text();
            s.shown = det.ODCSLEFSTRING->text();
            det.ODCSLEFSTRING->setText(typed);
            det.PBSAVE();
            // Read after the save, to show whether a refused text is still there to be edited.
            s.leftInEdit = det.ODCSLEFSTRING->text();
            s.result = det.result();
            return winlib::ModalScript::kUseDialogResult;
        });
        w.OPENAUTOTYPEDETWIN();
        return s;
    }
};

TEST_F(AutoTypeTest, ListsEveryStringBesideTheApplicationsServer) {
    // Entered out of order on purpose: "mid" is third in the alphabet but comes first in the grid
    // because its window "A" sorts before the others.
    makeStrings({{"CAVEDETPAG1WIN", "SLEAUTHOR", "zeta"},
                 {"CAVEDETPAG1WIN", "SLEAUTHOR", "Alpha"},
                 {"CAVEDETPAG1WIN", "SLEAUTHOR", "alpha"},
                 {"A", "B", "mid"}});
    auto w = open();
    ASSERT_TRUE(w->opened());
    EXPECT_EQ(w->windowTitle(), KELTXT(1405));
    EXPECT_TRUE(KELAPPOBJ()->GLOOEDITSTRSRV->USED());
    EXPECT_TRUE(w->ODCFTFILENAME->text().endsWith(QStringLiteral("EDITSTR.DBF"), Qt::CaseInsensitive));
    QStringList caps;
    for (const BDATACOLUMN* c : w->ODCBROWSER->COLUMNOPENLIST()) caps << c->CAPTION();
    EXPECT_EQ(caps, (QStringList{"WINDOW", "CONTROL", "DATE", "STRING"}));
    // By window, control and string without regard to case; equal in case, in table order.
    EXPECT_EQ(strings(*w), (QStringList{"mid", "Alpha", "alpha", "zeta"}));
    EXPECT_EQ(w->ODCBROWSER->infoText(BBROWSER::INFONOROWS), QStringLiteral("No records in this table"));
    w->ENDWINDOW();
    EXPECT_FALSE(w->opened());
    // Closing the window must close its own server only; the application goes on using the same
    // table.
    EXPECT_TRUE(KELAPPOBJ()->GLOOEDITSTRSRV->USED());
}

TEST_F(AutoTypeTest, ACorrectionMovesItsRowAndABlankOneIsRefused) {
    makeStrings({{"W", "C", "apple"}, {"W", "C", "banana"}, {"W", "C", "cherry"}});
    auto w = open();
    ASSERT_TRUE(goToString(*w, QStringLiteral("apple")));
    // Three blanks count as no string at all, although the edit is not empty.
    Saved s = correct(*w, QStringLiteral("   "));
    EXPECT_EQ(s.shown, QStringLiteral("apple"));
    EXPECT_EQ(s.window, QStringLiteral("W"));
    EXPECT_EQ(s.date, QStringLiteral("17/03/2024"));
    EXPECT_NE(s.result, QDialog::Accepted);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Please enter a string!")});
    // Finding "apple" again also proves that the refused blank was not written.
    ASSERT_TRUE(goToString(*w, QStringLiteral("apple")));
    s = correct(*w, QStringLiteral("  zucchini "));
    EXPECT_EQ(s.result, 1);
    // "apple" stood first; as "zucchini" it stands last, so the grid was put in order again after
    // the save.
    EXPECT_EQ(strings(*w), (QStringList{"banana", "cherry", "zucchini"}));
    // The application's own server reads the corrected string in its new place.
    EDITSTRSRV& app = *KELAPPOBJ()->GLOOEDITSTRSRV;
    // The key is the window and control part followed by the string in capitals, as the order
    // ignores case. The old key must be gone too, or the application would still find "APPLE".
    EXPECT_TRUE(app.SEEK(kv::editStrKey("W", "C") + QStringLiteral("ZUCCHINI")));
    EXPECT_FALSE(app.SEEK(kv::editStrKey("W", "C") + QStringLiteral("APPLE")));
}

TEST_F(AutoTypeTest, ADeleteAskedFirst) {
    makeStrings({{"W", "C", "one"}, {"W", "C", "two"}});
    auto w = open();
    ASSERT_TRUE(goToString(*w, QStringLiteral("one")));
    // Queued first, because PBDELETE asks its question before it returns.
    script.answer(winlib::BoxNo);
    w->PBDELETE();
    EXPECT_EQ(strings(*w).size(), 2);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Delete this record?"));
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("Are you sure?"));
    // No is the default, so a careless Enter deletes nothing.
    EXPECT_EQ(script.boxes()[0].request.defaultButton, winlib::BoxNo);
    ASSERT_TRUE(goToString(*w, QStringLiteral("one")));
    script.answer(winlib::BoxYes);
    w->PBDELETE();
    EXPECT_EQ(strings(*w), QStringList{"two"});
    // The deletion was made through the window's server, and the application's server must no
    // longer find the row either.
    EXPECT_FALSE(KELAPPOBJ()->GLOOEDITSTRSRV->SEEK(kv::editStrKey("W", "C") + QStringLiteral("ONE")));
}

// A record another program holds: the correction says so and the dialog stays with its text; the
// delete does nothing and says nothing.
TEST_F(AutoTypeTest, ALockHeldElsewhere) {
    makeStrings({{"W", "C", "held"}});
    auto w = open();
    ASSERT_TRUE(goToString(*w, QStringLiteral("held")));
    // The record number in the table, not the grid row: the other process knows nothing of the
    // grid.
    const int recno = w->ODBEDITSTR->RECNO();
    QProcess child;
    // The other program is this same test executable, started again with arguments that name the
    // table and the record to lock.
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--kv-child"), QStringLiteral("lock-record"), dbf,
                                                   QStringLiteral("EDITSTR"), QString::number(recno)});
    // The child's first output is the sign to go on; without this wait the correction could run
    // before the record is locked.
    ASSERT_TRUE(child.waitForReadyRead(10000));
    Saved s = correct(*w, QStringLiteral("changed"));
    EXPECT_NE(s.result, 1);
    EXPECT_EQ(s.leftInEdit, QStringLiteral("changed"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Cannot lock this record")});
    script.answer(winlib::BoxYes);
    w->PBDELETE();
    // Box one is the failed correction's message and box two the delete question; a third would
    // mean that the delete reported the lock.
    EXPECT_EQ(script.boxes().size(), 2u);  // the question only
    // The end of its input lets the child finish, so this comes before the wait.
    child.closeWriteChannel();
    child.waitForFinished(10000);
    EXPECT_EQ(strings(*w), QStringList{"held"});
}

TEST_F(AutoTypeTest, WithoutTheTableTheWindowCloses) {
    // No strings were made, so there is no table to open.
    auto w = open();
    EXPECT_FALSE(w->opened());
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("Sorry... there is no EDITSTR.DBF file present in this "
                                         "directory - Please select it yourself using File, Open in the menu")});
}

}  // namespace
