#pragma once
// The imaging kit's image object: one picture held as a QImage, loaded from a file or taken over
// from an image that exists, with the kit's resizes, transformations and writers. Changes of the
// picture are reported to the owner through its method ONFABPAINTLIB (no arguments; called only when
// the owner has it), except while the replacing flag is set. Loading from a file moves the control
// of the progress hook (image/progresshook.h) when one is set.
#include <QImage>
#include <QPointer>
#include <QString>

class QObject;

namespace image {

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

    const QImage& image() const { return image_; }
    QObject* owner() const { return owner_; }

protected:
    // A 32 bits-per-pixel copy of the picture (null when it cannot be made).
    virtual QImage copyAt32() const;
    // Puts a picture in place of the held one and reports it (unless replacing).
    void setImage(QImage picture);
    bool writeAs(const QString& fileName, const char* format) const;

    bool replacing_ = false;

private:
    void report();

    QImage image_;
    QPointer<QObject> owner_;
};

}  // namespace image
