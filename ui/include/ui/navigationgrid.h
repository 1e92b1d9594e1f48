#pragma once
// What the navigation buttons use of a grid. The grid implements it (forwarding to its own
// GOTOP, GOBOTTOM and SKIP, which handle the ends of the table).
class QWidget;

namespace ui {

class NavigationGrid {
public:
    virtual ~NavigationGrid();
    // A server is bound to the grid; without one the buttons do nothing.
    virtual bool navHasServer() const = 0;
    virtual void navGoTop() = 0;
    virtual void navGoBottom() = 0;
    virtual void navSkip(int count) = 0;
    // The widget that gets the keyboard focus after a go-to button (the grid's window).
    virtual QWidget* navFocusWidget() = 0;
};

}  // namespace ui
