#pragma once
// What the window bases add to their Qt window kind, the same for all of them: registration with
// the main window when it is the owner (and removal at every close), the two public flags, mouse
// tracking, post-initialisation once before the first show, printing, the close switch, and the
// error box for a command the window lacks.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/commands.h"

class KELSHELLWINDOW;

namespace ui {

class MouseTracker;

class BaseWindow : public CommandOwner {
public:
    ~BaseWindow() override;
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    bool LSETTINGUPWINDOW = false;  // set by a subclass while it builds; the bases never read it
    bool LCLOSEASKED = false;  // set by a subclass once its close was asked

    // The owner window given at construction.
    QWidget* owner() const { return owner_; }
    // The main window the window is registered with; none when the owner is something else.
    KELSHELLWINDOW* shell() const;
    // Runs the post-initialisation once: bound commands of the controls, then POSTINIT. The bases
    // call it just before the first show; a test may call it earlier.
    void ensurePostInit();
    bool postInitDone() const { return postInitDone_; }
    MouseTracker& mouseTracker() const { return *tracker_; }
    // False after SETWINDOWNONCLOSEABLE: the title bar's close and the window manager's close are
    // refused; the window's own ENDWINDOW still closes it.
    bool closeable() const { return closeable_; }

protected:
    BaseWindow(QWidget* self, QWidget* owner);

    // The subclass's post-initialisation (call the base's first).
    virtual void POSTINIT() {}
    // Asked before every close; false keeps the window open.
    virtual bool QUERYCLOSE() { return true; }
    // Runs once, when the window closes.
    virtual void CLOSE() {}

    // The close path of the bases: QUERYCLOSE, then unregistration and CLOSE (once). False: refused.
    bool closing();
    // Prints the window's picture on GLOOPRINTDEV, or on the default printer when it is valid.
    void printWindow();
    void setCloseable(bool closeable);
    // A title-bar close refused by the close switch.
    bool refuses(bool spontaneous) const { return spontaneous && !closeable_; }

private:
    QWidget* self_;
    QPointer<QWidget> owner_;
    QPointer<KELSHELLWINDOW> shell_;
    std::unique_ptr<MouseTracker> tracker_;
    bool postInitDone_ = false;
    bool closed_ = false;
    bool closeable_ = true;
};

}  // namespace ui
