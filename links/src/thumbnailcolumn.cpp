// Stand-in until the column is built: it never shows.
#include "links/thumbnailcolumn.h"

namespace kv::links {

struct ThumbnailColumn::State {
    KELBROWSER* grid;
    DBSERVER* server;
    QString thumbDir;
};

ThumbnailColumn::ThumbnailColumn(KELBROWSER* grid, DBSERVER* server, QString thumbDir)
    : d_(std::make_unique<State>(State{grid, server, std::move(thumbDir)})) {}
ThumbnailColumn::~ThumbnailColumn() = default;
void ThumbnailColumn::show(int) {}
void ThumbnailColumn::remove() {}
bool ThumbnailColumn::shown() const { return false; }
int ThumbnailColumn::size() const { return 0; }
void ThumbnailColumn::recreateCurrent() {}

}  // namespace kv::links
