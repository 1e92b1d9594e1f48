/*
 * Checks message boxes and dialogs in two ways: answered by a ModalScript in place of a user, and
 * shown for real with key presses sent to them. A script is never passed to messageBox or
 * execDialog; being alive is enough, so its scope decides which calls it answers and records. The
 * RealBox tests create no script, turn showing on, and queue their keys before the call that
 * blocks. The last test has neither and expects the default result.
 */
#include "winlib/modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Default (No) and escape button (Cancel) differ, so a result shows which rule gave it: an
// unanswered box returns No, Escape returns Cancel.
winlib::BoxRequest yesNoCancel() {
    winlib::BoxRequest r;
    r.caption = QStringLiteral("Delete caves ");
    r.text = QStringLiteral("Delete the linked FILES as well?");
    r.icon = winlib::BoxIcon::Warning;
    r.buttons = {winlib::BoxYes, winlib::BoxNo, winlib::BoxCancel};
    r.defaultButton = winlib::BoxNo;
    r.escapeButton = winlib::BoxCancel;
    return r;
}

TEST(ModalScript, AnswersBoxesInOrderAndRecordsWhatWasAsked) {
    winlib::ModalScript script;
    script.answer(winlib::BoxYes).answer(winlib::BoxCancel).answer(winlib::BoxNo);
    EXPECT_EQ(winlib::messageBox(yesNoCancel()), winlib::BoxYes);
    EXPECT_EQ(winlib::messageBox(yesNoCancel()), winlib::BoxCancel);
    EXPECT_EQ(winlib::messageBox(yesNoCancel()), winlib::BoxNo);
    ASSERT_EQ(script.boxes().size(), 3u);
    const winlib::BoxRequest& asked = script.boxes()[0].request;
    EXPECT_EQ(asked.caption, QStringLiteral("Delete caves "));
    EXPECT_EQ(asked.text, QStringLiteral("Delete the linked FILES as well?"));
    EXPECT_EQ(asked.defaultButton, winlib::BoxNo);
    EXPECT_EQ(asked.icon, winlib::BoxIcon::Warning);
    // The third answer equals the default, so only this count proves that it came from the script.
    EXPECT_EQ(script.unanswered(), 0);
    EXPECT_EQ(script.pendingAnswers(), 0u);
}

TEST(ModalScript, WithoutAnAnswerTheDefaultButtonIsTakenAndCounted) {
    winlib::ModalScript script;
    EXPECT_EQ(winlib::messageBox(yesNoCancel()), winlib::BoxNo);
    // With only a caption set, the request's initial values decide, and the unanswered box must
    // give Ok.
    winlib::BoxRequest ok;
    ok.caption = QStringLiteral("ERROR");
    EXPECT_EQ(winlib::messageBox(ok), winlib::BoxOk);
    EXPECT_EQ(script.unanswered(), 2);
}

TEST(ModalScript, NestedScriptsRestoreTheOuterOne) {
    winlib::ModalScript outer;
    {
        winlib::ModalScript inner;
        inner.answer(winlib::BoxYes);
        winlib::messageBox(yesNoCancel());
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    // The inner script ended with its block, so this box goes to the outer one, which holds one
    // record, not two.
    winlib::messageBox(yesNoCancel());
    EXPECT_EQ(outer.boxes().size(), 1u);
}

class NameDialog : public QDialog {
public:
    QLineEdit* name = new QLineEdit(this);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), this);
    NameDialog() {
        setWindowTitle(QStringLiteral("Favourite filter"));
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
};

TEST(ModalScript, DialogHandlersFillAndPressTheDialog) {
    winlib::ModalScript script;
    // The handler acts as the user. click() runs accept() before it returns, so the dialog already
    // holds Accepted when kUseDialogResult tells execDialog to take the dialog's own result. The
    // cast holds because this test runs only NameDialog objects.
    script.onDialog([](QDialog& d) {
        auto& dlg = static_cast<NameDialog&>(d);
        dlg.name->setText(QStringLiteral("Vercors"));
        dlg.ok->click();
        return winlib::ModalScript::kUseDialogResult;
    });
    NameDialog first, second;
    EXPECT_EQ(winlib::execDialog(first), QDialog::Accepted);
    EXPECT_EQ(first.name->text(), QStringLiteral("Vercors"));
    EXPECT_EQ(winlib::execDialog(second), QDialog::Rejected);  // no handler left
    ASSERT_EQ(script.dialogs().size(), 2u);
    EXPECT_EQ(script.dialogs()[0].title, QStringLiteral("Favourite filter"));
    EXPECT_TRUE(script.dialogs()[0].scripted);
    EXPECT_EQ(script.unanswered(), 1);
}

// A real box on the offscreen platform, answered by keys once it shows.
class RealBox : public ::testing::Test {
protected:
    void SetUp() override { winlib::setShowOnHeadless(true); }
    // The setting outlives the fixture; left on, a later test without a script would wait on a box
    // that nobody closes.
    void TearDown() override { winlib::setShowOnHeadless(false); }

    // Presses the keys in the box as soon as it is the active modal window.
    static void pressWhenShown(std::vector<Qt::Key> keys, bool* stayedOpen,
                               std::function<void(QMessageBox*)> inspect = {}) {
        // Must be called before messageBox: the zero timer fires only once an event loop runs,
        // here the box's own. stayedOpen is kept as a pointer, so its target has to live until the
        // box closes.
        QTimer::singleShot(0, [keys = std::move(keys), stayedOpen, inspect]() {
            QWidget* box = nullptr;
            (void)QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) && box->isVisible(); });
            ASSERT_NE(box, nullptr);
            if (inspect) inspect(qobject_cast<QMessageBox*>(box));
            // Sends all keys but the last; {Escape, Return} sends Escape here and Return below,
            // while a single key skips the loop. The list must not be empty, because back() is
            // read.
            for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
                QTest::keyClick(box, keys[i]);
                QCoreApplication::processEvents();
            }
            // Read before the last key, since that one is expected to close the box.
            if (stayedOpen) *stayedOpen = box->isVisible();
            QTest::keyClick(box, keys.back());
        });
    }
};

TEST_F(RealBox, YesNoBoxIgnoresEscapeAndEnterAnswersNo) {
    winlib::BoxRequest r;
    r.caption = QStringLiteral("End Korvella");
    r.text = QStringLiteral("Do you really want to close Korvella?");
    r.icon = winlib::BoxIcon::Question;
    r.buttons = {winlib::BoxYes, winlib::BoxNo};
    r.defaultButton = winlib::BoxNo;
    r.escapeButton = winlib::BoxNone;
    bool stayedOpen = false, inspected = false;
    pressWhenShown({Qt::Key_Escape, Qt::Key_Return}, &stayedOpen, [&](QMessageBox* box) {
        ASSERT_NE(box, nullptr);
        inspected = true;
        EXPECT_EQ(box->windowTitle(), r.caption);
        EXPECT_EQ(box->text(), r.text);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->buttons().size(), 2);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    });
    EXPECT_EQ(winlib::messageBox(r), winlib::BoxNo);
    // The answer No alone would not show that Escape was ignored; the box still being open after
    // it does.
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(inspected);
}

TEST_F(RealBox, YesNoCancelBoxTakesEscapeAsCancel) {
    pressWhenShown({Qt::Key_Escape}, nullptr);
    EXPECT_EQ(winlib::messageBox(yesNoCancel()), winlib::BoxCancel);
}

// No buttons or escape button are set, yet Escape must answer Ok, the box's single button.
TEST_F(RealBox, OkBoxClosesWithEscape) {
    winlib::BoxRequest r;
    r.caption = QStringLiteral("ERROR");
    r.icon = winlib::BoxIcon::Error;
    pressWhenShown({Qt::Key_Escape}, nullptr);
    EXPECT_EQ(winlib::messageBox(r), winlib::BoxOk);
}

TEST(HeadlessWithoutScript, NeverBlocksAndGivesTheDefault) {
    EXPECT_EQ(winlib::messageBox(yesNoCancel()), winlib::BoxNo);
    NameDialog dlg;
    EXPECT_EQ(winlib::execDialog(dlg), QDialog::Rejected);
}

}  // namespace
