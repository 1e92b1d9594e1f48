#include "ui/bbitmap.h"

BBITMAP::BBITMAP(const QPixmap& handle) { setPixmap(handle); }

BBITMAP::BBITMAP(const QString& resourceName, int loadOption) : BITMAP(resourceName, loadOption) {}

bool BBITMAP::SETHANDLE(const QPixmap& handle) {
    setPixmap(QPixmap());  // the held picture goes before the new one is taken
    setPixmap(handle);
    return true;
}
