#include "ui/navbutton.h"

#include <QMouseEvent>

#include "ui/browserowner.h"
#include "ui/commands.h"
#include "ui/navigationgrid.h"

namespace ui {

NavigationGrid::~NavigationGrid() = default;
BrowserOwner::~BrowserOwner() = default;

NavigationGrid* ownerBrowser(const QObject* control) {
    for (QObject* o = control ? control->parent() : nullptr; o; o = o->parent())
        if (auto* owner = dynamic_cast<BrowserOwner*>(o)) return owner->BROWSER();
    // A window that does not say which grid is its own: the only one it holds.
    QObject* window = commandWindow(control);
    if (!window) return nullptr;
    NavigationGrid* found = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        auto* grid = dynamic_cast<NavigationGrid*>(w);
        if (!grid) continue;
        if (found) return nullptr;
        found = grid;
    }
    return found;
}

NavButton::NavButton(Move move, QWidget* owner, const QString& id, QPoint origin, QSize size, const QString& caption)
    : ICONPUSHBUTTON(owner, id, origin, size, caption), move_(move) {
    // The owner windows have no command named after these buttons: a click must not ask for one.
    disconnect(this, &QAbstractButton::clicked, this, nullptr);
    keepOwnWiring(this);
    first_.setSingleShot(true);
    first_.setInterval(kFirstDelayMs);
    repeat_.setInterval(kRepeatMs);
    connect(&first_, &QTimer::timeout, this, [this] { timerTick(1); });
    connect(&repeat_, &QTimer::timeout, this, [this] { timerTick(2); });
}

NavigationGrid* NavButton::servedGrid() const {
    NavigationGrid* grid = ownerBrowser(this);
    return grid && grid->navHasServer() ? grid : nullptr;
}

bool NavButton::timerRunning(int timer) const {
    return timer == 1 ? first_.isActive() : timer == 2 ? repeat_.isActive() : false;
}

void NavButton::stopTimers() {
    first_.stop();
    repeat_.stop();
}

void NavButton::timerTick(int timer) {
    if (timer == 1) {
        first_.stop();
        repeat_.start();
    } else if (timer == 2) {
        if (NavigationGrid* grid = servedGrid()) grid->navSkip(move_ == Move::Previous ? -1 : 1);
    }
}

void NavButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (NavigationGrid* grid = servedGrid()) {
            switch (move_) {
                case Move::Top: grid->navGoTop(); break;
                case Move::Bottom: grid->navGoBottom(); break;
                case Move::Previous:
                case Move::Next:
                    grid->navSkip(move_ == Move::Previous ? -1 : 1);
                    repeat_.stop();
                    first_.start();
                    break;
            }
        }
    }
    // The pressed look (and the focus a click gives) as for any button.
    QAbstractButton::mousePressEvent(event);
}

void NavButton::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (repeats()) {
        stopTimers();
    } else if (NavigationGrid* grid = servedGrid()) {
        if (QWidget* w = grid->navFocusWidget()) w->setFocus(Qt::MouseFocusReason);
    }
}

// A button hidden or disabled while held never sees its release: the repeat must end anyway.
void NavButton::hideEvent(QHideEvent* event) {
    stopTimers();
    ICONPUSHBUTTON::hideEvent(event);
}

void NavButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) stopTimers();
    if (event->type() == QEvent::ToolTipChange && accessibleName().isEmpty()) setAccessibleName(toolTip());
    ICONPUSHBUTTON::changeEvent(event);
}

}  // namespace ui
