// The file and folder edits from the keyboard: F4 and Alt+Down open the chooser as in a combo box,
// the button inside stays out of the Tab chain and tells a screen reader what it does.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "tests/support/qt_test.h"
#include "tests/support/tempfolder.h"
#include "ui/filesle.h"
#include "ui/foldersle.h"
#include "winlib/modal.h"

namespace {

// One key press, with opens telling whether it must bring up the chooser.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool opens;
};
// The last two rows are near misses: Down without Alt and F4 with Shift must open nothing, so the
// modifiers count as well as the key.
const Key kKeys[] = {
    {Qt::Key_F4, Qt::NoModifier, true},
    {Qt::Key_Down, Qt::AltModifier, true},
    {Qt::Key_Down, Qt::NoModifier, false},
    {Qt::Key_F4, Qt::ShiftModifier, false},
};

// An action added to a line edit is shown by a tool button that Qt creates itself. The action's
// associated objects can include the edit too, hence the cast; null means that no button shows the
// action.
QToolButton* browseButton(QAction* action) {
    for (QObject* o : action->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o)) return b;
    return nullptr;
}

// A form with a file edit, a folder edit and a last edit, and a window command on F4 that the
// browse edits must not give the key to.
class BrowseEditKeys : public ::testing::Test {
protected:
    // The edits are created in the order file, folder, last, which is also the Tab order the last
    // test walks through. The form has to be the active window before keys are sent, as focus and
    // shortcuts depend on it.
    BrowseEditKeys() {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(file = new FILESLE(&form, QStringLiteral("SLEEXTERNALVIEWER")));
        layout->addWidget(folder = new FOLDERSLE(&form, QStringLiteral("SLEBASEIMAGESFOLDER")));
        layout->addWidget(last = new QLineEdit(&form));
        auto* command = new QAction(&form);
        command->setShortcut(Qt::Key_F4);
        form.addAction(command);
        QObject::connect(command, &QAction::triggered, [this] { ++windowCommands; });
        form.resize(320, 120);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // An edit under test with what its chooser must look like: the file mode, and the name its
    // button announces.
    struct Edit {
        QLineEdit* edit;
        QAction* browse;
        QFileDialog::FileMode mode;
        QString name;
        QString pick;  // what the chooser is answered with
    };
    // Writes a real file first, because a chooser in ExistingFile mode accepts nothing that does
    // not exist. The folder edit is answered with the folder holding that file.
    std::vector<Edit> edits() {
        const QString program = chosen.write(QStringLiteral("aven"), "program");
        return {
            {file, file->browseAction(), QFileDialog::ExistingFile, QStringLiteral("Choose a file"), program},
            {folder, folder->browseAction(), QFileDialog::Directory, QStringLiteral("Choose a folder"), chosen.path()}};
    }

    // The form owns the three edits as their parent, so the plain pointers below stay valid as
    // long as it lives.
    QWidget form;
    FILESLE* file;
    FOLDERSLE* folder;
    QLineEdit* last;
    int windowCommands = 0;
    kvtest::TempFolder chosen;
    winlib::ModalScript script;
};

}  // namespace

TEST_F(BrowseEditKeys, F4AndAltDownOpenTheChooserAndFillTheEdit) {
    for (const Edit& e : edits()) {
        for (const Key& k : kKeys) {
            // Resets the recorded dialogs, so the count checked below belongs to this key alone.
            script.clear();
            e.edit->clear();
            e.edit->setFocus();
            QApplication::processEvents();
            QFileDialog::FileMode mode{};
            // The answer runs inside keyClick, while the chooser is open. It notes the mode for
            // the check afterwards, selects the path and accepts.
            script.onDialog([&](QDialog& d) {
                auto& chooser = static_cast<QFileDialog&>(d);
                mode = chooser.fileMode();
                chooser.selectFile(e.pick);
                return int(QDialog::Accepted);
            });
            QTest::keyClick(e.edit, k.key, k.mods);
            const std::string what =
                e.name.toStdString() + " key " + std::to_string(k.key) + " mods " + std::to_string(int(k.mods));
            // Stops the test on a wrong count, since the checks that follow mean nothing unless
            // the chooser was opened and answered.
            ASSERT_EQ(script.dialogs().size(), k.opens ? 1u : 0u) << what;
            if (!k.opens) continue;
            EXPECT_EQ(mode, e.mode) << what;
            // The edit shows the path with the platform's separators, whereas the chooser was
            // given it with forward slashes.
            EXPECT_EQ(e.edit->text(), QDir::toNativeSeparators(e.pick)) << what;
            EXPECT_TRUE(e.edit->hasFocus()) << what;
        }
    }
    // Plain F4 was pressed once in both browse edits, yet the form's F4 command never ran: the
    // edits kept the key for themselves.
    EXPECT_EQ(windowCommands, 0);
    // Elsewhere F4 is the window's again.
    last->setFocus();
    QTest::keyClick(last, Qt::Key_F4);
    EXPECT_EQ(windowCommands, 1);
}

TEST_F(BrowseEditKeys, ACancelledOrUnavailableChooserLeavesTheText) {
    for (const Edit& e : edits()) {
        script.clear();
        e.edit->setText(QStringLiteral("kept"));
        e.edit->setFocus();
        script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
        QTest::keyClick(e.edit, Qt::Key_F4);
        EXPECT_EQ(script.dialogs().size(), 1u);
        // With the action disabled the shortcut must do nothing, so the dialog count stays at the
        // 1 left by the cancelled F4, and the text survives both attempts.
        e.browse->setEnabled(false);
        QTest::keyClick(e.edit, Qt::Key_Down, Qt::AltModifier);
        EXPECT_EQ(script.dialogs().size(), 1u) << e.name.toStdString();
        EXPECT_EQ(e.edit->text(), QStringLiteral("kept"));
        e.browse->setEnabled(true);
    }
}

TEST_F(BrowseEditKeys, TabSkipsTheButtonWhoseNameSaysWhatItDoes) {
    for (const Edit& e : edits()) {
        QToolButton* button = browseButton(e.browse);
        ASSERT_NE(button, nullptr) << e.name.toStdString();
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        // Taking the button out of the focus chain must not cost the edit its own focus by Tab or
        // click.
        EXPECT_EQ(e.edit->focusPolicy(), Qt::StrongFocus);
        // The action's wording belongs to the button; the edit itself carries no accessible name
        // from it.
        EXPECT_TRUE(e.edit->accessibleName().isEmpty());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), e.name);
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("F4")));
    }
    // Two Tabs lead from file to folder to last; a button that took focus would be an extra stop
    // and fail the first check.
    file->setFocus();
    QTest::keyClick(file, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), folder);
    QTest::keyClick(folder, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
}
