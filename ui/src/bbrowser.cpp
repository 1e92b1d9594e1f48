/*
 * Shows the records of a server as a table with movable columns, record groups, a title, a footer
 * and frozen columns. USE wraps a server in a GridSource, attach observes it, and the model turns
 * its records into rows that this view and the frozen overlay both paint. Control runs both ways:
 * a move in the grid goes through currentChanged to the server, while a server notification goes
 * through heard to followServer. The flags moving_ and following_ keep one direction from setting
 * off the other. Selection is a set of record numbers, apart from Qt's own, and user actions reach
 * the owner as named commands through fireEvent.
 */
#include "ui/bbrowser.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "griddelegate.h"
#include "gridfooter.h"
#include "gridheader.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "winlib/barrayserver.h"
#include "winlib/dbserversource.h"

namespace {

// The frozen part's view: the grid's cell lines over its cells as over the main view's. Its rows
// follow the main view's vertical position, which alone decides it: the frozen part's own range
// may lag behind after new rows (a refresh, a group opened), so it takes the position again
// whenever its range is worked out anew; the wheel over it scrolls the main view.
class FrozenView : public QTableView {
public:
    explicit FrozenView(BBROWSER& grid) : QTableView(&grid), grid_(grid) {
        setAutoScroll(false);  // the current cell is scrolled to by the main view
        connect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, [this] { follow(); });
        connect(grid_.verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this] { follow(); });
        connect(grid_.verticalScrollBar(), &QAbstractSlider::rangeChanged, this, [this] { follow(); });
    }

    void follow() {
        QScrollBar* own = verticalScrollBar();
        const int value = grid_.verticalScrollBar()->value();
        // setValue limits the value to the bar's range: with an own maximum of 40 and the main
        // view at 45, the frozen rows would stop five steps short.
        if (value > own->maximum()) own->setMaximum(value);  // its own layout catches up later
        own->setValue(value);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QTableView::paintEvent(event);
        grid_.paintCellLines(*this, event->rect());
    }
    void updateGeometries() override {
        QTableView::updateGeometries();
        follow();
    }
    // Sent to the main viewport, whose scroll bar then moves and brings this view along through
    // follow().
    void wheelEvent(QWheelEvent* event) override { QCoreApplication::sendEvent(grid_.viewport(), event); }

private:
    BBROWSER& grid_;
};

}  // namespace

// The header, footer and delegate get a reference to this grid and ask it for what they show. From
// here on, model column i, header section i and open_[i] are meant to be the same column; the
// slots connected below index open_ with the section number and depend on that.
BBROWSER::BBROWSER(QWidget* owner, int id, const QPoint& pos, const QSize& size)
    : QTableView(owner),
      owner_(owner),
      model_(new ui::GridModel(*this)),
      header_(new ui::GridHeader(*this, this)),
      info_(new QLabel(viewport())) {
    if (id != 0) setProperty("controlId", id);
    if (!size.isEmpty()) setGeometry(QRect(pos, size));
    setHorizontalHeader(header_);
    setModel(model_);
    delegate_ = new ui::GridDelegate(*this, this);
    setItemDelegate(delegate_);
    footer_ = new ui::GridFooter(*this, this);
    footer_->hide();
    connect(footer_, &ui::GridFooter::clicked, this, &BBROWSER::footerClicked);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setAutoFillBackground(true);
    title_->setAlignment(Qt::AlignCenter);
    title_->hide();
    // The footer follows the captions' widths, order and sideways scroll.
    connect(header_, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, footer_, qOverload<>(&QWidget::update));
    setSelectionMode(QAbstractItemView::NoSelection);  // the selection is kept as record numbers
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The cell lines are painted by the grid itself (paintCellLines).
    QTableView::setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Latin cave names need no text shaping; without it a page of cells paints in half the time
    // (scripts that need shaping are still shaped).
    QFont cells = font();
    cells.setStyleStrategy(QFont::StyleStrategy(cells.styleStrategy() | QFont::PreferNoShaping));
    setFont(cells);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font set just above: a font 15 pixels high gives rows of 21.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    header_->setMinimumSectionSize(minimumColumnWidth());
    // The last section fills the rest of the width, so its size on screen can differ from the
    // column's WIDTH(). sectionResized therefore does not store every size it is told.
    header_->setStretchLastSection(true);
    header_->setSectionsMovable(true);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header_, &QHeaderView::sectionResized, this, &BBROWSER::sectionResized);
    connect(header_, &QHeaderView::sectionMoved, this, &BBROWSER::sectionMoved);
    connect(header_, &QHeaderView::sectionClicked, this, &BBROWSER::captionClicked);

    info_->setAlignment(Qt::AlignCenter);
    info_->setWordWrap(true);
    info_->setAutoFillBackground(true);
    // White on blue whatever the style and the viewport's palette.
    info_->setStyleSheet(QStringLiteral("QLabel { background-color: #0000FF; color: #FFFFFF; }"));
    updateInfo();
}

BBROWSER::~BBROWSER() {
    // The observation ends before the server is closed, so that nothing the closing sets off is
    // reported to a grid that is being destroyed.
    observation_.reset();
    closeOwnServer(nullptr);
    // Hidden while the columns still exist: a shown top-level grid is closed by QWidget's
    // destructor, whose hiding asks the caption line for sizes from columns already gone.
    hide();
}

QObject* BBROWSER::owner() const { return owner_; }

// ---- server ------------------------------------------------------------------------------------

void BBROWSER::closeOwnServer(const void* next) {
    // AUTOCLOSE: the server given up is closed, unless it is given again.
    if (!autoClose_) return;
    // Compared by address. With a null next, as from the destructor, whichever server is held gets
    // closed.
    if (dbServer_ && dbServer_ != next) dbServer_->CLOSE();
    if (arrayServer_ && arrayServer_ != next) arrayServer_->CLOSE();
}

// The old server is closed while the grid still observes it; bind then drops the observation and
// replaces the source. A null server leaves the grid without a source, which updateInfo shows as a
// situation of its own.
void BBROWSER::USE(DBSERVER* server) {
    closeOwnServer(server);
    dbServer_ = server;
    arrayServer_ = nullptr;
    bind(server ? std::make_unique<winlib::DbServerSource>(*server) : nullptr);
}

void BBROWSER::USE(BARRAYSERVER* server) {
    closeOwnServer(server);
    dbServer_ = nullptr;
    arrayServer_ = server;
    // A non-owning handle: the array server lives with its window.
    class Ref : public winlib::GridSource {
    public:
        explicit Ref(BARRAYSERVER& a) : a_(a) {}
        bool used() const override { return a_.used(); }
        std::vector<int> recordNumbers() override { return a_.recordNumbers(); }
        int recno() const override { return a_.recno(); }
        bool atEof() const override { return a_.atEof(); }
        bool goTo(int r) override { return a_.goTo(r); }
        bool moveQuietly(int r) override { return a_.moveQuietly(r); }
        int fieldCount() const override { return a_.fieldCount(); }
        QString fieldName(int p) const override { return a_.fieldName(p); }
        int fieldPos(const QString& n) const override { return a_.fieldPos(n); }
        char fieldType(int p) const override { return a_.fieldType(p); }
        int fieldWidth(int p) const override { return a_.fieldWidth(p); }
        int fieldDecimals(int p) const override { return a_.fieldDecimals(p); }
        std::vector<QVariant> peekFields(int r, const std::vector<int>& p) override { return a_.peekFields(r, p); }
        RecordExpression compileExpression(const QString& t, QString* e) override { return a_.compileExpression(t, e); }
        bool writeField(int p, const QVariant& v) override { return a_.writeField(p, v); }
        winlib::Observation addObserver(Observer o, Gone g) override {
            return a_.addObserver(std::move(o), std::move(g));
        }
        void suspendNotification() override { a_.suspendNotification(); }
        void resetNotification() override { a_.resetNotification(); }
        bool notificationSuspended() const override { return a_.notificationSuspended(); }

    private:
        BARRAYSERVER& a_;
    };
    bind(server ? std::make_unique<Ref>(*server) : nullptr);
}

// Changes servers while keeping the suspension count balanced. With suspended_ at 2 the old server
// gets two resets here and the new one two suspensions in attach. The observation goes first, so
// the resets cannot bring late notifications into the grid.
void BBROWSER::bind(std::unique_ptr<winlib::GridSource> source) {
    observation_.reset();
    // The grid's suspension goes with it: the old server is given back its notifications.
    for (int i = 0; source_ && i < suspended_; ++i) source_->resetNotification();
    attach(std::move(source));
}

void BBROWSER::serverGone() {
    // Nothing of the server may be touched any more: no suspension to give back, nothing to close.
    observation_ = {};
    dbServer_ = nullptr;
    arrayServer_ = nullptr;
    // suspended_ keeps its count, so a server bound later starts out suspended just as often, and
    // the caller's pending RESETNOTIFICATION calls still match.
    attach(nullptr);
}

// Ties everything that depends on the server to the new source before any row is read: observer,
// suspensions, colour conditions of the grid and of its columns, then the group expressions. A
// null source passes through the same steps, and the conditions are then bound to null.
void BBROWSER::attach(std::unique_ptr<winlib::GridSource> source) {
    source_ = std::move(source);
    if (source_)
        observation_ = source_->addObserver([this](DBSERVER::Notification n) { heard(n); }, [this] { serverGone(); });
    for (int i = 0; source_ && i < suspended_; ++i) source_->suspendNotification();
    for (BCOLORCONDITION& c : conditions_) c.bind(source_.get());
    for (const auto& col : columns_)
        for (BCOLORCONDITION& c : col->colorConditions()) c.bind(source_.get());
    if (level_) model_->setGroupLevel(level_);  // its expressions compiled on the new server
    // Suspended (a window setting up its grid): the rows are read once, at the last reset.
    if (suspended_ > 0) rowsStale_ = true;
    else REFRESH();
}

// Answers true just for a DBSERVER whose change counter still has the value noted at the last
// reading. With an array server or none it is false, so RESETNOTIFICATION reads the rows again in
// those cases.
bool BBROWSER::rowsCurrent() const { return !rowsStale_ && dbServer_ && dbServer_->rowChanges() == rowsAt_; }

bool BBROWSER::USED() const { return source_ && source_->used(); }

// A record change caused by the grid's own goTo is ignored through moving_. A field change or
// commit repaints one row if the server's record is shown, and otherwise all of them, as at end of
// file or for a record in a closed group. Other notifications may alter which rows exist and lead
// to a full REFRESH.
void BBROWSER::heard(DBSERVER::Notification what) {
    switch (what) {
        case DBSERVER::NOTIFYRECORDCHANGE:
            if (!moving_) followServer();
            break;
        case DBSERVER::NOTIFYFIELDCHANGE:
        case DBSERVER::NOTIFYCOMMIT: {
            const int row = source_ && !source_->atEof() ? model_->rowOf(source_->recno()) : -1;
            if (row >= 0) model_->invalidateRow(row);
            else model_->invalidate();
            break;
        }
        default: REFRESH(); break;  // file change, append, delete
    }
    // Whatever was heard has been dealt with: the rows are as the grid wants them.
    if (dbServer_ && !rowsStale_) rowsAt_ = dbServer_->rowChanges();
}

// Puts the cursor on the server's record without sending that move back: under following_,
// currentChanged neither calls goTo nor reports CELLSELECT. At end of file, or when the record has
// no row and no group, the cursor stays where it is.
void BBROWSER::followServer() {
    if (!source_ || !source_->used() || source_->atEof()) return;
    int row = model_->rowOf(source_->recno());
    // A record in a closed group: its header row stands for it.
    if (row < 0) row = model_->headerRow(model_->groupOfRecno(source_->recno()));
    if (row < 0) return;
    following_ = true;
    // Keeps the current column; without a current cell the index gives -1, which becomes column 0.
    const int col = std::max(currentIndex().column(), 0);
    if (model_->columnCount() > 0) setCurrentIndex(model_->index(row, col));
    following_ = false;
}

// ---- columns -----------------------------------------------------------------------------------

BDATACOLUMN* BBROWSER::ADDCOLUMN(std::unique_ptr<BDATACOLUMN> column, int position) {
    // Names are unique without regard to case. A refused column is destroyed on return, since the
    // pointer was passed by value and nobody took it over.
    if (!column || GETCOLUMN(column->NAME())) return nullptr;
    BDATACOLUMN* c = column.get();
    // Must come before OPENCOLUMN, which turns away a column whose owner_ is not this grid.
    c->owner_ = this;
    for (BCOLORCONDITION& k : c->colorConditions()) k.bind(source_.get());
    columns_.push_back(std::move(column));
    OPENCOLUMN(c, position);
    return c;
}

bool BBROWSER::REMOVECOLUMN(const QString& name) {
    BDATACOLUMN* c = GETCOLUMN(name);
    if (!c) return false;
    // open_ holds plain pointers to columns that columns_ owns. The column therefore leaves open_,
    // and the model is told, before erase_if destroys it.
    std::erase(open_, c);
    applyColumns();
    std::erase_if(columns_, [&](const auto& p) { return p.get() == c; });
    return true;
}

BDATACOLUMN* BBROWSER::GETCOLUMN(const QString& name) const {
    const QString n = name.trimmed();
    for (const auto& c : columns_)
        if (c->NAME().compare(n, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

std::vector<BDATACOLUMN*> BBROWSER::COLUMNLIST() const {
    std::vector<BDATACOLUMN*> all;
    for (const auto& c : columns_) all.push_back(c.get());
    return all;
}

// Closes the columns without destroying them: they stay in columns_ and can be opened again by
// name.
void BBROWSER::CLEAR(bool) {
    open_.clear();  // a new list: callers may keep the old one
    applyColumns();
}

// Unknown names and columns already open are passed over, and the layout is applied once at the
// end rather than per column.
void BBROWSER::OPENCOLUMN(const QStringList& names) {
    for (const QString& n : names) {
        BDATACOLUMN* c = GETCOLUMN(n);
        if (c && std::find(open_.begin(), open_.end(), c) == open_.end()) open_.push_back(c);
    }
    applyColumns();
}

bool BBROWSER::OPENCOLUMN(BDATACOLUMN* column, int position) {
    if (!column || column->owner_ != this || std::find(open_.begin(), open_.end(), column) != open_.end()) return false;
    // Positions count from 1. With three columns open, 2 inserts at index 1, while 0, a negative
    // number or 4 appends at index 3.
    const int at = position <= 0 || position > int(open_.size()) ? int(open_.size()) : position - 1;
    open_.insert(open_.begin() + at, column);
    applyColumns();
    return true;
}

bool BBROWSER::CLOSECOLUMN(const QString& name) {
    BDATACOLUMN* c = GETCOLUMN(name);
    if (!c || std::find(open_.begin(), open_.end(), c) == open_.end()) return false;
    std::erase(open_, c);
    applyColumns();
    return true;
}

bool BBROWSER::MOVECOLUMN(const QString& name, int position) {
    BDATACOLUMN* c = GETCOLUMN(name);
    auto it = std::find(open_.begin(), open_.end(), c);
    if (!c || it == open_.end()) return false;
    open_.erase(it);
    // The limit is taken after the column has left the list: of four open columns three remain, so
    // position 4 or 9 puts it last at index 3. Position 0 puts it first here, whereas OPENCOLUMN
    // takes 0 as last.
    const int at = std::clamp(position - 1, 0, int(open_.size()));
    open_.insert(open_.begin() + at, c);
    applyColumns();
    return true;
}

// The one way by which a changed open_ reaches the screen; each method that alters the list ends
// here. Spans, widths, cursor and frozen part are set again after the model has taken the new
// columns. recno serves merely as a sign that the server stands on a record, because followServer
// asks for it again.
void BBROWSER::applyColumns() {
    const int recno = source_ && !source_->atEof() ? source_->recno() : 0;
    model_->columnsChanged();
    applyGroupRows();
    applyWidths();
    if (recno) followServer();
    updateFrozen();
}

void BBROWSER::applyWidths() {
    // While this is set, sectionResized leaves the sizes alone; otherwise the program's own
    // resizing would be handled like the user's.
    applying_ = true;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        header_->setSectionResizeMode(int(i), open_[i]->resizable() ? QHeaderView::Interactive : QHeaderView::Fixed);
        header_->resizeSection(int(i), open_[i]->WIDTH());
    }
    applying_ = false;
}

void BBROWSER::columnChanged(BDATACOLUMN* column) {
    const auto it = std::find(open_.begin(), open_.end(), column);
    if (it == open_.end()) return;
    const int section = int(it - open_.begin());
    applying_ = true;
    header_->resizeSection(section, column->WIDTH());
    applying_ = false;
    model_->invalidate();
    emit model_->headerDataChanged(Qt::Horizontal, section, section);
    header_->viewport()->update();
    updateFrozen();
}

// Called for every change of a section's size, but just the section the user is dragging writes
// its width back to the column. Sizes from applyWidths stop at applying_, those from stretching or
// layout at draggedSection(). The owner is then told through COLUMNRESIZE, with the column number
// counted from 1.
void BBROWSER::sectionResized(int logical, int, int newSize) {
    if (applying_ || logical < 0 || logical >= int(open_.size())) return;
    header_->noteResize(logical);
    if (header_->draggedSection() != logical) return;  // the last column filling, a layout
    open_[std::size_t(logical)]->width_ = newSize;
    COLUMNRESIZE(open_[std::size_t(logical)], logical + 1, newSize);
    updateFrozen();
}

void BBROWSER::sectionMoved(int, int oldVisual, int newVisual) {
    // The user dragged a caption: the open list takes the new order, the header keeps its
    // sections in model order (so display position and column always agree).
    header_->blockSignals(true);
    // Undoes the header's own move, with signals blocked so that the way back does not call this
    // slot again. The order changes in open_ instead: dragging A from place 0 to 2 in A B C D
    // gives B C A D.
    header_->moveSection(newVisual, oldVisual);
    header_->blockSignals(false);
    if (oldVisual < 0 || oldVisual >= int(open_.size()) || newVisual < 0 || newVisual >= int(open_.size())) return;
    BDATACOLUMN* c = open_[std::size_t(oldVisual)];
    open_.erase(open_.begin() + oldVisual);
    open_.insert(open_.begin() + newVisual, c);
    applyColumns();
}

bool BBROWSER::COLUMNRESIZE(BDATACOLUMN* column, int n, int width) {
    Q_UNUSED(column);
    Q_UNUSED(n);
    Q_UNUSED(width);
    ui::callIfPresent(owner_, QStringLiteral("COLUMNRESIZE"), this);
    return true;
}

void BBROWSER::applyIniWidth(BDATACOLUMN&) {}

// ---- rows --------------------------------------------------------------------------------------

int BBROWSER::ROWCOUNT() const { return model_->recordCount(); }

// Counted from 1, with 0 for no current row; model rows and recnoAt count from 0.
int BBROWSER::CURRENTROW() const { return currentIndex().isValid() ? currentIndex().row() + 1 : 0; }

int BBROWSER::recnoAt(int row) const { return model_->recnoAt(row); }

void BBROWSER::moveToRow(int row) {
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0) return;
    setCurrentIndex(model_->index(row, std::max(currentIndex().column(), 0)));
}

bool BBROWSER::GOTOP() {
    if (ROWCOUNT() == 0) return false;
    moveToRow(0);
    return true;
}

bool BBROWSER::GOBOTTOM() {
    if (ROWCOUNT() == 0) return false;
    moveToRow(model_->rowCount() - 1);
    return true;
}

// Steps over displayed rows, so a group's header row counts as a step. The result tells whether
// the full distance was covered: with 10 rows, 5 steps from index 7 end at index 9 and give false.
bool BBROWSER::SKIP(int count) {
    if (ROWCOUNT() == 0) return false;
    const int from = currentIndex().isValid() ? currentIndex().row() : 0;
    const int to = std::clamp(from + count, 0, model_->rowCount() - 1);
    moveToRow(to);
    return to == from + count;
}

bool BBROWSER::GOTO(int recno) {
    // A record of a closed group is still one of the rows: its group opens.
    if (model_->rowOf(recno) < 0 && model_->groupOfRecno(recno) >= 0) {
        model_->setGroupOpen(model_->groupOfRecno(recno), true);
        applyGroupRows();
    }
    // Looked up again, because opening a group inserts rows.
    const int row = model_->rowOf(recno);
    if (row < 0) return false;
    moveToRow(row);
    return true;
}

// Reads all rows anew and notes the server's change counter for rowsCurrent. Spans, heights and
// widths follow the rebuild because they belong to the new rows, and the cursor goes to the
// server's record after that.
void BBROWSER::REFRESH() {
    model_->rebuild();
    rowsStale_ = false;
    rowsAt_ = dbServer_ ? dbServer_->rowChanges() : 0;
    applyGroupRows();
    applyWidths();
    updateInfo();
    followServer();
    updateFrozen();
}

void BBROWSER::RECALCULATE() {
    applyWidths();
    updateGeometries();
    updateFrozen();
}

void BBROWSER::REDRAW() {
    model_->invalidate();
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
}

void BBROWSER::SUSPENDNOTIFICATION() {
    ++suspended_;
    if (source_) source_->suspendNotification();
}

// Suspensions nest: after two calls of SUSPENDNOTIFICATION the first reset lowers the count to 1
// and reads nothing, the second brings the grid up to date. A reset without a matching suspension
// is ignored and does not reach the server.
void BBROWSER::RESETNOTIFICATION() {
    if (suspended_ == 0) return;
    if (source_) source_->resetNotification();
    if (--suspended_ > 0) return;
    if (!rowsCurrent()) {
        REFRESH();
        return;
    }
    // Rows already read since the last change (a REFRESH inside the suspension, or column
    // changes only): the cells may still have been written meanwhile, and the server moved.
    REDRAW();
    updateInfo();
    followServer();
}

// The meeting point of all cursor moves: by key, mouse, program or server. It first takes the
// server along, then adjusts the selection, then reports CELLSELECT. A move within the same row
// ends after the first step. For a move by followServer the server is left alone and no event is
// sent.
void BBROWSER::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    // On a header row the server stands on the group's first record.
    const bool header = model_->isHeader(current.row());
    const int recno =
        header ? model_->rows()[std::size_t(model_->groups()[std::size_t(model_->groupOfRow(current.row()))].first)]
               : model_->recnoAt(current.row());
    // Even when the row stays the same, the server is called back if it has reached the end or
    // stands on another record. moving_ keeps heard from answering this goTo with followServer.
    if (!following_ && source_ && (previous.row() != current.row() || source_->atEof() || source_->recno() != recno)) {
        moving_ = true;
        source_->goTo(recno);
        moving_ = false;
    }
    if (current.row() == previous.row() && previous.isValid() && !following_) return;
    // The selection follows the user's move: one row, a range with Shift, kept with Ctrl.
    if (header) {
        if (kind_ == SELECTIONSINGLE) selected_.clear();
    } else if (kind_ == SELECTIONSINGLE) {
        // In single selection the selected record is the current one, also when the server caused
        // the move. In multiple selection a move by the server leaves the selected set alone.
        selected_.clear();
        selected_.insert(recno);
        anchorRow_ = current.row();
    } else if (!following_) {
        if (mods_ & Qt::ShiftModifier) {
            // Shift without an anchor starts from the row just left: going from row 3 to row 5
            // selects 3, 4 and 5, and row 3 stays the anchor for the next step.
            if (anchorRow_ < 0) anchorRow_ = previous.isValid() ? previous.row() : current.row();
            selectRange(anchorRow_, current.row());
        } else if (!(mods_ & Qt::ControlModifier)) {
            selected_.clear();
            selected_.insert(recno);
            anchorRow_ = current.row();
        }
    }
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
    if (selector_) verticalHeader()->viewport()->update();
    if (!following_) CELLSELECT();
}

// Describes the current cell to the owner. Without a current cell the event carries record 0,
// display column 0 and no column; otherwise the display column counts from 1.
void BBROWSER::CELLSELECT() {
    ui::GridEvent e(this, nullptr, currentIndex().isValid() ? model_->recnoAt(currentIndex().row()) : 0);
    e.displayColumn = currentIndex().isValid() ? currentIndex().column() + 1 : 0;
    if (e.displayColumn > 0 && std::size_t(e.displayColumn) <= open_.size())
        e.column = open_[std::size_t(e.displayColumn) - 1];
    fireEvent("CELLSELECT", e);
}

QModelIndex BBROWSER::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Home and End go to the first and last column of the row, Ctrl with them to the first and
    // last row (Qt's table view: the same); the cursor never leaves the rows.
    return QTableView::moveCursor(action, modifiers);
}

void BBROWSER::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A header row spans the whole width: only the vertical position follows it.
    if (index.isValid() && model_->isHeader(index.row())) {
        const int sideways = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    // Frozen columns never scroll out: only the vertical position follows for them.
    if (index.isValid() && index.column() < freeze_) {
        // The first column that is not frozen serves as target: with 2 of 6 columns frozen that is
        // index 2. If all six are frozen, the limit gives the last index, 5.
        QTableView::scrollTo(model_->index(index.row(), std::min(freeze_, model_->columnCount() - 1)), hint);
        return;
    }
    QTableView::scrollTo(index, hint);
}

// ---- selection ---------------------------------------------------------------------------------

void BBROWSER::setSelectionKind(SelectionKind kind) {
    kind_ = kind;
    // Changing to single selection keeps at most the current row's record; a set of one or none is
    // left as it is.
    if (kind_ == SELECTIONSINGLE && selected_.size() > 1) {
        selected_.clear();
        if (currentIndex().isValid()) selected_.insert(model_->recnoAt(currentIndex().row()));
        viewport()->update();
    }
}

// Replaces the whole selection, and the rows may come in either order: 5 and 2 select 2 to 5.
void BBROWSER::selectRange(int fromRow, int toRow) {
    selected_.clear();
    for (int r = std::min(fromRow, toRow); r <= std::max(fromRow, toRow); ++r)
        if (const int recno = model_->recnoAt(r)) selected_.insert(recno);  // header rows are none
}

// Starts a walk through the selected records in row order; SELECTIONNEXTROW gives the next record
// number, or 0 at the end. Both share walk_, so one walk can run at a time, and starting another
// resets it. Selected numbers that are no longer among the rows are passed over.
int BBROWSER::SELECTIONFIRSTROW() {
    walk_ = 0;
    return SELECTIONNEXTROW();
}

int BBROWSER::SELECTIONNEXTROW() {
    const std::vector<int>& rows = model_->rows();
    while (walk_ < int(rows.size())) {
        const int r = rows[std::size_t(walk_++)];
        if (selected_.count(r)) return r;
    }
    return 0;
}

void BBROWSER::SELECTALL() {
    if (kind_ != SELECTIONMULTIPLE) return;
    selected_.clear();
    selected_.reserve(model_->rows().size());
    // Takes the model's whole record list and not the displayed rows, so header rows add nothing.
    // No CELLSELECT is sent.
    selected_.insert(model_->rows().begin(), model_->rows().end());
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
}

void BBROWSER::SELECTIONREMOVE() {
    selected_.clear();
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
}

void BBROWSER::SELECT(int recno, bool on) {
    if (kind_ == SELECTIONSINGLE && on) selected_.clear();
    if (on) selected_.insert(recno);
    else selected_.erase(recno);
    viewport()->update();
}

// ---- record groups ----------------------------------------------------------------------------

void BBROWSER::setGroupLevel(const GROUPLEVEL& level) {
    const int recno = source_ && !source_->atEof() ? source_->recno() : 0;
    // Kept in the grid besides the model, so that attach can hand it over again when another
    // server is bound.
    level_ = level;
    model_->setGroupLevel(level);
    applyGroupRows();
    applyWidths();
    if (recno) followServer();
    updateFrozen();
}

void BBROWSER::removeGroups() {
    if (!model_->grouped()) return;
    level_.reset();
    model_->setGroupLevel(std::nullopt);
    applyGroupRows();
    applyWidths();
    followServer();
    updateFrozen();
}

bool BBROWSER::hasGroups() const { return model_->grouped(); }

void BBROWSER::COLLAPSEALL() {
    if (!model_->grouped()) return;
    model_->setAllGroupsOpen(false);
    applyGroupRows();
    applyWidths();
    followServer();
    updateFrozen();
}

void BBROWSER::EXPANDALL() {
    if (!model_->grouped()) return;
    model_->setAllGroupsOpen(true);
    applyGroupRows();
    applyWidths();
    followServer();
    updateFrozen();
}

bool BBROWSER::toggleGroup(int row) {
    if (!model_->isHeader(row)) return false;
    const int g = model_->groupOfRow(row);
    const int column = std::max(currentIndex().column(), 0);
    // If the current row is among those removed, Qt picks another current cell, and currentChanged
    // would move the server to it; following_ prevents that.
    following_ = true;  // the server stays on the group's first record
    model_->setGroupOpen(g, !model_->groups()[std::size_t(g)].open);
    following_ = false;
    // Inserted and removed rows move the spans and sizes along; the new rows have the grid's height.
    if (model_->columnCount() > 0) {
        following_ = true;
        // The rows come and go below the header row, so its number still holds. Setting it under
        // following_ brings the cursor back without a CELLSELECT.
        setCurrentIndex(model_->index(row, column));
        following_ = false;
    }
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
    return true;
}

// Sets spans and header heights from scratch in the main and the frozen view, which must agree row
// for row or the two halves would drift apart. It has to run after each change of rows, columns or
// groups, since a span left behind would cover an ordinary row. Row heights come last because the
// default size set here would override them.
void BBROWSER::applyGroupRows() {
    const GROUPLEVEL* level = model_->groupLevel() ? &*model_->groupLevel() : nullptr;
    const int columns = model_->columnCount();
    for (QTableView* v : {static_cast<QTableView*>(this), frozen_}) {
        if (!v) continue;
        v->clearSpans();
        // A reset keeps the sizes of the rows that are still there: a row that was a header row
        // would keep the header's height.
        if (!wrap_) v->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        if (!level || columns == 0) continue;
        // A level height of 0 or less stands for the ordinary row height.
        const int height = level->height > 0 ? level->height : verticalHeader()->defaultSectionSize();
        for (std::size_t g = 0; g < model_->groups().size(); ++g) {
            const int row = model_->headerRow(int(g));
            if (columns > 1) v->setSpan(row, 0, 1, columns);
            if (height != v->verticalHeader()->defaultSectionSize()) v->verticalHeader()->resizeSection(row, height);
        }
    }
    applyRowHeights();
}

void BBROWSER::applyRowHeights() {
    // Wrapped rows take their heights from the cells (the delegate's size hint measures too).
    if (maxRowHeight_ <= 0 || wrap_ || !model_->measures()) return;
    const int base = verticalHeader()->defaultSectionSize();
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->isHeader(row)) continue;
        // With a base of 21 and a maximum of 60, a measured 15 gives 21, 45 stays 45 and 90 gives
        // 60. A maximum below the base is raised to the base, because clamp requires its upper
        // bound not to lie below the lower one.
        const int height = std::clamp(model_->measuredHeight(row), base, std::max(base, maxRowHeight_));
        if (height == base) continue;
        for (QTableView* v : {static_cast<QTableView*>(this), frozen_})
            if (v) v->verticalHeader()->resizeSection(row, height);
    }
}

int BBROWSER::ROWHEIGHT() const { return verticalHeader()->defaultSectionSize(); }

void BBROWSER::setROWHEIGHT(int height) {
    if (height <= 0) return;
    verticalHeader()->setDefaultSectionSize(height);
    applyGroupRows();
}

void BBROWSER::setMAXROWHEIGHT(int height) {
    maxRowHeight_ = std::max(height, 0);
    applyGroupRows();
    updateGeometries();
}

// ---- look --------------------------------------------------------------------------------------

void BBROWSER::SETINFO(int situation, const QString& text) {
    if (situation < 1 || situation > 3) return;
    infoTexts_[situation] = text;
    updateInfo();
}

QString BBROWSER::infoText(int situation) const {
    return situation >= 1 && situation <= 3 ? infoTexts_[situation] : QString();
}

// The order matters: used() can be asked only of a source that exists, and the row count tells
// something only once the source is in use.
int BBROWSER::infoSituation() const {
    if (!source_) return INFONOSERVER;
    if (!source_->used()) return INFONOTUSED;
    if (model_->rowCount() == 0) return INFONOROWS;
    return INFONONE;
}

void BBROWSER::updateInfo() {
    const int s = infoSituation();
    info_->setText(infoText(s));
    info_->setGeometry(viewport()->rect());
    info_->setVisible(s != INFONONE);
    // The frozen part lies over the viewport and would hide the left of the message, so it goes
    // while a message shows.
    if (frozen_) frozen_->setVisible(freeze_ > 0 && s == INFONONE);
}

QFont BBROWSER::captionFont() const { return header_->font(); }

void BBROWSER::setCaptionFont(const QFont& font) {
    header_->setFont(font);
    if (frozen_) frozen_->horizontalHeader()->setFont(font);
}

int BBROWSER::CAPTIONHEIGHT() const { return header_->height(); }

void BBROWSER::setCAPTIONHEIGHT(int height) {
    header_->setFixedHeight(height);
    if (frozen_) frozen_->horizontalHeader()->setFixedHeight(height);
    updateGeometries();
}

void BBROWSER::addColorCondition(BCOLORCONDITION c) {
    c.bind(source_.get());
    conditions_.push_back(std::move(c));
    model_->invalidate();
}

// ---- frozen columns: an overlay view on the same model and selection ------------------------------

void BBROWSER::setFreeze(int columns) {
    // The overlay is created at the first positive count and then kept: a later 0 just hides it
    // through updateFrozen, and another count reuses it.
    freeze_ = std::max(columns, 0);
    if (freeze_ > 0 && !frozen_) {
        frozen_ = new FrozenView(*this);
        frozen_->setObjectName(QStringLiteral("frozenColumns"));
        frozen_->setModel(model_);
        frozen_->setItemDelegate(delegate_);
        // Must follow setModel, which gives a view a selection model of its own. Sharing the
        // grid's makes both views have the same current cell.
        frozen_->setSelectionModel(selectionModel());
        frozen_->setHorizontalHeader(new ui::GridHeader(*this, frozen_));
        frozen_->horizontalHeader()->setMinimumSectionSize(minimumColumnWidth());  // the style's is wider
        frozen_->horizontalHeader()->setSectionsClickable(true);
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setSelectionMode(QAbstractItemView::NoSelection);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollMode(verticalScrollMode());
        frozen_->setFrameShape(QFrame::NoFrame);
        frozen_->setShowGrid(false);  // the grid's own cell lines (FrozenView)
        frozen_->setWordWrap(wrap_);
        frozen_->viewport()->installEventFilter(this);
        connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, &BBROWSER::captionClicked);
        connect(frozen_, &QTableView::clicked, this, [this](const QModelIndex& i) {
            const bool onCurrentRow = currentIndex().isValid() && i.row() == currentIndex().row();
            setCurrentIndex(i);
            if (model_->isHeader(i.row())) toggleGroup(i.row());
            else if (onCurrentRow) clickedCurrentRow(i.row(), {});
            setFocus();
        });
        updateFrozen();
        applyGroupRows();
    }
    updateFrozen();
}

// Matches the overlay to the main view: the first n columns are shown at the main view's widths,
// the others hidden. Frozen columns of 80 and 120 make it 200 wide. It covers captions and rows
// alike, so its height is that of the viewport plus the header. A freeze_ larger than the number
// of columns freezes all of them.
void BBROWSER::updateFrozen() {
    if (!frozen_) return;
    const int n = std::min(freeze_, model_->columnCount());
    int width = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        frozen_->setColumnHidden(c, c >= n);
        if (c < n) {
            frozen_->setColumnWidth(c, columnWidth(c));
            width += columnWidth(c);
        }
    }
    frozen_->horizontalHeader()->setFixedHeight(header_->height());
    frozen_->setGeometry(viewport()->x(), header_->y(), width, viewport()->height() + header_->height());
    frozen_->setVisible(n > 0 && infoSituation() == INFONONE);
    static_cast<FrozenView*>(frozen_)->follow();
}

void BBROWSER::updateGeometries() {
    // Changing margins and child geometry can lead Qt back into this method; the flag ends such a
    // nested call at once.
    if (laying_) return;
    laying_ = true;
    QTableView::updateGeometries();
    // Room for the title line above the captions and the footer line below the rows.
    const int t = title_ && title_->isVisibleTo(this) ? titleHeight_ : 0;
    const int f = footerHeight_;
    if (t || f) {
        const QMargins m = viewportMargins();
        // The base call above has just set the margins for the headers afresh, so the title height
        // does not add up from call to call. Captions of 22 and a title of 20 give a top margin of
        // 42, and the header is then moved to sit directly above the viewport.
        setViewportMargins(m.left(), m.top() + t, m.right(), f);
        const QRect vg = viewport()->geometry();
        header_->setGeometry(vg.left(), vg.top() - header_->height(), vg.width(), header_->height());
        // The record selector beside the rows, not beside the title.
        if (QHeaderView* rows = verticalHeader(); rows && rows->isVisibleTo(this))
            rows->setGeometry(vg.left() - rows->width(), vg.top(), rows->width(), vg.height());
        verticalRange();
    }
    const QRect vg = viewport()->geometry();
    if (title_) title_->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), t);
    if (footer_) {
        footer_->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), f);
        footer_->setVisible(f > 0);
        footer_->update();
    }
    if (info_) info_->setGeometry(viewport()->rect());
    if (frozen_) {
        const int n = std::min(freeze_, model_->columnCount());
        int width = 0;
        for (int c = 0; c < n; ++c) width += columnWidth(c);
        frozen_->setGeometry(vg.left(), header_->y(), width, viewport()->height() + header_->height());
    }
    laying_ = false;
}

void BBROWSER::verticalRange() {
    // Qt worked the range out for the viewport before the title and the footer took their room:
    // the last rows could not be reached, and the frozen part (without them) ended elsewhere.
    QHeaderView* rows = verticalHeader();
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerPixel) {
        // Rows 1000 pixels high in all, in a viewport of 300, give a range of 0 to 700.
        bar->setRange(0, std::max(0, rows->length() - height));
        bar->setPageStep(height);
        return;
    }
    int fit = 0, used = 0;
    // Counts from the end how many whole rows fit, as these make up the last page. With 50 rows of
    // 20 pixels in a height of 210, ten fit and the largest position is 40.
    for (int r = rows->count() - 1; r >= 0; --r) {
        const int logical = rows->logicalIndex(r);
        if (rows->isSectionHidden(logical)) continue;
        used += rows->sectionSize(logical);
        if (used > height) break;
        ++fit;
    }
    // A last row taller than the view would give 0; at least one row counts, so the page step is
    // never zero.
    fit = std::max(fit, 1);
    bar->setRange(0, std::max(0, rows->count() - rows->hiddenSectionCount() - fit));
    bar->setPageStep(fit);
}

void BBROWSER::setFOOTERHEIGHT(int height) {
    footerHeight_ = std::max(height, 0);
    updateGeometries();
}

QFont BBROWSER::footerFont() const { return footer_->font(); }

void BBROWSER::setFooterFont(const QFont& font) {
    footer_->setFont(font);
    footer_->update();
}

QWidget* BBROWSER::footerView() const { return footer_; }

QString BBROWSER::TITLE() const { return title_->text(); }

void BBROWSER::setTITLE(const QString& text) {
    title_->setText(text);
    // Qt's accessible table does not list the widgets inside it: the title reaches a screen
    // reader as the grid's name.
    setAccessibleName(text);
    // A height given earlier through setTITLEHEIGHT is kept; otherwise the first title sets it,
    // for example 17 + 4 = 21.
    if (titleHeight_ == 0) titleHeight_ = title_->sizeHint().height() + 4;
    title_->setVisible(true);
    updateGeometries();
}

void BBROWSER::setTitleFont(const QFont& font) { title_->setFont(font); }

void BBROWSER::setTitleColours(const QColor& foreground, const QColor& background) {
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, foreground);
    p.setColor(QPalette::Window, background);
    title_->setPalette(p);
}

void BBROWSER::setTITLEHEIGHT(int height) {
    titleHeight_ = std::max(height, 0);
    title_->setVisible(titleHeight_ > 0);
    updateGeometries();
}

void BBROWSER::setENABLESELECTOR(bool on) {
    if (on == selector_) return;
    selector_ = on;
    if (on) {
        auto* selector = new ui::RowSelector(*this, this);
        // Read before the header is replaced, because the new one starts with a default size of
        // its own.
        const int height = verticalHeader()->defaultSectionSize();
        setVerticalHeader(selector);
        selector->setSectionResizeMode(wrap_ ? QHeaderView::ResizeToContents : QHeaderView::Fixed);
        selector->setDefaultSectionSize(height);
        selector->setFixedWidth(ui::RowSelector::kWidth);
        selector->show();
    } else {
        verticalHeader()->hide();
    }
    // Needed after the exchange: the group and measured row heights belonged to the old header.
    applyGroupRows();
    updateGeometries();
}

void BBROWSER::setWRAPROWS(bool on) {
    wrap_ = on;
    // The rows take the height of their main-part cells; a frozen part keeps the fixed height.
    setWordWrap(on);
    verticalHeader()->setSectionResizeMode(on ? QHeaderView::ResizeToContents : QHeaderView::Fixed);
    if (frozen_) frozen_->setWordWrap(on);
    // Back at fixed heights, the header rows and measured rows need their sizes set again.
    if (!on) applyGroupRows();
}

// Sets the grid's own flag, which paintCellLines reads. Qt's grid stays off from the constructor
// on; with both on, the lines would be drawn twice.
void BBROWSER::setShowGrid(bool on) {
    lines_ = on;
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
}

void BBROWSER::setGRIDINEMPTYAREA(bool on) {
    linesBelow_ = on;
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
}

void BBROWSER::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    paintCellLines(*this, event->rect());
}

// Draws the lines for either view, limited to the dirty area. Each record row gets its bottom
// line, and successive record rows are gathered into a run whose column lines are drawn together.
// A group's header row ends the run, so no column line crosses it. All measures come from the view
// passed in, whereas the colour and the model are the grid's.
void BBROWSER::paintCellLines(QTableView& view, const QRect& dirty) {
    if (!lines_ || infoSituation() != INFONONE) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int hint = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
    // A style hint of -1 falls back to the palette's Mid colour; other values are read as a colour
    // number.
    const QColor colour = hint != -1 ? QColor(static_cast<QRgb>(hint)) : palette().color(QPalette::Mid);
    QWidget* port = view.viewport();
    QHeaderView* captions = view.horizontalHeader();
    // An exclusive limit, hence dirty.right() + 1. Row lines stop where the last column ends.
    const int right = std::min({port->width(), captions->length() - captions->offset(), dirty.right() + 1});
    const int left = std::max(dirty.left(), 0);
    std::vector<int> xs;  // the column lines in the dirty area
    for (int c = 0; c < captions->count(); ++c) {
        if (view.isColumnHidden(c)) continue;
        // The last pixel inside the column: one that starts at 100 and is 80 wide has its line at
        // 179.
        const int x = view.columnViewportPosition(c) + view.columnWidth(c) - 1;
        if (x >= dirty.left() && x <= dirty.right()) xs.push_back(x);
    }
    QPainter p(port);
    // Column lines in runs of rows no taller than a raster span batch: a line down the whole view
    // would be cut up and filled on the paint engine's worker threads, one wake-up per piece.
    constexpr int kRun = 60;
    auto columnLines = [&](int top, int bottom) {
        // From 0 to 149 this fills pieces of 60, 60 and 30 pixels.
        for (int y = top; y <= bottom; y += kRun)
            for (int x : xs) p.fillRect(x, y, 1, std::min(kRun, bottom - y + 1), colour);
    };
    const int rows = model_->rowCount();
    int runTop = -1, runBottom = -1;
    int r = rows > 0 ? view.rowAt(std::max(dirty.top(), 0)) : -1;
    // rowAt finds nothing when the dirty area begins above the first row; the walk then starts at
    // row 0.
    if (r < 0 && rows > 0 && view.rowViewportPosition(0) > dirty.top()) r = 0;
    for (; r >= 0 && r < rows; ++r) {
        const int top = view.rowViewportPosition(r);
        if (top > dirty.bottom()) break;
        const int h = view.rowHeight(r);
        if (model_->isHeader(r)) {
            if (runTop >= 0) columnLines(runTop, runBottom);
            runTop = -1;
            continue;
        }
        if (right > left) p.fillRect(left, top + h - 1, right - left, 1, colour);
        if (runTop < 0) runTop = top;
        runBottom = top + h - 1;
    }
    if (runTop >= 0) columnLines(runTop, runBottom);
    if (!linesBelow_) return;
    // Below the last row the lines go on at the rows' height to the bottom of the view.
    const int below = rows > 0 ? view.rowViewportPosition(rows - 1) + view.rowHeight(rows - 1) : 0;
    const int step = view.verticalHeader()->defaultSectionSize();
    if (below > dirty.bottom() || below >= port->height() || step <= 0) return;
    if (right > left)
        for (int y = below + step - 1; y < port->height(); y += step) p.fillRect(left, y, right - left, 1, colour);
    columnLines(std::max(below, dirty.top()), std::min(port->height() - 1, dirty.bottom()));
}

void BBROWSER::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    info_->setGeometry(viewport()->rect());
    updateFrozen();
}

// ---- input and events --------------------------------------------------------------------------

void BBROWSER::keyPressEvent(QKeyEvent* event) {
    // Kept in a member because currentChanged, which Qt calls deep inside its key and mouse
    // handling, needs the modifiers to decide about the selection. It has to be empty again on
    // leaving; otherwise a later move by the program would count as one with Shift or Ctrl.
    mods_ = event->modifiers();
    if (event->key() == Qt::Key_Space && (mods_ & Qt::ControlModifier)) {
        mods_ = {};
        if (kind_ == SELECTIONMULTIPLE && currentIndex().isValid() && model_->recnoAt(currentIndex().row())) {
            const int r = model_->recnoAt(currentIndex().row());
            // erase returns the number of removed entries, so 0 means the record was not selected
            // and it is added: one line toggles it.
            if (!selected_.erase(r)) selected_.insert(r);
            anchorRow_ = currentIndex().row();
            viewport()->update();
            if (frozen_) frozen_->viewport()->update();
            CELLSELECT();
        }
        event->accept();
        mods_ = {};
        return;
    }
    if (event->key() == Qt::Key_A && mods_ == Qt::ControlModifier) {
        ui::GridEvent e(this, nullptr, 0);
        // An owner that has the command KEYCTRLA takes the key over; SELECTALL runs only without
        // it.
        if (!fireEvent("KEYCTRLA", e)) SELECTALL();
        event->accept();
        mods_ = {};
        return;
    }
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && mods_ == Qt::ShiftModifier)) {
        // The context menu by keyboard, at the current cell.
        mods_ = {};
        const QRect cell = currentIndex().isValid() ? visualRect(currentIndex()) : QRect();
        const QPoint at = cell.isValid() ? cell.center() : viewport()->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && mods_ == Qt::ControlModifier) {
        ui::GridEvent e(this, nullptr, currentIndex().isValid() ? model_->recnoAt(currentIndex().row()) : 0);
        fireEvent("KEYCTRLDELETE", e);
        event->accept();
        mods_ = {};
        return;
    }
    // Return on a record row is a double click on the current cell, when the owner takes one;
    // otherwise it goes on to the window (its default button).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(mods_ & Qt::ControlModifier) &&
        currentIndex().isValid() && !model_->isHeader(currentIndex().row()) &&
        currentIndex().column() < int(open_.size())) {
        mods_ = {};
        ui::GridEvent e(this, open_[std::size_t(currentIndex().column())], model_->recnoAt(currentIndex().row()));
        e.displayColumn = currentIndex().column() + 1;
        if (fireEvent("CELLDOUBLECLICK", e)) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    // On a header row Space, Enter, + and - open and close its group.
    if (currentIndex().isValid() && model_->isHeader(currentIndex().row()) && !(mods_ & Qt::ControlModifier)) {
        const int g = model_->groupOfRow(currentIndex().row());
        const bool open = model_->groups()[std::size_t(g)].open;
        const int k = event->key();
        // Plus on an open group and minus on a closed one do not match and go on to Qt's handling.
        if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || (k == Qt::Key_Plus && !open) ||
            (k == Qt::Key_Minus && open)) {
            toggleGroup(currentIndex().row());
            event->accept();
            mods_ = {};
            return;
        }
    }
    // Ctrl with a moving key (Ctrl+Home, Ctrl+End) starts a new selection like a plain move.
    mods_ = event->modifiers() & Qt::ShiftModifier;
    QTableView::keyPressEvent(event);
    mods_ = {};
}

void BBROWSER::mousePressEvent(QMouseEvent* event) {
    mods_ = event->modifiers();
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && event->button() == Qt::LeftButton && model_->isHeader(at.row())) {
        // A click on a header row opens or closes its group and makes it current.
        mods_ = {};
        setCurrentIndex(at);
        toggleGroup(at.row());
        event->accept();
        return;
    }
    // Ctrl on the current row toggles its record here, since no move follows that would call
    // currentChanged. Ctrl on another row adds that record beforehand; the move made by the base
    // call then leaves the set as it is.
    if (at.isValid() && kind_ == SELECTIONMULTIPLE && (mods_ & Qt::ControlModifier) &&
        at.row() == currentIndex().row()) {
        const int r = model_->recnoAt(at.row());
        if (!selected_.erase(r)) selected_.insert(r);
        viewport()->update();
        if (frozen_) frozen_->viewport()->update();
        CELLSELECT();
    } else if (at.isValid() && kind_ == SELECTIONMULTIPLE && (mods_ & Qt::ControlModifier)) {
        selected_.insert(model_->recnoAt(at.row()));
        anchorRow_ = at.row();
    }
    // Must be found out before the base call, which makes the clicked row current.
    const bool onCurrentRow = at.isValid() && currentIndex().isValid() && at.row() == currentIndex().row();
    QTableView::mousePressEvent(event);
    if (onCurrentRow && event->button() == Qt::LeftButton) clickedCurrentRow(at.row(), mods_);
    mods_ = {};
}

void BBROWSER::clickedCurrentRow(int row, Qt::KeyboardModifiers mods) {
    // The current row is not moved to, so currentChanged does not select it: the click does.
    const int recno = model_->recnoAt(row);
    // Header rows have no record number, and a click with Ctrl has been dealt with in
    // mousePressEvent.
    if (!recno || (mods & Qt::ControlModifier)) return;
    if (kind_ == SELECTIONMULTIPLE && (mods & Qt::ShiftModifier)) {
        if (anchorRow_ < 0) anchorRow_ = row;
        selectRange(anchorRow_, row);
    } else {
        // Already the sole selected record: nothing changes, so there is no repaint and no second
        // CELLSELECT.
        if (selected_.size() == 1 && selected_.count(recno)) return;
        selected_.clear();
        selected_.insert(recno);
        anchorRow_ = row;
    }
    viewport()->update();
    if (frozen_) frozen_->viewport()->update();
    if (selector_) verticalHeader()->viewport()->update();
    CELLSELECT();
}

void BBROWSER::setAUTOEDIT(bool on) {
    autoEdit_ = on;
    setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                             QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

// Calls the owner's command of this name, if it has one, and tells whether it was found, not what
// it returned. The event goes by pointer, so the handler can fill in an answer, as viewportEvent
// expects for the tooltip text.
bool BBROWSER::fireEvent(const char* name, ui::GridEvent& event) {
    if (!owner_ || !ui::hasCommand(owner_, QString::fromLatin1(name))) return false;
    return ui::callIfPresent(owner_, QString::fromLatin1(name), &event).found;
}

void BBROWSER::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) return;
    ui::GridEvent e(this, open_[std::size_t(at.column())], model_->recnoAt(at.row()));
    e.displayColumn = at.column() + 1;
    fireEvent("CELLDOUBLECLICK", e);
}

void BBROWSER::footerClicked(int section) {
    if (section < 0 || section >= int(open_.size())) return;
    // A footer or caption belongs to no record, so the event carries record 0. The section number
    // can index open_ because sectionMoved keeps the header in the order of that list.
    ui::GridEvent e(this, open_[std::size_t(section)], 0);
    e.displayColumn = section + 1;
    fireEvent("FOOTERCLICK", e);
}

void BBROWSER::captionClicked(int section) {
    if (section < 0 || section >= int(open_.size())) return;
    ui::GridEvent e(this, open_[std::size_t(section)], 0);
    e.displayColumn = section + 1;
    fireEvent("CAPTIONCLICK", e);
}

void BBROWSER::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    // A right click first makes the cell current, so the server stands on the clicked record when
    // the owner's handler runs. A menu opened by keyboard uses the cell that is current already.
    if (at.isValid() && event->reason() == QContextMenuEvent::Mouse) setCurrentIndex(at);
    ui::GridEvent e(this, at.isValid() ? open_[std::size_t(at.column())] : nullptr,
                    at.isValid() ? model_->recnoAt(at.row()) : 0);
    e.displayColumn = at.isValid() ? at.column() + 1 : 0;
    e.area = at.isValid() ? visualRect(at) : QRect();
    if (fireEvent("CONTEXTMENU", e)) event->accept();
    else event->ignore();
}

bool BBROWSER::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        // Tooltip events end here with true in each case, so Qt's own item tooltips do not appear.
        // Without a cell, a handler or a text, a tooltip still on screen is taken away.
        if (!at.isValid()) {
            QToolTip::hideText();
            return true;
        }
        ui::GridEvent e(this, open_[std::size_t(at.column())], model_->recnoAt(at.row()));
        e.displayColumn = at.column() + 1;
        if (fireEvent("CELLTOOLTIP", e) && !e.text.isEmpty())
            QToolTip::showText(help->globalPos(), e.text, viewport(), visualRect(at), 20000);
        else QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}
