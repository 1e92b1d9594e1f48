/*
 * The folder counterpart of FILESLE: a line edit whose trailing button, F4 or Alt+Down triggers
 * browse_, and PBFOLDERSLE() writes the chosen folder into the text. A disabled browse_ leaves the
 * keys to RIGHTSLE.
 */
#include "ui/foldersle.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>

#include "ui/filesle.h"
#include "ui/themepicture.h"
#include "winlib/modal.h"

FOLDERSLE::FOLDERSLE(QWidget* owner, const QString& name) : RIGHTSLE(owner, name) {
    browse_ = addAction(ui::themePicture(QStringLiteral("folder-open"), 16), QLineEdit::TrailingPosition);
    ui::describeBrowseButton(browse_, tr("Choose a folder"));
    connect(browse_, &QAction::triggered, this, &FOLDERSLE::PBFOLDERSLE);
}

bool FOLDERSLE::event(QEvent* event) {
    // Without this a window shortcut on the same key would run, and keyPressEvent() would not see
    // it.
    if (event->type() == QEvent::ShortcutOverride && browse_->isEnabled() &&
        ui::isChooserKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return RIGHTSLE::event(event);
}

void FOLDERSLE::keyPressEvent(QKeyEvent* event) {
    if (ui::isChooserKey(*event) && browse_->isEnabled()) {
        event->accept();
        browse_->trigger();
        return;
    }
    RIGHTSLE::keyPressEvent(event);
}

void FOLDERSLE::PBFOLDERSLE() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The dialog opens inside the current folder; with a blank text it keeps its own starting
    // place.
    if (!text().trimmed().isEmpty()) dialog.setDirectory(text().trimmed());
    if (winlib::execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    setFocus(Qt::OtherFocusReason);
}
