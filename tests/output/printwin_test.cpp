// The print window: its opening by mode, the enabling rules, the PDF file dialog, the 50-cave
// question and the report run's exact calls for each destination, through a recording kit; then
// the real runtime behind the real window to a PDF, and the detail window's owner.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "cavetable/cavecommands.h"
#include "output/output.h"
#include "output/printwin.h"
#include "report_fixture_test.h"
#include "report_kit_recorder.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/kelsinglelineedit.h"

namespace {

using namespace reporttest;

// Builds the print window without showing it and supplies the expected start of a report run, to
// which the tests add the calls of the chosen destination.
class PrintWinTest : public ReportTest {
protected:
    // The mode is a prefix and the number of caves: "OVZ51" shows 51, "DET1" shows 1. The prefix
    // decides which layouts can be chosen.
    std::unique_ptr<AFDRUKWIN> open(const char* mode) {
        auto w = std::make_unique<AFDRUKWIN>(nullptr, QLatin1String(mode));
        w->ensurePostInit();
        return w;
    }
    // The calls of a run up to the destination, as the print window makes them.
    QStringList prologue(const QString& layout, const QString& title, const QString& thumbs) const {
        const QString prog = KELAPPOBJ()->GLOCPROGRAMDIR;
        return {QStringLiteral("chooseReport(Korvella,null,0,%1,%2)").arg(layout).arg(layout.size()),
                QStringLiteral("setUserParam(7,PARM1,%1)").arg(title),
                QStringLiteral("setUserParam(7,PARM2,%1)").arg(thumbs),
                QStringLiteral("setUserParam(7,PARM3,%1)").arg(prog),
                QStringLiteral("setUserParam(7,PARM4,KVENGLISH.DLL)"),
                QStringLiteral("setMasterTableName(7,%1CAPRINT.DBF)").arg(dbf),
                QStringLiteral("setDataDir(7,'%1')").arg(dbf),
                QStringLiteral("setImageDir(7,%1)").arg(prog),
                QStringLiteral("setDisplayErrors(7,1)"),
                QStringLiteral("setDisplayStatus(7,1)"),
                QStringLiteral("setIndexExtension(7,5)"),
                QStringLiteral("setWriteAllow(7,1)")};
    }
    // The full path of a layout file, which lies directly in the test folder.
    QString layout(const char* name) const { return folder.file(QLatin1String(name)); }
};

TEST_F(PrintWinTest, OpensByModeAndFollowsTheClickRules) {
    auto w = open("OVZ51");
    EXPECT_EQ(w->windowTitle(), KELTXT(1176));
    EXPECT_EQ(w->ODCFTAANTAL->text(), QStringLiteral("51"));
    EXPECT_TRUE(w->ODCRBBEST2->isChecked());
    EXPECT_TRUE(w->ODCRBFICHE->isChecked());
    EXPECT_TRUE(w->ODCCHBTHUMBNAILS->isChecked() && w->ODCCHBTHUMBNAILS->isEnabled());
    EXPECT_TRUE(w->ODCRBBEST3->isEnabled());  // our runtime writes PDF on every system
    EXPECT_FALSE(w->OCCPBBESTEMMING->isEnabled());
    for (QRadioButton* r : {w->ODCRBLISTE, w->ODCRBLISTESVY, w->ODCRBFICHECOMP}) EXPECT_TRUE(r->isEnabled());
    EXPECT_TRUE(w->OCCPBSTARTAFDRUK->isDefault());
    // The rules, by the control clicked.
    QTest::mouseClick(w->ODCRBLISTE, Qt::LeftButton);
    // The box is disabled but keeps its tick, so a run cannot go by the tick alone; the listing
    // run in the next test shows that PARM2 is then "0".
    EXPECT_FALSE(w->ODCCHBTHUMBNAILS->isEnabled());
    EXPECT_TRUE(w->ODCCHBTHUMBNAILS->isChecked());
    EXPECT_EQ(w->layoutFile(), layout("CaveLst.RRW"));
    QTest::mouseClick(w->ODCRBFICHE, Qt::LeftButton);
    EXPECT_TRUE(w->ODCCHBTHUMBNAILS->isEnabled());
    QTest::mouseClick(w->ODCRBBEST3, Qt::LeftButton);
    EXPECT_TRUE(w->OCCPBBESTEMMING->isEnabled());
    // The file name has to survive a change of destination, so that going back to PDF does not
    // lose it.
    w->ODCSLEFILENAME->setText(QStringLiteral("/x.pdf"));
    QTest::mouseClick(w->ODCRBBEST1, Qt::LeftButton);
    EXPECT_FALSE(w->OCCPBBESTEMMING->isEnabled());
    EXPECT_EQ(w->ODCSLEFILENAME->text(), QStringLiteral("/x.pdf"));

    // With the DET prefix the single cave can be printed as ODCRBFICHE and in no other layout.
    auto d = open("DET1");
    EXPECT_EQ(d->ODCFTAANTAL->text(), QStringLiteral("1"));
    for (QRadioButton* r : {d->ODCRBLISTE, d->ODCRBLISTESVY, d->ODCRBFICHECOMP}) EXPECT_FALSE(r->isEnabled());
    EXPECT_TRUE(d->ODCRBFICHE->isEnabled());
}

TEST_F(PrintWinTest, RunsMakeTheKitsCallsForEachDestination) {
    RecordingKit kit;
    auto w = open("OVZ3");
    // The blanks around the title must be gone in PARM1, while those inside it stay.
    w->ODCSLETITRE->setText(QStringLiteral("  My title  "));
    // Preview, detail with thumbnails.
    w->PBSTARTAFDRUK();
    QStringList expected = prologue(layout("CaveDet.RRW"), QStringLiteral("My title"), QStringLiteral("1"));
    // For preview and printer the printer is set before the destination; for PDF the order is the
    // other way round.
    expected << QStringLiteral("setPrinter(7,Default)") << QStringLiteral("setOutputDest(7,D)")
             << QStringLiteral("execRuntime(7,1,1,200)") << QStringLiteral("endReport(7)");
    EXPECT_EQ(kit.calls, expected);
    EXPECT_TRUE(script.boxes().empty());
    // Printer, listing: the check box stays ticked but PARM2 is "0".
    kit.calls.clear();
    w->ODCRBLISTE->click();
    w->ODCRBBEST1->click();
    w->PBSTARTAFDRUK();
    expected = prologue(layout("CaveLst.RRW"), QStringLiteral("My title"), QStringLiteral("0"));
    expected << QStringLiteral("setPrinter(7,?)") << QStringLiteral("setOutputDest(7,P)")
             << QStringLiteral("execRuntime(7,1,1,200)") << QStringLiteral("endReport(7)");
    EXPECT_EQ(kit.calls, expected);
    // PDF without a file: 4232, then endReport and nothing else.
    kit.calls.clear();
    w->ODCRBFICHECOMP->click();
    w->ODCRBBEST3->click();
    // An empty title reaches PARM1 as an empty string, not as the blank that the e-mail window
    // sends.
    w->ODCSLETITRE->clear();
    w->PBSTARTAFDRUK();
    expected = prologue(layout("CaveCom.RRW"), QString(), QStringLiteral("0"));
    // The missing file name is noticed after the report has been set up, so the handle is already
    // open and has to be closed even though nothing is run.
    expected << QStringLiteral("endReport(7)");
    EXPECT_EQ(kit.calls, expected);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4232));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // PDF to a file: 4234 only when the file exists afterwards.
    const QString pdf = folder.file(QStringLiteral("out.pdf"));
    w->ODCSLEFILENAME->setText(pdf);
    // The runtime reports success both times. Without a file on disk no box appears at all, so
    // success is judged by the file and not by the return value alone.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists);
        kit.calls.clear();
        script.clear();
        // A file left from an earlier pass would count as the result of this run.
        QFile::remove(pdf);
        // The recording kit renders nothing; it creates the file named here during the run, and an
        // empty name means none.
        kit.writeOnRun = exists ? pdf : QString();
        w->PBSTARTAFDRUK();
        expected = prologue(layout("CaveCom.RRW"), QString(), QStringLiteral("0"));
        // The destination is one blank here, where the e-mail window passes an empty string for
        // its PDF.
        expected << QStringLiteral("setOutputDest(7, )") << QStringLiteral("setPrinter(7,R&R PDF Export)")
                 << QStringLiteral("setOutputFile(7,%1)").arg(pdf) << QStringLiteral("execRuntime(7,1,1,200)")
                 << QStringLiteral("endReport(7)");
        EXPECT_EQ(kit.calls, expected);
        if (exists) {
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(4234));
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4235) + pdf);
        } else {
            EXPECT_TRUE(script.boxes().empty());
        }
    }
}

TEST_F(PrintWinTest, FailedRunsShowTheirBoxesAndAMissingLayout4075) {
    RecordingKit kit;
    auto w = open("OVZ2");
    struct Case {
        int result;
        char letter;
        const char* caption;  // nullptr: no box
    };
    // A failed run with letter N stays silent, F and W show a box with the letter in its caption,
    // and a successful run shows none.
    const Case cases[] = {
        {0, 'N', nullptr}, {0, 'F', "Error-Returncode: F"}, {0, 'W', "Error-Returncode: W"}, {1, 'N', nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        script.clear();
        kit.calls.clear();
        kit.result = c.result;
        kit.letter = c.letter;
        // The box must show the reason without the blanks on either side of it.
        kit.message = QStringLiteral("  the reason  ");
        w->PBSTARTAFDRUK();
        // The report is ended after a failure as well, so the handle does not stay open.
        EXPECT_EQ(kit.calls.last(), QStringLiteral("endReport(7)"));
        if (!c.caption) {
            EXPECT_TRUE(script.boxes().empty());
            continue;
        }
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, QLatin1String(c.caption));
        EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral(" MessageText: the reason"));
        EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Information);
    }
    // No handle: 4075 with the path, nothing else called.
    kit.handle = 0;
    kit.calls.clear();
    script.clear();
    w->PBSTARTAFDRUK();
    // The one call is the attempt to choose the report. Without a handle there is nothing to end,
    // so endReport must not follow.
    EXPECT_EQ(kit.calls.size(), 1);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4075) + layout("CaveDet.RRW"));
}

TEST_F(PrintWinTest, AsksBeforeMoreThanFiftyDetailPages) {
    RecordingKit kit;
    struct Case {
        const char* mode;
        bool listing, thumbnails;
        bool asks;
    };
    // The limit lies between 50 and 51. A listing of 51 caves does not ask, and the thumbnails
    // make no difference to the question.
    const Case cases[] = {{"OVZ51", false, true, true},
                          {"OVZ51", false, false, true},
                          {"OVZ50", false, true, false},
                          {"OVZ51", true, true, false},
                          {"DET1", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.listing ? " list" : " detail"));
        auto w = open(c.mode);
        if (c.listing) w->ODCRBLISTE->click();
        w->ODCCHBTHUMBNAILS->setChecked(c.thumbnails);
        script.clear();
        kit.calls.clear();
        // The box is answered from the script while PBSTARTAFDRUK runs, so the answer has to be in
        // place before the call.
        script.answer(winlib::BoxNo);
        w->PBSTARTAFDRUK();
        if (c.asks) {
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(4037));
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3540));
            // After No not even the layout has been chosen, so the question comes before the first
            // call to the kit.
            EXPECT_TRUE(kit.calls.isEmpty());
            script.answer(winlib::BoxYes);
            w->PBSTARTAFDRUK();
            // The twelve calls of the prologue plus printer, destination, run and end.
            EXPECT_EQ(kit.calls.size(), 16);
        } else {
            EXPECT_TRUE(script.boxes().empty());
            EXPECT_EQ(kit.calls.size(), 16);
        }
        // Holds after both answers and when nothing was asked: no path through the run leaves a
        // wait cursor behind.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(PrintWinTest, PdfDialogTakesAPdfNameAndRefusesOthers) {
    auto w = open("OVZ1");
    w->ODCRBBEST3->click();
    const QString good = folder.file(QStringLiteral("Mine.pdf")), bad = folder.file(QStringLiteral("Mine.txt"));
    QString title;
    QStringList filters;
    QString selectedFilter;
    // The order matters: the good name fills the field first, so the second pass can show that a
    // refused name empties it.
    for (const QString& chosen : {good, bad}) {
        script.clear();
        // Plays the user while the dialog is open. chosen is captured by value, so the handler has
        // its own copy; the other variables are captured by reference and are read after the loop.
        script.onDialog([&, chosen](QDialog& d) {
            // The cast is unchecked and relies on the destination button opening a QFileDialog.
            auto& fd = static_cast<QFileDialog&>(d);
            title = fd.windowTitle();
            filters = fd.nameFilters();
            selectedFilter = fd.selectedNameFilter();
            fd.selectFile(chosen);
            return int(QDialog::Accepted);
        });
        w->OCCPBBESTEMMING->click();
        if (chosen == good) {
            EXPECT_EQ(w->ODCSLEFILENAME->text(), good);
            EXPECT_TRUE(script.boxes().empty());
        } else {
            EXPECT_TRUE(w->ODCSLEFILENAME->text().isEmpty());
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4233));
        }
    }
    EXPECT_EQ(title, KELTXT(4232));
    // Both filters are indexed below, so the count has to be certain first.
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(KELTXT(4231)));
    // The second filter is the one selected when the dialog opens.
    EXPECT_EQ(selectedFilter, filters[1]);
    // A cancelled dialog changes nothing.
    w->ODCSLEFILENAME->setText(good);
    // The field still holds a valid name, so a cancel that cleared it would show.
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    w->OCCPBBESTEMMING->click();
    EXPECT_EQ(w->ODCSLEFILENAME->text(), good);
}

// The real runtime behind the window: each layout to PDF, and the success box.
TEST_F(PrintWinTest, EachLayoutToPdfThroughTheWindow) {
    makeCaves();
    // Fourteen caves stay below the limit of fifty, so no question gets in the way and the success
    // box is the only one.
    auto w = open("OVZ14");
    w->ODCRBBEST3->click();
    for (QRadioButton* r : {w->ODCRBFICHE, w->ODCRBLISTE, w->ODCRBLISTESVY, w->ODCRBFICHECOMP}) {
        SCOPED_TRACE(r->objectName().toStdString());
        // Named after the button, so each layout has its own file and cannot pass on the output of
        // the one before.
        const QString pdf = folder.file(r->objectName() + QStringLiteral(".pdf"));
        r->click();
        w->ODCSLEFILENAME->setText(pdf);
        script.clear();
        w->PBSTARTAFDRUK();
        ASSERT_EQ(script.boxes().size(), 1u) << script.boxes()[0].request.text.toStdString();
        EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4235) + pdf);
        EXPECT_GE(pdfPages(pdf), 1);
        // The pages are joined first, as the layouts may put cave 12 on different pages.
        EXPECT_TRUE(squeezed(pdfText(pdf).join(u' ')).contains(name(12)));
    }
}

// Printer: the print dialog, and its Cancel shows no box; preview: the preview window.
TEST_F(PrintWinTest, PrinterDialogCancelAndPreviewWindow) {
    makeCaves();
    auto w = open("OVZ14");
    w->ODCRBBEST1->click();
    // Answers the print dialog as if Cancel had been pressed.
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    w->PBSTARTAFDRUK();
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("QPrintDialog"));
    EXPECT_TRUE(script.boxes().empty());
    w->ODCRBBEST2->click();
    // The print dialog must be off the list before the preview is run, or the count of one below
    // would not hold.
    script.clear();
    w->PBSTARTAFDRUK();
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_TRUE(script.boxes().empty());
}

// The detail window hands the cave table window as owner; the registered opener takes it.
class PrintOpenerTest : public cavewin::CaveTableTest {};

// Opens the window by its registered name, as the program does, and checks that owner and mode
// arrive unchanged.
TEST_F(PrintOpenerTest, OpensOnTheCaveTableWindowInEitherMode) {
    makeCaves(3);
    auto table = open();
    ASSERT_TRUE(table->opened());
    // Has to come before the first open by name, which looks up the opener registered here.
    kv::output::registerOpeners();
    for (const char* mode : {"DET1", "OVZ3"}) {
        SCOPED_TRACE(mode);
        kv::cave::OutputWindows::open(QStringLiteral("AFDRUKWIN"), {table.get(), QLatin1String(mode), nullptr});
        // The call does not hand the window back, so it is looked for among the top-level widgets.
        // Asking for a visible one passes over a window closed in the previous round but not yet
        // deleted.
        AFDRUKWIN* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* a = qobject_cast<AFDRUKWIN*>(top); a && a->isVisible()) shown = a;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->parentWidget(), table.get());
        EXPECT_EQ(shown->mode(), QLatin1String(mode));
        // Modes starting with O allow the listing, DET does not.
        EXPECT_EQ(shown->ODCRBLISTE->isEnabled(), mode[0] == 'O');
        // Closed within the round, so the next search finds the new window and none is left when
        // the cave table window goes.
        shown->ENDWINDOW();
        QApplication::processEvents();
    }
    // The openers are kept outside the test object and would stay registered for later tests; an
    // empty opener under each name takes them out again.
    for (const char* name : {"AFDRUKWIN", "SENDMAILWIN", "TEXTEXPORTWIN"})
        kv::cave::OutputWindows::setOpener(QLatin1String(name), {});
}

}  // namespace
