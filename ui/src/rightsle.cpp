/*
 * A line edit that can select its text when it gains the focus and can send commands to its owner
 * window.
 */
#include "ui/rightsle.h"

#include <QFocusEvent>
#include <QMetaObject>

#include "ui/ownercommand.h"

RIGHTSLE::RIGHTSLE(QWidget* owner, const QString& name) : KELYELLOWSLE(owner, name) { POSTINIT(); }

void RIGHTSLE::POSTINIT() {
    focusSelect_ = 0;
    obeyFocus_ = true;
}

void RIGHTSLE::focusInEvent(QFocusEvent* event) {
    KELYELLOWSLE::focusInEvent(event);
    if (focusSelect_ == 0 && (obeyFocus_ || text().isEmpty())) {
        // Queued: a click that brought the focus places its caret first.
        QMetaObject::invokeMethod(
            this, [this] { selectAll(); }, Qt::QueuedConnection);
    }
}

bool RIGHTSLE::callOwner(const char* command) {
    // The command receives this control and its current text, so it needs two matching parameters.
    return ui::callOwnerCommand(this, command, {QVariant::fromValue<QObject*>(this), text()});
}
