/*
 * Loads a picture by resource name, scales it if both width and height are positive, and keeps it
 * as pixmap and icon; without a picture both stay empty.
 */
#include "ui/icon.h"

#include "ui/pictures.h"

ICON::ICON(const QString& resourceName, int loadOption, int width, int height)
    : name_(resourceName), loadOption_(loadOption) {
    QImage picture = ui::resourcePicture(resourceName);
    if (picture.isNull()) return;
    if (width > 0 && height > 0 && picture.size() != QSize(width, height))
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap_ = QPixmap::fromImage(picture);
    icon_ = QIcon(pixmap_);
}
