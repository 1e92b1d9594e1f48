// The survey-data and document link editors and what the three editors share: both modes, the
// checks of a save in their order, the two record forms, the lock done by hand (refused, a link
// deleted by another program, a failed append), the input history, the web-link rule.
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <set>

#include "common/texts.h"
#include "links/linkeditors.h"
#include "links/linkrecord.h"
#include "tests/links/linkeditors_fixture.h"
#include "ui/bdatacolumn.h"
#include "ui/datesle.h"
#include "ui/gridmodel.h"
#include "ui/iconpushbutton.h"
#include "ui/kelbrowser.h"
#include "ui/kellookupsle.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/opener.h"

namespace linkstest {
namespace {

using kv::links::Write;

// Texts of the checks, by text number.
QString text(int n) { return KELTXT(n); }

// An empty fixture of its own gives the tests a suite name in GoogleTest, so the survey-data and
// document tests can be filtered apart. Everything they use comes from LinkEditorTest.
class TopoEditorTest : public LinkEditorTest {};
class DocsEditorTest : public LinkEditorTest {};

// The two editors of file links, each with its folder and name edits and its Save.
class LinkWriteTest : public LinkEditorTest {
protected:
    // One shape for both editors, so that a test can run the same steps over each. The two edits
    // belong to the dialog and are valid only as long as it lives.
    struct FileEditor {
        std::unique_ptr<QDialog> dialog;
        QLineEdit* folder;
        QLineEdit* name;
        // PBSAVE is called through a function object because the two editor classes are handled
        // here as a plain QDialog. It holds a bare pointer to the editor, so it must not be called
        // once the dialog is gone.
        std::function<void()> save;
    };
    // The caller sets page.isNew before this call, as the editor reads its mode from the page. The
    // server must outlive the returned dialog: callers declare it first, so it is destroyed last.
    FileEditor openFileEditor(bool docs, DBSERVER* srv) {
        if (docs) {
            auto* w = new DOCSRECORDWIN(&page, nullptr, srv);
            return {std::unique_ptr<QDialog>(w), w->ODCSLEDCPATH, w->ODCSLEDCNAME, [w] { w->PBSAVE(); }};
        }
        auto* w = new TOPORECORDWIN(&page, nullptr, srv);
        return {std::unique_ptr<QDialog>(w), w->ODCSLETPPATH, w->ODCSLETPNAME, [w] { w->PBSAVE(); }};
    }
};

// The controls with their texts, tooltips and names; the caption, icon, fixed size.
TEST_F(TopoEditorTest, ControlsAndFixedSize) {
    auto srv = openServer<CAVETOPOSRV>();
    TOPORECORDWIN w(&page, nullptr, srv.get());
    // Finishes the set-up of the window without showing it; the texts, tips and edit contents are
    // looked at after this.
    w.ensurePostInit();
    EXPECT_EQ(w.windowTitle(), text(1287));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.objectName(), QStringLiteral("TOPORECORDWIN"));
    // One control with its expected object name and the number of its tooltip text. The names
    // matter beyond this test: the history is stored under them and other tests find edits by
    // them.
    struct Tip {
        QWidget* w;
        const char* name;
        int tip;
    };
    for (const Tip& t : {Tip{w.ODCSLETPDATE, "SLETPDATE", 1131}, Tip{w.ODCSLETPPATH, "SLETPPATH", 1132},
                         Tip{w.ODCSLETPNAME, "SLETPNAME", 1134}, Tip{w.ODCSLETPTYPE, "SLETPTYPE", 1144},
                         Tip{w.ODCSLETPAUTHOR, "SLETPAUTHOR", 1135}, Tip{w.ODCSLETPDESCR, "SLETPDESCR", 1136},
                         Tip{w.OCCPBSAVE, "PBSAVE", 1008}, Tip{w.OCCENDWINDOW, "ENDWINDOW", 1020},
                         Tip{w.OCCPBCHERCHER, "PBCHERCHER", 1133}}) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.w->objectName(), QString::fromLatin1(t.name));
        EXPECT_EQ(t.w->toolTip(), text(t.tip));
    }
    // Save uses text 1008 for both its caption and its tooltip, while the close button has 1005 as
    // caption and 1020 as tooltip, so the two numbers of a button must not be assumed equal.
    EXPECT_EQ(w.OCCPBSAVE->text(), text(1008));
    EXPECT_EQ(w.OCCENDWINDOW->text(), text(1005));
    EXPECT_TRUE(w.OCCPBSAVE->isDefault());
    for (auto [l, n] : {std::pair{w.ODCFIXEDTEXT5, 1126},
                        {w.ODCFIXEDTEXT2, 1130},
                        {w.ODCFIXEDTEXT4, 1128},
                        {w.ODCFIXEDTEXT3, 1127},
                        {w.ODCFIXEDTEXT6, 1143},
                        {w.ODCFIXEDTEXT7, 1129},
                        {w.ODCFIXEDTEXT8, 1144}})
        EXPECT_EQ(l->text(), text(n));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // The window is closed first and the setting read afterwards, since a size would be stored at
    // closing. The entry must stay empty.
    w.ENDWINDOW();
    EXPECT_TRUE(ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_TOPORECORDWIN")).isEmpty());
    // The edits hold no more than their fields.
    EXPECT_EQ(w.ODCSLETPPATH->maxLength(), 254);
    // Folder and name have their own limits, and a check at saving limits both together: see the
    // 256 and 257 character cases in FileLinkChecksInOrder.
    EXPECT_EQ(w.ODCSLETPNAME->maxLength(), 100);
    // The remembered texts are filed under this window name; SaveWritesRecordAndHistory looks them
    // up with it.
    EXPECT_EQ(w.ODCSLETPTYPE->historyWindow(), QStringLiteral("TOPORECORDWIN"));
}

// An existing link fills the edits from its record; a new one opens the file dialog first and
// takes the chosen file's folder (relative under the program folder, upper-cased) and name.
TEST_F(TopoEditorTest, BothModes) {
    {
        // A handle of its own prepares record 1 before the page's server opens. The block closes
        // it again, and the commit comes before the unlock so that the values are written while
        // the lock is still held.
        xb::Table t("CAVETOPO", {xb::OpenMode::Shared});
        t.goTo(1);
        ASSERT_TRUE(t.rlock());
        t.putString("TPPATH", "..\\SURVEYS\\");
        t.putString("TPTYPE", "Compass");
        t.putString("TPAUTHOR", "Ann");
        t.putDate("TPDATE", xb::julianFromYmd(2004, 7, 18));
        t.commit();
        t.unlock();
    }
    auto srv = openServer<CAVETOPOSRV>();
    {
        TOPORECORDWIN w(&page, nullptr, srv.get());
        w.ensurePostInit();
        EXPECT_EQ(w.ODCSLETPPATH->text(), QStringLiteral("..\\SURVEYS\\"));
        EXPECT_EQ(w.ODCSLETPNAME->text(), QStringLiteral("link1.txt"));
        EXPECT_EQ(w.ODCSLETPTYPE->text(), QStringLiteral("Compass"));
        EXPECT_EQ(w.ODCSLETPAUTHOR->text(), QStringLiteral("Ann"));
        EXPECT_EQ(w.ODCSLETPDATE->VALUE(), QDate(2004, 7, 18));
        // An existing link must not bring up the file dialog, which is for a new link only.
        EXPECT_TRUE(script.dialogs().empty());
    }
    page.isNew = true;
    const QString file = makeFile(QStringLiteral("Surveys/Deep/cave.dat"));
    // The answer has to be queued before the editor is set up, because the file dialog opens
    // during the set-up and not on a later click.
    chooseFile(file);
    TOPORECORDWIN w(&page, nullptr, srv.get());
    w.ensurePostInit();
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(w.ODCSLETPPATH->text(), QStringLiteral("..\\SURVEYS\\DEEP\\"));
    EXPECT_EQ(w.ODCSLETPNAME->text(), QStringLiteral("cave.dat"));
    // A new link starts with today's date; type and author stay empty, although the server still
    // stands on record 1, which has Compass and Ann.
    EXPECT_EQ(w.ODCSLETPDATE->VALUE(), QDate::currentDate());
    EXPECT_TRUE(w.ODCSLETPTYPE->text().isEmpty());
    EXPECT_TRUE(w.ODCSLETPAUTHOR->text().isEmpty());

    // Cancelled: the fields stay empty.
    chooseFile({});
    // An empty name makes the queued handler reject the dialog. The editor still opens, and the
    // user can type the folder and name by hand.
    TOPORECORDWIN cancelled(&page, nullptr, srv.get());
    cancelled.ensurePostInit();
    EXPECT_TRUE(cancelled.ODCSLETPPATH->text().isEmpty());
    EXPECT_TRUE(cancelled.ODCSLETPNAME->text().isEmpty());
}

// The checks of a file link in their order, for both editors that have them: the box, the control
// with the focus, the folder as the edit shows it afterwards, whether a record was written.
TEST_F(LinkWriteTest, FileLinkChecksInOrder) {
    makeFile(QStringLiteral("there.dat"));
    const QString f200 = QString(199, u'F') + u'\\', n56 = QString(52, u'n') + QStringLiteral(".dat");
    struct Case {
        QString folder, name;
        int text;  // 0: saved without a box
        const char* focus;
        QString shownFolder;
        bool warned = false;  // 4058 and then saved
    };
    // The added separator follows the typed text: a backslash if there is one already (C:\caves
    // becomes C:\caves\), otherwise a slash (plain becomes plain/). For the length, 200 characters
    // of folder and 56 of name make 256 and are saved; one more makes 257 and gives 4055. The
    // Cyrillic letter has no place in Windows-1252, the code page the table texts are read in, and
    // is refused in the name as well as in the folder.
    const Case cases[] = {
        {"", "x.dat", 4053, "path", ""},
        {"   ", "x.dat", 4053, "path", "   "},
        {".\\here", "x.dat", 4187, "path", ".\\here\\"},
        {"./here", "x.dat", 4187, "path", "./here/"},
        {"..\\", "", 4054, "name", "..\\"},
        {"..\\", "   ", 4054, "name", "..\\"},
        {f200, n56 + u'x', 4055, "name", f200},
        {"..\\", QStringLiteral("\u0416.dat"), 4187, "name", "..\\"},
        {QStringLiteral("..\\\u0416"), "x.dat", 4187, "path", QStringLiteral("..\\\u0416\\")},
        {"..\\", "there.dat", 0, "", "..\\"},
        {"  ..\\  ", "  there.dat ", 0, "", "..\\"},
        {"..", "there.dat", 0, "", "../", true},  // typed: kept as typed, a separator added
        {"\\rooted", "x.dat", 0, "", "\\rooted\\", true},
        {"\\\\server\\share", "x.dat", 0, "", "\\\\server\\share\\", true},
        {"C:\\caves", "x.dat", 0, "", "C:\\caves\\", true},
        {"plain", "x.dat", 0, "", "plain/", true},
        {f200, n56, 0, "", f200, true},
    };
    for (bool docs : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((docs ? "docs " : "topo ") + c.folder.toStdString() + " + " + c.name.toStdString());
            script.clear();
            auto srv = docs ? std::unique_ptr<DBSERVER>(openServer<CAVEDOCSSRV>())
                            : std::unique_ptr<DBSERVER>(openServer<CAVETOPOSRV>());
            // Counted anew in each round, since a saved case leaves its record in the table for
            // the rounds after it.
            const std::size_t before = records(docs ? "CAVEDOCS" : "CAVETOPO").size();
            page.isNew = true;
            // The cancel is for the survey-data editor, which asks for a file as soon as a new
            // link opens. The document editor asks for none by itself.
            chooseFile({});
            auto [dialog, folderEdit, nameEdit, save] = openFileEditor(docs, srv.get());
            // The dialog must really be shown: a save is recognised by the window being closed,
            // and one that was never visible would pass that check without saving.
            dialog->show();
            // Cleared again after opening, so that the boxes counted below come from the save
            // alone.
            script.clear();
            folderEdit->setText(c.folder);
            nameEdit->setText(c.name);
            save();
            // Blanks around a folder are removed in the edit itself, but a folder of blanks alone
            // is refused with 4053 and left as typed.
            EXPECT_EQ(folderEdit->text(), c.shownFolder);
            const auto texts = boxTexts();
            if (c.text) {
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_EQ(texts[0], text(c.text));
                EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
                // The focus is asked of the dialog, not of the application: QWidget::focusWidget()
                // gives the child that last received setFocus() even when the window is not the
                // active one, as may happen offscreen.
                EXPECT_EQ(dialog->focusWidget(), QString(c.focus) == u"path" ? folderEdit : nameEdit);
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(records(docs ? "CAVEDOCS" : "CAVETOPO").size(), before);
            } else {
                // A file or folder that draws 4058 is only pointed out: the box appears and the
                // record is written all the same. Even there.dat draws it when the folder was
                // typed as .. and became ../.
                ASSERT_EQ(texts.size(), c.warned ? 1u : 0u);
                if (c.warned) {
                    EXPECT_EQ(texts[0], text(4058));
                    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Attention"));
                }
                EXPECT_FALSE(dialog->isVisible());
                const auto after = records(docs ? "CAVEDOCS" : "CAVETOPO");
                ASSERT_EQ(after.size(), before + 1);
                // The stored folder is compared with what the edit shows after the save, so the
                // user sees just what went into the record.
                EXPECT_EQ(after.back().at(docs ? "DCPATH" : "TPPATH"), c.shownFolder.toStdString());
                // The expected name is trimmed because the table holds it so: "  there.dat " is
                // stored as there.dat.
                EXPECT_EQ(after.back().at(docs ? "DCNAME" : "TPNAME"), kv::links::trimBlanks(c.name).toStdString());
            }
        }
    }
}

// A typed date that is no date is refused rather than stored empty; an empty date is stored empty.
TEST_F(LinkWriteTest, DateThatIsNoDateIsRefused) {
    // The file exists so that box 4058 does not appear and the date alone decides how many boxes
    // there are.
    makeFile(QStringLiteral("d.dat"));
    for (bool docs : {false, true}) {
        // A full date with a day that February does not have, an unfinished date, and no date at
        // all. Only the last may be saved.
        for (const char* typed : {"31/02/2020", "1/1", ""}) {
            SCOPED_TRACE(std::string(docs ? "docs " : "topo ") + typed);
            auto srv = docs ? std::unique_ptr<DBSERVER>(openServer<CAVEDOCSSRV>())
                            : std::unique_ptr<DBSERVER>(openServer<CAVETOPOSRV>());
            const std::size_t before = records(docs ? "CAVEDOCS" : "CAVETOPO").size();
            page.isNew = true;
            chooseFile({});
            auto [dialog, folderEdit, nameEdit, save] = openFileEditor(docs, srv.get());
            dialog->show();
            script.clear();
            folderEdit->setText(QStringLiteral("..\\"));
            nameEdit->setText(QStringLiteral("d.dat"));
            // FileEditor has no date edit, so it is found by its object name, which differs
            // between the editors.
            auto* date =
                dialog->findChild<QLineEdit*>(docs ? QStringLiteral("SLEDCDATE") : QStringLiteral("SLETPDATE"));
            ASSERT_TRUE(date);
            // The text is set directly instead of through setVALUE, which takes a QDate and so
            // could not carry a wrong date into the edit.
            date->setText(QString::fromLatin1(typed));
            save();
            const auto after = records(docs ? "CAVEDOCS" : "CAVETOPO");
            // True for any text but the empty one, which separates the two refused inputs from the
            // accepted one.
            if (*typed) {
                EXPECT_EQ(boxTexts(), std::vector<QString>{text(4057)});
                EXPECT_EQ(dialog->focusWidget(), date);
                EXPECT_EQ(after.size(), before);
            } else {
                EXPECT_TRUE(script.boxes().empty());
                ASSERT_EQ(after.size(), before + 1);
                // An empty date is blanks in the table, which records() trims to an empty string.
                EXPECT_EQ(after.back().at(docs ? "DCDATE" : "TPDATE"), "");
            }
        }
    }
}

// Save writes the whole record through the page's server (which then stands on it) and the
// history edits remember their texts under the editor's window, committed.
TEST_F(TopoEditorTest, SaveWritesRecordAndHistory) {
    makeFile(QStringLiteral("s.dat"));
    auto srv = openServer<CAVETOPOSRV>();
    page.isNew = true;
    // Cave 2 has no links in the fixture, so a TPINTKEY of 2 can only come from this save.
    page.key = 2;
    // The folder and name of the saved record come from this choice; the test does not type them.
    chooseFile(folder.file(QStringLiteral("s.dat")));
    TOPORECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // The blanks on both sides test the trimming. history() cuts only those at the end, so finding
    // "Toporobot" there shows that the leading blank was gone before it was stored.
    w.ODCSLETPTYPE->setText(QStringLiteral(" Toporobot "));
    w.ODCSLETPAUTHOR->setText(QStringLiteral("Bob"));
    w.ODCSLETPDESCR->setText(QStringLiteral("Main passage "));
    w.ODCSLETPDATE->setVALUE(QDate(2020, 2, 29));
    w.PBSAVE();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(script.boxes().empty());
    const auto all = records("CAVETOPO");
    ASSERT_EQ(all.size(), 2u);
    const Record& r = all.back();
    EXPECT_EQ(r.at("TPINTKEY"), "2");
    EXPECT_EQ(r.at("TPPATH"), "..\\");
    EXPECT_EQ(r.at("TPNAME"), "s.dat");
    EXPECT_EQ(r.at("TPTYPE"), "Toporobot");
    EXPECT_EQ(r.at("TPAUTHOR"), "Bob");
    EXPECT_EQ(r.at("TPDESCR"), "Main passage");
    EXPECT_EQ(r.at("TPDATE"), "20200229");
    // The server must be left on the appended record. The second editor below relies on it: it is
    // given no record number and reads the record the server stands on.
    EXPECT_EQ(srv->RECNO(), 2);
    EXPECT_EQ(history("TOPORECORDWIN", "SLETPTYPE"), std::vector<std::string>{"Toporobot"});
    EXPECT_EQ(history("TOPORECORDWIN", "SLETPAUTHOR"), std::vector<std::string>{"Bob"});
    // The history is kept by window and control, so an author remembered here is not offered in
    // the document editor.
    EXPECT_TRUE(history("DOCSRECORDWIN", "SLEDCAUTHOR").empty());

    // Editing the record just written overwrites it; the empty type adds nothing to the history.
    page.isNew = false;
    // With isNew off, the editor loads record 2 from the server and its save replaces that record,
    // which is why the table still has two.
    TOPORECORDWIN again(&page, nullptr, srv.get());
    again.show();
    EXPECT_EQ(again.ODCSLETPTYPE->text(), QStringLiteral("Toporobot"));
    again.ODCSLETPTYPE->clear();
    again.PBSAVE();
    const auto edited = records("CAVETOPO");
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited.back().at("TPTYPE"), "");
    // Still one entry: clearing the edit neither stores an empty string nor takes away what was
    // remembered.
    EXPECT_EQ(history("TOPORECORDWIN", "SLETPTYPE"), std::vector<std::string>{"Toporobot"});
}

// The document editor's two modes and two record forms.
TEST_F(DocsEditorTest, ModesAndRecordForms) {
    auto srv = openServer<CAVEDOCSSRV>();
    page.isNew = true;
    DOCSRECORDWIN w(&page, nullptr, srv.get());
    w.show();
    EXPECT_EQ(w.windowTitle(), text(1125));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_TRUE(script.dialogs().empty());  // no file dialog by itself
    // A new document link starts as a file link, so the web controls begin disabled and the file
    // controls enabled.
    EXPECT_TRUE(w.OCCRBFILELINK->isChecked());
    EXPECT_FALSE(w.ODCSLEDCWEBURL->isEnabled());
    EXPECT_FALSE(w.OCCPBOPENURL->isEnabled());
    EXPECT_TRUE(w.ODCSLEDCPATH->isEnabled());
    EXPECT_TRUE(w.OCCPBCHERCHER->isEnabled());
    EXPECT_EQ(w.ODCSLEDCDATE->VALUE(), QDate::currentDate());
    EXPECT_TRUE(w.ODCFI_FILETYPE->pixmap().isNull());
    EXPECT_EQ(w.ODCSLEDCWEBURL->placeholderText(), text(1360));
    EXPECT_EQ(w.ODCSLEDCWEBURL->completer(), nullptr);
    EXPECT_EQ(w.ODCSLEDCWEBURL->maxLength(), 254);
    EXPECT_EQ(w.OCCPBOPENURL->text(), text(1364));
    EXPECT_EQ(w.OCCPBOPENURL->toolTip(), text(1365));
    EXPECT_EQ(w.OCCPBOPENURL->objectName(), QStringLiteral("PBOPENURL"));
    EXPECT_EQ(w.ODCRADIOBUTTONGROUP1->title(), text(1357));

    // To a web link: the file texts stay in their disabled edits but are not stored.
    w.ODCSLEDCPATH->setText(QStringLiteral("..\\DOCS\\"));
    w.ODCSLEDCNAME->setText(QStringLiteral("a.pdf"));
    // click() acts as a user's click and emits the signals of the button, by which the two groups
    // of controls swap their enabled state.
    w.OCCRBWEBLINK->click();
    EXPECT_TRUE(w.ODCSLEDCWEBURL->isEnabled());
    EXPECT_FALSE(w.ODCSLEDCPATH->isEnabled());
    EXPECT_FALSE(w.OCCPBCHERCHER->isEnabled());
    EXPECT_EQ(w.ODCSLEDCPATH->text(), QStringLiteral("..\\DOCS\\"));
    w.ODCSLEDCWEBURL->setText(QStringLiteral("   "));
    w.PBSAVE();
    // A URL of blanks counts as missing. The editor stays open with the focus on the edit, so the
    // same window can go on below.
    ASSERT_EQ(boxTexts(), std::vector<QString>{text(4227)});
    EXPECT_EQ(w.focusWidget(), w.ODCSLEDCWEBURL);
    // Saving takes any text that is not blank as the URL, without looking at its scheme. Only Open
    // URL applies that rule, so a stored link may be one it will refuse.
    w.ODCSLEDCWEBURL->setText(QStringLiteral(" any form at all "));
    w.ODCSLEDCAUTHOR->setText(QStringLiteral("Cy"));
    w.PBSAVE();
    EXPECT_FALSE(w.isVisible());
    auto all = records("CAVEDOCS");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.back().at("DCWEBLINK"), "T");
    EXPECT_EQ(all.back().at("DCWEBURL"), "any form at all");
    EXPECT_EQ(all.back().at("DCPATH"), "");
    EXPECT_EQ(all.back().at("DCNAME"), "");
    EXPECT_EQ(all.back().at("DCAUTHOR"), "Cy");
    EXPECT_EQ(history("DOCSRECORDWIN", "SLEDCAUTHOR"), std::vector<std::string>{"Cy"});

    // The web link opens as one; back to a file link, the URL goes.
    page.isNew = false;
    // Opens the link just saved, as the server was left on it.
    DOCSRECORDWIN edit(&page, nullptr, srv.get());
    edit.show();
    EXPECT_TRUE(edit.OCCRBWEBLINK->isChecked());
    EXPECT_TRUE(edit.ODCSLEDCWEBURL->isEnabled());
    EXPECT_EQ(edit.ODCSLEDCWEBURL->text(), QStringLiteral("any form at all"));
    edit.OCCRBFILELINK->click();
    EXPECT_FALSE(edit.ODCSLEDCWEBURL->isEnabled());
    EXPECT_EQ(edit.focusWidget(), edit.OCCPBCHERCHER);
    makeFile(QStringLiteral("Docs/a.pdf"));
    edit.ODCSLEDCPATH->setText(QStringLiteral("..\\DOCS\\"));
    edit.ODCSLEDCNAME->setText(QStringLiteral("a.pdf"));
    // Drops the 4227 box from earlier in this test; otherwise the check for no boxes after this
    // save would find it.
    script.clear();
    edit.PBSAVE();
    EXPECT_TRUE(script.boxes().empty());  // ..\DOCS\a.pdf finds Docs/a.pdf
    all = records("CAVEDOCS");
    // Changing the form of a link rewrites its record in place, so the count stays at two.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.back().at("DCWEBLINK"), "F");
    EXPECT_EQ(all.back().at("DCWEBURL"), "");
    EXPECT_EQ(all.back().at("DCPATH"), "..\\DOCS\\");
    EXPECT_EQ(all.back().at("DCNAME"), "a.pdf");
}

// Resizable, never smaller than at opening, and the size is not kept.
TEST_F(DocsEditorTest, SizeNeverSmallerAndNotStored) {
    auto srv = openServer<CAVEDOCSSRV>();
    QSize first;
    // The first round grows the window and closes it, the second must open at the first size
    // again. A stored size would show up there as 200 by 100 more.
    for (int round = 0; round < 2; ++round) {
        DOCSRECORDWIN w(&page, nullptr, srv.get());
        w.show();
        if (round == 0) first = w.size();
        EXPECT_EQ(w.size(), first);
        // The opening size is also the minimum, but unlike in the survey-data editor the maximum
        // is larger, so the window can grow and not shrink.
        EXPECT_EQ(w.minimumSize(), first);
        EXPECT_GT(w.maximumWidth(), first.width());
        w.resize(first + QSize(200, 100));
        w.ENDWINDOW();
    }
    EXPECT_TRUE(ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_DOCSRECORDWIN")).isEmpty());
}

// A browse fills the folder (relative, upper-cased), the name, today and the icon; the focus goes
// to the date edit.
TEST_F(DocsEditorTest, BrowseFillsFolderNameDateAndIcon) {
    auto srv = openServer<CAVEDOCSSRV>();
    page.isNew = true;
    DOCSRECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // An old date is set first because a new link already starts with today; without it the check
    // below would pass even if the browse left the date alone.
    w.ODCSLEDCDATE->setVALUE(QDate(2001, 1, 1));
    chooseFile(makeFile(QStringLiteral("Docs/Plan.pdf")));
    w.PBCHERCHER();
    EXPECT_EQ(w.ODCSLEDCPATH->text(), QStringLiteral("..\\DOCS\\"));
    EXPECT_EQ(w.ODCSLEDCNAME->text(), QStringLiteral("Plan.pdf"));
    EXPECT_EQ(w.ODCSLEDCDATE->VALUE(), QDate::currentDate());
    EXPECT_EQ(w.focusWidget(), w.ODCSLEDCDATE);
    // A folder the edit could not hold is refused, not cut.
    const QString deep = folder.path() + u'/' + QString(250, u'd') + QStringLiteral("/f.pdf");
    // 250 letters stay under the 255 bytes that common Linux file systems allow for one name, so
    // the folder can really be created and chosen.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(deep).path()));
    QFile(deep).open(QIODevice::WriteOnly);
    script.clear();
    chooseFile(deep);
    w.PBCHERCHER();
    EXPECT_EQ(boxTexts(), std::vector<QString>{text(4055)});
    // A refused choice changes nothing: the name of the earlier browse is still there.
    EXPECT_EQ(w.ODCSLEDCNAME->text(), QStringLiteral("Plan.pdf"));
}

// The web-link rule of Open URL: what reaches the opener (one argument), and the refusals.
TEST_F(DocsEditorTest, OpenUrlHandsOnlyAllowedSchemes) {
    const QString record = folder.file(QStringLiteral("opened.txt"));
    const QString opener =
        folder.write(QStringLiteral("opener.sh"),
                     QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n").arg(record).toUtf8());
    // The owner's execute right is needed for the script to be started as a program.
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The opener is a setting of the whole process, so the former one is kept and put back at the
    // end for the tests that follow.
    const QString saved = winlib::desktopOpener();
    winlib::setDesktopOpener(opener);
    auto srv = openServer<CAVEDOCSSRV>();
    DOCSRECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // The Open URL button is enabled only for a web link.
    w.OCCRBWEBLINK->click();
    struct Case {
        const char* typed;
        int text;  // the box; 0: handed over
        const char* handed;
    };
    const Case cases[] = {
        {"  ", 4228, ""},
        {"javascript:alert(1)", 4052, ""},
        {"file:///etc/passwd", 4052, ""},
        {"smb://host/share", 4052, ""},
        {"www.example.org/a b", 0, "1|http://www.example.org/a%20b"},
        {"https://example.org/?q=$(touch x);y", 0, "1|https://example.org/?q=$(touch%20x);y"},
        {"mailto:cave@example.org", 0, "1|mailto:cave@example.org"},
        {"ftp://example.org/f", 0, "1|ftp://example.org/f"},
    };
    // Grows by one line for each URL handed over. Refused ones add nothing, so the comparison at
    // the end also shows that they never reached the opener.
    QStringList expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        script.clear();
        w.ODCSLEDCWEBURL->setText(QString::fromLatin1(c.typed));
        w.PBOPENURL();
        if (c.text) {
            EXPECT_EQ(boxTexts(), std::vector<QString>{text(c.text)});
            continue;
        }
        expected << QString::fromLatin1(c.handed);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile f(record);
                // The opener is a separate process and may still be running when PBOPENURL
                // returns. The file is read until it has as many lines as calls so far; before the
                // first call has written, it cannot be opened.
                return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == expected.size();
            },
            5000));
        // A little more time for a late failure box, which would otherwise come after the check
        // below and go unseen.
        QTest::qWait(50);
        EXPECT_TRUE(script.boxes().empty());
    }
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed().split(u'\n'), expected);
    // A $(touch x) run as a command would leave a file x in the current folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));

    // An opener that fails: 4062 for "no program", 4052 otherwise, 4052 when it cannot start.
    const QString failing = folder.write(QStringLiteral("fail.sh"), "#!/bin/sh\nexit \"$FAILCODE\"\n");
    QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    winlib::setDesktopOpener(failing);
    // The script ends with the code in FAILCODE, which it inherits from this process: 3 leads to
    // 4062, 1 to 4052.
    for (auto [code, box] : {std::pair{3, 4062}, {1, 4052}}) {
        script.clear();
        qputenv("FAILCODE", QByteArray::number(code));
        w.ODCSLEDCWEBURL->setText(QStringLiteral("https://example.org"));
        w.PBOPENURL();
        // The box depends on how the opener ended, so it can come after PBOPENURL has returned.
        // qWaitFor keeps the event loop going until it is there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !script.boxes().empty(); }, 5000));
        EXPECT_EQ(boxTexts(), std::vector<QString>{text(box)});
    }
    script.clear();
    // A program that does not exist never runs and has no exit code, yet the user must still get a
    // box. The URL is the one left in the edit by the loop above.
    winlib::setDesktopOpener(folder.file(QStringLiteral("no-such-opener")));
    w.PBOPENURL();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !script.boxes().empty(); }, 5000));
    EXPECT_EQ(boxTexts(), std::vector<QString>{text(4052)});
    winlib::setDesktopOpener(saved);
}

// A lock held elsewhere, a link deleted by another program, a table that refuses the append: each
// editor shows why, writes nothing, and stays open with the input.
TEST_F(LinkWriteTest, RefusedWritesKeepTheInput) {
    makeFile(QStringLiteral("t.dat"));
    // Locked: another handle holds the record. Deleted: the link goes while the editor is open.
    // ReadOnly: the page's own server is opened without the right to write.
    enum class Trouble { Locked, Deleted, ReadOnly };
    struct Case {
        Trouble trouble;
        bool isNew;
        // The whole expected text, or empty where the box must only start with text 4070, as the
        // rest gives the cause and is not fixed here.
        QString box;
    };
    // On a read-only table a new link fails in the append and an existing one already at the lock,
    // hence the different boxes for the same trouble.
    const Case cases[] = {
        {Trouble::Locked, false, QStringLiteral("Cannot lock this record")},
        {Trouble::Deleted, false,
         text(4070) + QStringLiteral("\r\nThe link has been deleted by another user or program.")},
        {Trouble::ReadOnly, true, {}},
        {Trouble::ReadOnly, false, QStringLiteral("Cannot lock this record")},
    };
    for (const char* table : {"CAVETOPO", "CAVEDOCS"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(table) + " case " + std::to_string(int(c.trouble)) + (c.isNew ? " new" : ""));
            const bool docs = std::string(table) == "CAVEDOCS";
            script.clear();
            const bool readOnly = c.trouble == Trouble::ReadOnly;
            auto srv = docs ? std::unique_ptr<DBSERVER>(openServer<CAVEDOCSSRV>(readOnly))
                            : std::unique_ptr<DBSERVER>(openServer<CAVETOPOSRV>(readOnly));
            // A second handle plays the other program. It goes to record 1, the record the page's
            // server stands on after opening.
            xb::Table other(table, {xb::OpenMode::Shared});
            other.goTo(1);
            // The lock is taken before the editor opens: showing a locked link must still work,
            // and only the save is refused.
            if (c.trouble == Trouble::Locked) {
                ASSERT_TRUE(other.rlock());
            }
            page.isNew = c.isNew;
            chooseFile({});
            auto [dialog, folderEdit, nameEdit, save] = openFileEditor(docs, srv.get());
            dialog->show();
            // The deletion has to come after the editor has read the link. The save must then look
            // at the record again instead of relying on what was loaded.
            if (c.trouble == Trouble::Deleted) {
                ASSERT_TRUE(other.rlock());
                other.deleteRecord();
                other.commit();
                other.unlock();
            }
            // Taken after the deletion, so its mark is in both lists and the later comparison
            // shows only what the save did.
            const auto before = records(table);
            script.clear();
            folderEdit->setText(QStringLiteral("..\\"));
            nameEdit->setText(QStringLiteral("t.dat"));
            save();
            // Exactly one box: t.dat exists, so no 4058 is added to the refusal.
            ASSERT_EQ(script.boxes().size(), 1u);
            if (c.box.isEmpty()) {
                EXPECT_TRUE(script.boxes()[0].request.text.startsWith(text(4070)));
            } else {
                EXPECT_EQ(script.boxes()[0].request.text, c.box);
            }
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(nameEdit->text(), QStringLiteral("t.dat"));
            // Compares every field and deletion mark, not just the count, so a partly written
            // record would be noticed as well.
            EXPECT_EQ(records(table), before);
            dialog->close();
            if (c.trouble == Trouble::Locked) other.unlock();
            if (c.trouble == Trouble::Deleted) {
                // The link is restored because the cases after this one work on the same record 1
                // and need it undeleted.
                ASSERT_TRUE(other.rlock());
                other.recall();
                other.commit();
                other.unlock();
            }
        }
    }
}

// A commit that fails after the append: the appended record is deleted again, nothing else changed.
TEST_F(LinkWriteTest, AppendedRecordNotWrittenIsDeletedAgain) {
    auto srv = openServer<CAVEDOCSSRV>();
    const auto before = records("CAVEDOCS");
    // A value the field cannot hold whole is caught before the append.
    QString cause;
    // 81 characters do not fit into DCDESCR. The value is refused, not cut, and the cause begins
    // with the field's name so that the user knows which input to shorten.
    EXPECT_EQ(kv::links::writeLink(*srv, true, {{"DCDESCR", QString(81, u'd')}}, &cause), Write::Failed);
    EXPECT_TRUE(cause.startsWith(QStringLiteral("DCDESCR:")));
    EXPECT_EQ(records("CAVEDOCS"), before);
    // A failure after the append (the step hook throws as a failed write would).
    kv::links::saveStepHook() = [](const char* step) {
        // Throws once the record has been appended but before the values are in it, the moment at
        // which an empty link would be left behind. Steps with other names pass.
        if (std::string(step) == "appended") throw std::runtime_error("disk full");
    };
    EXPECT_EQ(kv::links::writeLink(*srv, true, {{"DCINTKEY", 2.0}, {"DCNAME", QStringLiteral("x")}}, &cause),
              Write::Failed);
    // The hook is shared by the whole process, so it is emptied at once; otherwise every later
    // append would fail too.
    kv::links::saveStepHook() = {};
    // writeLink does not let the exception out: it returns Failed and passes the message on as the
    // cause.
    EXPECT_EQ(cause, QStringLiteral("disk full"));
    const auto after = records("CAVEDOCS");
    // Deleting in a dBase table only marks the record, so the count is one higher and the last
    // record bears the mark. Its name is empty because the values were never written.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().count("*"), 1u);
    EXPECT_EQ(after.back().at("DCNAME"), "");
}

// A grid bound to the server shows a link added or changed through it once the write is done.
TEST_F(LinkWriteTest, TheBoundGridShowsTheWrittenLink) {
    auto srv = openServer<CAVEDOCSSRV>();
    QWidget window;
    auto* grid = new KELBROWSER(&window, 102);
    // The grid reads its rows through the same server that writeLink uses, so it has to be told by
    // the server of a change; the test itself never refreshes it.
    grid->USE(srv.get());
    grid->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("DCDESCR")));
    window.show();
    const int rows = grid->gridModel()->rowCount();
    auto shown = [&] {
        QStringList texts;
        for (int r = 0; r < grid->gridModel()->rowCount(); ++r)
            texts << grid->gridModel()->index(r, 0).data().toString().trimmed();
        return texts;
    };
    // The append leaves the server on the new record, which is why the next call, with false for
    // an existing link, turns "added" into "changed" without moving to it.
    ASSERT_EQ(kv::links::writeLink(*srv, true, {{"DCINTKEY", 2.0}, {"DCDESCR", QStringLiteral("added")}}),
              Write::Written);
    EXPECT_EQ(grid->gridModel()->rowCount(), rows + 1);
    EXPECT_TRUE(shown().contains(QStringLiteral("added")));
    ASSERT_EQ(kv::links::writeLink(*srv, false, {{"DCDESCR", QStringLiteral("changed")}}), Write::Written);
    EXPECT_TRUE(shown().contains(QStringLiteral("changed")));
    // The old text must be gone: the row was changed and not joined by a second one.
    EXPECT_FALSE(shown().contains(QStringLiteral("added")));
    // Deleted while the server is still open. Qt takes a deleted child out of its parent, so the
    // window does not delete it again.
    delete grid;
}

// Two programs adding links to one cave: both links are kept.
TEST_F(LinkWriteTest, TwoProgramsAddingKeepBoth) {
    auto mine = openServer<CAVEDOCSSRV>();
    auto theirs = openServer<CAVEDOCSSRV>();
    page.isNew = true;
    // The order matters: the third link is added through the first server after the second has
    // appended a record. That server must not rely on the record count it knew before, or it would
    // write over the other's link.
    for (DBSERVER* s : {mine.get(), theirs.get(), mine.get()}) {
        DOCSRECORDWIN w(&page, nullptr, s);
        w.show();
        w.OCCRBWEBLINK->click();
        w.ODCSLEDCWEBURL->setText(QStringLiteral("https://example.org/%1").arg(s == mine.get() ? "mine" : "theirs"));
        w.PBSAVE();
        EXPECT_FALSE(w.isVisible());
    }
    std::vector<std::string> urls;
    // The fixture's own link of cave 1 is a file link with an empty URL and is left out.
    for (const Record& r : records("CAVEDOCS"))
        if (r.at("DCINTKEY") == "1" && !r.at("DCWEBURL").empty()) urls.push_back(r.at("DCWEBURL"));
    // In record order. The same URL appears twice on purpose: equal links are not merged.
    EXPECT_EQ(urls, (std::vector<std::string>{"https://example.org/mine", "https://example.org/theirs",
                                              "https://example.org/mine"}));
}

// `--kv-child kv-add-doc-links TABLEFOLDER COUNT`: COUNT web links of cave 1 written as the editor
// writes them, one after the other.
int addDocLinksChild(int argc, char** argv) {
    // The exit codes tell the failures apart: 2 for missing arguments, 3 for a table that did not
    // open, 4 for a link that was not written.
    if (argc < 3) return 2;
    // The fixture does not set up this process, so the table folder has to be set here before the
    // server looks for its table.
    xb::settings().defaultFolder = argv[1];
    CAVEDOCSSRV srv(QVariant(), QVariant(true));
    if (!srv.USED()) return 3;
    // Automatic locking is off as on the page, since writeLink takes the lock itself.
    srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        const kv::links::FieldValues values{{"DCINTKEY", 1.0},
                                            {"DCWEBLINK", true},
                                            {"DCWEBURL", QStringLiteral("https://example.org/theirs/%1").arg(i)}};
        // Stops at the first link not written, so an exit code of 0 means that all COUNT links
        // went in.
        if (kv::links::writeLink(srv, true, values) != Write::Written) return 4;
    }
    return 0;
}
// A namespace-scope object, constructed when the test program starts, which makes the function
// known under its command name.
kvtest::ChildCommand addDocLinks("kv-add-doc-links", addDocLinksChild);

// Another process adding links to the same cave while this one does: every link of both is kept.
TEST_F(LinkWriteTest, AnotherProcessAddingAtTheSameTimeKeepsEveryLink) {
    // Used for both sides: large enough that the two loops have a chance to overlap, and passed to
    // the child as its COUNT.
    constexpr int kEach = 60;
    auto srv = openServer<CAVEDOCSSRV>();
    QProcess child;
    // Starts this same test program again in its child mode, on the same table folder. A real
    // second process is used because its locks and file handles are separate from those here.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--kv-child"), QStringLiteral("kv-add-doc-links"), dbf, QString::number(kEach)});
    // Waits only until the child has started, not until it has finished, so that both write at the
    // same time.
    ASSERT_TRUE(child.waitForStarted());
    page.isNew = true;
    for (int i = 0; i < kEach; ++i) {
        DOCSRECORDWIN w(&page, nullptr, srv.get());
        w.show();
        w.OCCRBWEBLINK->click();
        w.ODCSLEDCWEBURL->setText(QStringLiteral("https://example.org/mine/%1").arg(i));
        w.PBSAVE();
        // A window still open means that the save was refused; the number of the round is printed
        // with the failure.
        ASSERT_FALSE(w.isVisible()) << i;
    }
    // The table is read only after the child has ended, when no more links can come from it.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    std::set<std::string> urls;
    // Records marked deleted are left out, so a link that was appended and taken back again does
    // not count as kept.
    for (const Record& r : records("CAVEDOCS"))
        if (r.at("DCINTKEY") == "1" && !r.count("*")) urls.insert(r.at("DCWEBURL"));
    // 60 links from each side and the empty URL of the file link make 121 different entries. A
    // link written over by the other process would lower the number.
    EXPECT_EQ(urls.size(), 1u + 2 * kEach);  // with the fixture's file link
    for (int i = 0; i < kEach; ++i)
        for (const char* who : {"mine", "theirs"})
            EXPECT_EQ(urls.count("https://example.org/" + std::string(who) + "/" + std::to_string(i)), 1u);
    // Meeting the other process's locks must not reach the user as a box.
    EXPECT_TRUE(script.boxes().empty());
}

}  // namespace
}  // namespace linkstest
