// The full-text step of the cave table's re-index: the cave server's own rebuild.
#include "reindex_fulltext.h"

#include <QFile>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/txftsearch.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tables/tabledefs.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

kv::FullTextRebuild& replacement() {
    static kv::FullTextRebuild rebuild;
    return rebuild;
}

QString indexFile() { return QFile::decodeName(QByteArray::fromStdString(xb::resolveName("CAVEMAIN.IA", ""))); }

void markStale(const QString& ia) {
    if (!QFile::exists(ia)) return;
    TXFTSEARCH index(ia.left(ia.size() - 3));
    if (index.OPEN(ia)) {
        index.MARKSTALE();
        index.CLOSE();
    }
}

// Whether the pack of the coming re-index will renumber records: some are marked deleted, and the
// table is free for it (otherwise the re-index is refused and nothing changes).
bool packRenumbers() {
    const std::string dbf = xb::resolveName("CAVEMAIN", ".DBF");
    if (!xb::fileExists(dbf)) return false;
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    xb::OpenOptions o;
    o.mode = xb::OpenMode::Exclusive;
    o.readOnly = true;
    xb::Table t(dbf, o);
    if (!t.used()) return false;
    std::string image;
    try {
        const uint32_t count = t.recCount();
        for (uint32_t n = 1; n <= count; ++n)
            if (t.readRecord(n, image) && !image.empty() && image[0] == '*') return true;
    } catch (const std::exception&) {
        return true;  // the pack would meet it too: better stale than wrong
    }
    return false;
}

}  // namespace

void kv::setFullTextRebuild(FullTextRebuild rebuild) { replacement() = std::move(rebuild); }

bool kv::caveServerFullTextRebuild() {
    // Opened shared with its defaults, as every cave server; the re-index no longer holds the table.
    CAVEMAINSRV server;
    if (!server.USED()) {
        // No rebuild possible: an index of the old record numbers must not stay.
        std::error_code ec;
        std::filesystem::remove(QFile::encodeName(indexFile()).toStdString(), ec);
        return true;
    }
    const bool ok = server.S_BUILD();
    server.CLOSE();
    return ok;
}

bool kv::tabledefs::reindexCaveMainWithFullText(const std::function<bool(const AfterPack&)>& tags) {
    const QString ia = indexFile();
    if (QFile::exists(ia) && packRenumbers()) markStale(ia);
    const FullTextRebuild& rebuild = replacement();
    // The index being replaced: its cached pages serve the new one.
    const auto dropPages = [&] { xb::dropCachedPages(QFile::encodeName(ia).toStdString()); };
    // Without a replacement the rebuild reads the packed table while the tags are built; it is put
    // in place where the server's rebuild would run, once the table's index is in place.
    SEARCHSERVER::DetachedBuild beside(CAVEMAINSRV::keyFields(), CAVEMAINSRV::kKeySeparator);
    AfterPack afterPack;
    if (!rebuild)
        afterPack = [&](xb::Table& t) {
            dropPages();
            beside.start(t);
        };
    if (!tags(afterPack)) return false;  // the build beside them is abandoned
    if (rebuild) dropPages();
    const auto besideOrAfter = [&] {
        if (beside.started()) {
            try {
                return beside.finish();
            } catch (...) {
                // Broken off beside the tags (a file it could not read): the server's own rebuild.
            }
        }
        return caveServerFullTextRebuild();
    };
    bool ok = true;
    try {
        ok = rebuild ? rebuild() : besideOrAfter();
    } catch (...) {
        // A rebuild broken off leaves the tags as they are and the result true; the index it left
        // must not pass for one in step.
        markStale(ia);
    }
    if (!ok) setError("CAVEMAIN.IA: the full-text rebuild failed");
    return ok;
}
