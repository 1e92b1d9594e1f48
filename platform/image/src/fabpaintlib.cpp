#include "image/fabpaintlib.h"

#include <QImageReader>
#include <QImageWriter>
#include <QMetaMethod>
#include <QObject>

namespace image {

namespace {

// The kit knew four depths; Qt's many formats are brought to the nearest of them on load.
QImage normalised(QImage picture) {
    if (picture.isNull())
        return picture;
    switch (picture.depth()) {
    case 1:
    case 8:
    case 24:
    case 32:
        return picture;
    default:
        return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
}

}  // namespace

FABPAINTLIB::FABPAINTLIB(QObject* owner) : owner_(owner) {}

FABPAINTLIB::FABPAINTLIB(const QString& fileName, QObject* owner) : owner_(owner) {
    QImageReader reader(fileName);
    reader.setAutoTransform(false);
    image_ = normalised(reader.read());
}

bool FABPAINTLIB::CREATEFROMFILE(const QString& fileName) {
    QImageReader reader(fileName);
    reader.setAutoTransform(false);
    setImage(normalised(reader.read()));
    return ISVALID();
}

void FABPAINTLIB::CREATEFROMHANDLE(const QImage& picture) { setImage(normalised(picture)); }

void FABPAINTLIB::DESTROY() { setImage(QImage()); }

QImage FABPAINTLIB::copyAt32() const {
    if (image_.isNull())
        return {};
    if (image_.depth() == 32)
        return image_;
    return image_.convertToFormat(image_.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void FABPAINTLIB::setImage(QImage picture) {
    image_ = std::move(picture);
    if (!replacing_)
        report();
}

void FABPAINTLIB::report() {
    if (!owner_)
        return;
    const QMetaObject* meta = owner_->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.parameterCount() == 0 && QString::fromLatin1(m.name()).compare(QLatin1String("ONFABPAINTLIB"), Qt::CaseInsensitive) == 0) {
            m.invoke(owner_.data(), Qt::DirectConnection);
            return;
        }
    }
}

bool FABPAINTLIB::RESIZEBILINEAR(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    QImage copy = copyAt32();
    if (copy.isNull())
        return false;
    setImage(copy.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return true;
}

bool FABPAINTLIB::GREYSCALE() {
    QImage copy = copyAt32();
    if (copy.isNull())
        return false;
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    setImage(std::move(copy));
    return true;
}

bool FABPAINTLIB::INVERT() {
    QImage copy = copyAt32();
    if (copy.isNull())
        return false;
    copy.invertPixels(QImage::InvertRgb);
    setImage(std::move(copy));
    return true;
}

bool FABPAINTLIB::writeAs(const QString& fileName, const char* format) const {
    if (image_.isNull() || fileName.isEmpty())
        return false;
    QImageWriter writer(fileName, format);
    return writer.write(image_);
}

bool FABPAINTLIB::SAVEASJPEG(const QString& fileName) { return writeAs(fileName, "jpeg"); }
bool FABPAINTLIB::SAVEASPNG(const QString& fileName) const { return writeAs(fileName, "png"); }
bool FABPAINTLIB::SAVEASTIFF(const QString& fileName) const { return writeAs(fileName, "tiff"); }

}  // namespace image
