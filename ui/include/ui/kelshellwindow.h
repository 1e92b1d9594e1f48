#pragma once
// Base of the program's main window: a splitter with a left pane (for the navigation bar) and the
// client area of sub-windows, a status bar with the items MEMORYAXIT and DYNINFOUSED refreshed each
// second until the close query, the registry of the open child windows, and centring on the screen.
// A command the window lacks is reported in its status bar rather than in a box.
#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "ui/commands.h"

class QLabel;
class QMdiArea;
class QSplitter;
class QTimer;

class KELSHELLWINDOW : public QMainWindow, public ui::CommandOwner {
    Q_OBJECT
public:
    explicit KELSHELLWINDOW(QWidget* owner = nullptr);
    ~KELSHELLWINDOW() override;

    QSplitter* splitter() const { return splitter_; }
    // Empty until the main window puts its navigation bar there.
    QWidget* leftPane() const { return leftPane_; }
    QMdiArea* clientArea() const { return clientArea_; }
    QLabel* statusItem(const QString& name) const;

    // Runs the post-initialisation once (before the first show): centring.
    void ensurePostInit();

    // The registry. Entries are guarded pointers: a window deleted without its close is simply
    // gone. Class names are the windows' own (not their bases'), compared without regard to case.
    void REGISTERCHILD(QWidget* window);
    void UNREGISTERCHILD(QWidget* window);
    int COUNTCHILD(const QString& className = QString()) const;
    QWidget* FIRSTCHILD(const QString& className) const;
    QWidget* LASTCHILD(const QString& className = QString()) const;
    // Sends each entry the end-window request, letting pending events through after each; a window
    // that refuses stays. True when none is left.
    Q_INVOKABLE bool CLOSECHILDREN();
    // When the window's COMMIT answers true, every other registered data window with a REFRESH
    // command gets REFRESH(window).
    void UPDATECHILDREN(QWidget* window);
    // Calls the command on every registered window that has it.
    void SENDTOCHILDREN(const QString& command);
    KELSHELLWINDOW* OPENCLIENTS(const QVariant& ignored = QVariant());
    // The live entries in registration order.
    std::vector<QWidget*> children() const;

    // The timer's work: "Obj.Unref: " and "Dyn.Mem.Bytes: " with the current figures.
    void updateStatusItems();
    bool statusTimerRunning() const;

    // The status-bar message; no box.
    void NOMETHOD(const QString& name) override;

    void setVisible(bool visible) override;

    // Every sub-window (not maximised or minimised) inside the client area; done whenever the
    // area changes size (the navigation bar widened, the main window made smaller).
    void keepChildrenInside();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void POSTINIT();
    // Asks nothing itself: stops the status timer and answers yes. A subclass calls it first; the
    // timer stays stopped whatever the answer.
    virtual bool QUERYCLOSE();
    void closeEvent(QCloseEvent* event) override;

private:
    void prune() const;
    mutable std::vector<QPointer<QWidget>> ACHILDREN;
    QSplitter* splitter_;
    QWidget* leftPane_;
    QMdiArea* clientArea_;
    QLabel* memoryItem_;
    QLabel* dynamicItem_;
    QTimer* timer_;
    bool postInitDone_ = false;
};

// Asks the window to end the way its class library would: ENDWINDOW when it has it, else close();
// true when the window closed.
namespace ui {
bool endWindow(QWidget* window);
// A data window: derived from NEWDATAWINDOW or NEWDATADIALOG.
bool isDataWindow(const QObject* window);
}  // namespace ui
