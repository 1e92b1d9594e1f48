#pragma once
// The program's image object: the kit's image object with its size as one value, and a JPEG writer
// that first brings the picture to 32 bits per pixel (the kit's own writer takes it as it is). The
// 32-bit picture replaces the held one without a report to the owner; when that copy cannot be
// made the picture stays as it was and nothing is written.
#include <QIODevice>
#include <QSize>

#include "image/fabpaintlib.h"

class KELFABPAINTLIB : public image::FABPAINTLIB {
public:
    using FABPAINTLIB::FABPAINTLIB;

    QSize SIZE() const { return QSize(WIDTH(), HEIGHT()); }
    // False when no file was written.
    bool SAVEASJPEG(const QString& fileName) override;
    // The same onto a device (a QSaveFile, so that a reader never sees a part of the file).
    bool SAVEASJPEG(QIODevice& device);

private:
    bool at32();
};
