#pragma once
// The grid kit's grid on QTableView: a model over a table server (DBSERVER, BDBSERVER) or the
// kit's array server; the current row is the server's record (the grid moves the server and
// follows code that moves it); columns bound to fields or computed; colour conditions; a selection
// kept as record numbers; frozen leading columns; the information area in place of the rows when
// there is no server, the server is not in use or there is no row (white on blue); events passed
// to the owner window by name only when it has the method.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTableView>

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ui/bcolorcondition.h"
#include "ui/bdatacolumn.h"
#include "ui/grouplevel.h"
#include "ui/navigationgrid.h"
#include "winlib/gridsource.h"

class BARRAYSERVER;
class DBSERVER;
class QLabel;

namespace ui {
class GridDelegate;
class GridFooter;
class GridModel;
class GridHeader;
class GridEvent;
}  // namespace ui

class BBROWSER : public QTableView, public ui::NavigationGrid {
    Q_OBJECT
public:
    // Situations of the information area.
    enum Info { INFONONE = 0, INFONOSERVER = 1, INFONOTUSED = 2, INFONOROWS = 3 };
    enum SelectionKind { SELECTIONSINGLE = 0, SELECTIONMULTIPLE = 1 };

    // owner: the window whose methods the events call (also the parent widget).
    explicit BBROWSER(QWidget* owner, int id = 0, const QPoint& pos = {}, const QSize& size = {});
    ~BBROWSER() override;

    // ---- server (none: nullptr); a server that goes first unbinds itself (the grid then has none)
    void USE(DBSERVER* server);
    void USE(BARRAYSERVER* server);
    bool USED() const;
    // On: the grid closes its server when it is destroyed or given another server.
    void setAUTOCLOSE(bool on) { autoClose_ = on; }
    bool AUTOCLOSE() const { return autoClose_; }
    winlib::GridSource* source() const { return source_.get(); }
    DBSERVER* dbServer() const { return dbServer_; }
    BARRAYSERVER* arrayServer() const { return arrayServer_; }

    // ---- columns
    // Adds (and opens) a column; position 1-based among the open columns, 0 at the end.
    BDATACOLUMN* ADDCOLUMN(std::unique_ptr<BDATACOLUMN> column, int position = 0);
    bool REMOVECOLUMN(const QString& name);
    BDATACOLUMN* GETCOLUMN(const QString& name) const;  // open or not, any case
    std::vector<BDATACOLUMN*> COLUMNLIST() const;  // every column, open or not
    const std::vector<BDATACOLUMN*>& COLUMNOPENLIST() const { return open_; }  // in display order
    // Closes every column (they stay known); TRUE is the kit's only argument.
    void CLEAR(bool keep = true);
    // Opens the named columns after the open ones, in order; unknown or open names are skipped.
    void OPENCOLUMN(const QStringList& names);
    bool OPENCOLUMN(BDATACOLUMN* column, int position = 0);
    bool CLOSECOLUMN(const QString& name);
    // To a 1-based position among the open columns.
    bool MOVECOLUMN(const QString& name, int position);
    int minimumColumnWidth() const { return 15; }
    // A column's width changed by the user's drag (n: its 1-based display position); the base
    // tells the owner's COLUMNRESIZE when it has one. TRUE.
    virtual bool COLUMNRESIZE(BDATACOLUMN* column, int n, int width);
    // BDATACOLUMN::SETINIWIDTH: nothing here; a grid that stores widths gives the stored one.
    virtual void applyIniWidth(BDATACOLUMN& column);

    // ---- rows
    int ROWCOUNT() const;  // records shown (header rows are none)
    int CURRENTROW() const;  // 1-based row of the view (a header row counts), 0 without rows
    Q_INVOKABLE bool GOTOP();
    Q_INVOKABLE bool GOBOTTOM();
    bool SKIP(int count = 1);  // never past the first or last row
    // Only to a record that is one of the rows.
    bool GOTO(int recno);
    Q_INVOKABLE void REFRESH();  // rows read again
    Q_INVOKABLE void RECALCULATE();  // layout again (widths, frozen part)
    Q_INVOKABLE void REDRAW();  // cells read again and painted
    // Nested, and carried over to a server given meanwhile. The last reset refreshes once when
    // the rows may have changed (a new server, a change the server held back, an array server);
    // otherwise it only reads the cells again and follows the server.
    void SUSPENDNOTIFICATION();
    void RESETNOTIFICATION();
    int recnoAt(int row) const;  // 0-based row
    ui::GridModel* gridModel() const { return model_; }

    // ---- look
    void SETINFO(int situation, const QString& text);
    QString infoText(int situation) const;
    int infoSituation() const;  // what is shown now (INFONONE: rows)
    QLabel* infoView() const { return info_; }
    void setEditable(bool on) { editable_ = on; }
    bool editable() const { return editable_; }
    // On (and editable): the text and number cells of columns that are not read-only are edited in
    // place, begun by a key or a click on the current cell. An edit or a check-box click goes to the
    // owner's CELLEDIT (the event's value: the text typed, or the logical) when it has one, which
    // writes it and sets handled when written; otherwise the server writes the field.
    void setAUTOEDIT(bool on);
    bool AUTOEDIT() const { return autoEdit_; }
    void setSelectedTextColour(const QColor& c) { selectedFore_ = c; }
    QColor selectedTextColour() const { return selectedFore_; }
    QColor selectedBackground() const { return selectedBack_; }
    void setSelectedBackground(const QColor& c) { selectedBack_ = c; }
    QFont captionFont() const;
    void setCaptionFont(const QFont& font);
    int CAPTIONHEIGHT() const;
    void setCAPTIONHEIGHT(int height);
    void addColorCondition(BCOLORCONDITION c);
    const std::vector<BCOLORCONDITION>& colorConditions() const { return conditions_; }
    // The footer line under the rows (its texts are the columns' FOOTER); 0 hides it.
    int FOOTERHEIGHT() const { return footerHeight_; }
    void setFOOTERHEIGHT(int height);
    QFont footerFont() const;
    void setFooterFont(const QFont& font);
    QWidget* footerView() const;
    // The title line above the captions; an empty text with height 0 hides it.
    QString TITLE() const;
    void setTITLE(const QString& text);
    void setTitleFont(const QFont& font);
    void setTitleColours(const QColor& foreground, const QColor& background);
    int TITLEHEIGHT() const { return titleHeight_; }
    void setTITLEHEIGHT(int height);
    QLabel* titleView() const { return title_; }
    // Leading columns that stay put when the grid scrolls sideways (n stays n when columns move).
    void setFreeze(int columns);
    int freeze() const { return freeze_; }
    QTableView* frozenView() const { return frozen_; }
    // Cell lines one pixel wide between columns and rows (on by default); inEmptyArea: continued
    // below the last row at the rows' height. Header rows of record groups draw their own lines.
    void setShowGrid(bool on);
    bool showGrid() const { return lines_; }
    void setGRIDINEMPTYAREA(bool on);
    bool GRIDINEMPTYAREA() const { return linesBelow_; }
    // The record selector: a narrow column at the left whose current row shows a triangle.
    void setENABLESELECTOR(bool on);
    bool ENABLESELECTOR() const { return selector_; }
    // Long texts wrapped inside their column, each row as high as its text (for short lists: every
    // row is measured).
    void setWRAPROWS(bool on);
    bool WRAPROWS() const { return wrap_; }
    // The rows' height (the default; header rows of groups have their own).
    int ROWHEIGHT() const;
    void setROWHEIGHT(int height);
    // Rows of variable height: above 0, each row is as high as the tallest of its cells that a
    // column measures (BDATACOLUMN::setCellHeight), at least ROWHEIGHT and at most this, in the
    // main and the frozen part alike; 0 (the default): every row ROWHEIGHT.
    int MAXROWHEIGHT() const { return maxRowHeight_; }
    void setMAXROWHEIGHT(int height);
    // Paints the cell lines over the main or the frozen view's cells (from their paint events).
    void paintCellLines(QTableView& view, const QRect& dirty);

    // ---- record groups: one level; header rows are no records (not counted, selected, numbered)
    void setGroupLevel(const GROUPLEVEL& level);
    void removeGroups();
    bool hasGroups() const;
    Q_INVOKABLE void COLLAPSEALL();
    Q_INVOKABLE void EXPANDALL();
    // Opens a closed header row or closes an open one (0-based row); false when no header.
    bool toggleGroup(int row);

    // ---- selection, as record numbers
    void setSelectionKind(SelectionKind kind);
    SelectionKind selectionKind() const { return kind_; }
    int SELECTIONROWCOUNT() const { return int(selected_.size()); }
    int SELECTIONFIRSTROW();  // record number of the first selected row, 0 without
    int SELECTIONNEXTROW();  // the next one, 0 at the end
    Q_INVOKABLE void SELECTALL();
    Q_INVOKABLE void SELECTIONREMOVE();  // nothing selected
    void SELECT(int recno, bool on = true);
    // The cell-select notice: the owner's CELLSELECT (when it has one) hears of a changed
    // selection; owners raise it themselves after changing it in code (select all).
    Q_INVOKABLE void CELLSELECT();
    bool isSelected(int recno) const { return selected_.count(recno) > 0; }

    // The owner whose methods the events call.
    QObject* owner() const;

    // ---- what the navigation buttons move
    bool navHasServer() const override { return USED(); }
    void navGoTop() override { GOTOP(); }
    void navGoBottom() override { GOBOTTOM(); }
    void navSkip(int count) override { SKIP(count); }
    QWidget* navFocusWidget() override { return this; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    friend class ui::GridModel;
    friend class BDATACOLUMN;
    void bind(std::unique_ptr<winlib::GridSource> source);
    void attach(std::unique_ptr<winlib::GridSource> source);
    void serverGone();
    void closeOwnServer(const void* next);
    void heard(DBSERVER::Notification what);
    void followServer();
    void applyColumns();  // model columns and widths from the open list
    void applyWidths();
    void columnChanged(BDATACOLUMN* column);
    void sectionResized(int logical, int oldSize, int newSize);
    void sectionMoved(int logical, int oldVisual, int newVisual);
    void updateInfo();
    void updateFrozen();
    void verticalRange();  // the vertical scroll range for the viewport as it is
    void selectRange(int fromRow, int toRow);
    void moveToRow(int row);
    void clickedCurrentRow(int row, Qt::KeyboardModifiers mods);
    bool fireEvent(const char* name, ui::GridEvent& event);
    void captionClicked(int section);
    void footerClicked(int section);
    void applyGroupRows();  // header rows spanned and sized in both views
    void applyRowHeights();  // measured rows sized in both views

    QObject* owner_;
    std::unique_ptr<winlib::GridSource> source_;
    DBSERVER* dbServer_ = nullptr;
    BARRAYSERVER* arrayServer_ = nullptr;
    winlib::Observation observation_;
    ui::GridModel* model_;
    ui::GridHeader* header_;
    ui::GridDelegate* delegate_ = nullptr;
    ui::GridFooter* footer_ = nullptr;
    QLabel* title_ = nullptr;
    int footerHeight_ = 0, titleHeight_ = 0;
    bool laying_ = false;  // margins being set by updateGeometries
    std::optional<GROUPLEVEL> level_;
    std::vector<std::unique_ptr<BDATACOLUMN>> columns_;
    std::vector<BDATACOLUMN*> open_;
    std::vector<BCOLORCONDITION> conditions_;
    QLabel* info_;
    QString infoTexts_[4];
    bool editable_ = false;
    bool autoEdit_ = false;
    QColor selectedFore_ = Qt::white, selectedBack_ = QColor(0, 120, 215);
    int freeze_ = 0;
    bool lines_ = true, linesBelow_ = false;
    bool autoClose_ = false, selector_ = false, wrap_ = false;
    int maxRowHeight_ = 0;
    QTableView* frozen_ = nullptr;
    SelectionKind kind_ = SELECTIONSINGLE;
    std::unordered_set<int> selected_;
    int anchorRow_ = -1;
    int walk_ = 0;  // next row of SELECTIONNEXTROW
    int suspended_ = 0;
    // The rows as read are not known to be the server's (a server given while suspended, an
    // array server that cannot tell); else they are as of rowsAt_ of DBSERVER::rowChanges().
    bool rowsStale_ = false;
    quint64 rowsAt_ = 0;
    bool rowsCurrent() const;
    bool moving_ = false;  // the grid itself moves the server
    bool following_ = false;  // the grid follows a move of the server
    Qt::KeyboardModifiers mods_ = {};  // of the key or click that moves the current row
    bool applying_ = false;  // widths set by code, not the user
};
