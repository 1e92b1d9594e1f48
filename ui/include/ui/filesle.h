#pragma once
// The kit's file edit: a button inside the edit (the kit's PBFILESLE) opens the file dialog and puts
// the chosen file into the edit. The button's action has no object name, so the window's commands
// never bind it. As in a combo box, F4 or Alt+Down opens the dialog from the keyboard and the button
// stays out of the Tab chain: one Tab stop per field; the button's accessible name says what it does.
#include "ui/rightsle.h"

class QAction;
class QKeyEvent;

class FILESLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit FILESLE(QWidget* owner = nullptr, const QString& name = {});

    QAction* browseAction() const { return browse_; }
    void PBFILESLE();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* browse_;
};

namespace ui {

// F4 or Alt+Down: the combo-box keys that open the chooser of a browse edit.
bool isChooserKey(const QKeyEvent& event);
// The browse button inside the edit: its text, tool tip and accessible name from `what`, out of the
// Tab chain.
void describeBrowseButton(QAction* action, const QString& what);

}  // namespace ui
