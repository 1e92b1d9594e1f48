/*
 * A line edit that shows a long path shortened while it lacks the focus and acts as an ordinary
 * edit while it has it. paintEvent draws the frame through the style and then the result of
 * shortenedText, which relies on compactPath to fit the width. Only the drawing is shortened; the
 * text itself stays whole.
 */
#include "ui/slepath.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace ui {

// Keeps the file name and trims the folder part from its end, so "C:\data\photos\a.png" may become
// "C:\data...\a.png".
QString compactPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const QString dots = QStringLiteral("...");
    // lastIndexOf gives -1 for a missing separator, so the maximum is the last one of either kind,
    // or -1 if there is none.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const QString tail = cut >= 0 ? path.mid(cut) : path;
    if (metrics.horizontalAdvance(dots + tail) > width) {
        // Not even the file name fits: its start and the ellipsis.
        const QString name = cut >= 0 ? path.mid(cut + 1) : path;
        // Tries the longest start first, so the first one that fits shows the most.
        for (qsizetype n = name.size(); n > 0; --n) {
            const QString shown = name.left(n) + dots;
            if (metrics.horizontalAdvance(shown) <= width) return shown;
        }
        // Returned even when the width is too small for the dots themselves.
        return dots;
    }
    const QString head = cut >= 0 ? path.left(cut) : QString();
    for (qsizetype n = head.size(); n > 0; --n) {
        const QString shown = head.left(n) + dots + tail;
        if (metrics.horizontalAdvance(shown) <= width) return shown;
    }
    return dots + tail;
}

}  // namespace ui

SLEPATH::SLEPATH(QWidget* owner) : QLineEdit(owner) {}

QString SLEPATH::shortenedText(int width) const {
    // The length limit applies first; the width is measured on what remains.
    return ui::compactPath(text().left(ui::kPathShownLength), fontMetrics(), width);
}

void SLEPATH::paintEvent(QPaintEvent* event) {
    // With the focus, the base class must paint, as the caret and selection are drawn there.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame and background as the edit draws them, then our text instead of its own.
    QPainter p(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
    if (text().isEmpty()) return;
    const QRect area = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins())
                           .adjusted(2, 0, -2, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setFont(font());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shortenedText(area.width()));
}
