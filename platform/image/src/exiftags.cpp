#include "image/exiftags.h"

#include <QFile>
#include <QFileInfo>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <string>

namespace image {
namespace {

QString cleaned(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Cameras pad fixed-size ASCII tags with NULs or blanks.
    while (!s.isEmpty() && (s.back() == QChar(0) || s.back().isSpace())) s.chop(1);
    while (!s.isEmpty() && (s.front() == QChar(0) || s.front().isSpace())) s.remove(0, 1);
    return s;
}

QString valueText(const Exiv2::Exifdatum& datum) {
    // A comment's text without its "charset=Ascii" prefix, which print() gives.
    if (datum.key() == "Exif.Photo.UserComment") {
        if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value()))
            return cleaned(comment->comment());
    }
    return cleaned(datum.toString());
}

// Reads the file's EXIF data and calls use(data); false when nothing could be read.
template <class Use>
bool withExif(const QString& fileName, Use use) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return false;
    static const bool muted = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)muted;
    try {
        auto picture = Exiv2::ImageFactory::open(QFile::encodeName(fileName).toStdString());
        if (!picture.get()) return false;
        picture->readMetadata();
        use(picture->exifData());
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

QString tagOf(const Exiv2::ExifData& data, const char* key) {
    try {
        const auto it = data.findKey(Exiv2::ExifKey(key));
        return it == data.end() ? QString() : valueText(*it);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

ExifDefaults readExifDefaults(const QString& fileName) {
    ExifDefaults d;
    withExif(fileName, [&](const Exiv2::ExifData& data) {
        d.description = tagOf(data, "Exif.Image.ImageDescription");
        d.userComment = tagOf(data, "Exif.Photo.UserComment");
        d.artist = tagOf(data, "Exif.Image.Artist");
        d.model = tagOf(data, "Exif.Image.Model");
        d.dateTimeOriginal = tagOf(data, "Exif.Photo.DateTimeOriginal");
    });
    return d;
}

QString exifTag(const QString& fileName, const QString& key) {
    QString value;
    const std::string k = key.toStdString();
    withExif(fileName, [&](const Exiv2::ExifData& data) { value = tagOf(data, k.c_str()); });
    return value;
}

}  // namespace image
