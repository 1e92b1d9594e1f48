#pragma once
// The image link page's thumbnail cache in Temp/Thumbnails: emptied when the cave table window
// closes, after the image links were packed (their record numbers name the files), after a restore
// and after an import.
#include <QString>

namespace kv {

// The cache folder of the program's temporary folder (ending in '/'), or "" without one.
QString thumbnailFolder();
// Erases the regular files named *.JPG (any case) in the folder; links (even to such files),
// folders and every other name stay, and so does the folder. How many were erased.
int emptyThumbnailCache(const QString& folder);
// The same for the program's own cache folder.
int emptyThumbnailCache();

}  // namespace kv
