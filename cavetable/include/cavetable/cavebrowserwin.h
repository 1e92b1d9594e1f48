#pragma once
// The cave table window, a sub-window of the main window: the grid of every cave over its own cave
// server and three link servers, the favourite-filter box, the quick-positioning edits, the
// navigation buttons, the filter and search buttons, a menu bar, a tool bar and the grid's context
// menu. Opening it rebuilds the application object's choice lists; closing it stores the order and
// the column layout, empties the thumbnail cache and makes its navigation-bar item usable again.
#include <QIcon>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tables/cavecolumns.h"
#include "ui/browserowner.h"
#include "ui/kelbrowser.h"
#include "ui/newdatawindow.h"

class CAVEMAINSRV;
class CAVEIMAGSRV;
class CAVETOPOSRV;
class CAVEDOCSSRV;
class DBSERVER;
class KELCOMBOBOX;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class SEARCHSLE;
namespace winlib {
class IniFile;
}

class CAVEBROWSERWIN : public NEWDATAWINDOW, public ui::BrowserOwner {
    Q_OBJECT
public:
    explicit CAVEBROWSERWIN(QWidget* owner);
    ~CAVEBROWSERWIN() override;

    // The data columns in their default order.
    using DataColumn = kv::CaveColumn;
    static const std::vector<DataColumn>& dataColumns();

    // False when a table could not be opened: the window ended itself and is never shown.
    bool opened() const { return opened_; }

    Q_INVOKABLE bool OPENCAVEMAINSRV();
    Q_INVOKABLE void OPENBROWSER();
    Q_INVOKABLE void TOONAANTALRECS();
    Q_INVOKABLE void SHOW();
    Q_INVOKABLE void CELLTOOLTIP(QObject* event);
    // The status icon of the server's record (the first icon at end of file), or none.
    QVariant GETPIX(DBSERVER& server) const;
    // The warning buttons.
    Q_INVOKABLE void PBCHECK1();
    Q_INVOKABLE void PBCHECK2();
    // The grid's key commands.
    Q_INVOKABLE void KEYCTRLA(QObject* event);
    Q_INVOKABLE void KEYCTRLDELETE(QObject* event);
    // The grid's context menu, by a right click or the keyboard: at the cell it names.
    Q_INVOKABLE bool CONTEXTMENU(QObject* event);

    // ---- sorting and grouping: the grid's caption and footer clicks (true)
    Q_INVOKABLE bool CAPTIONCLICK(QObject* event);
    Q_INVOKABLE bool FOOTERCLICK(QObject* event);
    // Groups by the column, or ends the grouping by it unless rebuild is on.
    Q_INVOKABLE void BUILDRECORDGROUP(const QString& field, bool rebuild);

    // ---- quick positioning, navigation, selection
    // The two search edits: the grid goes to the first cave whose number or name begins with the
    // edit's text (the text argument is not used: the edit's own text is read).
    Q_INVOKABLE void SLESEARCH(QObject* edit, const QString& text);
    Q_INVOKABLE void PBMENUGOTOP();
    Q_INVOKABLE void PBMENUGOPREVIOUS();
    Q_INVOKABLE void PBMENUGONEXT();
    Q_INVOKABLE void PBMENUGOBOTTOM();
    // Adds every row shown to the selection, then the cell-select notice.
    Q_INVOKABLE void SELECTALL();
    Q_INVOKABLE void OPENCAVEFROMMENU();

    // ---- opening caves: "U" the current cave, "C" an empty new cave, "K" a copy of the current one
    Q_INVOKABLE void CELLDOUBLECLICK(QObject* event);
    Q_INVOKABLE void OPENCAVEDETMAINWIN(const QString& mode);
    Q_INVOKABLE void PBINSERT();
    Q_INVOKABLE void PBCOPY();
    // The detail window: runs modally on the grid's server in the mode given; a save of a new cave
    // sets owner.ICREATEDRECNO. Empty: a read-only stand-in titled like the detail window.
    using DetailOpener = std::function<void(CAVEBROWSERWIN& owner, DBSERVER* server, const QString& mode)>;
    static void setDetailOpener(DetailOpener opener);

    // Works out again the caves shown: the filter expressions joined and applied, the groups rebuilt,
    // the selection cleared, the grid on its first row with the focus, the count redisplayed.
    Q_INVOKABLE void SETCAVEFILTER();
    // The favourite box: "..." removes both expressions, a name reads them from Filter.INI.
    Q_INVOKABLE void LISTBOXSELECT(QObject* control);
    // The filter window (modal); it sets the expressions and applies them itself.
    Q_INVOKABLE void PBFILTER();

    // ---- the selected caves: deleted with their links, printed, mailed, exported
    Q_INVOKABLE void PBDELETE();
    Q_INVOKABLE void PBAFDRUKKEN();
    Q_INVOKABLE void MAILEN();
    Q_INVOKABLE void PBTEXTEXPORT();
    // The super-search window, and the end of a super search (also the PBCHECK2 button).
    Q_INVOKABLE void PBSUPERSEARCH();
    Q_INVOKABLE void CANCELSUPERSEARCH();

    // The grid, also for the navigation buttons.
    KELBROWSER* BROWSER() const override { return ODCBROWSER; }

    // ---- servers, read by the windows opened from here
    std::unique_ptr<CAVEMAINSRV> ODBCAVEMAIN;
    std::unique_ptr<DBSERVER> ODBCAVEMAINTT;
    std::unique_ptr<CAVEIMAGSRV> ODBCAVEIMAG;
    std::unique_ptr<CAVETOPOSRV> ODBCAVETOPO;
    std::unique_ptr<CAVEDOCSSRV> ODBCAVEDOCS;
    std::shared_ptr<winlib::IniFile> OFILTERINI;

    bool LNEWRECORD = false;
    int ICREATEDRECNO = 0;
    std::vector<std::pair<QString, QString>> ACACORPREC;
    QString CBASICFILTEREXPR, CEXTRAFILTEREXPR, CFILTEREXPR, CSUPERSEARCHSTRING, CGROUPFIELDNAME;
    bool LSUPERSEARCHACTIVE = false;

    // ---- controls 100 to 116
    KELCOMBOBOX* ODCCBSAVEDFILTERS = nullptr;
    SEARCHSLE* ODCSLEPOSCANUMBER = nullptr;
    SEARCHSLE* ODCSLEPOSCANAME = nullptr;
    QPushButton* OCCPBGOTOP = nullptr;
    QPushButton* OCCPBSKIPPREVIOUS = nullptr;
    QPushButton* OCCPBSKIPNEXT = nullptr;
    QPushButton* OCCPBGOBOTTOM = nullptr;
    KELBROWSER* ODCBROWSER = nullptr;
    QPushButton* OCCPBCHECK1 = nullptr;
    QPushButton* OCCPBFILTER = nullptr;
    QPushButton* OCCPBCHECK2 = nullptr;
    QPushButton* OCCPBSUPERSEARCH = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QLabel* ODCFIXEDTEXT8 = nullptr;
    QLabel* ODCFIXEDTEXT9 = nullptr;

    QMenuBar* menuBar() const { return menuBar_; }
    QToolBar* toolBar() const { return toolBar_; }
    QMenu* contextMenu() const { return context_; }

    void setVisible(bool visible) override;

protected:
    void POSTINIT() override;
    void CLOSE() override;

private:
    void buildControls();
    void buildMenus();
    void fillFavourites();
    bool openFailed(const QString& server);
    // After New or Copy: the filters again, then the grid on the cave the detail window created.
    void takeCreatedCave();
    template <typename Click>
    bool gridClick(QObject* event, Click click);

    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* context_ = nullptr;
    std::vector<QIcon> status_;  // in the order X O * / ?
    QIcon link_;
    bool opened_ = true;
};
