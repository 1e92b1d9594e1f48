#include "ui/foldersle.h"

#include <QAction>
#include <QFileDialog>

#include "ui/themepicture.h"
#include "winlib/modal.h"

FOLDERSLE::FOLDERSLE(QWidget* owner, const QString& name) : RIGHTSLE(owner, name) {
    browse_ = addAction(ui::themePicture(QStringLiteral("folder-open"), 16), QLineEdit::TrailingPosition);
    browse_->setToolTip(tr("Choose a folder"));
    connect(browse_, &QAction::triggered, this, &FOLDERSLE::PBFOLDERSLE);
}

void FOLDERSLE::PBFOLDERSLE() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!text().trimmed().isEmpty()) dialog.setDirectory(text().trimmed());
    if (winlib::execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    setFocus(Qt::OtherFocusReason);
}
