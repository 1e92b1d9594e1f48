#pragma once
// The imaging kit's image object: one picture held as a QImage, loaded from a file or taken over
// from an image that exists, with the kit's resizes, transformations and writers. Changes of the
// picture are reported to the owner through its method ONFABPAINTLIB (no arguments; called only when
// the owner has it), except while the replacing flag is set. Loading from a file moves the control
// of the progress hook (image/progresshook.h) when one is set. Only regular files are read (a FIFO,
// a device, a folder or a link loop gives an empty object, never a blocked read), and a picture
// whose decoding would take more memory than Qt's allocation limit allows is refused from its
// header, before anything is decoded.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

#include "image/exiftags.h"

class QFile;
class QIODevice;
class QObject;

namespace image {

// The size of a picture of that size whose larger side becomes `larger` pixels: each side scaled by
// larger / the larger side and rounded, halves up (small pictures grow); at least 1 pixel.
QSize fitLarger(QSize size, int larger);
// Opens the file for reading when it is a regular file (through links unless followLinks is off);
// anything else is refused without a read that could block.
bool openRegularFile(QFile& file, const QString& fileName, bool followLinks = true);
// The whole of a regular file of at most maxBytes; nothing when it is none or larger.
std::optional<QByteArray> readRegularFile(const QString& fileName, qint64 maxBytes, bool followLinks = true);
// The picture's size from its header alone (invalid when unreadable or not a regular file).
QSize pictureSize(const QString& fileName);
QSize pictureSize(const QByteArray& bytes);
// The size the scaled read of that file gives (CREATEFROMFILE with larger), from its header alone;
// invalid when it would read nothing.
QSize scaledPictureSize(const QString& fileName, int larger);

class FABPAINTLIB {
public:
    // Empty: holds no picture.
    explicit FABPAINTLIB(QObject* owner = nullptr);
    // Loads the file; a file that is missing or cannot be read leaves the object empty.
    FABPAINTLIB(const QString& fileName, QObject* owner);
    virtual ~FABPAINTLIB() = default;
    FABPAINTLIB(const FABPAINTLIB&) = delete;
    FABPAINTLIB& operator=(const FABPAINTLIB&) = delete;

    // Replaces the held picture by the file's (empty when it cannot be read); true when one is held.
    bool CREATEFROMFILE(const QString& fileName);
    // The scaled read: the picture at fitLarger(its size, larger), decoded at about that size where
    // the format allows (JPEG), so a camera picture is never held at full size.
    bool CREATEFROMFILE(const QString& fileName, int larger);
    // The same from a file's bytes in memory (larger 0: at its own size).
    bool CREATEFROMDATA(const QByteArray& bytes, int larger = 0);
    // Takes over a picture that exists (the "device-independent bitmap handle").
    void CREATEFROMHANDLE(const QImage& picture);

    bool ISVALID() const { return !image_.isNull(); }
    int WIDTH() const { return image_.width(); }
    int HEIGHT() const { return image_.height(); }
    // Colour depth: 1, 8, 24 or 32 (0 when empty).
    int BITPERPIXEL() const { return image_.isNull() ? 0 : image_.depth(); }
    // Releases the picture.
    void DESTROY();

    // Transformations work on a 32-bit copy, which the object keeps; each returns false and keeps
    // the picture when there is none or the copy cannot be made.
    bool RESIZEBILINEAR(int width, int height);
    bool GREYSCALE();
    bool INVERT();

    // Writers; false when nothing was written. The kit's JPEG writer takes the picture as it is.
    virtual bool SAVEASJPEG(const QString& fileName);
    bool SAVEASPNG(const QString& fileName) const;
    bool SAVEASTIFF(const QString& fileName) const;

    // A text the writers store with the picture where the format holds texts (a JPEG comment
    // "key: value").
    void setText(const QString& key, const QString& value) { image_.setText(key, value); }

    const QImage& image() const { return image_; }
    QObject* owner() const { return owner_; }

    // The EXIF tags of the file the picture was read from (none for a picture from memory or a scan),
    // read at the first call after a load. The group code set chooses the group later calls read:
    // 1 the first image directory, 2 the EXIF directory, 4 the maker note; the tag count is 0 and
    // every text empty for any other code, without a picture, or without EXIF data.
    void EXIFMODEL(int group) { exifGroup_ = group; }
    int EXIFMODEL() const { return exifGroup_; }
    int EXIFTAGCOUNT() const;
    // The texts of the tag at that place of the group (from 0); empty when there is none.
    QString EXIFGETTAGSHORTNAME(int place) const;
    QString EXIFGETTAGDESCRIPTION(int place) const;
    QString EXIFGETTAGVALUE(int place) const;
    // The file the picture was read from; empty when it came from memory or none is held.
    const QString& sourceFile() const { return source_; }

protected:
    // A 32 bits-per-pixel copy of the picture (null when it cannot be made).
    virtual QImage copyAt32() const;
    // Puts a picture in place of the held one and reports it (unless replacing).
    void setImage(QImage picture);
    bool writeAs(const QString& fileName, const char* format) const;
    bool writeAs(QIODevice& device, const char* format) const;

    bool replacing_ = false;

private:
    void report();

    // Puts the picture in place of the held one, read from that file (empty: from memory).
    void takePicture(QImage picture, const QString& source);
    const std::vector<ExifEntry>* exifTags() const;
    const ExifEntry* exifEntry(int place) const;

    QImage image_;
    QPointer<QObject> owner_;
    QString source_;
    int exifGroup_ = 1;
    mutable std::optional<ExifListing> exif_;
};

}  // namespace image
