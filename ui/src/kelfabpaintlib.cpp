#include "ui/kelfabpaintlib.h"

bool KELFABPAINTLIB::SAVEASJPEG(const QString& fileName) {
    if (!ISVALID()) return false;
    if (BITPERPIXEL() != 32) {
        QImage copy = copyAt32();
        if (copy.isNull()) return false;  // keep the picture rather than write an empty one
        replacing_ = true;
        DESTROY();
        setImage(std::move(copy));
        replacing_ = false;
    }
    return writeAs(fileName, "jpeg");
}
