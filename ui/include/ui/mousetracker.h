#pragma once
// Tracks the object under the mouse for one window: when it changes, the old one's MOUSEEXIT runs
// (only if it has that command), then the new one's MOUSEENTER. A step that starts while another
// runs (a handler that dispatches mouse events) is skipped.
#include <QObject>
#include <QPointer>

class QWidget;

namespace ui {

class MouseTracker : public QObject {
    Q_OBJECT
public:
    // Follows the mouse over the window and everything inside it.
    explicit MouseTracker(QWidget* window);

    // One step with the object now under the mouse (none: nothing of ours).
    void track(QObject* under);
    QObject* current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QPointer<QObject> current_;  // OMOUSEOBJECT; an object deleted meanwhile counts as none
    bool tracking_ = false;  // LMOUSETRACKING
};

}  // namespace ui
