#pragma once
// The base of the four grid navigation buttons: an icon button that acts on the mouse only. The
// mouse-button press moves the grid of the owner window (found through BrowserOwner) when the grid
// has a server; a skip button then repeats, first after 500 ms and then every 75 ms, until the
// button is released. A go-to button gives the grid the focus at the release. A click, also by the
// keyboard (Space), calls no command of the owner and moves nothing.
#include <QTimer>

#include "ui/iconpushbutton.h"

namespace ui {

class NavigationGrid;

class NavButton : public ICONPUSHBUTTON {
    Q_OBJECT
public:
    enum class Move { Top, Previous, Next, Bottom };

    NavButton(Move move, QWidget* owner, const QString& id, QPoint origin, QSize size, const QString& caption);

    Move move() const { return move_; }
    bool repeats() const { return move_ == Move::Previous || move_ == Move::Next; }

    static constexpr int kFirstDelayMs = 500;
    static constexpr int kRepeatMs = 75;
    // Timer 1 waits for the first repeat, timer 2 repeats.
    bool timerRunning(int timer) const;
    // The seam of the two timers: what their tick does (also called by the timers themselves).
    void timerTick(int timer);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The owner's grid when it has a server, else nullptr.
    NavigationGrid* servedGrid() const;
    void stopTimers();

    Move move_;
    QTimer first_;
    QTimer repeat_;
};

}  // namespace ui
