/*
 * Finds pictures built into the program's Qt resources and writes them out as PNG files.
 * resourcePicture turns a name into a path under one prefix, and exportPictures sends every entry
 * of the pictureClasses table through it. The lookups register the resources first, so callers
 * need no set-up.
 */
#include "ui/pictures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "ui/picturelist.h"

// The resource library is static: make sure its pictures are registered before the first lookup.
static void initPictureResources() { Q_INIT_RESOURCE(kvpictures); }

namespace ui {

namespace {

const QString kPrefix = QStringLiteral(":/pictures/");

// The static's initialiser runs once, on the first call; later calls only test that it is done.
void ensureResources() {
    static const bool done = (initPictureResources(), true);
    (void)done;
}

}  // namespace

QImage resourcePicture(const QString& name) {
    ensureResources();
    // Resource paths are case-sensitive, so " icon_green " is looked up as
    // ":/pictures/ICON_GREEN.png".
    const QString key = name.trimmed().toUpper();
    // A slash could lead to another folder. Such a name gives a null image, just as an unknown one
    // does.
    if (key.isEmpty() || key.contains(QLatin1Char('/'))) return {};
    return QImage(kPrefix + key + QStringLiteral(".png"));
}

QStringList resourceNames() {
    ensureResources();
    QStringList names;
    for (const QFileInfo& f : QDir(kPrefix).entryInfoList(QDir::Files)) names << f.completeBaseName();
    names.sort();
    return names;
}

const std::vector<PictureClass>& pictureClasses() {
    static const std::vector<PictureClass> all = [] {
        std::vector<PictureClass> v;
// The class name becomes text through #CLASS, and SIZE serves as both width and height. The last
// field is true for icons and false for bitmaps.
#define KV_ICON_ENTRY(CLASS, NAME, SIZE) v.push_back({#CLASS, NAME, SIZE, SIZE, true});
        KV_ICON_CLASSES(KV_ICON_ENTRY)
#undef KV_ICON_ENTRY
        v.push_back({"ICON_GREEN", "Icon_Green", 16, 16, true});
#define KV_BITMAP_ENTRY(CLASS, NAME, SIZE) v.push_back({#CLASS, NAME, SIZE, SIZE, false});
        KV_BITMAP_CLASSES(KV_BITMAP_ENTRY)
#undef KV_BITMAP_ENTRY
        v.push_back({"RIBBONKEL", "RibbonKel", 1056, 16, false});
        return v;
    }();
    return all;
}

// Stops at the first failure and leaves the files already written. The optional failed receives
// the folder or file concerned and is untouched on success.
bool exportPictures(const QString& folder, QString* failed) {
    if (!QDir().mkpath(folder)) {
        if (failed) *failed = folder;
        return false;
    }
    for (const PictureClass& c : pictureClasses()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(c.className) + QStringLiteral(".png"));
        const QImage picture = resourcePicture(QString::fromLatin1(c.resourceName));
        if (picture.isNull() || !picture.save(file, "PNG")) {
            if (failed) *failed = file;
            return false;
        }
    }
    return true;
}

}  // namespace ui
