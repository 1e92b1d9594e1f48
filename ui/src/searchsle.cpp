#include "ui/searchsle.h"

#include <QAction>
#include <QMouseEvent>

#include "ui/themepicture.h"

SEARCHSLE::SEARCHSLE(QWidget* owner, const QString& name, bool upperCase) : RIGHTSLE(owner, name) {
    search_ = addAction(ui::themePicture(QStringLiteral("edit-find"), 16), QLineEdit::TrailingPosition);
    search_->setToolTip(tr("Search"));
    connect(search_, &QAction::triggered, this, &SEARCHSLE::SEARCH);
    if (upperCase) {
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
            const QString upper = t.toUpper();
            if (upper == t) return;
            const int caret = cursorPosition();
            setText(upper);
            setCursorPosition(caret);
        });
    }
}

void SEARCHSLE::mouseDoubleClickEvent(QMouseEvent* event) {
    RIGHTSLE::mouseDoubleClickEvent(event);
    SEARCH();
}
