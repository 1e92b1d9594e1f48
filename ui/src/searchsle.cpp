/*
 * A RIGHTSLE with a search that starts from the trailing icon, a double click or Enter, all
 * through SEARCH.
 */
#include "ui/searchsle.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/themepicture.h"
#include "ui/uppercaseedit.h"

SEARCHSLE::SEARCHSLE(QWidget* owner, const QString& name, bool upperCase) : RIGHTSLE(owner, name) {
    search_ = addAction(ui::themePicture(QStringLiteral("edit-find"), 16), QLineEdit::TrailingPosition);
    search_->setToolTip(tr("Search"));
    connect(search_, &QAction::triggered, this, [this] { SEARCH(); });
    if (upperCase) ui::setUpperCaseEntry(this);
}

void SEARCHSLE::mouseDoubleClickEvent(QMouseEvent* event) {
    RIGHTSLE::mouseDoubleClickEvent(event);
    SEARCH();
}

void SEARCHSLE::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is let through. SEARCH is tested last
    // and runs for a plain Enter alone; if it returns false, the base class gets the key.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && SEARCH()) {
        event->accept();
        return;
    }
    RIGHTSLE::keyPressEvent(event);
}
