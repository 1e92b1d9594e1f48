#pragma once
// A column caption prepared for a sort-direction marker: the caption text on the first line and,
// under its start, a part 13 pixels wide for one marker glyph. The glyphs are those of the Marlett
// font: "5" an upward and "6" a downward triangle; they are drawn as triangles, so no Marlett font
// is needed. The caption row is the text's height plus 13.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace ui {

inline const QString kMarkerUp = QStringLiteral("5");
inline const QString kMarkerDown = QStringLiteral("6");

struct MarkerCaption {
    QString text;
    QRect textPart;  // (0, 0, w, h): w and h measured in the caption font
    QRect markerPart;  // (0, h - 5, 13, 18): down to the bottom of the caption row
    QFont markerFont;  // Marlett, 9 pixels
    QString marker;  // "", kMarkerUp or kMarkerDown, written by the owner

    int rowHeight() const { return textPart.height() + kMarkerRowExtra; }

    static constexpr int kMarkerWidth = 13;
    static constexpr int kMarkerRowExtra = 13;
    static constexpr int kMarkerRaise = 5;
};

// The caption split into its two parts, measured in the caption font.
MarkerCaption markerCaption(const QString& text, const QFont& captionFont);

// Paints the caption inside `cell`: the block of the two parts is placed by `alignment`, the text in
// `font` and `colour`, the marker in the same colour (5 and 6 as triangles, other glyphs as text).
void paintMarkerCaption(QPainter& painter, const QRect& cell, const MarkerCaption& caption, const QFont& font,
                        const QColor& colour, Qt::Alignment alignment);

// The one caption painter of the grids' caption lines: the text on one line in `cell`, or, with a
// marker part (marker, possibly empty), the text with the marker under it as paintMarkerCaption.
void paintCaptionLabel(QPainter& painter, const QRect& cell, const QString& text, const QString* marker,
                       const QFont& font, const QColor& colour, Qt::Alignment alignment);

}  // namespace ui
