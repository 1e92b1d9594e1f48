/*
 * Writes a scanned image in the format its file name's extension asks for, through a QSaveFile, so
 * that an existing file is replaced only once the new one is complete.
 */
#include "links/scanfile.h"

#include <QImageWriter>
#include <QSaveFile>

#include "common/files.h"
#include "links/linkrecord.h"
#include "ui/kelfabpaintlib.h"

namespace kv::links {

ScanFileFormat scanFileFormat(const QString& fileName) {
    const QString ext = KELEXTRACTFILEEXT(fileName).toUpper();
    if (ext == u".JPG" || ext == u".JPEG") return ScanFileFormat::Jpeg;
    if (ext == u".TIF" || ext == u".TIFF") return ScanFileFormat::Tiff;
    if (ext == u".PNG") return ScanFileFormat::Png;
    // The extension was put in upper case, so "a.jpeg" is a JPEG; whatever matches none of the
    // above, ".dib" included, is written as BMP.
    return ScanFileFormat::Bitmap;
}

bool writeScannedImage(KELFABPAINTLIB& image, const QString& fileName) {
    if (!image.ISVALID() || fileName.isEmpty()) return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    bool written = false;
    switch (scanFileFormat(fileName)) {
        case ScanFileFormat::Jpeg: written = image.SAVEASJPEG(file); break;
        case ScanFileFormat::Tiff: written = QImageWriter(&file, "TIFF").write(image.image()); break;
        case ScanFileFormat::Png: written = QImageWriter(&file, "PNG").write(image.image()); break;
        case ScanFileFormat::Bitmap: written = QImageWriter(&file, "BMP").write(image.image()); break;
    }
    if (!written) {
        // Drops the partial data; a file already under this name stays as it was.
        file.cancelWriting();
        return false;
    }
    saveStep("scan written");
    // Only here does the new file take its name, so a failure at this point also counts as not
    // written.
    return file.commit();
}

}  // namespace kv::links
