/*
 * A line edit with a trailing button that opens a file dialog and writes the chosen path into the
 * text. A click, F4 and Alt+Down all trigger browse_, which runs PBFILESLE(); disabling browse_
 * turns off all three. The key test and the button set-up are free functions that FOLDERSLE uses
 * too.
 */
#include "ui/filesle.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QToolButton>

#include "ui/themepicture.h"
#include "winlib/modal.h"

namespace ui {

// The keypad flag is masked out because Qt can set it on arrow keys; the other modifiers must
// match exactly, so Shift+F4 is no chooser key.
bool isChooserKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
           (event.key() == Qt::Key_Down && mods == Qt::AltModifier);
}

// Call it after addAction(): the button is found only through the action's associated objects.
void describeBrowseButton(QAction* action, const QString& what) {
    action->setText(what);
    action->setToolTip(QObject::tr("%1 (F4)").arg(what));
    // The edit the action was added to is associated with it too; only its button is meant.
    for (QObject* o : action->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(o)) {
            button->setAccessibleName(what);
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
}

}  // namespace ui

FILESLE::FILESLE(QWidget* owner, const QString& name) : RIGHTSLE(owner, name) {
    browse_ = addAction(ui::themePicture(QStringLiteral("document-open"), 16), QLineEdit::TrailingPosition);
    ui::describeBrowseButton(browse_, tr("Choose a file"));
    connect(browse_, &QAction::triggered, this, &FILESLE::PBFILESLE);
}

bool FILESLE::event(QEvent* event) {
    // The edit keeps its keys even where a window shortcut uses them.
    if (event->type() == QEvent::ShortcutOverride && browse_->isEnabled() &&
        ui::isChooserKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent() then handles.
        event->accept();
        return true;
    }
    return RIGHTSLE::event(event);
}

void FILESLE::keyPressEvent(QKeyEvent* event) {
    if (ui::isChooserKey(*event) && browse_->isEnabled()) {
        event->accept();
        browse_->trigger();
        return;
    }
    RIGHTSLE::keyPressEvent(event);
}

void FILESLE::PBFILESLE() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QFileInfo current(text().trimmed());
    if (!text().trimmed().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // Cancelling leaves the text and the focus as they were.
    if (winlib::execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    setFocus(Qt::OtherFocusReason);
}
