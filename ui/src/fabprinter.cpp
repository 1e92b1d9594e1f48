/*
 * Prints one picture on one page of the given printer. IMAGE() must supply a valid picture first;
 * START() then finds its place with placement(), reduces it with drawnCopy() if it is finer than
 * the print can use, and draws it. Unless fitted, the printed size follows the picture's own
 * resolution, or a default where it has none of its own.
 */
#include "ui/fabprinter.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "image/fabpaintlib.h"

namespace {

// Multiplies dots per metre into dots per inch: 11811 becomes about 300.
constexpr double kInchesPerMeter = 0.0254;
// Rows converted at once while a copy is scaled: at most about this many bytes at 32 bits.
constexpr qint64 kBandBytes = 16LL * 1024 * 1024;

// A picture Qt made or read without a resolution carries the one every new picture gets.
bool defaultResolution(int dotsPerMeter) {
    // Read once from a new image rather than assumed; a difference of one dot per metre is taken
    // as rounding.
    static const int fresh = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
    return dotsPerMeter <= 0 || std::abs(dotsPerMeter - fresh) <= 1;
}

QImage::Format workFormat(const QImage& picture) {
    return picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The picture scaled to `size`, converted and scaled a band of rows at a time.
QImage scaledInBands(const QImage& picture, QSize size) {
    QImage out(size, workFormat(picture));
    if (out.isNull()) return {};
    // The bands are blended over white, so transparent parts come out white.
    out.fill(Qt::white);
    const int w = picture.width(), h = picture.height();
    const int rows = int(std::clamp<qint64>(kBandBytes / (qint64(w) * 4), 1, h));
    // Each band must give at least one row of the copy.
    const int band = std::max(rows, int((h + size.height() - 1) / size.height()));
    QPainter p(&out);
    for (int y = 0; y < h; y += band) {
        const int n = std::min(band, h - y);
        // Both edges use the same formula, so each band starts where the last one ended, without
        // gap or overlap. With 3000 rows reduced to 1000 in bands of 1048, the edges are 0, 349,
        // 698 and 1000.
        const int top = int(qint64(y) * size.height() / h);
        const int bottom = int(qint64(y + n) * size.height() / h);
        if (bottom <= top) continue;
        const QImage part = picture.copy(0, y, w, n).convertToFormat(workFormat(picture));
        p.drawImage(QPoint(0, top),
                    part.scaled(size.width(), bottom - top, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return out;
}

}  // namespace

FABPRINTER::FABPRINTER(const QString& jobName, QPrinter* device) : jobName_(jobName), device_(device) {}

void FABPRINTER::IMAGE(const image::FABPAINTLIB* picture) {
    picture_ = picture && picture->ISVALID() ? picture->image() : QImage();
}

// One axis without a resolution of its own discards both; the invalid size returned makes
// placement() use kDefaultDpi.
QSizeF FABPRINTER::pictureDpi(const QImage& picture) {
    if (defaultResolution(picture.dotsPerMeterX()) || defaultResolution(picture.dotsPerMeterY())) return {};
    return {picture.dotsPerMeterX() * kInchesPerMeter, picture.dotsPerMeterY() * kInchesPerMeter};
}

// The result is in device dots from the printable area's corner. Unfitted, 600 pixels at 150 dpi
// on a 600 dpi device take 2400 dots, and a picture larger than the page is not shrunk.
QRectF FABPRINTER::placement(QSize picture, QSizeF pictureDpi, QSizeF printable, double deviceDpi, bool fit) {
    if (picture.isEmpty() || printable.isEmpty() || deviceDpi <= 0) return {};
    if (fit) {
        const QSizeF fitted = QSizeF(picture).scaled(printable, Qt::KeepAspectRatio);
        return {QPointF((printable.width() - fitted.width()) / 2, (printable.height() - fitted.height()) / 2), fitted};
    }
    const double dx = pictureDpi.width() > 0 ? pictureDpi.width() : kDefaultDpi;
    const double dy = pictureDpi.height() > 0 ? pictureDpi.height() : kDefaultDpi;
    return {QPointF(0, 0), QSizeF(picture.width() / dx * deviceDpi, picture.height() / dy * deviceDpi)};
}

QImage FABPRINTER::drawnCopy(const QImage& picture, QSizeF target, double deviceDpi) {
    if (picture.isNull() || target.isEmpty() || deviceDpi <= 0) return {};
    const double most = double(kMaxDrawnDpi) / deviceDpi;
    // The target's size in inches times kMaxDrawnDpi, rounded up. A picture within it is returned
    // as it is, never enlarged here.
    const QSize cap(std::max(1, int(std::ceil(target.width() * most))),
                    std::max(1, int(std::ceil(target.height() * most))));
    if (picture.width() <= cap.width() && picture.height() <= cap.height()) return picture;
    return scaledInBands(picture, picture.size().scaled(cap, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
}

bool FABPRINTER::START() {
    if (!device_ || picture_.isNull()) return false;
    // The name and the copy count must be set before begin() starts the job.
    device_->setDocName(jobName_);
    device_->setCopyCount(std::max(1, copies_));
    QPainter painter;
    if (!painter.begin(device_)) return false;
    const double dpi = device_->resolution();
    const QRectF printable = device_->pageLayout().paintRectPixels(device_->resolution());
    const QRectF target = placement(picture_.size(), pictureDpi(picture_), printable.size(), dpi, fit_);
    const QImage drawn = drawnCopy(picture_, target.size(), dpi);
    if (drawn.isNull()) {
        painter.end();
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, drawn);
    return painter.end();
}
