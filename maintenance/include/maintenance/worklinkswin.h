#pragma once
// The link maintenance window: every image, survey-data or document file link of the database in
// one grid (red when its file is missing), and a run that moves, copies or only re-points the
// selected links to a destination folder.
#include <memory>

#include "ui/browserowner.h"
#include "ui/kelbrowser.h"
#include "ui/newdtadlgsizeable.h"

class DBSERVER;
class FOLDERSLE;
class ICONPUSHBUTTON;
class QGroupBox;
class QLabel;
class QRadioButton;
class SEFIXEDTEXT;

namespace kv {
struct LinkKind;
}

class WORKLINKSWIN : public NEWDTADLGSIZEABLE, public ui::BrowserOwner {
    Q_OBJECT
public:
    explicit WORKLINKSWIN(QWidget* owner);
    ~WORKLINKSWIN() override;

    Q_INVOKABLE void OPENLINKSSRV();
    Q_INVOKABLE void OPENLINKSBROWSER();
    Q_INVOKABLE bool TESTLINK();
    Q_INVOKABLE void CELLDOUBLECLICK(QObject* event);
    // Nothing opens: the links have no detail window of their own.
    Q_INVOKABLE void OPENLINKSDETWIN() {}
    Q_INVOKABLE void PBSELECTALL();
    Q_INVOKABLE void PBSTART();
    KELBROWSER* BROWSER() const override { return ODCBROWSER; }

    // The kind of the pressed radio button (nullptr when none is).
    const kv::LinkKind* pressedKind() const;
    // The kind's list server and cave server (nullptr while not made).
    DBSERVER* listServer(const kv::LinkKind& kind) const;
    DBSERVER* caveServer(const kv::LinkKind& kind) const;
    // The pressed kind's servers are open and the grid shows them.
    bool kindOpen() const { return kindOpen_; }

    KELBROWSER* ODCBROWSER = nullptr;
    ICONPUSHBUTTON *OCCPBGOTOP = nullptr, *OCCPBSKIPPREVIOUS = nullptr, *OCCPBSKIPNEXT = nullptr,
                   *OCCPBGOBOTTOM = nullptr;
    QGroupBox* ODCRBGCHOICE = nullptr;
    QRadioButton *OCCRBIMAGES = nullptr, *OCCRBTOPO = nullptr, *OCCRBDOCS = nullptr;
    QGroupBox* ODCRBGACTIE = nullptr;
    QRadioButton *OCCRBMOVE = nullptr, *OCCRBCOPY = nullptr, *OCCRBUPDATE = nullptr;
    ICONPUSHBUTTON* OCCPBSELECTALL = nullptr;
    FOLDERSLE* ODCSLESAVECOPYPATH = nullptr;
    ICONPUSHBUTTON *OCCPBSTART = nullptr, *OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT2 = nullptr;
    QLabel* ODCFIXEDTEXT3 = nullptr;
    std::unique_ptr<DBSERVER> ODBCAVEIMAG, ODBCAVETOPO, ODBCAVEDOCS, ODBCAVEMAINI, ODBCAVEMAINT, ODBCAVEMAIND;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    std::unique_ptr<DBSERVER>& listSlot(const kv::LinkKind& kind);
    std::unique_ptr<DBSERVER>& caveSlot(const kv::LinkKind& kind);
    // A kind that cannot be shown: no rows, the no-table text, no run.
    void showNoKind();
    void fitLastColumn();

    bool kindOpen_ = false;
};
