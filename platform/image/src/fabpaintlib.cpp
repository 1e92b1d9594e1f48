#include "image/fabpaintlib.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaMethod>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    ProgressFile(QFile& file, QObject* control) : file_(file), control_(control) {}

    bool open(OpenMode) override {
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

    QFile& file_;
    QPointer<QObject> control_;
    qint64 size_ = 0;
    int shown_ = 0;
};

// The JPEG decoder scales while it decodes, yet still works at no less than an eighth of each side;
// a scaled read that would need more than this at once is refused: nobody scales a picture that
// big, and a header may claim any size.
constexpr qint64 kScaledDecodeLimit = 64LL * 1024 * 1024;

// The bytes the decoder will hold for a picture of that size read at `target` (4 per pixel, the
// depth the kit works at); decoders that cannot scale read it whole.
qint64 decodeBytes(QSize full, QSize target, bool scalesWhileDecoding) {
    if (!scalesWhileDecoding) return qint64(full.width()) * full.height() * 4;
    const qint64 w = std::max<qint64>(target.width(), (full.width() + 7) / 8);
    const qint64 h = std::max<qint64>(target.height(), (full.height() + 7) / 8);
    return w * h * 4;
}

// Reads the device's picture, at fitLarger(size, larger) when larger > 0; refused from the header
// when decoding it would pass Qt's allocation limit (or, scaled, kScaledDecodeLimit).
// Whether the reader's picture of that size may be decoded at `target`.
bool decodable(QImageReader& reader, QSize full, QSize target, bool scaled) {
    // Other handlers that take a scaled size (PNG) decode the whole picture first.
    const bool scales = scaled && reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const qint64 bytes = decodeBytes(full, target, scales);
    return !((limit > 0 && bytes > limit) || (scales && bytes > kScaledDecodeLimit));
}

// Whether the JPEG on the device ends: its last scan (FF DA) is followed by an end marker (FF D9).
// The decoder fills a cut-off picture with grey and calls it read; the kit never showed those.
// Inside the coded data an FF byte is always followed by 00 or a restart marker, so the two markers
// are found by their bytes alone, looking back from the end (where a whole file has its end marker).
bool jpegEnds(QIODevice& device) {
    qint64 end = device.size();
    int after = -1;  // the byte that follows the piece read
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - kProgressChunk);
        if (!device.seek(start)) return false;
        const QByteArray piece = device.read(end - start);
        if (piece.size() != end - start) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(piece.constData());
        for (qsizetype i = piece.size() - 1; i >= 0; --i) {
            const int next = i + 1 < piece.size() ? b[i + 1] : after;
            if (b[i] == 0xff && next == 0xd9) return true;
            if (b[i] == 0xff && next == 0xda) return false;
        }
        after = b[0];
        end = start;
    }
    return false;
}

QImage readGuarded(QIODevice& device, int larger) {
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        const QSize target = larger > 0 ? fitLarger(full, larger) : full;
        if (!decodable(reader, full, target, larger > 0)) return {};
        if (larger > 0) reader.setScaledSize(target);
        const bool jpeg = reader.format() == "jpeg";  // empty once read
        QImage picture = reader.read();
        if (!picture.isNull() && jpeg && !jpegEnds(device)) return {};
        return normalised(std::move(picture));
    }
    QImage picture = reader.read();
    if (larger > 0 && !picture.isNull())
        picture = picture.scaled(fitLarger(picture.size(), larger), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return normalised(picture);
}

QImage readPicture(const QString& fileName, int larger = 0) {
    QFile file;
    if (!openRegularFile(file, fileName)) return {};
    QObject* control = controlForThisThread();
    if (!control) return readGuarded(file, larger);
    ProgressFile progress(file, control);
    if (!progress.open(QIODevice::ReadOnly)) return {};
    QImage picture = readGuarded(progress, larger);
    if (!picture.isNull()) progress.finished();
    return picture;
}

}  // namespace

QSize fitLarger(QSize size, int larger) {
    if (size.isEmpty() || larger <= 0) return {};
    const qint64 m = std::max(size.width(), size.height());
    // a × larger / m rounded halves up, in whole numbers: no float lands just under a half.
    auto side = [&](qint64 a) { return int(std::max<qint64>(1, (2 * a * larger + m) / (2 * m))); };
    return QSize(side(size.width()), side(size.height()));
}

bool openRegularFile(QFile& file, const QString& fileName, bool followLinks) {
    if (fileName.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    // Looked at before it is opened: opening a FIFO waits for a writer, a device may act on it.
    if ((followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    // It may have been replaced between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString& fileName, qint64 maxBytes, bool followLinks) {
    QFile file;
    if (!openRegularFile(file, fileName, followLinks) || file.size() > maxBytes) return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

QSize pictureSize(const QString& fileName) {
    QFile file;
    if (!openRegularFile(file, fileName)) return {};
    QImageReader reader(&file);
    return reader.size();
}

QSize scaledPictureSize(const QString& fileName, int larger) {
    QFile file;
    if (larger <= 0 || !openRegularFile(file, fileName)) return {};
    QImageReader reader(&file);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return {};
    const QSize target = fitLarger(full, larger);
    return decodable(reader, full, target, true) ? target : QSize();
}

QSize pictureSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    return reader.size();
}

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

FABPAINTLIB::FABPAINTLIB(const QString& fileName, QObject* owner) : owner_(owner) {
    image_ = readPicture(fileName);
    if (!image_.isNull()) source_ = fileName;
}

bool FABPAINTLIB::CREATEFROMFILE(const QString& fileName) {
    takePicture(readPicture(fileName), fileName);
    return ISVALID();
}

bool FABPAINTLIB::CREATEFROMFILE(const QString& fileName, int larger) {
    takePicture(larger > 0 ? readPicture(fileName, larger) : QImage(), fileName);
    return ISVALID();
}

bool FABPAINTLIB::CREATEFROMDATA(const QByteArray& bytes, int larger) {
    QBuffer buffer;
    buffer.setData(bytes);
    takePicture(buffer.open(QIODevice::ReadOnly) ? readGuarded(buffer, larger) : QImage(), {});
    return ISVALID();
}

void FABPAINTLIB::CREATEFROMHANDLE(const QImage& picture) { takePicture(normalised(picture), {}); }

void FABPAINTLIB::DESTROY() {
    // A copy put in place of the picture (replacing) keeps the file it came from.
    if (replacing_) setImage(QImage());
    else takePicture(QImage(), {});
}

void FABPAINTLIB::takePicture(QImage picture, const QString& source) {
    // Set before the owner hears of the new picture.
    source_ = picture.isNull() ? QString() : source;
    exif_.reset();
    setImage(std::move(picture));
}

const std::vector<ExifEntry>* FABPAINTLIB::exifTags() const {
    if (source_.isEmpty() || !ISVALID()) return nullptr;
    if (!exif_) exif_ = readExifListing(source_);
    switch (exifGroup_) {
        case 1: return &exif_->main;
        case 2: return &exif_->exif;
        case 4: return &exif_->makerNote;
        default: return nullptr;
    }
}

const ExifEntry* FABPAINTLIB::exifEntry(int place) const {
    const std::vector<ExifEntry>* tags = exifTags();
    return tags && place >= 0 && std::size_t(place) < tags->size() ? &(*tags)[std::size_t(place)] : nullptr;
}

int FABPAINTLIB::EXIFTAGCOUNT() const {
    const std::vector<ExifEntry>* tags = exifTags();
    return tags ? int(tags->size()) : 0;
}

QString FABPAINTLIB::EXIFGETTAGSHORTNAME(int place) const {
    const ExifEntry* e = exifEntry(place);
    return e ? e->name : QString();
}

QString FABPAINTLIB::EXIFGETTAGDESCRIPTION(int place) const {
    const ExifEntry* e = exifEntry(place);
    return e ? e->label : QString();
}

QString FABPAINTLIB::EXIFGETTAGVALUE(int place) const {
    const ExifEntry* e = exifEntry(place);
    return e ? e->value : QString();
}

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

bool FABPAINTLIB::writeAs(QIODevice& device, const char* format) const {
    if (image_.isNull()) return false;
    QImageWriter writer(&device, format);
    return writer.write(image_);
}

bool FABPAINTLIB::SAVEASJPEG(const QString& fileName) { return writeAs(fileName, "jpeg"); }
bool FABPAINTLIB::SAVEASPNG(const QString& fileName) const { return writeAs(fileName, "png"); }
bool FABPAINTLIB::SAVEASTIFF(const QString& fileName) const { return writeAs(fileName, "tiff"); }

}  // namespace image
