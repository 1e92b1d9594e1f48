#include "ui/markercaption.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace ui {

namespace {

QFont markerFont() {
    QFont f(QStringLiteral("Marlett"));
    f.setPixelSize(9);
    return f;
}

// The triangles of Marlett "5" and "6" at 9 pixels: 7 wide, 4 high, centred in the glyph cell.
void paintTriangle(QPainter& p, const QRect& glyph, bool up) {
    const int w = 7, h = 4;
    const int x = glyph.left() + (glyph.width() - w) / 2;
    const int y = glyph.top() + (glyph.height() - h + 1) / 2;
    // Row r spans 2r+1 pixels, apex first; drawn row by row so it has the same pixels everywhere.
    for (int r = 0; r < h; ++r) {
        const int row = up ? y + r : y + h - 1 - r;
        p.fillRect(QRect(x + (h - 1 - r), row, 2 * r + 1, 1), p.pen().color());
    }
}

}  // namespace

MarkerCaption markerCaption(const QString& text, const QFont& captionFont) {
    const QFontMetrics fm(captionFont);
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    MarkerCaption c;
    c.text = text;
    c.textPart = QRect(0, 0, w, h);
    c.markerPart = QRect(0, h - MarkerCaption::kMarkerRaise, MarkerCaption::kMarkerWidth,
                         MarkerCaption::kMarkerRaise + MarkerCaption::kMarkerRowExtra);
    c.markerFont = markerFont();
    return c;
}

void paintCaptionLabel(QPainter& p, const QRect& cell, const QString& text, const QString* marker, const QFont& font,
                       const QColor& colour, Qt::Alignment alignment) {
    if (marker) {
        MarkerCaption c = markerCaption(text, font);
        c.marker = *marker;
        paintMarkerCaption(p, cell, c, font, colour, alignment);
        return;
    }
    p.save();
    p.setClipRect(cell, Qt::IntersectClip);
    p.setPen(colour);
    p.setFont(font);
    p.drawText(cell, int(alignment) | Qt::TextSingleLine, text);
    p.restore();
}

void paintMarkerCaption(QPainter& p, const QRect& cell, const MarkerCaption& c, const QFont& font, const QColor& colour,
                        Qt::Alignment alignment) {
    const QSize block(std::max(c.textPart.width(), c.markerPart.width()), c.rowHeight());
    QRect box(QPoint(), block);
    if (alignment & Qt::AlignRight) box.moveRight(cell.right());
    else if (alignment & Qt::AlignHCenter) box.moveLeft(cell.left() + (cell.width() - block.width()) / 2);
    else box.moveLeft(cell.left());
    if (alignment & Qt::AlignBottom) box.moveBottom(cell.bottom());
    else if (alignment & Qt::AlignTop) box.moveTop(cell.top());
    else box.moveTop(cell.top() + (cell.height() - block.height()) / 2);

    p.save();
    p.setClipRect(cell, Qt::IntersectClip);
    p.setPen(colour);
    p.setFont(font);
    // The text part is as wide as the text; a cell narrower than it cuts it off.
    const QRect text = c.textPart.translated(box.topLeft());
    p.drawText(QRect(text.topLeft(), QSize(std::min(text.width(), cell.right() - text.left() + 1), text.height())),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, c.text);
    if (!c.marker.isEmpty()) {
        // The glyph's 9-pixel cell centred in the part's band below the text, where the raised
        // part is not covered by it.
        const QRect part = c.markerPart.translated(box.topLeft());
        const int bandTop = std::max(part.top(), text.bottom() + 1);
        const QRect glyph(part.left(), bandTop + (part.bottom() - bandTop + 1 - 9) / 2, part.width(), 9);
        if (c.marker == kMarkerUp || c.marker == kMarkerDown) {
            paintTriangle(p, glyph, c.marker == kMarkerUp);
        } else {
            p.setFont(c.markerFont);
            p.drawText(glyph, Qt::AlignCenter, c.marker);
        }
    }
    p.restore();
}

}  // namespace ui
