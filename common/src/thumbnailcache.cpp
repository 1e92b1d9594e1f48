/*
 * Deletes the JPG files lying directly in the Thumbnails folder under the application's temporary
 * directory; an empty path or a missing folder counts as nothing to erase, and the result is the
 * number of files really removed.
 */
#include "common/thumbnailcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/appobject.h"

namespace kv {

QString thumbnailFolder() {
    const MYAPP* app = KELAPPOBJ();
    if (!app || app->GLOCTEMPDIR.isEmpty()) return {};
    // Joined without a separator, so GLOCTEMPDIR has to end with one.
    return app->GLOCTEMPDIR + QStringLiteral("Thumbnails/");
}

int emptyThumbnailCache(const QString& folder) {
    if (folder.isEmpty()) return 0;
    QDir dir(folder);
    if (!dir.exists()) return 0;
    int erased = 0;
    // QFileInfo looks at the entry itself: a link is a link, whatever it points at.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
        if (f.isFile() && !f.isSymLink() && f.suffix().compare(QLatin1String("JPG"), Qt::CaseInsensitive) == 0 &&
            QFile::remove(f.absoluteFilePath()))
            ++erased;
    return erased;
}

int emptyThumbnailCache() { return emptyThumbnailCache(thumbnailFolder()); }

}  // namespace kv
