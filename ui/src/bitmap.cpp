/*
 * Loads a named picture, recolours its greys and scales it if asked, and keeps the result as a
 * pixmap. When no picture is found the constructor stops early and the pixmap stays null.
 */
#include "ui/bitmap.h"

#include <QGuiApplication>
#include <QPalette>

#include "ui/pictures.h"

namespace {

// The classic greys of a 16-colour bitmap in the colours of the current palette.
void mapTo3dColours(QImage& picture) {
    const QPalette pal = QGuiApplication::palette();
    const struct {
        QRgb from;
        QRgb to;
    } map[] = {{qRgb(192, 192, 192), pal.color(QPalette::Button).rgb()},
               {qRgb(128, 128, 128), pal.color(QPalette::Dark).rgb()},
               {qRgb(223, 223, 223), pal.color(QPalette::Midlight).rgb()}};
    // The loop reads each pixel as a 32-bit QRgb, which holds only after this conversion; an
    // indexed image has a smaller pixel size.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Pixels with any transparency keep their colour.
            if (qAlpha(line[x]) != 255) continue;
            for (const auto& m : map)
                if (line[x] == m.from) line[x] = m.to;
        }
    }
}

}  // namespace

BITMAP::BITMAP(const QString& resourceName, int loadOption, int width, int height)
    : name_(resourceName), loadOption_(loadOption) {
    QImage picture = ui::resourcePicture(resourceName);
    if (picture.isNull()) return;
    // Recolouring comes before scaling: smooth scaling blends neighbouring pixels, and the exact
    // grey values would then no longer match.
    if (loadOption & ui::kLoadMap3dColors) mapTo3dColours(picture);
    if (width > 0 && height > 0 && picture.size() != QSize(width, height))
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap_ = QPixmap::fromImage(picture);
}
