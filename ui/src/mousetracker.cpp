/*
 * Filters the events of the whole application and, on pointer movement over one window, calls
 * MOUSEEXIT on the object just left and MOUSEENTER on the one now under the pointer.
 */
#include "ui/mousetracker.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

#include "ui/commands.h"

namespace ui {

MouseTracker::MouseTracker(QWidget* window) : window_(window) { qApp->installEventFilter(this); }

void MouseTracker::track(QObject* under) {
    // A called handler may run events of its own, for example in a dialog; track() calls nested in
    // it are dropped.
    if (tracking_) return;
    tracking_ = true;
    if (under != current_.data()) {
        const QPointer<QObject> left = current_;
        if (left) callIfPresent(left, QStringLiteral("MOUSEEXIT"));
        current_ = under;
        if (under) callIfPresent(under, QStringLiteral("MOUSEENTER"));
    }
    tracking_ = false;
}

bool MouseTracker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseMove && t != QEvent::HoverMove && t != QEvent::Enter) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != window_ && !window_->isAncestorOf(w))) return false;
    // The object may belong to another window (one over ours).
    track(QApplication::widgetAt(QCursor::pos()));
    return false;
}

}  // namespace ui
