#pragma once
// The small topmost progress dialog of a run over records: a message line, the main bar, an
// optional sub bar and Abort, which the run polls through OK.
//
// Protocol: create it (no owner, no sub bar); CAPTION, SUBTITLE, BARPOSN 0, BARTOTAL the record
// count; SHOW; per record stop when OK is false, else work and UPDATEBAR(1); at the end DESTROY.
// It has no close box and ignores Escape: only its creator ends it (and deletes the object).
#include <QDialog>
#include <QPointer>
#include <cstdint>

#include "ui/commands.h"

#include "ui/kelprogressbar.h"
class QLabel;
class QPushButton;

class KELPROGWIN : public QDialog, public ui::CommandOwner {
    Q_OBJECT
public:
    explicit KELPROGWIN(QWidget* owner = nullptr, bool subBar = false);

    bool OK = true;  // false once the user pressed Abort

    void setCAPTION(const QString& caption) { setWindowTitle(caption); }
    // The message line; then lets the pending events through once.
    void setSUBTITLE(const QString& text);
    void setBARTOTAL(std::uint32_t total);
    void setBARPOSN(std::uint32_t posn);
    void setBARSUBTOTAL(std::uint32_t total);
    void setBARSUBPOSN(std::uint32_t posn);
    Q_INVOKABLE void UPDATEBAR(std::uint32_t n);
    Q_INVOKABLE void UPDATESUB(std::uint32_t n);
    // Shows the window, then lets the pending events through once.
    void SHOW();
    void DESTROY();
    // The Abort button's command.
    Q_INVOKABLE void ABORTBUTTON();

    KELPROGRESSBAR* PROGBAR() const { return bar_; }
    KELPROGRESSBAR* PROGSUBBAR() const { return subBar_; }  // none unless asked for
    QPushButton* abortButton() const { return abort_; }
    QString SUBTITLE() const;

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* message_;
    QPushButton* abort_;
    KELPROGRESSBAR* bar_;
    QPointer<KELPROGRESSBAR> subBar_;
    bool destroyed_ = false;
};
