/*
 * Converts dialog units to pixels from a font's measurements, moves control rectangles when one
 * changes height, and picks a font for a Windows face name. A DialogUnits object measures its font
 * once at construction; x(), y() and rect() scale from those two numbers.
 */
#include "ui/dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace ui {
namespace {

// Rounded a * b / c, as Windows' MulDiv.
int mulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    // Halves round away from zero: 10 * 7 / 4 is 17.5 and gives 18, -10 * 7 / 4 gives -18.
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    const int letters = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average width of the 52 letters, rounded: an advance of 400 gives 426 / 52 = 8. The minimum
    // of 1 keeps sizes from collapsing to zero.
    baseWidth_ = std::max(1, (letters + 26) / 52);
    baseHeight_ = std::max(1, m.height());
}

int DialogUnits::x(int units) const { return mulDiv(units, baseWidth_, 4); }
int DialogUnits::y(int units) const { return mulDiv(units, baseHeight_, 8); }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return {x(left), y(top), x(width), y(height)};
}

// index must be valid. Growing a control at top 10 from height 20 to 30 moves one at top 35 down
// to 45 and stretches a frame from 0 to 50 to height 60; a label at top 10 with height 15 stays.
void makeRoom(std::vector<QRect>& rects, std::size_t index, int height) {
    // A copy, because the loop also changes rects[index] and later comparisons need the old
    // position.
    const QRect grown = rects[index];
    const int edge = grown.top() + grown.height();  // exclusive bottom
    const int change = height - grown.height();
    if (change == 0) return;
    for (QRect& r : rects) {
        const int bottom = r.top() + r.height();
        if (r.top() == grown.top() && bottom == edge) r.setHeight(height);  // itself and its twins beside it
        else if (r.top() >= edge) r.translate(0, change);
        else if (r.top() < grown.top() && bottom >= edge) r.setHeight(r.height() + change);
    }
}

// The listed fixed-width faces map to a monospace font, other names to the system font. A point
// size of 0 or less keeps the font's default size.
QFont layoutFont(const QString& windowsFace, int pointSize) {
    static const char* const fixed[] = {"Courier", "Courier New", "Fixedsys", "Terminal", "Lucida Console", "Consolas"};
    for (const char* f : fixed) {
        if (windowsFace.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) {
            QFont mono(QStringLiteral("DejaVu Sans Mono"));
            mono.setStyleHint(QFont::Monospace);
            mono.setFixedPitch(true);
            if (pointSize > 0) mono.setPointSize(pointSize);
            return mono;
        }
    }
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (pointSize > 0) system.setPointSize(pointSize);
    return system;
}

}  // namespace ui
