#pragma once
// A bitmap that can also take over a picture that exists instead of loading one.
#include "ui/bitmap.h"

class BBITMAP : public BITMAP {
public:
    // Holds no picture.
    BBITMAP() = default;
    // Takes the picture; loads nothing.
    explicit BBITMAP(const QPixmap& handle);
    // Loads as BITMAP does.
    BBITMAP(const QString& resourceName, int loadOption);

    // Releases a held picture and takes the new one; true in every case.
    bool SETHANDLE(const QPixmap& handle);
};
