#include "ui/filesle.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/themepicture.h"
#include "winlib/modal.h"

FILESLE::FILESLE(QWidget* owner, const QString& name) : RIGHTSLE(owner, name) {
    browse_ = addAction(ui::themePicture(QStringLiteral("document-open"), 16), QLineEdit::TrailingPosition);
    browse_->setToolTip(tr("Choose a file"));
    connect(browse_, &QAction::triggered, this, &FILESLE::PBFILESLE);
}

void FILESLE::PBFILESLE() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QFileInfo current(text().trimmed());
    if (!text().trimmed().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (winlib::execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    setFocus(Qt::OtherFocusReason);
}
