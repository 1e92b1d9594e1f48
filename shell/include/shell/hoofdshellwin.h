#pragma once
// The main window: the navigation bar beside the client area, the File menu with Exit, a one-button
// tool bar and the status bar of its base. Every command of the navigation bar is a method here;
// the table upkeep is reached through it too. Closing asks first and ends the run cleanly.
#include <QString>

#include "ui/kelshellwindow.h"

class OUTLOOKBARDLG;
class QSessionManager;

class HOOFDSHELLWIN : public KELSHELLWINDOW {
    Q_OBJECT
public:
    explicit HOOFDSHELLWIN(QWidget* owner = nullptr);
    ~HOOFDSHELLWIN() override;

    // The navigation bar in the left pane (none before the post-initialisation).
    OUTLOOKBARDLG* outlookBar() const { return bar_; }

    // The navigation bar's commands.
    Q_INVOKABLE void OPENCAVEBROWSERWIN();
    Q_INVOKABLE void OPENTEXTWIZSTEP1WIN();
    Q_INVOKABLE void OPENIMPORTWIZWIN(const QString& file = QString());
    Q_INVOKABLE void OPENLANDCODESWIN();
    Q_INVOKABLE void OPENCORSYSWIN();
    Q_INVOKABLE void OPENPERSPECTWIN();
    Q_INVOKABLE void OPENTYPEENTRWIN();
    Q_INVOKABLE void OPENAUTOTYPEWIN();
    Q_INVOKABLE void OPENSAVERESTOREWIN();
    Q_INVOKABLE void ONCALLREINDEX();
    Q_INVOKABLE void OPENCONVERTLINKSWIN();
    Q_INVOKABLE void OPENWORKLINKSWIN();
    Q_INVOKABLE void OPENSETUPWIN();
    Q_INVOKABLE void OPENMANUAL();
    Q_INVOKABLE void OPENWHATSNEW();
    Q_INVOKABLE void OPENABOUTWIN();

    // The table upkeep.
    Q_INVOKABLE bool TESTCORRUPTION(const QString& dbfPath);
    Q_INVOKABLE bool CONVERTDBF(bool silent);
    Q_INVOKABLE bool CREATEKVFILEBACKUP();
    Q_INVOKABLE bool CHECKFILESPRESENCE();
    Q_INVOKABLE bool CREATEFILES();
    Q_INVOKABLE bool TESTALLFILESCORRUPTION();
    Q_INVOKABLE void CALLREINDEX();
    Q_INVOKABLE bool REFILLCOUNTRIES();
    Q_INVOKABLE bool REFILLCORSYS();
    Q_INVOKABLE bool IMPORTDEMOCAVE();
    Q_INVOKABLE void CREATEBACKUPONEXIT();
    Q_INVOKABLE bool CONVERTLINKS();
    Q_INVOKABLE bool CORRECTUPPERCASES();
    Q_INVOKABLE bool CONVERTLANGUAGEINPARMFILES();

    void CREATEOUTLOOKBAR();

    // The end of the session: the open windows' guards first (a dialog with unsaved input asks
    // before the run is marked as ended), then the confirmed close. False: the session goes on.
    bool sessionMayEnd(bool mayAsk);

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The confirmed close: asks (when asked to), closes the children, marks the run as ended
    // properly and makes the backup generation. False: the run goes on.
    bool confirmClose(bool ask);
    void commitData(QSessionManager& manager);
    void centreAndRun(QWidget* window);

    OUTLOOKBARDLG* bar_ = nullptr;
    bool confirmed_ = false;
};
