#pragma once
// The image printer: one picture on one page of a printing device, fitted into the printable area
// with its proportions kept, or at its physical size (its resolution, 96 dpi when it has none) from
// the top left of that area. The device's orientation and other settings are used as they are.
// A picture with more pixels than the page can show at kMaxDrawnDpi is drawn from a copy scaled a
// band at a time, so that neither the job nor the copy holds the picture at full size twice.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPrinter;

namespace image {
class FABPAINTLIB;
}

class FABPRINTER {
public:
    FABPRINTER(const QString& jobName, QPrinter* device);

    void IMAGE(const image::FABPAINTLIB* picture);
    void FITTOPAGE(bool fit) { fit_ = fit; }
    // The kit's drawing switch; drawing is always Qt's.
    void GDI(bool) {}
    void COPIES(int copies) { copies_ = copies; }
    // Prints the page; false when there is no picture or the job could not start.
    bool START();

    // Where a picture of that size and resolution (dots per inch, 0: none) goes on a page whose
    // printable area is `printable` (device pixels, as a painter on the device measures them),
    // on a device of `deviceDpi`.
    static QRectF placement(QSize picture, QSizeF pictureDpi, QSizeF printable, double deviceDpi, bool fit);
    // The picture as drawn into `target` on a device of `deviceDpi`: itself, or a copy of at most
    // kMaxDrawnDpi over the target.
    static QImage drawnCopy(const QImage& picture, QSizeF target, double deviceDpi);
    // The picture's own resolution (0 where it has none recorded).
    static QSizeF pictureDpi(const QImage& picture);

    static constexpr int kMaxDrawnDpi = 300;
    static constexpr double kDefaultDpi = 96;

private:
    QString jobName_;
    QPrinter* device_;
    QImage picture_;
    bool fit_ = true;
    int copies_ = 1;
};
