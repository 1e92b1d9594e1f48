#include "image/exiftags.h"

#include <QFile>
#include <QFileInfo>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <string>

namespace image {
namespace {

// Larger files never reach Exiv2, which maps the whole file.
constexpr qint64 kMaxBytes = qint64(512) * 1024 * 1024;

QString text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString cleaned(const std::string& raw) {
    QString s = text(raw);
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

// Reads the file's EXIF data and calls use(data); false when nothing could be read. What use does
// with the data runs under the same guard: an error anywhere leaves the caller's result as use left it.
template <class Use>
bool withExif(const QString& fileName, Use use) {
    if (fileName.isEmpty()) return false;
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > kMaxBytes) return false;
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
    } catch (const Exiv2::AnyError&) {
        return false;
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

ExifListing readExifListing(const QString& fileName) {
    ExifListing listing;
    const bool read = withExif(fileName, [&](const Exiv2::ExifData& data) {
        for (const Exiv2::Exifdatum& datum : data) {
            const std::string group = datum.groupName();
            std::vector<ExifEntry>* into = nullptr;
            if (group == "Image") into = &listing.main;
            else if (group == "Photo") into = &listing.exif;
            else if (group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group)) into = &listing.makerNote;
            // Tags Exiv2 has no name for ("0x0000") are left out, as the exiv2 tool leaves them out.
            const std::string name = datum.tagName();
            if (!into || name.compare(0, 2, "0x") == 0) continue;
            into->push_back({text(datum.key()), text(name), text(datum.tagLabel()), text(datum.print(&data))});
        }
    });
    // A file that fails half-way gives empty groups, not a part of them.
    if (!read) return {};
    return listing;
}

QString exifTag(const QString& fileName, const QString& key) {
    QString value;
    const std::string k = key.toStdString();
    withExif(fileName, [&](const Exiv2::ExifData& data) { value = tagOf(data, k.c_str()); });
    return value;
}

}  // namespace image
