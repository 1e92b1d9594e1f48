// The saved-filter dialog offscreen, every box answered by the script: Save New, Update existing
// and Del from Fav. by answer, the names refused, the two favourites boxes after each, Filter.INI's
// bytes, and a file that cannot be changed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include "cavetable/filtersavewin.h"
#include "tests/support/app_test.h"
#include "ui/commands.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

namespace {

using winlib::BoxNo;
using winlib::BoxOk;
using winlib::BoxYes;

// Two favourites with a key in both sections. Shafts has an empty extra expression, and
// ExtraFilters lists Shafts before Deep caves, so a list that kept the file's order would differ
// from the sorted one the tests expect.
const char* const kTwo =
    "[BasicFilters]\nDeep caves=CaCyCode='BE'\nShafts=CaTypeEntr='P'\n\n"
    "[ExtraFilters]\nShafts=\nDeep caves=CADEPTH>=100\n";

// Each test arranges Filter.INI and the two boxes with prepare(), queues answers in script, builds
// the dialog with open(), then calls its handlers directly. The outcome is checked in four places:
// the boxes asked, the bytes on disk, the entries of ownerBox and tableBox, and whether the dialog
// is still visible.
class FilterSaveWinTest : public kvtest::AppObjectTest {
protected:
    // The expected captions and questions are the English texts, so SetUp stops the test if this
    // language did not load.
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    winlib::ModalScript script;
    QString path;
    std::shared_ptr<winlib::IniFile> file;
    // The filter window's expressions and favourites box, and the cave table window's box.
    QString basic = QStringLiteral("CaCyCode='FR' .AND. CaStatus='X'");
    QString extra = QStringLiteral("Upper(CANAME)='GRO'");
    // Qt parent of both combo boxes: ownerBox and tableBox are plain pointers that die with it.
    std::unique_ptr<QWidget> owner;
    KELCOMBOBOX* ownerBox = nullptr;
    KELCOMBOBOX* tableBox = nullptr;
    std::unique_ptr<FILTERSAVEWIN> win;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        // Only the path is set here. Tests that skip prepare() start without a Filter.INI and rely
        // on that to see whether anything was written.
        path = folder.file(QStringLiteral("Filter.INI"));
        file = std::make_shared<winlib::IniFile>(path);
        owner = std::make_unique<QWidget>();
        ownerBox = new KELCOMBOBOX(owner.get(), QStringLiteral("CBSAVEDFILTERS"));
        tableBox = new KELCOMBOBOX(owner.get(), QStringLiteral("CBSAVEDFILTERSTABLE"));
    }
    void TearDown() override {
        // The dialog was given pointers to both boxes, so it must go before the owner that deletes
        // them.
        win.reset();
        owner.reset();
        AppObjectTest::TearDown();
    }
    // Lets expected files be written with plain \n. The text must not hold \r\n already, since
    // that would become \r\r\n.
    static QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }
    // The file is written first because boxEntries reads it through the shared IniFile. With kTwo
    // both boxes then hold "...", Deep caves, Shafts at indexes 0 to 2, with "..." chosen. A
    // dialog that is already open is not refilled.
    void prepare(const char* text) {
        folder.write(QStringLiteral("Filter.INI"), crlf(text));
        for (KELCOMBOBOX* box : {ownerBox, tableBox})
            kv::favourites::fillBox(*box, kv::favourites::boxEntries(*file), {});
    }
    // Reads the raw file instead of asking the IniFile, so line ends, blank lines and the order of
    // keys are compared too.
    QByteArray bytes() const { return folder.read(QStringLiteral("Filter.INI")); }
    // The dialog made and filled, shown offscreen, as the filter window's Favourites button has it.
    void open() {
        // The lambdas capture the fixture, so the dialog gets the current value of basic and extra
        // at each call, not a copy from when it was made. A repeated open() replaces the earlier
        // dialog, so the cases of a loop do not inherit its name edit or result.
        win = std::make_unique<FILTERSAVEWIN>(
            owner.get(),
            FILTERSAVEWIN::Links{[this] { return basic; }, [this] { return extra; }, file, ownerBox, tableBox});
        // show() returns at once, which lets a test type, press and look while the dialog is up.
        // The modal path through SHOW() has its own test.
        win->show();
        QApplication::processEvents();
    }
    static QStringList entries(const QComboBox& box) {
        QStringList out;
        for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
        return out;
    }
    // The dialog's own list has no "..." entry, so with kTwo Shafts is index 1 here but index 2 in
    // the other boxes. A failed ASSERT leaves only this helper: the test goes on with the earlier
    // choice.
    void choose(const QString& name) {
        const int i = win->ODCCBSAVEDFILTERS->findText(name);
        ASSERT_GE(i, 0);
        win->ODCCBSAVEDFILTERS->setCurrentIndex(i);
    }
    // The boxes shown so far, as caption and text.
    std::vector<std::pair<QString, QString>> boxes() const {
        std::vector<std::pair<QString, QString>> out;
        for (const winlib::AskedBox& b : script.boxes()) out.emplace_back(b.request.caption, b.request.text);
        return out;
    }
    using Boxes = std::vector<std::pair<QString, QString>>;
    // The text as the question boxes carry it, with \r\n. A blank expression keeps its line:
    // summary("", "CADEPTH>=250") gives "Basic filter: \r\n\r\nAdditional filter:
    // \r\nCADEPTH>=250".
    static QString summary(const char* basic, const char* extra) {
        return QStringLiteral("Basic filter: \r\n") + QLatin1String(basic) +
               QStringLiteral("\r\nAdditional filter: \r\n") + QLatin1String(extra);
    }
};

TEST_F(FilterSaveWinTest, OpensWithTheSortedNamesAndTheSummary) {
    prepare(kTwo);
    // Padded on both sides to show that the summary gets the trimmed expression.
    basic = QStringLiteral("  CaCyCode='FR'  ");
    open();
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Maintain your Favourite filters"));
    // The inner parentheses are needed: braces do not shield commas from the macro, which would
    // otherwise see two arguments.
    EXPECT_TRUE(entries(*win->ODCCBSAVEDFILTERS) == (QStringList{"Deep caves", "Shafts"}));
    EXPECT_EQ(win->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("Deep caves"));
    // The edit returns its line breaks as \n, so summary() with its \r\n cannot be used for this
    // comparison.
    EXPECT_EQ(win->ODCMLEFILTER->toPlainText(),
              QStringLiteral("Basic filter: \nCaCyCode='FR'\nAdditional filter: \nUpper(CANAME)='GRO'"));
    EXPECT_TRUE(win->ODCMLEFILTER->isReadOnly());
    EXPECT_TRUE(win->ODCMLEFILTER->font().bold());
    EXPECT_EQ(win->ODCMLEFILTER->font().pointSize(), 10);
    const struct {
        QPushButton* button;
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {win->OCCPBDELETEFILTER, "PBDELETEFILTER", "Del from Fav.", "Delete this filter from your favourite filters"},
        {win->OCCENDDIALOG, "ENDDIALOG", "Close ", "Close this window "},
        {win->OCCPBSAVE, "PBSAVE", "Save New", "Save New"},
        {win->OCCPBUPDATE, "PBUPDATE", "Update existing", "Update existing"},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(b.button->text(), QLatin1String(b.caption));
        EXPECT_EQ(b.button->toolTip(), QLatin1String(b.tip));
        // The command is looked up by the button's object name, so renaming a button without its
        // command fails here.
        EXPECT_TRUE(ui::hasCommand(win.get(), b.button->objectName())) << b.name;
    }
    EXPECT_EQ(win->ODCSLENEWFILTERNAME->objectName(), QStringLiteral("SLENEWFILTERNAME"));
    EXPECT_FALSE(win->ODCSLENEWFILTERNAME->accessibleName().isEmpty());
    EXPECT_FALSE(win->ODCCBSAVEDFILTERS->accessibleName().isEmpty());
    // Close ends the dialog and writes nothing.
    win->OCCENDDIALOG->click();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(bytes(), crlf(kTwo));
    EXPECT_TRUE(script.boxes().empty());
}

TEST_F(FilterSaveWinTest, SaveNewByAnswer) {
    // The question shows the name with the blanks as typed, two before and one after, while the
    // key written to the file is the trimmed "Gro in France".
    const QString asked = QStringLiteral("Do you want to add this favourite filter?\r\n  Gro in France \r\n\r\n") +
                          summary("CaCyCode='FR' .AND. CaStatus='X'", "Upper(CANAME)='GRO'");
    const struct {
        const char* what;
        int answer;
        const char* file;  // nullptr: no file
        bool closed;
    } cases[] = {
        {"No changes nothing and keeps the dialog open", BoxNo, nullptr, false},
        {"Yes writes BasicFilters first, then ExtraFilters, and closes", BoxYes,
         "[BasicFilters]\nGro in France=CaCyCode='FR' .AND. CaStatus='X'\n\n[ExtraFilters]\nGro in France=Upper(CANAME)='GRO'\n",
         true},
    };
    for (const auto& c : cases) {
        // Each case starts with no file and with boxes holding only "...", so whatever is found
        // afterwards came from this save.
        QFile::remove(path);
        for (KELCOMBOBOX* box : {ownerBox, tableBox}) kv::favourites::fillBox(*box, {QStringLiteral("...")}, {});
        // Forgets the boxes of the case before, since boxes() is compared as a whole.
        script.clear();
        script.answer(c.answer);
        open();
        win->ODCSLENEWFILTERNAME->setText(QStringLiteral("  Gro in France "));
        win->PBSAVE();
        EXPECT_TRUE(boxes() == (Boxes{{QStringLiteral("Save Filter"), asked}})) << c.what;
        // No is the default, so a stray Enter on the question does not write.
        EXPECT_EQ(script.boxes().at(0).request.defaultButton, BoxNo) << c.what;
        EXPECT_EQ(bytes(), c.file ? crlf(c.file) : QByteArray()) << c.what;
        EXPECT_EQ(win->isVisible(), !c.closed) << c.what;
        // 1 is QDialog::Accepted. A dialog still open also reports 0, which is why visibility is
        // checked separately.
        EXPECT_EQ(win->result(), c.closed ? 1 : 0) << c.what;
        if (c.closed) {
            EXPECT_TRUE(entries(*ownerBox) == (QStringList{"...", "Gro in France"})) << c.what;
            EXPECT_EQ(ownerBox->currentText(), QStringLiteral("Gro in France")) << c.what;
        } else {
            EXPECT_TRUE(entries(*ownerBox) == QStringList{"..."}) << c.what;
        }
        // The cave table window's box waits for the next Apply.
        EXPECT_TRUE(entries(*tableBox) == QStringList{"..."}) << c.what;
    }
}

TEST_F(FilterSaveWinTest, SaveNewUnderAnExistingNameInSmallLettersReplacesIt) {
    // Names match without regard to case. Typing "deep caves" replaces the values under the
    // existing key, which keeps its spelling "Deep caves" and its place in each section, and no
    // second entry appears in the box.
    prepare(kTwo);
    // Starts on another favourite, so that Deep caves being chosen at the end must come from the
    // save.
    ownerBox->setCurrentIndex(2);  // Shafts
    script.answer(BoxYes);
    open();
    win->ODCSLENEWFILTERNAME->setText(QStringLiteral("deep caves"));
    win->PBSAVE();
    EXPECT_EQ(bytes(), crlf("[BasicFilters]\nDeep caves=CaCyCode='FR' .AND. CaStatus='X'\nShafts=CaTypeEntr='P'\n\n"
                            "[ExtraFilters]\nShafts=\nDeep caves=Upper(CANAME)='GRO'\n"));
    EXPECT_TRUE(entries(*ownerBox) == (QStringList{"...", "Deep caves", "Shafts"}));
    EXPECT_EQ(ownerBox->currentText(), QStringLiteral("Deep caves"));
    EXPECT_FALSE(win->isVisible());
}

TEST_F(FilterSaveWinTest, RefusalsWriteNothingAndKeepTheDialogOpen) {
    const QString empty = QStringLiteral("Saving impossible because the filter is empty");
    const QString badName = QStringLiteral("You must enter or select a valid name");
    const QString unstorable = QStringLiteral(
        "This filter cannot be kept in Filter.INI: an expression holds a line break, a character outside the "
        "Windows-1252 set or more than 2047 characters.");
    const struct {
        const char* what;
        const char16_t* basic;
        const char16_t* extra;
        // The name becomes the key of an INI line. "a=b" would read back as key "a", a leading
        // semicolon makes the line a comment, a leading bracket makes it a section header, and a
        // line break splits the entry in two.
        const char16_t* name;
        QString text;
    } cases[] = {
        {"both expressions blank", u"  ", u"\t", u"Name", empty},
        {"blank expressions come before the name", u"", u"", u"", empty},
        {"no name", u"CaCyCode='BE'", u"", u"   ", badName},
        {"the entry for none", u"CaCyCode='BE'", u"", u" ... ", badName},
        {"what the boxes take for none", u"CaCyCode='BE'", u"", u"...deep", badName},
        {"an equals sign", u"", u"CADEV>1", u"a=b", badName},
        {"a leading semicolon", u"", u"CADEV>1", u";deep", badName},
        {"a leading bracket", u"", u"CADEV>1", u"[deep", badName},
        {"a line break", u"", u"CADEV>1", u"deep\ncaves", badName},
        {"a character Windows-1252 lacks", u"", u"CADEV>1", u"snow ☃", badName},
        {"an expression the file cannot give back", u"", u"Upper(CANAME)='☃'", u"Snow", unstorable},
    };
    for (const auto& c : cases) {
        script.clear();
        basic = QString::fromUtf16(c.basic);
        extra = QString::fromUtf16(c.extra);
        open();
        win->ODCSLENEWFILTERNAME->setText(QString::fromUtf16(c.name));
        win->PBSAVE();
        EXPECT_TRUE(boxes() == (Boxes{{QStringLiteral("ERROR"), c.text}})) << c.what;
        // Tests for existence and not for bytes, because a file created empty would be a write as
        // well.
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        EXPECT_TRUE(win->isVisible()) << c.what;
        // Only a refused name is cured in the name edit, so only there is the focus pinned.
        if (c.text == badName) {
            EXPECT_EQ(win->focusWidget(), win->ODCSLENEWFILTERNAME) << c.what;
        }
    }
    // Update and delete with no favourite to act on.
    script.clear();
    // extra still holds the snowman expression of the last case, yet both refusals below are about
    // the missing choice.
    basic = QStringLiteral("CaCyCode='BE'");
    open();
    ASSERT_EQ(win->ODCCBSAVEDFILTERS->count(), 0);
    win->PBUPDATE();
    win->PBDELETEFILTER();
    EXPECT_TRUE(boxes() == (Boxes{{QStringLiteral("ERROR"), badName}, {QStringLiteral("ERROR"), badName}}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(win->isVisible());
}

TEST_F(FilterSaveWinTest, UpdateExistingByAnswer) {
    const QString asked =
        QStringLiteral("Do you want to REPLACE this favourite filtre with this filter expression?\r\nShafts\r\n\r\n") +
        summary("", "CADEPTH>=250");
    for (const int answer : {BoxNo, BoxYes}) {
        // Restores the file and puts both boxes back on "..." for each answer.
        prepare(kTwo);
        script.clear();
        script.answer(answer);
        // One blank expression is allowed as long as the other is not. The update must then empty
        // the old basic value, leaving "Shafts=" and not CaTypeEntr='P'. The blanks around the
        // extra expression are dropped on the way to the file.
        basic.clear();
        extra = QStringLiteral(" CADEPTH>=250 ");
        open();
        // Needed after each open(), as a new dialog starts on the first name, Deep caves.
        choose(QStringLiteral("Shafts"));
        win->PBUPDATE();
        EXPECT_TRUE(boxes() == (Boxes{{QStringLiteral("Save Filter"), asked}}));
        if (answer == BoxNo) {
            EXPECT_EQ(bytes(), crlf(kTwo));
            EXPECT_TRUE(win->isVisible());
            EXPECT_EQ(ownerBox->currentText(), QStringLiteral("..."));
        } else {
            EXPECT_EQ(bytes(), crlf("[BasicFilters]\nDeep caves=CaCyCode='BE'\nShafts=\n\n"
                                    "[ExtraFilters]\nShafts=CADEPTH>=250\nDeep caves=CADEPTH>=100\n"));
            EXPECT_FALSE(win->isVisible());
            EXPECT_EQ(ownerBox->currentText(), QStringLiteral("Shafts"));
        }
    }
}

TEST_F(FilterSaveWinTest, DeleteByAnswerKeepsEachBoxsChoiceUnlessItWasDeleted) {
    // Aven comes last in the file but first when sorted, so it is the entry the dialog falls to
    // once Deep caves is gone.
    const char* three =
        "[BasicFilters]\nDeep caves=CaCyCode='BE'\nShafts=CaTypeEntr='P'\nAven=\n\n"
        "[ExtraFilters]\nShafts=\nDeep caves=CADEPTH>=100\nAven=CADEPTH>0\n";
    prepare(three);
    // The two boxes show different favourites, so each of the two deletes below removes the choice
    // of one box and must leave the other's alone.
    ownerBox->setCurrentIndex(ownerBox->findText(QStringLiteral("Shafts")));
    tableBox->setCurrentIndex(tableBox->findText(QStringLiteral("Deep caves")));
    script.answer(BoxNo).answer(BoxYes).answer(BoxYes);
    open();
    choose(QStringLiteral("Deep caves"));
    win->PBDELETEFILTER();  // No
    EXPECT_EQ(bytes(), crlf(three));
    EXPECT_EQ(win->ODCCBSAVEDFILTERS->count(), 3);

    win->PBDELETEFILTER();  // Yes: the one the cave table window shows
    EXPECT_EQ(bytes(),
              crlf("[BasicFilters]\nShafts=CaTypeEntr='P'\nAven=\n\n[ExtraFilters]\nShafts=\nAven=CADEPTH>0\n"));
    // The dialog's list is refilled and chooses its first name, so the next delete needs an
    // explicit choice.
    EXPECT_TRUE(entries(*win->ODCCBSAVEDFILTERS) == (QStringList{"Aven", "Shafts"}));
    EXPECT_EQ(win->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("Aven"));
    EXPECT_TRUE(entries(*ownerBox) == (QStringList{"...", "Aven", "Shafts"}));
    EXPECT_EQ(ownerBox->currentText(), QStringLiteral("Shafts"));
    EXPECT_EQ(tableBox->currentText(), QStringLiteral("..."));
    EXPECT_TRUE(win->isVisible()) << "stays open for further deletes";

    choose(QStringLiteral("Shafts"));
    win->PBDELETEFILTER();  // Yes: the one the filter window shows
    EXPECT_EQ(bytes(), crlf("[BasicFilters]\nAven=\n\n[ExtraFilters]\nAven=CADEPTH>0\n"));
    EXPECT_EQ(ownerBox->currentText(), QStringLiteral("..."));
    EXPECT_TRUE(entries(*tableBox) == (QStringList{"...", "Aven"}));

    // One question per delete, in order: index 1 is the first one answered Yes. The size is
    // asserted first because the lines below index into the list.
    const auto& asked = script.boxes();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].request.caption, QStringLiteral("Delete this filter from your favourite filters"));
    EXPECT_EQ(asked[1].request.text,
              QStringLiteral("Do you really want to delete this filter from your favourite filters?\r\nDeep caves"));
    EXPECT_EQ(asked[1].request.defaultButton, BoxNo);
}

TEST_F(FilterSaveWinTest, HandMadeFavouriteWithoutBasicEntry) {
    // Favourites are listed from ExtraFilters. Hand made has no key in BasicFilters, which must
    // not stop its deletion, and Only basic must survive it. The emptied section keeps its header.
    prepare("[BasicFilters]\nOnly basic=CaCyCode='BE'\n[ExtraFilters]\nHand made=CADEV>5\n");
    script.answer(BoxYes).answer(BoxYes);
    open();
    EXPECT_TRUE(entries(*win->ODCCBSAVEDFILTERS) == QStringList{"Hand made"})
        << "a name only in BasicFilters is no favourite";
    win->PBDELETEFILTER();
    EXPECT_EQ(bytes(), crlf("[BasicFilters]\nOnly basic=CaCyCode='BE'\n[ExtraFilters]\n"));
    EXPECT_EQ(win->ODCCBSAVEDFILTERS->count(), 0);
}

TEST_F(FilterSaveWinTest, AFileThatCannotBeChangedIsReportedAndLosesNothing) {
    prepare(kTwo);
    // Permission bits do not hold root back, so a run as root needs another way to make the change
    // fail.
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else {
        // Root writes any file: the change lock is made impossible instead.
        QFile::remove(path + QStringLiteral(".lock"));
        // A directory under the lock's name keeps a lock file from being created there. A leftover
        // lock file is removed first, since mkdir fails when the name is taken.
        ASSERT_TRUE(QDir().mkdir(path + QStringLiteral(".lock")));
    }
    const QString notSaved = QStringLiteral("File could not be opened, saving not possible!\r\n") + path;
    // Save, update and delete each ask first and then report the failure, so the answers come in
    // pairs and the error boxes are those at indexes 1, 3 and 5.
    script.answer(BoxYes).answer(BoxOk).answer(BoxYes).answer(BoxOk).answer(BoxYes).answer(BoxOk);
    open();
    win->ODCSLENEWFILTERNAME->setText(QStringLiteral("New one"));
    win->PBSAVE();
    win->PBUPDATE();
    // Index 1 is Deep caves, the favourite the dialog is about to delete. Had the failed delete
    // still refreshed the boxes, this one would drop to "...".
    tableBox->setCurrentIndex(1);
    win->PBDELETEFILTER();
    const auto& asked = script.boxes();
    ASSERT_EQ(asked.size(), 6u);
    for (const int i : {1, 3, 5}) {
        EXPECT_EQ(asked[i].request.caption, QStringLiteral("ERROR"));
        EXPECT_EQ(asked[i].request.text, notSaved);
    }
    EXPECT_EQ(bytes(), crlf(kTwo));
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(entries(*win->ODCCBSAVEDFILTERS) == (QStringList{"Deep caves", "Shafts"}));
    EXPECT_EQ(tableBox->currentText(), QStringLiteral("Deep caves")) << "still a favourite";
    EXPECT_TRUE(entries(*ownerBox) == (QStringList{"...", "Deep caves", "Shafts"}));
}

TEST_F(FilterSaveWinTest, RunsModallyThroughTheScript) {
    prepare(kTwo);
    // Set before SHOW(), which does not return until the dialog has ended. The cast holds because
    // the only dialog run in this test is the FILTERSAVEWIN below.
    script.onDialog([](QDialog& d) {
        auto& w = static_cast<FILTERSAVEWIN&>(d);
        w.ODCSLENEWFILTERNAME->setText(QStringLiteral("Scripted"));
        w.OCCPBSAVE->click();
        // Makes SHOW() return the dialog's own result, so the 1 expected below comes from the save
        // and not from the script.
        return int(winlib::ModalScript::kUseDialogResult);
    });
    script.answer(BoxYes);
    FILTERSAVEWIN save(owner.get(), {[this] { return basic; }, [this] { return extra; }, file, ownerBox, tableBox});
    EXPECT_EQ(save.SHOW(), 1);
    EXPECT_EQ(script.unanswered(), 0);
    EXPECT_EQ(ownerBox->currentText(), QStringLiteral("Scripted"));
    // Reads back through the same IniFile the dialog wrote with, so the object must see its own
    // change.
    EXPECT_EQ(file->readString(QStringLiteral("ExtraFilters"), QStringLiteral("Scripted")), extra);
}

// The name edit has the focus once the dialog is up; Tab walks name, Save New, list, Update.
TEST_F(FilterSaveWinTest, FocusStartsInTheNameEdit) {
    prepare(kTwo);
    open();
    win->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus can be checked only after activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), win->ODCSLENEWFILTERNAME);
    for (QWidget* next : std::initializer_list<QWidget*>{win->OCCPBSAVE, win->ODCCBSAVEDFILTERS, win->OCCPBUPDATE}) {
        // The key goes to whichever widget has the focus now, so each step starts where the last
        // one ended and a wrong stop shows at its own step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

}  // namespace
