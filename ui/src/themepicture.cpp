/*
 * Loads icons from the Tango theme on disk and cuts animation strips into frames. themePicture and
 * waitStrip both search with findInTheme, but waitStrip first tries a picture from the program's
 * own resources. A file that isn't found gives a null icon or pixmap, not an error.
 */
#include "ui/themepicture.h"

#include "ui/pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace ui {

namespace {
QString tangoFolder() { return QStringLiteral("/usr/share/icons/Tango"); }

QString findInTheme(int size, const QString& file) {
    // %2 is used twice, so size 16 gives "/usr/share/icons/Tango/16x16". Its subfolders are tried
    // in name order, and the first hit wins.
    const QDir sizes(QStringLiteral("%1/%2x%2").arg(tangoFolder()).arg(size));
    for (const QString& context : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = sizes.filePath(context + QLatin1Char('/') + file);
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}
}  // namespace

QIcon themePicture(const QString& name, int size) {
    const QString path = findInTheme(size, name + QStringLiteral(".png"));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QPixmap waitStrip(bool search) {
    const QImage own = resourcePicture(search ? QStringLiteral("ANIM_ZOEKEN") : QStringLiteral("ANIM_HOURGLASS"));
    if (!own.isNull()) return QPixmap::fromImage(own);
    const QString path = findInTheme(32, QStringLiteral("process-working.png"));
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QList<QPixmap> stripFrames(const QPixmap& strip, int frame) {
    QList<QPixmap> frames;
    // A frame size of zero would also keep the loops below from advancing.
    if (strip.isNull() || frame <= 0) return frames;
    for (int y = 0; y + frame <= strip.height(); y += frame) {
        // Goes row by row and drops a remainder smaller than a frame: a strip of 100 by 32 with
        // frame 32 is cut at x 0, 32 and 64.
        for (int x = 0; x + frame <= strip.width(); x += frame) {
            const QPixmap one = strip.copy(x, y, frame, frame);
            // Tango's strips begin with a blank frame; drop every fully transparent one.
            const QImage img = one.toImage();
            // Both loops test this flag, so the scan ends at the first pixel that isn't fully
            // transparent.
            bool blank = true;
            for (int py = 0; py < img.height() && blank; ++py)
                for (int px = 0; px < img.width() && blank; ++px)
                    if (qAlpha(img.pixel(px, py)) != 0) blank = false;
            if (!blank) frames.append(one);
        }
    }
    return frames;
}

}  // namespace ui
