#pragma once
// One class per bitmap resource, named after it, each loaded with LR_LOADMAP3DCOLORS; and RIBBONKEL,
// the tool-bar strip of 66 pictures of 16 x 16.
#include "ui/bitmap.h"
#include "ui/picturelist.h"

#define KV_DECLARE_BITMAP(CLASS, NAME, SIZE) \
    class CLASS : public BITMAP {            \
    public:                                  \
        CLASS();                             \
    };
KV_BITMAP_CLASSES(KV_DECLARE_BITMAP)
#undef KV_DECLARE_BITMAP

class RIBBONKEL : public BITMAP {
public:
    static constexpr int kPictures = 66;
    static constexpr int kPictureSize = 16;
    // Always loads with LR_LOADMAP3DCOLORS, whatever load option it is given.
    explicit RIBBONKEL(int loadOption = 0, int width = 0, int height = 0);
    // Tool-bar picture `number`, counted from 1 as the tool bars number them (1 is the leftmost);
    // null outside 1..66.
    QPixmap picture(int number) const;
};
