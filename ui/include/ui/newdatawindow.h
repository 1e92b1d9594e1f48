#pragma once
// Base of the data-bound forms (the cave table window, tab pages, wizard pages). Owned by the main
// window it becomes a sub-window of its client area and enters its registry; owned by another
// window it is a top-level window of its own (or a page placed by its owner).
// The form's controls go into form(), inside the form frame, which scrolls unless ALLOWSCROLL(false).
#include <QWidget>

#include "ui/basewindow.h"

class QMdiSubWindow;
class QScrollArea;

class NEWDATAWINDOW : public QWidget, public ui::BaseWindow {
    Q_OBJECT
public:
    explicit NEWDATAWINDOW(QWidget* owner = nullptr);
    ~NEWDATAWINDOW() override;

    QWidget* form() const { return form_; }
    QScrollArea* formFrame() const { return frame_; }
    // The sub-window of the main window's client area that holds it, or none.
    QMdiSubWindow* subWindow() const;

    // The form frame's scroll switch.
    bool ALLOWSCROLL(bool allow);

    // The end-window request: closes the window (its sub-window too); true when it closed.
    Q_INVOKABLE bool ENDWINDOW();
    Q_INVOKABLE void PRINTSCREEN();
    // Every status check passes.
    Q_INVOKABLE bool CHECKSTATUS() { return true; }
    Q_INVOKABLE void SETWINDOWNONCLOSEABLE();
    Q_INVOKABLE void SETWINDOWCLOSEABLE();
    // Fixed border and no maximise box; position, size and stacking kept.
    Q_INVOKABLE void SETWINDOWNONSIZABLE();

    void setVisible(bool visible) override;

protected:
    // The tab-page look: background of the 3-D face colour, read now.
    void POSTINIT() override;
    void closeEvent(QCloseEvent* event) override;
    // Inside a sub-window it is shown with its parent, without a setVisible of its own.
    void showEvent(QShowEvent* event) override;

private:
    QScrollArea* frame_;
    QWidget* form_;
};
