#pragma once
// The thumbnail column of the image link page: a column named IMAGE after the icon column whose
// cells show each link's picture at 100, 150 or 200 pixels, read from a cache of small JPEG files
// in Temp/Thumbnails so that a picture is decoded and scaled once per link and size.

#include <QString>

#include <memory>

class DBSERVER;
class KELBROWSER;

namespace kv::links {

class ThumbnailColumn {
public:
    // thumbDir: the cache folder, ending in a separator.
    ThumbnailColumn(KELBROWSER* grid, DBSERVER* server, QString thumbDir);
    ~ThumbnailColumn();
    ThumbnailColumn(const ThumbnailColumn&) = delete;
    ThumbnailColumn& operator=(const ThumbnailColumn&) = delete;

    // Makes room in the other columns' widths and opens the column at position 2; rows grow up to
    // size pixels high.
    void show(int size);
    // Closes the column and gives the other columns their widths back; nothing when not shown.
    void remove();
    bool shown() const;
    int size() const;
    // Renews the cache file of the server's current record at the shown size; nothing when not shown.
    void recreateCurrent();

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace kv::links
