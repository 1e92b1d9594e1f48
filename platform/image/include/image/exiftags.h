#pragma once
// The EXIF tags of a picture file, read with Exiv2: the value text of a tag named by its key
// ("Exif.Image.Model"), and the tags of the three groups the EXIF window lists, as the kit's image
// object offered them. Only regular files of at most 512 MB are read (a FIFO or a device would block
// the read; Exiv2 maps the whole file); a file that is missing, not a picture, damaged, or without
// the tag gives an empty text or empty groups. Exiv2's own log is muted.
#include <QString>
#include <vector>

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

// One tag as Exiv2 names, describes and renders it: the texts `exiv2 -Pk`, `-Pn`, `-Pl` and `-Pt`
// print for it, unchanged.
struct ExifEntry {
    QString key;  // "Exif.Photo.FNumber"
    QString name;  // tagName(): "FNumber"
    QString label;  // tagLabel(): "FNumber"
    QString value;  // print(): "F2.8"
};

// The tags of the three groups, each in Exiv2's order: main the first image directory
// (Exif.Image), exif the EXIF directory (Exif.Photo, the maker note's bytes included), makerNote
// the maker's own tags (not the "MakerNote" group, which holds only the note's offset and byte order).
// Tags Exiv2 knows no name for are left out, as the exiv2 tool leaves them out.
struct ExifListing {
    std::vector<ExifEntry> main, exif, makerNote;
    bool empty() const { return main.empty() && exif.empty() && makerNote.empty(); }
};

ExifListing readExifListing(const QString& fileName);
// One tag's value text, blanks and NULs around it removed; empty when there is none.
QString exifTag(const QString& fileName, const QString& key);

}  // namespace image
