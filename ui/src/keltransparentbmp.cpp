/*
 * Recolours a picture to fit a palette: the colour of its top left pixel becomes the window
 * background, and three fixed greys become the palette's shadow, face and light colours. The
 * constructor does this once, so a later palette change does not reach image_.
 */
#include "ui/keltransparentbmp.h"

KELTRANSPARENTBMP::KELTRANSPARENTBMP(const QString& resource, const QPalette& palette)
    : image_(ui::mapThreeDColours(QImage(resource), palette)) {}

namespace ui {

QImage mapThreeDColours(const QImage& picture, const QPalette& palette) {
    if (picture.isNull()) return {};
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb first = out.pixel(0, 0);
    const QRgb window = palette.color(QPalette::Window).rgb();
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb face = palette.color(QPalette::Button).rgb();
    const QRgb light = palette.color(QPalette::Midlight).rgb();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x] | 0xff000000u;
            // The corner colour is tested first: if it is (192, 192, 192), those pixels become
            // window, not face. The alpha byte is forced to opaque on both sides so that only the
            // colour counts.
            if (c == (first | 0xff000000u)) line[x] = window;
            else if (c == qRgb(128, 128, 128)) line[x] = shadow;
            else if (c == qRgb(192, 192, 192)) line[x] = face;
            else if (c == qRgb(223, 223, 223)) line[x] = light;
        }
    }
    return out;
}

}  // namespace ui
