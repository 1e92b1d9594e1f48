/*
 * Defines the constructors of the listed bitmap classes through one macro, and a strip bitmap that
 * hands out its pictures by number.
 */
#include "ui/bitmapclasses.h"

#define KV_DEFINE_BITMAP(CLASS, NAME, SIZE) \
    CLASS::CLASS() : BITMAP(QStringLiteral(NAME), ui::kLoadMap3dColors) {}
KV_BITMAP_CLASSES(KV_DEFINE_BITMAP)
#undef KV_DEFINE_BITMAP

RIBBONKEL::RIBBONKEL(int /*loadOption*/, int width, int height)
    : BITMAP(QStringLiteral("RibbonKel"), ui::kLoadMap3dColors, width, height) {}

// Numbers start at 1: picture 3 is cut from x = 2 * w, and a number outside the strip gives a null
// pixmap.
QPixmap RIBBONKEL::picture(int number) const {
    if (number < 1 || number > kPictures || isNull()) return {};
    const int w = handle().width() / kPictures;
    return handle().copy((number - 1) * w, 0, w, handle().height());
}
