// The history edits on a real input-history table in a scratch table folder: type-ahead with its
// pause, Backspace and other keys, what is remembered (trimmed, cut, once per window and control,
// without regard to case by the table layer's upper-casing) and what a combo box lists.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/appobject.h"
#include "common/editstr.h"
#include "tests/support/qt_test.h"
#include "ui/inputhistory.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kellookupsle.h"
#include "xbase/settings.h"

namespace {

class History : public ::testing::Test {
protected:
    kvtest::TempFolder folder;
    std::unique_ptr<xb::SettingGuard<std::string>> tables;
    MYAPP* app = nullptr;

    void SetUp() override {
        tables = std::make_unique<xb::SettingGuard<std::string>>(xb::settings().defaultFolder,
                                                                 folder.path().toStdString() + "/");
        app = kv::registerAppObject(std::make_unique<MYAPP>());
        ASSERT_TRUE(app->EDITSTRSRVOPEN());
    }
    void TearDown() override {
        app->EDITSTRSRVCLOSE();
        kv::releaseAppObject();
    }
    EDITSTRSRV* srv() const { return app->GLOOEDITSTRSRV.get(); }
    void remember(const QString& window, const QString& control, const QString& text) {
        ui::rememberString(srv(), window, control, text);
        srv()->COMMIT();
    }
    QStringList trimmed(const QString& window, const QString& control) const {
        QStringList out;
        for (const QString& s : ui::historyStrings(srv(), window, control)) out << s.trimmed();
        return out;
    }
    int rows() const { return int(srv()->ORDERKEYCOUNT()); }
};

// A link editor with its author field.
struct Editor {
    QWidget window;
    KELLOOKUPSLE* author;
    KELYELLOWSLE* next;
    Editor() {
        window.setObjectName(QStringLiteral("IMAGELINKEDITWIN"));
        auto* layout = new QVBoxLayout(&window);
        author = new KELLOOKUPSLE(&window, QStringLiteral("SLEIMAUTHOR"));
        next = new KELYELLOWSLE(&window, QStringLiteral("SLENEXT"));
        layout->addWidget(author), layout->addWidget(next);
        window.show();
        author->setFocus();
    }
};

}  // namespace

TEST_F(History, TypeAheadCompletesAfterThePauseAndTypingOnReplacesTheTail) {
    remember(QStringLiteral("IMAGELINKEDITWIN"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("Dupont"));
    remember(QStringLiteral("IMAGELINKEDITWIN"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("Durand"));
    Editor e;
    EXPECT_EQ(e.author->DELAYINTERVAL(), 300u);

    QTest::keyClicks(e.author, QStringLiteral("du"));
    EXPECT_EQ(e.author->text(), QStringLiteral("du"));  // nothing before the pause
    ASSERT_TRUE(e.author->lookupPending());
    e.author->lookupTimerFired();
    EXPECT_FALSE(e.author->lookupPending());
    EXPECT_EQ(e.author->text(), QStringLiteral("Dupont"));
    EXPECT_EQ(e.author->selectedText(), QStringLiteral("pont"));

    QTest::keyClicks(e.author, QStringLiteral("r"));
    EXPECT_EQ(e.author->text(), QStringLiteral("Dur"));
    ASSERT_TRUE(e.author->lookupPending());
    e.author->lookupTimerFired();
    EXPECT_EQ(e.author->text(), QStringLiteral("Durand"));
    EXPECT_EQ(e.author->selectedText(), QStringLiteral("and"));
}

TEST_F(History, KeysThatStartCancelOrLeaveTheLookup) {
    remember(QStringLiteral("IMAGELINKEDITWIN"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("Dupont"));
    Editor e;
    struct Case {
        const char* name;
        std::vector<int> keys;
        bool pending;
    };
    const std::vector<Case> cases = {
        {"letters", {Qt::Key_D, Qt::Key_U}, true},
        {"backspace cancels", {Qt::Key_D, Qt::Key_U, Qt::Key_Backspace}, false},
        {"delete cancels", {Qt::Key_D, Qt::Key_Delete}, false},
        {"hyphen leaves it", {Qt::Key_D, Qt::Key_Minus}, true},
        {"full stop leaves it", {Qt::Key_D, Qt::Key_Period}, true},
        {"digit starts", {Qt::Key_Minus, Qt::Key_7}, true},
        {"space starts", {Qt::Key_Period, Qt::Key_Space}, true},
        {"other keys start nothing", {Qt::Key_Minus, Qt::Key_Period}, false},
    };
    for (const Case& c : cases) {
        Editor fresh;
        for (int key : c.keys) QTest::keyClick(fresh.author, Qt::Key(key));
        EXPECT_EQ(fresh.author->lookupPending(), c.pending) << c.name;
    }
    // The lookup after a hyphen works on the text as it then is.
    QTest::keyClicks(e.author, QStringLiteral("d-"));
    e.author->lookupTimerFired();
    EXPECT_EQ(e.author->text(), QStringLiteral("d-"));
    // Backspace leaves no lookup behind: the edit shows what was typed.
    Editor back;
    QTest::keyClicks(back.author, QStringLiteral("du"));
    QTest::keyClick(back.author, Qt::Key_Backspace);
    EXPECT_FALSE(back.author->lookupPending());
    EXPECT_EQ(back.author->text(), QStringLiteral("d"));
}

TEST_F(History, WhatIsRemembered) {
    const QString w = QStringLiteral("IMAGELINKEDITWIN"), c = QStringLiteral("SLEIMAUTHOR");
    remember(w, c, QStringLiteral("   "));
    remember(w, c, QString());
    EXPECT_EQ(rows(), 0);

    remember(w, c, QStringLiteral("  Dupont  "));
    remember(w, c, QStringLiteral("DUPONT"));
    remember(w, c, QStringLiteral(" dupont"));
    EXPECT_EQ(trimmed(w, c), QStringList{QStringLiteral("Dupont")});

    // Once per control and once per window.
    remember(w, QStringLiteral("SLEDCAUTHOR"), QStringLiteral("Dupont"));
    remember(QStringLiteral("DOCLINKEDITWIN"), c, QStringLiteral("Dupont"));
    EXPECT_EQ(rows(), 3);

    // Longer than 150: the first 150 characters without blanks around them.
    const QString longText = QStringLiteral(" ") + QString(148, QLatin1Char('x')) + QStringLiteral(" yz");
    remember(w, QStringLiteral("SLELONG"), longText);
    EXPECT_EQ(ui::historyStrings(srv(), w, QStringLiteral("SLELONG")).value(0),
              QString(148, QLatin1Char('x')).leftJustified(150));

    // Upper-cased by the table layer's table: sharp s stays, so "straß" finds "Straße".
    remember(w, QStringLiteral("SLEPLACE"), QStringLiteral("Straße"));
    remember(w, QStringLiteral("SLEPLACE"), QStringLiteral("STRAßE"));
    EXPECT_EQ(trimmed(w, QStringLiteral("SLEPLACE")), QStringList{QStringLiteral("Straße")});
    EXPECT_EQ(ui::lookUpString(srv(), w, QStringLiteral("SLEPLACE"), QStringLiteral("straß")),
              QStringLiteral("Straße"));

    // A text that reads like an expression is a plain value.
    const QString odd = QStringLiteral("a\")+upper(\"b'");
    remember(w, QStringLiteral("SLEODD"), odd);
    EXPECT_EQ(ui::lookUpString(srv(), w, QStringLiteral("SLEODD"), QStringLiteral("a\")")), odd);
    EXPECT_EQ(trimmed(w, QStringLiteral("SLEODD")), QStringList{odd});
}

TEST_F(History, CompletionTakesOnlyItsOwnWindowAndControl) {
    remember(QStringLiteral("IMAGELINKEDITWIN"), QStringLiteral("SLEIMAUTHORS"), QStringLiteral("Dupont"));
    remember(QStringLiteral("IMAGELINKEDITWINX"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("Dubois"));
    remember(QStringLiteral("AAA"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("Duval"));
    Editor e;
    QTest::keyClicks(e.author, QStringLiteral("du"));
    e.author->lookupTimerFired();
    EXPECT_EQ(e.author->text(), QStringLiteral("du"));
    EXPECT_EQ(
        ui::lookUpString(srv(), QStringLiteral("IMAGELINKEDITWIN"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("d")),
        std::nullopt);
    // Blank texts are never looked up.
    EXPECT_EQ(e.author->LOOKUPSTRING(QStringLiteral("   ")), QStringLiteral("   "));
}

TEST_F(History, ComboBoxListsItsStringsOnlyWhenFilled) {
    // A window name longer than 30 characters is cut both in the key and in the stored name.
    QWidget window;
    window.setObjectName(QStringLiteral("CAVEDETAILPAGEONEWITHAVERYLONGNAME"));
    auto* place = new KELCOMBOBOXAUTO(&window, QStringLiteral("CBPLACE"));
    auto* other = new KELCOMBOBOXAUTO(&window, QStringLiteral("CBPROVINCE"));
    EXPECT_EQ(place->palette().color(QPalette::Text), QColor(0, 0, 255));
    place->FILLCOMBOBOXAUTO();
    EXPECT_EQ(place->count(), 0);

    place->WRITESTRING(QStringLiteral("Namur"));
    place->WRITESTRING(QStringLiteral("Dinant"));
    other->WRITESTRING(QStringLiteral("Liège"));
    srv()->COMMIT();
    EXPECT_EQ(place->count(), 0);  // the list changes only when the window fills it again
    place->FILLCOMBOBOXAUTO();
    ASSERT_EQ(place->count(), 2);
    EXPECT_EQ(place->itemText(0), QStringLiteral("Dinant"));
    EXPECT_EQ(place->itemData(0).toString(), QStringLiteral("Dinant").leftJustified(150));
    EXPECT_EQ(place->itemText(1), QStringLiteral("Namur"));
    srv()->GOTOP();
    EXPECT_EQ(srv()->FWINDOW().toString().trimmed(), QStringLiteral("CAVEDETAILPAGEONEWITHAVERYLONG"));
}

TEST_F(History, ABoxFilledOnFirstUseReadsItsStringsWhenItTakesTheFocusOrOpens) {
    QWidget window;
    window.setObjectName(QStringLiteral("CAVEDETPAG1WIN"));
    auto* before = new QLineEdit(&window);
    auto* place = new KELCOMBOBOXAUTO(&window, QStringLiteral("CBPLACE"));
    auto* other = new KELCOMBOBOXAUTO(&window, QStringLiteral("CBAREA"));
    place->setGeometry(0, 30, 200, 24), other->setGeometry(0, 60, 200, 24);
    for (const char* s : {"Namur", "Dinant"}) place->WRITESTRING(QLatin1String(s));
    other->WRITESTRING(QStringLiteral("Ardenne"));
    srv()->COMMIT();
    place->fillOnFirstUse();
    other->fillOnFirstUse();
    place->setEditText(QStringLiteral("Han-sur-Lesse"));
    EXPECT_EQ(place->count(), 0);
    window.show();
    window.activateWindow();
    // On an X server the window is active only once the server says so; focus before that is lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QApplication::processEvents();
    // The focus fills the list, and the list drops down on entry as before; the text is kept.
    place->setLAUTODROP(true);
    place->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return place->view()->isVisible(); }, 2000));
    ASSERT_EQ(place->count(), 2);
    EXPECT_EQ(place->currentText(), QStringLiteral("Han-sur-Lesse"));
    EXPECT_EQ(place->currentIndex(), -1);
    EXPECT_TRUE(place->view()->isVisible());
    place->hidePopup();
    // Opening the list fills it too, once.
    other->showPopup();
    EXPECT_EQ(other->count(), 1);
    other->hidePopup();
    other->WRITESTRING(QStringLiteral("Condroz"));
    srv()->COMMIT();
    other->showPopup();
    EXPECT_EQ(other->count(), 1);
    other->hidePopup();
}

// By keys alone (also on a real X server): Tab into a box filled on first use drops its strings
// down, Escape closes the list and keeps the text, typing goes on in the edit.
class HistoryKeys : public History {};

TEST_F(HistoryKeys, TabIntoABoxFilledOnFirstUseDropsItsStrings) {
    QWidget window;
    window.setObjectName(QStringLiteral("CAVEDETPAG1WIN"));
    auto* before = new QLineEdit(&window);
    auto* place = new KELCOMBOBOXAUTO(&window, QStringLiteral("CBPLACE"));
    place->setGeometry(0, 30, 200, 24);
    for (const char* s : {"Namur", "Dinant"}) place->WRITESTRING(QLatin1String(s));
    srv()->COMMIT();
    place->fillOnFirstUse();
    place->setLAUTODROP(true);
    place->setEditText(QStringLiteral("Han"));
    window.show();
    window.activateWindow();
    // On an X server the window is active only once the server says so; a Tab before that is lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QApplication::processEvents();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return place->view()->isVisible(); }, 2000));
    EXPECT_EQ(place->count(), 2);
    ASSERT_TRUE(place->view()->isVisible());
    QTest::keyClick(place->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(place->view()->isVisible());
    ASSERT_TRUE(place->hasFocus()) << (QApplication::focusWidget()
                                           ? QApplication::focusWidget()->metaObject()->className()
                                           : "nothing");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-sur-Lesse"));
    EXPECT_EQ(place->currentText(), QStringLiteral("Han-sur-Lesse"));
    EXPECT_FALSE(place->view()->isVisible());
}

TEST_F(History, WithoutTheServerTheyArePlainEdits) {
    remember(QStringLiteral("IMAGELINKEDITWIN"), QStringLiteral("SLEIMAUTHOR"), QStringLiteral("Dupont"));
    app->EDITSTRSRVCLOSE();
    Editor e;
    QTest::keyClicks(e.author, QStringLiteral("du"));
    e.author->lookupTimerFired();
    EXPECT_EQ(e.author->text(), QStringLiteral("du"));
    e.author->WRITESTRING(QStringLiteral("Durand"));
    QWidget window;
    auto* box = new KELCOMBOBOXAUTO(&window, QStringLiteral("CBPLACE"));
    box->WRITESTRING(QStringLiteral("Namur"));
    box->FILLCOMBOBOXAUTO();
    EXPECT_EQ(box->count(), 0);
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    EXPECT_EQ(rows(), 1);
}
