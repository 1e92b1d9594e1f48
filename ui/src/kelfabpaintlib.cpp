/*
 * Saves the held picture as JPEG to a file or device, first swapping it for a 32-bit copy if its
 * depth differs.
 */
#include "ui/kelfabpaintlib.h"

bool KELFABPAINTLIB::at32() {
    if (!ISVALID()) return false;
    if (BITPERPIXEL() != 32) {
        QImage copy = copyAt32();
        if (copy.isNull()) return false;  // keep the picture rather than write an empty one
        // Set for the whole swap, while DESTROY leaves no picture in place.
        replacing_ = true;
        DESTROY();
        setImage(std::move(copy));
        replacing_ = false;
    }
    return true;
}

bool KELFABPAINTLIB::SAVEASJPEG(const QString& fileName) { return at32() && writeAs(fileName, "jpeg"); }

bool KELFABPAINTLIB::SAVEASJPEG(QIODevice& device) { return at32() && writeAs(device, "jpeg"); }
