#include "image/fabpaintlib.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaMethod>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <algorithm>

#include "image/progresshook.h"

namespace image {

namespace {

// The kit knew four depths; Qt's many formats are brought to the nearest of them on load.
QImage normalised(QImage picture) {
    if (picture.isNull()) return picture;
    switch (picture.depth()) {
        case 1:
        case 8:
        case 24:
        case 32: return picture;
        default:
            return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
}

// The hook, and the thread its control lives in: a load on any other thread never looks at the
// control at all (it may be destroyed there at that very moment).
struct Hook {
    QMutex mutex;
    QPointer<QObject> control;
    QThread* thread = nullptr;
};
Hook& hook() {
    static Hook h;
    return h;
}

// The control when this thread may drive it.
QObject* controlForThisThread() {
    Hook& h = hook();
    const QMutexLocker lock(&h.mutex);
    return h.thread == QThread::currentThread() ? h.control.data() : nullptr;
}

// The file as the reader sees it, read a piece at a time, each piece moving the control on.
class ProgressFile final : public QIODevice {
public:
    ProgressFile(const QString& fileName, QObject* control) : file_(fileName), control_(control) {}

    bool open(OpenMode) override {
        if (!file_.open(QIODevice::ReadOnly)) return false;
        size_ = file_.size();
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && file_.seek(pos); }
    void finished() { show(100); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = file_.read(data, std::min(maxSize, kProgressChunk));
        if (n > 0 && size_ > 0) show(int(file_.pos() * 100 / size_));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Forward only: a reader that seeks back does not move the bar back.
    void show(int percent) {
        percent = std::clamp(percent, 0, 100);
        if (percent <= shown_ || !control_) return;
        shown_ = percent;
        QMetaObject::invokeMethod(control_.data(), "setValue", Qt::DirectConnection, Q_ARG(int, percent));
    }

    QFile file_;
    QPointer<QObject> control_;
    qint64 size_ = 0;
    int shown_ = 0;
};

QImage readPicture(const QString& fileName) {
    QObject* control = controlForThisThread();
    if (!control) {
        QImageReader reader(fileName);
        reader.setAutoTransform(false);
        return normalised(reader.read());
    }
    ProgressFile file(fileName, control);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, QFileInfo(fileName).suffix().toLatin1());
    reader.setAutoTransform(false);
    QImage picture = normalised(reader.read());
    if (!picture.isNull()) file.finished();
    return picture;
}

}  // namespace

void FabDIBSetProgressControl(QObject* control) {
    Hook& h = hook();
    const QMutexLocker lock(&h.mutex);
    h.control = control;
    h.thread = control ? control->thread() : nullptr;
}

QObject* progressControl() {
    Hook& h = hook();
    const QMutexLocker lock(&h.mutex);
    return h.control.data();
}

FABPAINTLIB::FABPAINTLIB(QObject* owner) : owner_(owner) {}

FABPAINTLIB::FABPAINTLIB(const QString& fileName, QObject* owner) : owner_(owner) { image_ = readPicture(fileName); }

bool FABPAINTLIB::CREATEFROMFILE(const QString& fileName) {
    setImage(readPicture(fileName));
    return ISVALID();
}

void FABPAINTLIB::CREATEFROMHANDLE(const QImage& picture) { setImage(normalised(picture)); }

void FABPAINTLIB::DESTROY() { setImage(QImage()); }

QImage FABPAINTLIB::copyAt32() const {
    if (image_.isNull()) return {};
    if (image_.depth() == 32) return image_;
    return image_.convertToFormat(image_.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void FABPAINTLIB::setImage(QImage picture) {
    image_ = std::move(picture);
    if (!replacing_) report();
}

void FABPAINTLIB::report() {
    if (!owner_) return;
    const QMetaObject* meta = owner_->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.parameterCount() == 0 &&
            QString::fromLatin1(m.name()).compare(QLatin1String("ONFABPAINTLIB"), Qt::CaseInsensitive) == 0) {
            m.invoke(owner_.data(), Qt::DirectConnection);
            return;
        }
    }
}

bool FABPAINTLIB::RESIZEBILINEAR(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    QImage copy = copyAt32();
    if (copy.isNull()) return false;
    setImage(copy.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return true;
}

bool FABPAINTLIB::GREYSCALE() {
    QImage copy = copyAt32();
    if (copy.isNull()) return false;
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
    if (copy.isNull()) return false;
    copy.invertPixels(QImage::InvertRgb);
    setImage(std::move(copy));
    return true;
}

bool FABPAINTLIB::writeAs(const QString& fileName, const char* format) const {
    if (image_.isNull() || fileName.isEmpty()) return false;
    QImageWriter writer(fileName, format);
    return writer.write(image_);
}

bool FABPAINTLIB::SAVEASJPEG(const QString& fileName) { return writeAs(fileName, "jpeg"); }
bool FABPAINTLIB::SAVEASPNG(const QString& fileName) const { return writeAs(fileName, "png"); }
bool FABPAINTLIB::SAVEASTIFF(const QString& fileName) const { return writeAs(fileName, "tiff"); }

}  // namespace image
