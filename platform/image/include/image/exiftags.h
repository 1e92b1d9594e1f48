#pragma once
// The EXIF tags of a picture file, read with Exiv2: the value text of a tag named by its key
// ("Exif.Image.Model"), as the kit's image object offered them. Only regular files are read (a
// FIFO or a device would block the read); a file that is missing, not a picture, or without the
// tag gives an empty text.
#include <QString>

namespace image {

// The tags the link editors fill their fields from.
struct ExifDefaults {
    QString description;  // Exif.Image.ImageDescription
    QString userComment;  // Exif.Photo.UserComment, its text without the charset prefix
    QString artist;  // Exif.Image.Artist (cameras write it in the first image directory)
    QString model;  // Exif.Image.Model
    QString dateTimeOriginal;  // Exif.Photo.DateTimeOriginal, "YYYY:MM:DD hh:mm:ss"
};

ExifDefaults readExifDefaults(const QString& fileName);
// One tag's value text, blanks and NULs around it removed; empty when there is none.
QString exifTag(const QString& fileName, const QString& key);

}  // namespace image
