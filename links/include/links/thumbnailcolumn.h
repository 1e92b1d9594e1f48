#pragma once
// The thumbnail column of the image link page: a column named IMAGE after the icon column whose
// cells show each link's picture at 100, 150 or 200 pixels, read from a cache of small JPEG files
// in Temp/Thumbnails so that a picture is decoded and scaled once per link and size.
//
// A cache file CDP<size><recno>.JPG carries the link it was made for (its stored folder and name,
// as a JPEG comment) and serves that link only: a pack renumbers the records, by this program or
// another one, and a file named by a record number alone would show another link's picture. A
// file that names no link, or does not decode, leaves its cell empty until it is renewed or the
// cache is emptied.
#include <QString>

#include <memory>
#include <vector>

class DBSERVER;
class KELBROWSER;
class KELFABPAINTLIB;

namespace ui {
class GridEvent;
}

namespace kv::links {

// One image link as the grid read it: its record and its stored folder and name, trimmed.
struct ThumbnailLink {
    int recno = 0;
    QString folder, name;
};

class ThumbnailColumn {
public:
    // thumbDir: the cache folder, ending in a separator.
    ThumbnailColumn(KELBROWSER* grid, DBSERVER* server, QString thumbDir);
    ~ThumbnailColumn();
    ThumbnailColumn(const ThumbnailColumn&) = delete;
    ThumbnailColumn& operator=(const ThumbnailColumn&) = delete;

    // Makes room in the other columns' widths and opens the column at position 2; rows grow up to
    // size pixels high. A size other than 100, 150 or 200 is 100; shown already, it is replaced.
    void show(int size);
    // Closes the column and gives the other columns their widths back; nothing when not shown.
    void remove();
    bool shown() const;
    int size() const;
    // Renews the cache file of the server's current record at the shown size; nothing when not shown.
    void recreateCurrent();

    // The size a Thumbnailsize setting means: 100, 150 or 200; any other value 100.
    static int sizeOf(const QString& setting);
    // The cache file of a record at a size.
    QString cacheFile(int recno, int size) const;
    // The link of the server's current record (recno 0 without one).
    ThumbnailLink currentLink() const;
    // GETIMAGE: the thumbnail of the link at the shown size (an object without a valid picture, or
    // nullptr, draws nothing): the cache file when it is this link's, else the linked picture read
    // scaled and written to the cache.
    std::unique_ptr<KELFABPAINTLIB> GETIMAGE(const ThumbnailLink& link) const;
    // DRAWVALUE: a thumbnail value drawn at the area's top-left at its own size; false for any
    // other value (left to the grid).
    bool DRAWVALUE(ui::GridEvent& event) const;

    // The widths of the open columns making room for a column of size pixels in their total S: each
    // width × (S − size) / S, rounded halves up; unchanged when S is not above size.
    static std::vector<int> widthsMakingRoom(const std::vector<int>& widths, int size);
    // The mirror, when that column goes: the others' widths × S / (S − size), S their total with it.
    static std::vector<int> widthsGivingBack(const std::vector<int>& widths, int size);

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace kv::links
