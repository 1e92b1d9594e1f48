#pragma once
// The list window of a code table: the codes in code order in a grid, Add, Delete, Close, the four
// navigation buttons and the red note. The four members differ only by their kv::codes::Member;
// each is a class of its own (its name is the window's name in Korvella.INI).
#include <memory>

#include "maintenance/codetables.h"
#include "ui/browserowner.h"
#include "ui/newdtadlgsizeable.h"

class DBSERVER;
class KELBROWSER;
class QLabel;
class QPushButton;

namespace kv {

class CodeListWindow : public NEWDTADLGSIZEABLE, public ui::BrowserOwner {
    Q_OBJECT
public:
    ~CodeListWindow() override;

    const codes::Member& codeMember() const { return member_; }
    // The window's own server (the grid's); nullptr before the opening and after the close.
    DBSERVER* codeServer() const { return server_.get(); }
    // False when the table could not be opened: the window ends at once.
    bool opened() const { return opened_; }

    KELBROWSER* ODCBROWSER = nullptr;
    QPushButton* OCCPBINSERT = nullptr;
    QPushButton* OCCPBDELETE = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QPushButton* OCCPBGOTOP = nullptr;
    QPushButton* OCCPBSKIPPREVIOUS = nullptr;
    QPushButton* OCCPBSKIPNEXT = nullptr;
    QPushButton* OCCPBGOBOTTOM = nullptr;
    bool LNEWRECORD = false;

    ui::NavigationGrid* BROWSER() const override;
    // The layout's size, which every opening starts at: wide enough for the note and the buttons.
    QSize sizeHint() const override;
    KELBROWSER* grid() const { return ODCBROWSER; }

    Q_INVOKABLE void PBINSERT();
    Q_INVOKABLE void CELLDOUBLECLICK(QObject* event);
    Q_INVOKABLE void PBDELETE();
    // A user's edit in a cell of the grid: checked, written under a record lock, or refused with a
    // box and the stored value kept. True when written.
    Q_INVOKABLE bool CELLEDIT(QObject* event);

    // The detail dialog on the current record (LNEWRECORD FALSE) or for a new code (TRUE), run
    // modally; the member's own command of its name calls it.
    void openDetail();
    // Opens the server and binds the grid; false after the error box.
    bool openCodeServer();

protected:
    CodeListWindow(QWidget* owner, codes::Kind kind);
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    void setVisible(bool visible) override;

private:
    void buildControls();

    const codes::Member& member_;
    std::unique_ptr<DBSERVER> server_;
    bool opened_ = false;
};

}  // namespace kv
