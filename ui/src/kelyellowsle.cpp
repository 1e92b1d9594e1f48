/*
 * A line edit that turns yellow while it has the focus and takes its owner's background once it is
 * disabled itself.
 */
#include "ui/kelyellowsle.h"

#include <QFocusEvent>

#include "ui/focuscolour.h"

KELYELLOWSLE::KELYELLOWSLE(QWidget* owner, const QString& name) : QLineEdit(owner) {
    if (!name.isEmpty()) setObjectName(name);
}

void KELYELLOWSLE::DISABLE() { setEnabled(false); }

void KELYELLOWSLE::focusInEvent(QFocusEvent* event) {
    ui::setBackground(this, ui::focusYellow());
    QLineEdit::focusInEvent(event);
}

void KELYELLOWSLE::focusOutEvent(QFocusEvent* event) {
    // An edit disabled while it has the focus loses the focus too; it must not get the standard
    // colour then, since changeEvent gives it the owner's.
    if (isEnabled()) ui::setBackground(this, ui::standardBackground(this));
    ui::sendMouseMoveToSelf(this);
    QLineEdit::focusOutEvent(event);
}

void KELYELLOWSLE::changeEvent(QEvent* event) {
    // Only the edit's own disabling takes the owner's look; a disabled window around it does not.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && testAttribute(Qt::WA_ForceDisabled)) {
        ui::setBackground(this, ui::ownerBackground(this));
        update();
    }
    QLineEdit::changeEvent(event);
}
