/*
 * Sets, reads and resets a control's background through its palette. setBackground() and
 * clearBackground() write the same roles, so the `button` flag given to one should be given to the
 * other.
 */
#include "ui/focuscolour.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

namespace ui {

namespace {
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
}

void setBackground(QWidget* control, const QColor& colour, bool button) {
    QPalette p = control->palette();
    // All three groups are written, so the colour stays when the window becomes inactive or the
    // control is disabled.
    for (QPalette::ColorGroup g : kGroups) {
        p.setColor(g, QPalette::Base, colour);
        if (button) p.setColor(g, QPalette::Button, colour);
    }
    control->setPalette(p);
}

QColor standardBackground(const QWidget* control) {
    return QApplication::palette(control).color(QPalette::Active, QPalette::Base);
}

QColor ownerBackground(const QWidget* control) {
    const QWidget* owner = control->parentWidget() ? control->parentWidget() : control;
    return owner->palette().color(QPalette::Active, QPalette::Window);
}

// Copies the parent's colours in rather than dropping the control's own entries, so a later change
// of the parent's palette needs another call.
void clearBackground(QWidget* control, bool button) {
    const QPalette inherited =
        control->parentWidget() ? control->parentWidget()->palette() : QApplication::palette(control);
    QPalette p = control->palette();
    for (QPalette::ColorGroup g : kGroups) {
        p.setColor(g, QPalette::Base, inherited.color(g, QPalette::Base));
        if (button) p.setColor(g, QPalette::Button, inherited.color(g, QPalette::Button));
    }
    control->setPalette(p);
}

QColor shownBackground(const QWidget* control) { return control->palette().color(QPalette::Active, QPalette::Base); }

void sendMouseMoveToSelf(QWidget* control) {
    QMouseEvent move(QEvent::MouseMove, QPointF(0, 0), control->mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Delivered at once, before returning, which is why the event can live on the stack; the real
    // pointer does not move.
    QCoreApplication::sendEvent(control, &move);
}

}  // namespace ui
