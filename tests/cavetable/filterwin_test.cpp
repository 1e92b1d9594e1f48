// The filter window over a cave table window offscreen: what it shows when it opens, the controls
// for each kind of field, composing with the boxes and the condition controls, the favourites box,
// Apply, Remove and the Favourites button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/filtercompose.h"
#include "cavetable/filtersavewin.h"
#include "cavetable/filterwin.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/datesle.h"
#include "ui/gridmodel.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"

namespace {

using cavewin::Cave;

// Tests reach the filter window in two ways: filterWin() returns one initialised without its modal
// run, while tests that need SHOW() build it on the stack and drive it from a handler given to
// script.onDialog. In both cases w is the owner that supplies the expressions and favourites and
// receives them again on Apply, so openOn() has to come first.
class FilterWinTest : public cavewin::CaveTableTest {
protected:
    // The owner must outlive each filter window built on it. The windows are locals of the test
    // bodies, so they are gone before TearDown closes this one.
    std::unique_ptr<CAVEBROWSERWIN> w;

    void TearDown() override {
        // The opener is static and would carry over into the next test; the one set in
        // FavouritesButtonOpensTheSavedFilterDialog also refers to a local of that test.
        FILTERWIN::setFavouritesOpener({});
        // w is still null when openOn() stopped at a failed assertion before open(). Otherwise the
        // window is ended and destroyed before the base class tears down its own part.
        if (w) w->ENDWINDOW();
        w.reset();
        CaveTableTest::TearDown();
    }
    // Five caves; country BE but for the third; 1, 3, 4 and 5 finished.
    void openOn(const char* filterIni = nullptr) {
        // The favourites have to be on disk before open(), because the table window's box is
        // expected to list them from the start. With a null argument nothing is written here.
        if (filterIni) folder.write(QStringLiteral("Filter.INI"), filterIni);
        // The row order gives the record numbers that recnos() reports: GROTTE DE HAN is 1 and
        // GROS TROU is 5. Four names begin with GRO, so a filter on the name needs the country and
        // the status to narrow it further.
        makeTables({{"1", "GROTTE DE HAN", "X"},
                    {"2", "GROTTE", "O"},
                    {"3", "GRO", "X"},
                    {"4", "ABIME", "X"},
                    {"5", "GROS TROU", "X"}});
        {
            // The block limits the exclusive use: t is destroyed before REINDEXCAVEMAIN() and
            // open() turn to the tables.
            xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
            for (uint32_t r = 1; r <= 5; ++r) {
                t.goTo(r);
                // Only record 3 gets FR, so CaCyCode='FR' must select exactly {3}, and a filter on
                // BE must drop it although its name begins with GRO.
                t.putString("CACYCODE", r == 3 ? "FR" : "BE");
            }
            t.commit();
        }
        ASSERT_TRUE(REINDEXCAVEMAIN());
        MYAPP* app = KELAPPOBJ();
        // The order of these lists matters to the tests. FR, BE, AT must come out sorted in the
        // country box, while Zone, Plateau must keep this order. The code "DOLINE  " carries
        // trailing blanks to show that it is written and matched as 'DOLINE'.
        app->GLOACBCACYCODEACTIVE = {{"FR - France", "FR"}, {"BE - Belgium", "BE"}, {"AT - Austria", "AT"}};
        app->GLOACBCAPERSPECTACTIVE = {{"Zone", "Z"}, {"Plateau", "P"}};
        app->GLOACBCATYPEENTRACTIVE = {{"Doline", "DOLINE  "}, {"Aven", "AVEN"}};
        w = open();
        ASSERT_TRUE(w->opened());
        w->show();
        QApplication::processEvents();
    }
    std::unique_ptr<FILTERWIN> filterWin() {
        auto f = std::make_unique<FILTERWIN>(w.get());
        // Without SHOW() there is no modal run, so the initialisation is asked for explicitly; the
        // tests read filled boxes straight after this call.
        f->ensurePostInit();
        return f;
    }
    std::vector<int> recnos() {
        std::vector<int> out;
        KELBROWSER& g = *w->ODCBROWSER;
        for (int r = 0; r < g.gridModel()->rowCount(); ++r) out.push_back(g.recnoAt(r));
        // Sorting makes the result independent of the grid's order, so the tests compare which
        // records the filter lets through and nothing else.
        std::sort(out.begin(), out.end());
        return out;
    }
    // A choice as the user makes it: the entry, then the box's activation.
    static void choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        // setCurrentIndex() does not send activated, which Qt reserves for a choice by the user.
        // The signal is therefore sent by hand, and it also goes out when the entry was already
        // the current one.
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    static QStringList items(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // The list grows over the whole test and is not emptied between steps. A comparison with a
    // single text therefore also proves that no earlier step raised a box.
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : script.boxes()) out << b.request.text;
        return out;
    }
};

TEST_F(FilterWinTest, OpensWithWhatTheOwnerHolds) {
    openOn(
        "[BasicFilters]\r\ndeep=CaCyCode='BE'\r\nbasiconly=CaStatus='X'\r\n"
        "[ExtraFilters]\r\ndeep=CADEPTH>=100\r\nAnother=CACONFID\r\n");
    {
        // Each block ends with the window destroyed, so the next one starts anew from whatever the
        // owner holds at that moment.
        auto f = filterWin();
        EXPECT_EQ(f->windowTitle(), KELTXT(1295));
        EXPECT_EQ(items(f->ODCCBSAVEDFILTERS), (QStringList{"...", "Another", "deep"})) << "ExtraFilters alone";
        EXPECT_EQ(f->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("..."));
        EXPECT_TRUE(f->basicExpression().isEmpty());
        EXPECT_TRUE(f->extraExpression().isEmpty());
        EXPECT_EQ(items(f->ODCCBCACYCODE), (QStringList{KELTXT(4040), "AT - Austria", "BE - Belgium", "FR - France"}));
        EXPECT_EQ(items(f->ODCCBCAPERSPECT), (QStringList{KELTXT(4041), "Zone", "Plateau"})) << "not sorted";
        EXPECT_EQ(items(f->ODCCBCASTATUS),
                  (QStringList{KELTXT(4042), KELTXT(1449), KELTXT(1450), KELTXT(1451), KELTXT(1452), KELTXT(1453)}));
        // The first entry stands for no condition and has no icon; the five real states each need
        // one.
        EXPECT_TRUE(f->ODCCBCASTATUS->itemIcon(0).isNull());
        for (int i = 1; i <= 5; ++i) EXPECT_FALSE(f->ODCCBCASTATUS->itemIcon(i).isNull()) << i;
        EXPECT_EQ(items(f->ODCCBCATYPEENTR), (QStringList{KELTXT(4043), "Aven", "Doline"}));
        for (QComboBox* b : {static_cast<QComboBox*>(f->ODCCBCACYCODE), static_cast<QComboBox*>(f->ODCCBCAPERSPECT),
                             f->ODCCBCASTATUS, static_cast<QComboBox*>(f->ODCCBCATYPEENTR)}) {
            EXPECT_EQ(b->currentIndex(), 0) << b->objectName().toStdString();
            // "#" is the data of the first entry in all four code boxes and marks that no code is
            // chosen.
            EXPECT_EQ(b->currentData().toString(), QStringLiteral("#"));
        }
        EXPECT_EQ(f->ODCCBCOMPAREFIELD->count(), 26);
        EXPECT_EQ(f->ODCCBCOMPAREFIELD->currentText(), KELTXT(1483)) << "the first label in sorted order";
        // With 26 entries, index 25 is the last, so the two labels pin both ends of the sorted
        // list.
        EXPECT_EQ(f->ODCCBCOMPAREFIELD->itemText(25), KELTXT(1493));
        EXPECT_TRUE(f->OCCRBEQ->isChecked());
        EXPECT_TRUE(f->ODCSLECOMPARETXT->isEnabled());
        EXPECT_FALSE(f->ODCSLECOMPAREDATE->isEnabled());
        EXPECT_FALSE(f->OCCRBCOMPARETRUE->isEnabled());
    }
    // The owner's expressions, its favourite and the codes read back; a code no box holds leaves
    // that box without a selection.
    w->CBASICFILTEREXPR = QStringLiteral("CaCyCode='BE' .AND. CaStatus='X' .AND. CaTypeEntr='DOLINE'");
    w->CEXTRAFILTEREXPR = QStringLiteral("CADEPTH>=100");
    // This moves the owner's selection without an activated signal; the next filter window has to
    // pick up the name from the box.
    w->ODCCBSAVEDFILTERS->setCurrentIndex(w->ODCCBSAVEDFILTERS->findText(QStringLiteral("deep")));
    {
        auto f = filterWin();
        EXPECT_EQ(f->basicExpression(), w->CBASICFILTEREXPR);
        EXPECT_EQ(f->extraExpression(), w->CEXTRAFILTEREXPR);
        EXPECT_EQ(f->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("deep"));
        EXPECT_EQ(f->ODCCBCACYCODE->currentText(), QStringLiteral("BE - Belgium"));
        // The expression has no CaPerspect condition, so this box stays on its first entry. That
        // differs from a condition whose code is unknown, which gives index -1 below.
        EXPECT_EQ(f->ODCCBCAPERSPECT->currentIndex(), 0);
        EXPECT_EQ(f->ODCCBCASTATUS->currentText(), KELTXT(1451));
        EXPECT_EQ(f->ODCCBCATYPEENTR->currentText(), QStringLiteral("Doline")) << "the padded code of the list";
    }
    w->CBASICFILTEREXPR = QStringLiteral("CaCyCode='ZZ' .AND. CASTATUS='X'");
    {
        auto f = filterWin();
        EXPECT_EQ(f->ODCCBCACYCODE->currentIndex(), -1);
        EXPECT_EQ(f->ODCCBCASTATUS->currentIndex(), 0) << "capitals are not the status field's name";
    }
}

// Controls 100 to 133 by name, and every one of the window's commands reachable.
TEST_F(FilterWinTest, ControlsByName) {
    openOn();
    auto f = filterWin();
    // The lookup goes by object name, so renaming a control in the window breaks this list even
    // when its member keeps its name.
    for (const char* name : {"CBSAVEDFILTERS",
                             "PBSAVEFILTER",
                             "GROUPBOX2",
                             "CBCACYCODE",
                             "CBCAPERSPECT",
                             "CBCASTATUS",
                             "CBCATYPEENTR",
                             "MLEBASICFILTER",
                             "CBCOMPAREFIELD",
                             "RADIOBUTTONGROUP1",
                             "RBEQ",
                             "RBGE",
                             "RBLE",
                             "RBNE",
                             "SLECOMPARETXT",
                             "SLECOMPAREDATE",
                             "GROUPBOX1",
                             "MLEEXTRAFILTER",
                             "RADIOBUTTONGROUP2",
                             "RBCOMPARETRUE",
                             "RBCOMPAREFALSE",
                             "PBADDCONDITION",
                             "PBREMOVECONDITION",
                             "PBCLEAR",
                             "FIXEDTEXT6",
                             "PBOK",
                             "FIXEDTEXT4",
                             "FIXEDTEXT3",
                             "FIXEDTEXT1",
                             "FIXEDTEXT5",
                             "FIXEDTEXT8",
                             "FIXEDTEXT9",
                             "FIXEDTEXT10",
                             "FIXEDTEXT11"})
        EXPECT_NE(f->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // Only the five push buttons are commands; the boxes and radio buttons are reached as
    // controls.
    for (const char* command : {"PBSAVEFILTER", "PBADDCONDITION", "PBREMOVECONDITION", "PBCLEAR", "PBOK"})
        EXPECT_TRUE(ui::hasCommand(f.get(), QString::fromLatin1(command))) << command;
    EXPECT_TRUE(f->OCCPBOK->isDefault());
    EXPECT_EQ(f->ODCGROUPBOX2->title(), KELTXT(1380));
    EXPECT_EQ(f->ODCGROUPBOX1->title(), KELTXT(1379));
    EXPECT_EQ(f->ODCFIXEDTEXT11->text(), KELTXT(1393));
    EXPECT_TRUE(f->ODCFIXEDTEXT4->font().underline());
    // Read-only stops typing, not setPlainText(), which ApplyAndRemove uses to put texts of an
    // exact length in place.
    EXPECT_TRUE(f->ODCMLEBASICFILTER->isReadOnly());
    EXPECT_TRUE(f->ODCMLEEXTRAFILTER->isReadOnly());
}

TEST_F(FilterWinTest, ConditionControlsFollowTheFieldType) {
    openOn();
    auto f = filterWin();
    // One row per field type: the label to choose, then which controls must be enabled after the
    // choice. The = operator has no column because it stays enabled for each type; otherOperators
    // covers >=, <= and <> together.
    struct Case {
        int label;
        bool otherOperators, text, date, trueFalse;
    };
    const Case cases[] = {
        {1485, true, false, true, false},  // DATE
        {1484, false, false, false, true},  // LOGIC
        {1489, true, true, false, false},  // NUM
        {1470, true, true, false, false},  // ALFA
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KELTXT(c.label).toStdString());
        // The controls are first put into a state the choice has to undo: another operator, FALSE
        // and text in both fields. Without this the checks below would pass even if choosing a
        // field reset nothing. Setting them from code also works while they are disabled.
        f->OCCRBLE->setChecked(true);
        f->OCCRBCOMPAREFALSE->setChecked(true);
        f->ODCSLECOMPARETXT->setText(QStringLiteral("X"));
        f->ODCSLECOMPAREDATE->setText(QStringLiteral("01/01/2000"));
        choose(f->ODCCBCOMPAREFIELD, KELTXT(c.label));
        EXPECT_TRUE(f->OCCRBEQ->isChecked());
        EXPECT_TRUE(f->OCCRBEQ->isEnabled());
        for (QRadioButton* b : {f->OCCRBGE, f->OCCRBLE, f->OCCRBNE}) {
            EXPECT_FALSE(b->isChecked());
            // For the logical field only = remains, since the condition is the field itself or its
            // negation.
            EXPECT_EQ(b->isEnabled(), c.otherOperators);
        }
        EXPECT_TRUE(f->ODCSLECOMPARETXT->text().isEmpty());
        EXPECT_TRUE(f->ODCSLECOMPAREDATE->text().isEmpty());
        EXPECT_EQ(f->ODCSLECOMPARETXT->isEnabled(), c.text);
        EXPECT_EQ(f->ODCSLECOMPAREDATE->isEnabled(), c.date);
        EXPECT_EQ(f->OCCRBCOMPARETRUE->isEnabled(), c.trueFalse);
        EXPECT_EQ(f->OCCRBCOMPAREFALSE->isEnabled(), c.trueFalse);
        // TRUE is required as the preset for the logical field only. For the other types the pair
        // is disabled and its state is left unchecked here.
        if (c.trueFalse) {
            EXPECT_TRUE(f->OCCRBCOMPARETRUE->isChecked());
        }
    }
}

TEST_F(FilterWinTest, CodeBoxesComposeTheBasicExpression) {
    openOn();
    auto f = filterWin();
    // The steps build on each other: each expected text includes what the earlier choices left
    // behind.
    struct Step {
        QComboBox* box;
        QString entry;
        const char* basic;
    };
    // The conditions keep a fixed order of country, perspective, status and entrance type,
    // whatever the order of choosing. Plateau is chosen after the status but lands before it. The
    // texts are compared character by character, including .AND.CaStatus without a blank when a
    // perspective comes before it. The last four steps go back to the first entries, and each
    // takes out its own condition only.
    const Step steps[] = {
        {f->ODCCBCACYCODE, "BE - Belgium", "CaCyCode='BE'"},
        {f->ODCCBCASTATUS, KELTXT(1451), "CaCyCode='BE' .AND. CaStatus='X'"},
        {f->ODCCBCAPERSPECT, "Plateau", "CaCyCode='BE' .AND. CaPerspect='P' .AND.CaStatus='X'"},
        {f->ODCCBCATYPEENTR, "Doline",
         "CaCyCode='BE' .AND. CaPerspect='P' .AND.CaStatus='X' .AND. CaTypeEntr='DOLINE'"},
        {f->ODCCBCACYCODE, KELTXT(4040), "CaPerspect='P' .AND.CaStatus='X' .AND. CaTypeEntr='DOLINE'"},
        {f->ODCCBCATYPEENTR, KELTXT(4043), "CaPerspect='P' .AND.CaStatus='X'"},
        {f->ODCCBCASTATUS, KELTXT(4042), "CaPerspect='P'"},
        {f->ODCCBCAPERSPECT, KELTXT(4041), ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.basic);
        choose(s.box, s.entry);
        EXPECT_EQ(f->basicExpression(), QString::fromLatin1(s.basic));
        EXPECT_TRUE(f->extraExpression().isEmpty());
    }
    // A code holding all three delimiters cannot be written: an error, the expression as it was.
    f->ODCCBCATYPEENTR->addItem(QStringLiteral("Odd"), QStringLiteral("A'\"]"));
    // A valid country comes first, so the refused entry has a non-empty expression to leave alone.
    choose(f->ODCCBCACYCODE, QStringLiteral("FR - France"));
    choose(f->ODCCBCATYPEENTR, QStringLiteral("Odd"));
    // Exactly one box for the two choices: the country raised none.
    EXPECT_EQ(boxTexts(), QStringList{kv::filter::unquotableText()});
    EXPECT_EQ(f->basicExpression(), QStringLiteral("CaCyCode='FR'"));
    EXPECT_EQ(f->ODCCBCATYPEENTR->currentIndex(), 0) << "the box back on what the expression holds";
}

TEST_F(FilterWinTest, AddAndRemoveConditions) {
    openOn();
    auto f = filterWin();
    f->show();
    struct Step {
        int label;
        QRadioButton* op;  // none: as ENABLECONTROLS left it
        const char* typed;
        QDate date;
        bool isFalse;
        const char* extra;
    };
    // The table runs through text, number, logical and date fields and then an empty text.
    // "grotte" is put in capitals to match Upper(CANAME), the blanks round 100 are dropped, FALSE
    // becomes a leading !, the date is written day first, and the empty text is compared as one
    // blank, ' '.
    const Step steps[] = {
        {1470, nullptr, "grotte", {}, false, "Upper(CANAME)='GROTTE'"},
        {1489, f->OCCRBGE, " 100 ", {}, false, "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100"},
        {1484, nullptr, "", {}, true, "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100 .AND. !CACONFID"},
        {1485, f->OCCRBLE, "", QDate(2015, 2, 17), false,
         "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100 .AND. !CACONFID .AND. CAMODDATE<=CTOD('17/02/2015')"},
        {1470,
         f->OCCRBNE,
         "",
         {},
         false,
         "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100 .AND. !CACONFID .AND. CAMODDATE<=CTOD('17/02/2015') .AND. "
         "Upper(CANAME)<>' '"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.extra);
        // Choosing the field again empties the text and date fields and returns to =, so each step
        // starts clean, also when the same label comes back in the last one.
        choose(f->ODCCBCOMPAREFIELD, KELTXT(s.label));
        if (s.op) s.op->setChecked(true);
        // Real key events go through the input field's own handling, which setText() would skip.
        if (*s.typed) QTest::keyClicks(f->ODCSLECOMPARETXT, QString::fromLatin1(s.typed));
        if (s.date.isValid()) f->ODCSLECOMPAREDATE->setVALUE(s.date);
        if (s.isFalse) f->OCCRBCOMPAREFALSE->setChecked(true);
        f->OCCPBADDCONDITION->click();
        EXPECT_EQ(f->extraExpression(), QString::fromLatin1(s.extra));
    }
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_TRUE(f->basicExpression().isEmpty());

    // A text with all three delimiters is refused and changes nothing.
    const QString before = f->extraExpression();
    // The field choice has to come before the text, because it empties the text field.
    choose(f->ODCCBCOMPAREFIELD, KELTXT(1470));
    f->ODCSLECOMPARETXT->setText(QStringLiteral("A'B\"C]"));
    f->OCCPBADDCONDITION->click();
    EXPECT_EQ(boxTexts(), QStringList{kv::filter::unquotableText()});
    EXPECT_EQ(f->extraExpression(), before);

    // Each click cuts the expression at its last .AND. and leaves the blank in front of it, hence
    // the trailing blanks. Five conditions become four, three, two, one and then none; the sixth
    // click shows that an empty expression stays empty.
    const char* const removed[] = {
        "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100 .AND. !CACONFID .AND. CAMODDATE<=CTOD('17/02/2015') ",
        "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100 .AND. !CACONFID ",
        "Upper(CANAME)='GROTTE' .AND. CADEPTH>=100 ",
        "Upper(CANAME)='GROTTE' ",
        "",
        "",
    };
    for (const char* r : removed) {
        f->OCCPBREMOVECONDITION->click();
        EXPECT_EQ(f->extraExpression(), QString::fromLatin1(r));
    }
}

TEST_F(FilterWinTest, FavouritesBoxLoadsAPair) {
    openOn(
        "[BasicFilters]\r\nbelgian=CaCyCode='BE' .AND. CaStatus='X'\r\n"
        "[ExtraFilters]\r\nbelgian=Upper(CANAME)='GRO'\r\nonlyextra=CACONFID\r\n");
    auto f = filterWin();
    // The name stands in both sections, so one choice loads both expressions, and the country and
    // status boxes follow the basic one.
    choose(f->ODCCBSAVEDFILTERS, QStringLiteral("belgian"));
    EXPECT_EQ(f->basicExpression(), QStringLiteral("CaCyCode='BE' .AND. CaStatus='X'"));
    EXPECT_EQ(f->extraExpression(), QStringLiteral("Upper(CANAME)='GRO'"));
    EXPECT_EQ(f->ODCCBCACYCODE->currentText(), QStringLiteral("BE - Belgium"));
    EXPECT_EQ(f->ODCCBCASTATUS->currentText(), KELTXT(1451));
    EXPECT_TRUE(w->CBASICFILTEREXPR.isEmpty()) << "nothing applied before Apply";

    choose(f->ODCCBSAVEDFILTERS, QStringLiteral("onlyextra"));
    EXPECT_TRUE(f->basicExpression().isEmpty()) << "a missing entry reads as empty";
    EXPECT_EQ(f->extraExpression(), QStringLiteral("CACONFID"));
    // The basic expression is now empty, so the country box drops back from Belgium to its first
    // entry.
    EXPECT_EQ(f->ODCCBCACYCODE->currentIndex(), 0);

    // The pair is loaded again first, so that "..." has two expressions to clear and two code
    // boxes that could change.
    choose(f->ODCCBSAVEDFILTERS, QStringLiteral("belgian"));
    choose(f->ODCCBSAVEDFILTERS, QStringLiteral("..."));
    EXPECT_TRUE(f->basicExpression().isEmpty());
    EXPECT_TRUE(f->extraExpression().isEmpty());
    EXPECT_EQ(f->ODCCBCACYCODE->currentText(), QStringLiteral("BE - Belgium")) << "the code boxes keep their choice";
    // A choice in one code box composes the expression from all four. Belgium and the status,
    // still shown after "..." cleared the text, therefore come back together with Zone.
    choose(f->ODCCBCAPERSPECT, QStringLiteral("Zone"));
    EXPECT_EQ(f->basicExpression(), QStringLiteral("CaCyCode='BE' .AND. CaPerspect='Z' .AND.CaStatus='X'"));
}

// Apply hands the pair over and stays open; the length rule; a hostile text narrows to nothing;
// Remove clears the owner's filter and closes the window.
TEST_F(FilterWinTest, ApplyAndRemove) {
    openOn("[ExtraFilters]\r\nolder=CACONFID\r\n");
    ASSERT_EQ(recnos(), (std::vector<int>{1, 2, 3, 4, 5}));
    FILTERWIN f(w.get());
    // The handler has to be in place before SHOW(), which hands the dialog to it; everything
    // inside runs while the window is open.
    script.onDialog([&](QDialog& d) {
        EXPECT_EQ(&d, &f);
        d.show();
        choose(f.ODCCBCACYCODE, QStringLiteral("BE - Belgium"));
        choose(f.ODCCBCASTATUS, KELTXT(1451));
        choose(f.ODCCBCOMPAREFIELD, KELTXT(1470));
        f.ODCSLECOMPARETXT->setText(QStringLiteral("GRO"));
        f.OCCPBADDCONDITION->click();
        // Filter.INI changed behind the window: the owner's box is refilled on Apply.
        QFile ini(folder.path() + QStringLiteral("/Filter.INI"));
        // The file ends inside [ExtraFilters], so a line appended at the end becomes a favourite
        // of that section.
        EXPECT_TRUE(ini.open(QIODevice::Append));
        ini.write("newer=CADEPTH>1\r\n");
        ini.close();
        // Refills this window's own box and selects "older", the name the owner's box must show
        // after Apply.
        f.FILLFAVOURITES(QStringLiteral("older"));
        f.OCCPBOK->click();
        EXPECT_TRUE(f.isVisible()) << "Apply keeps the window open";
        EXPECT_EQ(w->CBASICFILTEREXPR, QStringLiteral("CaCyCode='BE' .AND. CaStatus='X'"));
        EXPECT_EQ(w->CEXTRAFILTEREXPR, QStringLiteral("Upper(CANAME)='GRO'"));
        // The owner joins the two parts with .AND. and no blanks of its own.
        EXPECT_EQ(w->CFILTEREXPR, QStringLiteral("CaCyCode='BE' .AND. CaStatus='X'.AND.Upper(CANAME)='GRO'"));
        // Names are compared by their beginning, so 'GRO' fits records 1, 2, 3 and 5. Status X
        // drops 2 and country BE drops 3, which leaves 1 and 5.
        EXPECT_EQ(recnos(), (std::vector<int>{1, 5}));
        EXPECT_FALSE(w->OCCPBCHECK1->isHidden());
        EXPECT_EQ(items(w->ODCCBSAVEDFILTERS), (QStringList{"...", "newer", "older"}));
        EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("older"));

        // 254 characters together are applied, 255 refused; the blanks around them do not count.
        auto longText = [&](int total) {
            // 16 is the 15 characters of Upper(CANAME)=' plus the closing quote. The basic
            // expression has 32 characters, so a total of 254 takes 206 X's: 32 + 16 + 206. The
            // .AND. that joins the parts is not counted.
            return QStringLiteral("Upper(CANAME)='") + QString(total - f.basicExpression().size() - 16, u'X') + u'\'';
        };
        // With the two blanks the parts come to 256 characters, over the limit if blanks counted.
        // The owner must receive the text without them.
        f.ODCMLEEXTRAFILTER->setPlainText(u' ' + longText(254) + u' ');
        f.OCCPBOK->click();
        EXPECT_TRUE(script.boxes().empty());
        EXPECT_EQ(w->CEXTRAFILTEREXPR, longText(254));
        // No cave name begins with so many X's, so the grid is empty although the filter was
        // accepted without a box.
        EXPECT_EQ(recnos(), std::vector<int>{});
        f.ODCMLEEXTRAFILTER->setPlainText(longText(255));
        f.OCCPBOK->click();
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4044)});
        EXPECT_EQ(w->CEXTRAFILTEREXPR, longText(254)) << "the owner untouched";
        EXPECT_EQ(f.extraExpression(), longText(255)) << "the window unchanged";

        // A hostile text selects only the names that begin with it: none here.
        f.ODCMLEEXTRAFILTER->clear();
        // The field is still the name and the operator still =, so only the text has to be
        // replaced.
        f.ODCSLECOMPARETXT->setText(QStringLiteral("X' .OR. 'A'='A"));
        f.OCCPBADDCONDITION->click();
        f.OCCPBOK->click();
        // The text contains single quotes, so it is delimited by double quotes. The .OR. stays
        // inside the literal and is compared as part of a name instead of being evaluated.
        EXPECT_EQ(w->CEXTRAFILTEREXPR, QStringLiteral("Upper(CANAME)=\"X' .OR. 'A'='A\""));
        EXPECT_EQ(recnos(), std::vector<int>{});

        f.OCCPBCLEAR->click();
        EXPECT_FALSE(f.isVisible());
        // Remove has already closed the dialog, so the handler supplies no result of its own and
        // SHOW() reports the dialog's.
        return int(winlib::ModalScript::kUseDialogResult);
    });
    EXPECT_EQ(f.SHOW(), 0);
    EXPECT_TRUE(w->CBASICFILTEREXPR.isEmpty());
    EXPECT_TRUE(w->CEXTRAFILTEREXPR.isEmpty());
    EXPECT_TRUE(w->CFILTEREXPR.isEmpty());
    // Removing the filter also takes the owner's box off "older", and the rows and the hidden mark
    // return to the state before any filter.
    EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("..."));
    EXPECT_TRUE(w->OCCPBCHECK1->isHidden());
    EXPECT_EQ(recnos(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A hand-edited favourite the engine refuses: Apply hands it over, the owner reports it and keeps
// no filter.
TEST_F(FilterWinTest, AnInvalidFavouriteGivesAnErrorAndNoFilter) {
    openOn("[BasicFilters]\r\nbad=CaCyCode='BE' .AND.\r\n[ExtraFilters]\r\nbad=\r\n");
    auto f = filterWin();
    choose(f->ODCCBSAVEDFILTERS, QStringLiteral("bad"));
    // The code is read from the text although the expression ends in a dangling .AND., so the
    // boxes do not depend on a valid expression.
    EXPECT_EQ(f->ODCCBCACYCODE->currentText(), QStringLiteral("BE - Belgium"));
    f->OCCPBOK->click();
    ASSERT_EQ(script.boxes().size(), 1u);
    // Only the start is compared: the refused expression and a line break. What follows is the
    // reason and is not fixed here.
    EXPECT_TRUE(script.boxes()[0].request.text.startsWith(QStringLiteral("CaCyCode='BE' .AND.\r\n")));
    EXPECT_TRUE(w->CFILTEREXPR.isEmpty());
    EXPECT_TRUE(w->OCCPBCHECK1->isHidden());
    EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("..."));
    EXPECT_EQ(recnos(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// The close box leaves the owner as last applied, whatever the boxes show then.
TEST_F(FilterWinTest, CloseBoxKeepsWhatWasApplied) {
    openOn();
    FILTERWIN f(w.get());
    script.onDialog([&](QDialog&) {
        choose(f.ODCCBCACYCODE, QStringLiteral("FR - France"));
        f.OCCPBOK->click();
        // This second choice is never applied; if closing handed it over, the grid would show the
        // BE caves instead of record 3.
        choose(f.ODCCBCACYCODE, QStringLiteral("BE - Belgium"));
        return int(QDialog::Rejected);
    });
    f.SHOW();
    EXPECT_EQ(w->CFILTEREXPR, QStringLiteral("CaCyCode='FR'"));
    EXPECT_EQ(recnos(), std::vector<int>{3});
}

TEST_F(FilterWinTest, FavouritesButtonOpensTheSavedFilterDialog) {
    openOn();
    auto f = filterWin();
    f->OCCPBSAVEFILTER->click();  // nothing set: nothing happens
    EXPECT_TRUE(script.boxes().empty());
    FILTERWIN* opened = nullptr;
    // An opener that has been set takes the click itself, here even with both expressions empty.
    // It receives the window it was clicked in, so it can refill that window's box.
    FILTERWIN::setFavouritesOpener([&](FILTERWIN& win) {
        opened = &win;
        win.FILLFAVOURITES(QStringLiteral("missing"));
    });
    f->OCCPBSAVEFILTER->click();
    EXPECT_EQ(opened, f.get());
    EXPECT_EQ(f->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("...")) << "a name the file lacks";
}

// Adds nothing to the fixture. The separate class gives the test its own suite name, so a test
// filter can pick or skip the tests that need an active window.
class FilterWinFocus : public FilterWinTest {};

// Once the window is up, the compare-field box has the focus.
TEST_F(FilterWinFocus, CompareFieldBoxAfterShow) {
    openOn();
    FILTERWIN f(w.get());
    QWidget* focused = nullptr;
    script.onDialog([&](QDialog& d) {
        d.show();
        d.activateWindow();
        // QApplication::focusWidget() reports a widget only while its window is active, so the
        // test waits for the activation before reading it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        QApplication::processEvents();
        // Read inside the handler, because the focus is gone from the dialog once SHOW() returns.
        focused = QApplication::focusWidget();
        return int(QDialog::Rejected);
    });
    f.SHOW();
    EXPECT_EQ(focused, f.ODCCBCOMPAREFIELD);
}

// Its own suite for the same reason as FilterWinFocus: key events need an active window with the
// focus.
class FilterWinKeys : public FilterWinTest {};

// The boxes answer the keyboard as the mouse: Down in a closed box chooses the next entry.
TEST_F(FilterWinKeys, ArrowKeysInTheBoxes) {
    openOn();
    FILTERWIN f(w.get());
    script.onDialog([&](QDialog& d) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        f.ODCCBCACYCODE->setFocus();
        // The box starts on the entry for no country, so one step down reaches the first real one,
        // AT in sorted order.
        QTest::keyClick(f.ODCCBCACYCODE, Qt::Key_Down);
        EXPECT_EQ(f.basicExpression(), QStringLiteral("CaCyCode='AT'"));
        f.ODCCBCOMPAREFIELD->setFocus();
        // Steps down until a logical field is current. The test against the last index ends the
        // loop when there is none, where Down would no longer move the box.
        while (kv::filter::fieldTypeOf(f.ODCCBCOMPAREFIELD->currentText()) != kv::filter::FieldType::Logical &&
               f.ODCCBCOMPAREFIELD->currentIndex() < f.ODCCBCOMPAREFIELD->count() - 1)
            QTest::keyClick(f.ODCCBCOMPAREFIELD, Qt::Key_Down);
        EXPECT_FALSE(f.OCCRBGE->isEnabled()) << "the logical field's controls";
        EXPECT_TRUE(f.OCCRBCOMPARETRUE->isChecked());
        return int(QDialog::Rejected);
    });
    f.SHOW();
}

}  // namespace

namespace {

// A favourite saved through the Favourites button is in the cave table window's box after the
// next Apply, shown there, without the window being opened again.
TEST_F(FilterWinTest, AFavouriteSavedHereReachesTheTableWindowsBoxAtTheNextApply) {
    openOn("[ExtraFilters]\r\nolder=CACONFID\r\n");
    // With no opener set, the button opens the real FILTERSAVEWIN, which the handler below then
    // receives.
    FILTERWIN::setFavouritesOpener({});
    auto f = filterWin();
    choose(f->ODCCBCACYCODE, QStringLiteral("BE - Belgium"));
    script.onDialog([&](QDialog& d) {
        // The cast gives null for any other dialog; it is then rejected at once, so the test fails
        // without using a null pointer or waiting in the modal run.
        auto* save = qobject_cast<FILTERSAVEWIN*>(&d);
        EXPECT_TRUE(save);
        if (!save) return int(QDialog::Rejected);
        save->ODCSLENEWFILTERNAME->setText(QStringLiteral("Belgian caves"));
        // The answer has to be queued before PBSAVE(), which asks its question while it runs.
        script.answer(winlib::BoxYes);
        save->PBSAVE();
        return save->result();
    });
    f->OCCPBSAVEFILTER->click();
    // The filter window's own box shows the new name at once; the owner's box is refilled by Apply
    // only.
    EXPECT_EQ(f->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("Belgian caves"));
    EXPECT_EQ(items(w->ODCCBSAVEDFILTERS), (QStringList{"...", "older"})) << "not before Apply";
    f->OCCPBOK->click();
    EXPECT_EQ(items(w->ODCCBSAVEDFILTERS), (QStringList{"...", "Belgian caves", "older"}));
    EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("Belgian caves"));
    EXPECT_EQ(w->CBASICFILTEREXPR, QStringLiteral("CaCyCode='BE'"));
}

}  // namespace
