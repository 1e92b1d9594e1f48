// The five exploration-status pictures of the first detail page, drawn rather than loaded: each
// 32 x 32 on the window's face colour (where the bitmaps had their light grey), with a grey shadow
// to the lower right of the figure.
#include "cavedetail/cavedetpag1win.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <functional>

namespace {

constexpr int kSize = 32;
const QColor kRed(210, 20, 20);
const QColor kShadow(128, 128, 128);

using Figure = std::function<void(QPainter&, const QColor& colour)>;

// Centre 15 plus radius 11 plus half the pen width reaches 27.5, so the shadow copy moved by 2
// ends at 29.5, still inside the 32 pixels. The pen stays set on return, and the strokes of
// INEXPLO and TERMINE are drawn with it.
void ring(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(15, 15), 11, 11);
}

// Draws one arm pointing up with its two barbs, then turns the painter by 60 degrees, six times.
// The save and restore pair keeps the moved origin from reaching the next call, which the
// two-layer NEVE figure needs.
void snowflake(QPainter& p, const QColor& c, qreal width) {
    p.save();
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.translate(15, 15);
    for (int arm = 0; arm < 6; ++arm) {
        p.drawLine(QPointF(0, 0), QPointF(0, -12));
        p.drawLine(QPointF(0, -7), QPointF(-4, -11));
        p.drawLine(QPointF(0, -7), QPointF(4, -11));
        p.rotate(60);
    }
    p.restore();
}

void questionMark(QPainter& p, const QColor& c) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(26);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, 0, 30, 30), Qt::AlignCenter, QStringLiteral("?"));
}

// An unknown name gives an empty function, which statusPicture turns into a null pixmap.
Figure figureOf(const QString& name) {
    if (name == u"REPERE") return [](QPainter& p, const QColor& c) { ring(p, c); };
    if (name == u"INEXPLO")
        return [](QPainter& p, const QColor& c) {
            ring(p, c);
            p.drawLine(QPointF(6, 24), QPointF(24, 6));  // lower left to upper right
        };
    if (name == u"TERMINE")
        return [](QPainter& p, const QColor& c) {
            ring(p, c);
            p.drawLine(QPointF(10, 10), QPointF(20, 20));
            p.drawLine(QPointF(20, 10), QPointF(10, 20));
        };
    if (name == u"NEVE")
        return [](QPainter& p, const QColor& c) {
            // The colour tells the two passes apart: the shadow is one grey flake, while the
            // figure pass ignores the red it is given. Width 2 over width 4 leaves one pixel of
            // dark edge on each side.
            if (c == kShadow) {
                snowflake(p, c, 4.0);
                return;
            }
            snowflake(p, QColor(20, 50, 110), 4.0);  // the dark outline
            snowflake(p, QColor(150, 205, 255), 2.0);
        };
    if (name == u"INCONNU") return [](QPainter& p, const QColor& c) { questionMark(p, c); };
    return {};
}

}  // namespace

QPixmap CAVEDETPAG1WIN::statusPicture(const QString& className) {
    const Figure figure = figureOf(className);
    if (!figure) return {};
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the fill must come before any drawing.
    image.fill(QApplication::palette().color(QPalette::Active, QPalette::Button));
    {
        // The inner block ends the painter before the image is converted below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.save();
        p.translate(2, 2);
        figure(p, kShadow);
        p.restore();
        figure(p, kRed);
    }
    return QPixmap::fromImage(image);
}
