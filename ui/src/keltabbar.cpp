/*
 * Lets the tab control decide before the bar does: keys and presses go to takeKey and
 * takeMousePress first, and QTabBar sees them only when those return false. Which tabs are
 * disabled is asked of the control whenever a tab is styled; the bar itself stores only the
 * padding.
 */
#include "keltabbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QWheelEvent>

#include "ui/keltabcontrol.h"

namespace ui {

KelTabBar::KelTabBar(KELTABCONTROL* control, QWidget* parent) : QTabBar(parent), control_(control) {}

void KelTabBar::setPadding(int horizontal, int vertical) {
    padX_ = std::max(0, horizontal);
    padY_ = std::max(0, vertical);
    updateGeometry();
    update();
}

void KelTabBar::initStyleOption(QStyleOptionTab* option, int tabIndex) const {
    QTabBar::initStyleOption(option, tabIndex);
    // Only the drawing option changes. Qt still counts the tab as enabled, so the press and key
    // handlers have to keep the user off it.
    if (!control_->ISENABLED(control_->symbolAt(tabIndex)).value_or(true))
        option->state &= ~QStyle::State_Enabled;  // the style draws the text grey
}

// Padding counts on both sides: setPadding(6, 3) adds 12 to the width and 6 to the height.
QSize KelTabBar::tabSizeHint(int index) const { return QTabBar::tabSizeHint(index) + QSize(2 * padX_, 2 * padY_); }

void KelTabBar::keyPressEvent(QKeyEvent* event) {
    if (control_->takeKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

void KelTabBar::mousePressEvent(QMouseEvent* event) {
    if (control_->takeMousePress(event->position().toPoint(), event->button())) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

// Qt delivers the second press of a fast pair as a double click, so the test for disabled tabs is
// needed here too.
void KelTabBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (control_->takeMousePress(event->position().toPoint(), event->button())) {
        event->accept();
        return;
    }
    QTabBar::mouseDoubleClickEvent(event);
}

// The wheel does not page through the tabs: it could land on a disabled one.
void KelTabBar::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace ui
