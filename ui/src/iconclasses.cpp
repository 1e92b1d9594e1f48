#include "ui/iconclasses.h"

// No load option and no size: each icon holds its picture at its own size.
#define KV_DEFINE_ICON(CLASS, NAME, SIZE) \
    CLASS::CLASS() : ICON(QStringLiteral(NAME)) {}
KV_ICON_CLASSES(KV_DEFINE_ICON)
KV_PROGRAM_ICON_CLASSES(KV_DEFINE_ICON)
#undef KV_DEFINE_ICON

ICON_GREEN::ICON_GREEN(int loadOption, int width, int height)
    : ICON(QStringLiteral("Icon_Green"), loadOption, width, height) {}
