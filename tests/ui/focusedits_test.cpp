// The focus-coloured edits: exactly the focused control is light yellow while tabbing through a
// form, the focus-lost and disabled looks of each kind, the caret and trailing-blank rules of data
// fields, the combo box's wheel and drop-down rules, and the kit's select-all on entry.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "tests/support/qt_test.h"
#include "ui/commands.h"
#include "ui/datesle.h"
#include "ui/focuscolour.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/kelyellowsle.h"
#include "ui/numbersle.h"
#include "ui/searchsle.h"
#include "winlib/fieldspec.h"

namespace {

const QColor kYellow(255, 255, 180);

// The colour in the middle of the control as it paints itself (the fields are empty there).
QColor painted(QWidget* w) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A form window that is also a command window (the search edit calls its SLESEARCH).
class Form : public QWidget, public ui::CommandOwner {
    Q_OBJECT
public:
    QObject* searchedBy = nullptr;
    QString searchedText;
    int searches = 0;
    Q_INVOKABLE void SLESEARCH(QObject* edit, const QString& text) {
        searchedBy = edit, searchedText = text, ++searches;
    }
};

}  // namespace

TEST(FocusEdits, TabbingColoursOnlyTheFocusedControl) {
    Form form;
    auto* layout = new QVBoxLayout(&form);
    std::vector<QWidget*> controls = {
        new KELYELLOWSLE(&form, QStringLiteral("SLEONE")),       new KELSINGLELINEEDIT(&form, QStringLiteral("SLETWO")),
        new KELMULTILINEEDIT(&form, QStringLiteral("MLETHREE")), new KELCOMBOBOX(&form, QStringLiteral("CBFOUR"), true),
        new NUMBERSLE(&form, QStringLiteral("SLEFIVE")),
    };
    for (QWidget* c : controls) layout->addWidget(c);
    activate(&form);
    controls.front()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (std::size_t round = 0; round < controls.size() + 1; ++round) {
        const std::size_t focused = round % controls.size();
        ASSERT_TRUE(controls[focused]->hasFocus() || controls[focused]->isAncestorOf(QApplication::focusWidget()))
            << "round " << round;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            QWidget* target = i == 3 ? static_cast<KELCOMBOBOX*>(controls[i])->lineEdit() : controls[i];
            if (i == focused) EXPECT_EQ(painted(target), kYellow) << controls[i]->objectName().toStdString();
            else EXPECT_NE(painted(target), kYellow) << controls[i]->objectName().toStdString();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    }
}

TEST(FocusEdits, DisabledLooksFollowEachKind) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* sle = new KELSINGLELINEEDIT(&form, QStringLiteral("SLE"));
    auto* mle = new KELMULTILINEEDIT(&form, QStringLiteral("MLE"));
    auto* other = new KELYELLOWSLE(&form, QStringLiteral("OTHER"));
    for (QWidget* w : {static_cast<QWidget*>(sle), static_cast<QWidget*>(mle), static_cast<QWidget*>(other)})
        layout->addWidget(w);
    // A form colour no edit has of its own, so the owner's look is told apart from the others.
    QPalette p = form.palette();
    p.setColor(QPalette::Window, QColor(200, 220, 240));
    form.setPalette(p);
    activate(&form);

    // A single-line edit disabled while focused takes the owner's background, and keeps it when
    // enabled again until it has had the focus once.
    sle->setFocus();
    QApplication::processEvents();
    sle->DISABLE();
    QApplication::processEvents();
    EXPECT_EQ(painted(sle), QColor(200, 220, 240));
    sle->ENABLE();
    QApplication::processEvents();
    EXPECT_EQ(painted(sle), QColor(200, 220, 240));
    sle->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(painted(sle), kYellow);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(painted(sle), ui::standardBackground(sle));

    // A multi-line edit disabled while focused gets the unfocused background.
    mle->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(painted(mle->viewport()), kYellow);
    mle->setEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(painted(mle->viewport()), ui::standardBackground(mle));

    // A disabled form around an edit is not the edit's own disabling: no owner's look.
    form.setEnabled(false);
    QApplication::processEvents();
    form.setEnabled(true);
    EXPECT_NE(ui::shownBackground(other), QColor(200, 220, 240));
}

TEST(FocusEdits, ClickIntoBlankDataFieldPutsCaretAtStart) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* other = new KELYELLOWSLE(&form);
    auto* blank = new KELSINGLELINEEDIT(&form, QStringLiteral("BLANK"));
    auto* filled = new KELSINGLELINEEDIT(&form, QStringLiteral("FILLED"));
    layout->addWidget(other), layout->addWidget(blank), layout->addWidget(filled);
    form.resize(300, 120);
    activate(&form);
    other->setFocus();
    blank->setText(QStringLiteral("     "));
    filled->setText(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));

    QTest::mouseClick(blank, Qt::LeftButton, {}, QPoint(blank->width() - 10, blank->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(blank->hasFocus());
    EXPECT_EQ(blank->cursorPosition(), 0);

    QTest::mouseClick(filled, Qt::LeftButton, {}, QPoint(filled->width() / 2, filled->height() / 2));
    QApplication::processEvents();
    EXPECT_GT(filled->cursorPosition(), 0);
    EXPECT_LT(filled->cursorPosition(), 26);
}

TEST(FocusEdits, CharacterFieldShowsNoTrailingBlanksButKeepsTypedSpace) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new KELSINGLELINEEDIT(&form, QStringLiteral("SLENAME"));
    auto* number = new KELSINGLELINEEDIT(&form, QStringLiteral("SLEDEPTH"));
    layout->addWidget(edit), layout->addWidget(number);
    edit->setFIELDSPEC(std::make_shared<FIELDSPEC>(HYPERLABEL(QStringLiteral("CANAME")), QStringLiteral("C"), 50, 0));
    number->setFIELDSPEC(std::make_shared<FIELDSPEC>(HYPERLABEL(QStringLiteral("CADEPTH")), QStringLiteral("N"), 7, 1));
    // A bound field shows its value padded to the field width again after every change.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [edit](const QString& t) { edit->SETTEXT(t.leftJustified(50)); });
    activate(&form);

    edit->setTEXTVALUE(QStringLiteral("Gouffre").leftJustified(50));
    EXPECT_EQ(edit->TEXTVALUE(), QStringLiteral("Gouffre"));
    number->setTEXTVALUE(QStringLiteral("  12.5  "));
    EXPECT_EQ(number->TEXTVALUE(), QStringLiteral("  12.5  "));

    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(edit->TEXTVALUE(), QStringLiteral("Gouffre "));
    QTest::keyClicks(edit, QStringLiteral("X"));
    EXPECT_EQ(edit->TEXTVALUE(), QStringLiteral("Gouffre X"));

    struct Case {
        const char* text;
        bool spaceTyped;
        int selectionEnd;
        const char* shown;
    };
    for (const Case& c : std::initializer_list<Case>{{"abc   ", false, 0, "abc"},
                                                     {"abc   ", true, 4, "abc "},
                                                     {"abc   ", true, 2, "abc"},
                                                     {"      ", false, 0, ""},
                                                     {"a b  ", true, 3, "a b"}}) {
        EXPECT_EQ(KELSINGLELINEEDIT::charFieldText(QString::fromLatin1(c.text), c.spaceTyped, c.selectionEnd),
                  QString::fromLatin1(c.shown))
            << c.text;
    }
}

TEST(FocusEdits, ComboBoxWheelAutoDropAndEditPart) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* before = new KELYELLOWSLE(&form);
    auto* box = new KELCOMBOBOX(&form, QStringLiteral("CBCOUNTRY"), true);
    auto* single = new KELCOMBOBOX(&form, QStringLiteral("CBONE"));
    layout->addWidget(before), layout->addWidget(box), layout->addWidget(single);
    box->FILLUSING({{QStringLiteral("Belgium"), QStringLiteral("B")},
                    {QStringLiteral("France"), QStringLiteral("F")},
                    {QStringLiteral("Spain"), QStringLiteral("E")}});
    single->addItem(QStringLiteral("only"));
    activate(&form);
    before->setFocus();

    // The wheel over a closed list changes nothing.
    box->setCurrentIndex(1);
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(box->currentText(), QStringLiteral("France"));

    // A click into the edit part colours the box.
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(painted(box->lineEdit()), kYellow);

    // LAUTODROP: the list drops on entry only with two entries or more; a non-logical value is ignored.
    before->setFocus();
    box->setLAUTODROP(QStringLiteral("yes"));
    EXPECT_FALSE(box->autoDrop());
    box->setLAUTODROP(true);
    single->setLAUTODROP(true);
    single->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(single->view()->isVisible());
    box->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(box->view()->isVisible());
    // Escape closes the list for good: the focus coming back from it drops nothing.
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_TRUE(box->hasFocus());
    box->hidePopup();
}

TEST(FocusEdits, KitEditsSelectAllOnEntryAndSearchCallsOwner) {
    Form form;
    auto* layout = new QVBoxLayout(&form);
    auto* before = new KELYELLOWSLE(&form);
    auto* date = new DATESLE(&form, QStringLiteral("SLECAENTDATE"));
    auto* search = new SEARCHSLE(&form, QStringLiteral("SLEPOSCANAME"), true);
    layout->addWidget(before), layout->addWidget(date), layout->addWidget(search);
    date->setVALUE(QDate(2009, 3, 17));
    EXPECT_EQ(date->TEXTVALUE(), QStringLiteral("17/03/2009"));
    EXPECT_EQ(date->VALUE(), QDate(2009, 3, 17));
    activate(&form);
    before->setFocus();

    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(8, date->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(date->selectedText(), QStringLiteral("17/03/2009"));
    EXPECT_EQ(ui::shownBackground(date), kYellow);

    QTest::keyClicks(search, QStringLiteral("gouf"));
    EXPECT_EQ(search->text(), QStringLiteral("GOUF"));
    search->searchAction()->trigger();
    EXPECT_EQ(form.searches, 1);
    EXPECT_EQ(form.searchedBy, search);
    EXPECT_EQ(form.searchedText, QStringLiteral("GOUF"));
    QTest::mouseDClick(search, Qt::LeftButton, {}, QPoint(8, search->height() / 2));
    EXPECT_EQ(form.searches, 2);

    // Without a SLESEARCH on the owner nothing happens (no error box).
    QWidget plain;
    auto* lone = new SEARCHSLE(&plain);
    lone->searchAction()->trigger();
}

#include "focusedits_test.moc"

// An editable box shows a text put there, or left behind, from its first character; typing into it
// keeps the caret where the typing goes.
TEST(FocusEdits, EditableBoxShowsTheBeginningOfALongText) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* before = new KELYELLOWSLE(&form);
    auto* box = new KELCOMBOBOX(&form, QStringLiteral("CBCAMASSIF"), true);
    box->setFixedWidth(80);
    layout->addWidget(before), layout->addWidget(box);
    const QString longText = QStringLiteral("Vercors, plateau de Sornin, moyenne de 20 mesures");
    box->FILLUSING({{longText, longText}, {QStringLiteral("Chartreuse"), QStringLiteral("C")}});
    activate(&form);
    before->setFocus();
    struct Case {
        const char* how;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"set by the window", [&] { box->setEditText(longText + QStringLiteral(" (set)")); }},
        {"chosen by index", [&] { box->setCurrentIndex(1), box->setCurrentIndex(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.put();
        EXPECT_EQ(box->lineEdit()->cursorPosition(), 0);
        EXPECT_TRUE(box->lineEdit()->text().startsWith(u"Vercors"));
    }
    box->lineEdit()->setFocus();
    QApplication::processEvents();
    box->lineEdit()->end(false);
    QTest::keyClicks(box->lineEdit(), QStringLiteral(" et Moliere"));
    EXPECT_EQ(box->lineEdit()->cursorPosition(), box->lineEdit()->text().size());
    before->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 0);
    EXPECT_TRUE(box->lineEdit()->text().endsWith(u"et Moliere"));
}

// A multi-line edit measured in a layout's pixels gets whole lines of its font.
TEST(FocusEdits, MultiLineEditHeightIsInWholeLines) {
    KELMULTILINEEDIT edit;
    const int line = edit.fontMetrics().lineSpacing();
    const int margins = edit.wholeLinesHeight(line) - line;  // one line's worth
    EXPECT_GT(margins, 0);
    struct Case {
        int height, lines;
    };
    for (const Case c : {Case{1, 1}, Case{line, 1}, Case{line * 3 / 2 + 1, 2}, Case{line * 7 / 4, 2}, Case{line * 2, 2},
                         Case{line * 4 + line / 3, 4}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(edit.wholeLinesHeight(c.height), c.lines * line + margins);
    }
    // Two lines typed are both shown whole.
    edit.setPlainText(QStringLiteral("first line\nsecond line"));
    edit.resize(200, edit.wholeLinesHeight(line * 7 / 4));
    edit.show();
    QApplication::processEvents();
    const QRect last = edit.cursorRect(QTextCursor(edit.document()->lastBlock()));
    EXPECT_LE(last.bottom(), edit.viewport()->height());
}
