/*
 * Draws a progress bar with its percentage centred across the done and the remaining part. DRAWBAR
 * advances the position through barStep and repaints only when the whole percentage changes, so a
 * caller may report each small step cheaply. paintEvent uses the stored percentage and text, not
 * the live position, and gets its rectangles from barGeometry.
 */
#include "ui/kelprogressbar.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <tuple>

#include "ui/pump.h"

namespace ui {

int barPercent(std::uint64_t posn, std::uint32_t total) {
    if (total == 0) return 0;
    // Round(posn / total, 2) * 100, halves away from zero, in integers.
    return int((posn * 200 + total) / (std::uint64_t(total) * 2));
}

BarStep barStep(std::uint32_t posn, std::uint32_t total, std::uint32_t advance) {
    BarStep s;
    const int before = barPercent(posn, total);
    // Summed in 64 bits, so that a large advance cannot wrap round before it is limited to the
    // total.
    const std::uint64_t sum = std::uint64_t(posn) + advance;
    s.posn = std::uint32_t(std::min<std::uint64_t>(sum, total));
    s.percent = barPercent(s.posn, total);
    s.draw = s.percent != before;
    s.text = QString::number(s.percent) + QStringLiteral(" %");
    return s;
}

// Right and bottom lie one past the last pixel. From 0 to 200 at 25 %, doneRight is 50: the done
// part covers 0 to 49, the rest 51 to 199.
BarGeometry barGeometry(int left, int top, int right, int bottom, int percent, int textWidth, int textHeight) {
    BarGeometry g;
    g.textX = left + ((right - left) >> 1) - (textWidth >> 1);
    g.textY = bottom + ((top - bottom) >> 1) - (textHeight >> 1);
    const int doneRight = left + int(std::int64_t(right - left) * percent / 100);
    g.done = QRect(QPoint(left, top), QPoint(doneRight - 1, bottom - 1));
    g.rest = QRect(QPoint(doneRight + 1, top), QPoint(right - 1, bottom - 1));
    return g;
}

}  // namespace ui

KELPROGRESSBAR::KELPROGRESSBAR(QWidget* owner, const QString& name) : QWidget(owner) {
    if (!name.isEmpty()) setObjectName(name);
    const QPalette& p = palette();
    doneText_ = p.color(QPalette::Active, QPalette::HighlightedText);
    doneBack_ = p.color(QPalette::Active, QPalette::Highlight);  // the active caption's colour
    restText_ = doneBack_;
    restBack_ = p.color(QPalette::Active, QPalette::Midlight);  // 3-D light
    DRAWBAR(0);
}

bool KELPROGRESSBAR::DRAWBAR(std::uint32_t n) {
    const ui::BarStep step = ui::barStep(BARPOSN, BARTOTAL, n);
    BARPOSN = step.posn;
    if (!step.draw) return true;
    shown_ = step.percent;
    shownText_ = step.text;
    drawn_ = true;
    ++draws_;
    // Painted at once and events handled here, since a long job does not return to the event loop
    // between steps.
    repaint();
    ui::pump();
    return true;
}

void KELPROGRESSBAR::paintEvent(QPaintEvent*) {
    // Qt paints only in paint events: the last drawn state is painted again when uncovered.
    QPainter painter(this);
    const QRect r = rect();
    if (!drawn_) {
        painter.fillRect(r, restBack_);
        return;
    }
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(shownText_), h = fm.height();
    const ui::BarGeometry g = ui::barGeometry(r.left(), r.top(), r.right() + 1, r.bottom() + 1, shown_, w, h);
    const QRect textRect(g.textX, g.textY, w, h);
    // The same text is drawn once for each part and clipped to it, so its colour changes exactly
    // where the bar ends, even inside a digit.
    for (const auto& [part, back, fore] :
         {std::tuple{g.done, doneBack_, doneText_}, std::tuple{g.rest, restBack_, restText_}}) {
        if (part.isEmpty()) continue;
        painter.save();
        painter.setClipRect(part);
        painter.fillRect(part, back);
        painter.setPen(fore);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText_);
        painter.restore();
    }
}
