#pragma once
// The program's own pictures (icons, bitmaps, the tool-bar strip and the wait animations), laid out
// by the build from data/pictures/manifest.txt into the resource file.
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace ui {

// The picture of that resource name, in any case; null when the resources lack it.
QImage resourcePicture(const QString& name);
// Every resource name in capitals (the icons and bitmaps of the classes, RIBBONKEL and the
// animations ANIM_HOURGLASS and ANIM_ZOEKEN), sorted.
QStringList resourceNames();

struct PictureClass {
    const char* className;
    const char* resourceName;  // as the class passes it
    int width;
    int height;
    bool isIcon;
};
// The icon and bitmap classes, icons first, each once.
const std::vector<PictureClass>& pictureClasses();

// Writes every picture of the icon and bitmap classes as NAME.png (NAME the class name) into the
// folder, creating it; false with the first file that could not be written in `failed`.
bool exportPictures(const QString& folder, QString* failed = nullptr);

}  // namespace ui
