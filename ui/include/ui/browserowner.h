#pragma once
// A window that answers BROWSER with its grid, so that controls on it (the navigation buttons) find
// the grid without code of the window's own.
class QObject;

namespace ui {

class NavigationGrid;

class BrowserOwner {
public:
    virtual ~BrowserOwner();
    // The window's grid; nullptr while it has none.
    virtual NavigationGrid* BROWSER() const = 0;
};

// The grid of the control's nearest ancestor that is a BrowserOwner; without one, the one grid of
// the control's window (ui::commandWindow); nullptr when there is none or more than one.
NavigationGrid* ownerBrowser(const QObject* control);

}  // namespace ui
