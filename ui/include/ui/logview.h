#pragma once
// The log window's view of its line table: one column, monospace, each line wrapped over as many
// rows of text as it needs, error lines black on red. A new line is measured once (a long one by
// count, laid out when it is first shown); only a change of width or filter measures them all
// again; new lines are painted at most every 40 ms, so a run that adds thousands a second does not
// repaint for each. Read-only; the keys scroll.
#include <QAbstractScrollArea>
#include <QTimer>
#include <vector>

namespace ui {

class LogLineTable;

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // The table shown (none: empty); rebuilds the rows.
    void setTable(const LogLineTable* table);
    // The table's last line was appended.
    void lineAppended();
    // The filter changed: rebuilds the rows.
    void rebuild();
    // Scrolls to the last row.
    void goBottom();
    // Brings scroll bar and picture up to date now (new lines do it at most every 40 ms).
    void refresh();

    // Rows shown (lines under the filter), a row's line number in the table and its height.
    int rowCount() const { return int(rows_.size()); }
    int rowLine(int row) const { return rows_[std::size_t(row)].line; }
    int rowHeight(int row) const;
    int contentHeight() const { return total_; }  // rows not yet shown may count an estimate
    // How often every row was measured again (tests: not per line).
    int fullMeasures() const { return fullMeasures_; }

    static QColor errorBackground() { return QColor(255, 0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        int line;  // in the table
        int top;  // in the content
        bool exact;  // false: the height is estimated until the row is shown or asked for
    };
    int measure(int line, bool& exact) const;
    int exactHeight(int line) const;
    int heightOf(int row) const;  // as measured so far
    bool settle(int row) const;  // gives the row its exact height; true when the rows below moved
    int fixedWidth(const QString& t) const;
    int textWidth() const;
    void updateScrollBar();
    int rowAt(int y) const;  // the row covering content position y

    QTimer refreshTimer_;  // coalesces the repaints of lines added in a burst
    const LogLineTable* table_ = nullptr;
    mutable std::vector<Row> rows_;
    mutable int total_ = 0;
    int measuredWidth_ = -1;
    int fullMeasures_ = 0;
    mutable int charWidth_ = -1;  // the fixed-pitch font's advance, 0 when it has none; -1 not yet known
    bool followBottom_ = true;
};

}  // namespace ui
