#pragma once
// One class per icon resource, named after it: creating one loads the picture (ICOOKUP, WIJZIG32 ...).
// The list is in ui/picturelist.h; ICON_GREEN alone takes the load option and size. The application
// icon A0_APPICON and the exploration-status icons are made the same way.
#include "ui/icon.h"
#include "ui/picturelist.h"

#define KV_DECLARE_ICON(CLASS, NAME, SIZE) \
    class CLASS : public ICON {            \
    public:                                \
        CLASS();                           \
    };
KV_ICON_CLASSES(KV_DECLARE_ICON)
KV_PROGRAM_ICON_CLASSES(KV_DECLARE_ICON)
#undef KV_DECLARE_ICON

class ICON_GREEN : public ICON {
public:
    explicit ICON_GREEN(int loadOption = 0, int width = 0, int height = 0);
};
