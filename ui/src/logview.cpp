#include "ui/logview.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "ui/loglinetable.h"

namespace ui {

namespace {
constexpr int kPad = 2;  // blank pixels above and below a line's text, and left and right of it

QString shownText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}
}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(8);
    setFont(mono);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(40);
    connect(&refreshTimer_, &QTimer::timeout, this, &LogView::refresh);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        followBottom_ = v >= verticalScrollBar()->maximum();
        viewport()->update();
    });
}

int LogView::textWidth() const { return std::max(1, viewport()->width() - 2 * kPad); }

// The width of a text of one line when every character of it has the font's one advance: Latin-1
// text in a fixed-pitch font; -1 when that is not known without laying the text out.
int LogView::fixedWidth(const QString& t) const {
    if (charWidth_ < 0) {
        const QFontMetrics fm(font());
        const int w = fm.horizontalAdvance(QLatin1Char('M'));
        charWidth_ = QFontInfo(font()).fixedPitch() && fm.horizontalAdvance(QLatin1Char('i')) == w &&
                             fm.horizontalAdvance(QChar(0xE9)) == w
                         ? w
                         : 0;
    }
    if (charWidth_ == 0) return -1;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF) return -1;
    }
    return int(t.size()) * charWidth_;
}

int LogView::exactHeight(int line) const {
    const QFontMetrics fm(font());
    const QString t = shownText(table_->text(std::size_t(line)));
    const QRect r = fm.boundingRect(QRect(0, 0, textWidth(), 1 << 24), Qt::TextWordWrap | Qt::TextWrapAnywhere, t);
    return std::max(r.height(), fm.height()) + 2 * kPad;
}

int LogView::measure(int line, bool& exact) const {
    const QFontMetrics fm(font());
    const QString t = shownText(table_->text(std::size_t(line)));
    const int width = fixedWidth(t);
    exact = true;
    // Most lines fit on one row and need no layout.
    if (width >= 0 && width <= textWidth()) return fm.height() + 2 * kPad;
    if (width < 0) return exactHeight(line);
    // A long line of fixed-pitch text: wrapped at blanks by count for now, and laid out exactly
    // only when it is shown (a run logs a hundred thousand such lines).
    exact = false;
    const qsizetype perRow = std::max(1, textWidth() / charWidth_);
    int rows = 1;
    for (qsizetype start = 0; t.size() - start > perRow; ++rows) {
        const qsizetype blank = t.lastIndexOf(u' ', start + perRow);
        start = blank > start ? blank + 1 : start + perRow;
    }
    return rows * fm.height() + 2 * kPad;
}

int LogView::rowHeight(int row) const {
    settle(row);
    return heightOf(row);
}

int LogView::heightOf(int row) const {
    const std::size_t r = std::size_t(row);
    return (r + 1 < rows_.size() ? rows_[r + 1].top : total_) - rows_[r].top;
}

bool LogView::settle(int row) const {
    Row& r = rows_[std::size_t(row)];
    if (r.exact) return false;
    r.exact = true;
    const int delta = exactHeight(r.line) - heightOf(row);
    if (delta == 0) return false;
    for (std::size_t k = std::size_t(row) + 1; k < rows_.size(); ++k) rows_[k].top += delta;
    total_ += delta;
    return true;
}

void LogView::setTable(const LogLineTable* table) {
    table_ = table;
    rebuild();
}

void LogView::rebuild() {
    rows_.clear();
    total_ = 0;
    measuredWidth_ = textWidth();
    if (table_) {
        ++fullMeasures_;
        for (std::size_t i = 0; i < table_->count(); ++i) {
            if (!table_->passes(i)) continue;
            bool exact = true;
            const int h = measure(int(i), exact);
            rows_.push_back({int(i), total_, exact});
            total_ += h;
        }
    }
    refresh();
}

void LogView::lineAppended() {
    if (!table_ || table_->count() == 0) return;
    const int line = int(table_->count()) - 1;
    if (!table_->passes(std::size_t(line))) return;
    bool exact = true;
    const int h = measure(line, exact);
    rows_.push_back({line, total_, exact});
    total_ += h;
    if (!refreshTimer_.isActive()) refreshTimer_.start();
}

void LogView::refresh() {
    refreshTimer_.stop();
    updateScrollBar();
    viewport()->update();
}

void LogView::goBottom() {
    followBottom_ = true;
    refresh();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = followBottom_;
    bar->setRange(0, std::max(0, total_ - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(QFontMetrics(font()).height() + 2 * kPad);
    // A new line is shown: a view at the bottom stays there.
    if (follow) bar->setValue(bar->maximum());
}

int LogView::rowAt(int y) const {
    auto it = std::upper_bound(rows_.begin(), rows_.end(), y, [](int v, const Row& r) { return v < r.top; });
    return it == rows_.begin() ? 0 : int(it - rows_.begin()) - 1;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    if (!table_ || rows_.empty()) return;
    const int height = viewport()->height();
    // The rows about to show get their exact heights first; the scroll bar follows.
    // A view that follows the bottom moves with them, over rows that may need the same: each row
    // settles once, so this ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (int row = rowAt(verticalScrollBar()->value()); row < rowCount(); ++row) {
            if (rows_[std::size_t(row)].top - verticalScrollBar()->value() >= height) break;
            moved = settle(row) || moved;
        }
        if (moved) updateScrollBar();
    }
    const int offset = verticalScrollBar()->value();
    const QRect area = viewport()->rect();
    for (int row = rowAt(offset); row < rowCount(); ++row) {
        const int top = rows_[std::size_t(row)].top - offset;
        if (top >= height) break;
        const LogLineTable::Line l = table_->line(std::size_t(rows_[std::size_t(row)].line));
        const QRect r(area.left(), top, area.width(), heightOf(row));
        if (l.error) p.fillRect(r, errorBackground());
        p.setPen(l.error ? QColor(Qt::black) : palette().color(QPalette::Text));
        p.drawText(r.adjusted(kPad, kPad, -kPad, -kPad), Qt::TextWordWrap | Qt::TextWrapAnywhere, shownText(l.text));
    }
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        charWidth_ = -1;
        rebuild();
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Wrapping depends on the width only; a change of height keeps every measure.
    if (textWidth() != measuredWidth_) rebuild();
    else updateScrollBar();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Home: bar->setValue(0); break;
        case Qt::Key_End: goBottom(); break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}

}  // namespace ui
