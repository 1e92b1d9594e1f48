#pragma once
// The file a scanned picture is stored in: the format its name's extension selects, written under
// a temporary name in the same folder and renamed, so a reader (or a kill) never finds part of a
// file under the chosen name.
#include <QString>

class KELFABPAINTLIB;

namespace kv::links {

enum class ScanFileFormat { Jpeg, Tiff, Png, Bitmap };

// By the upper-cased extension: ".JPG" and ".JPEG" JPEG, ".TIF" and ".TIFF" TIFF, ".PNG" PNG,
// anything else (none too) a Windows bitmap under the name as given.
ScanFileFormat scanFileFormat(const QString& fileName);

// False when nothing was written (the file under that name then stays as it was). The JPEG is
// written from the 32-bit picture.
bool writeScannedImage(KELFABPAINTLIB& image, const QString& fileName);

}  // namespace kv::links
