/*
 * Wraps a full-text index engine reached through integer handles, keeps its entry numbers equal to
 * record numbers and tracks whether the index still matches the records. CREATE or OPEN sets the
 * handle that the other calls work on, and strings are converted to Windows-1252 before they go
 * in. result() sorts the engine's codes into kinds of failure and marks the index stale when a
 * failed change may have left it behind. Where the mark cannot be written, a process-wide list
 * remembers the index by its identity, and SETUP refuses to search a stale index.
 */
#include "common/txftsearch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include "fts/fts.h"
#include "xbase/codec.h"

namespace {

QByteArray to1252(const QString& text) {
    std::string bytes = xb::utf8ToCp1252(text.toStdString());
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

// Index files found out of step while their stale mark could not be written: file name -> identity
// of the index then. A rebuild gives the file a new identity, which ends the entry. Guarded: an
// index object may be used on a thread of its own (the rebuild beside a re-index).
class StaleFiles {
public:
    void insert(const QString& path, uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.insert(path, id);
    }
    void remove(const QString& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.remove(path);
    }
    bool contains(const QString& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_.contains(path);
    }
    std::optional<uint64_t> find(const QString& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = files_.constFind(path);
        // The value is copied out under the lock, so no iterator is left in use when another
        // thread changes the hash.
        return it == files_.constEnd() ? std::nullopt : std::optional<uint64_t>(*it);
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, uint64_t> files_;
};

StaleFiles& staleFiles() {
    static StaleFiles files;
    return files;
}

// Refused is the one kind after which result() does not mark the index stale on a failed change. A
// code not listed, such as kErrIo, counts as OutOfStep after a change but as Unavailable after an
// open or a read.
TXFTSEARCH::Failure kindOf(int code, bool isChange) {
    switch (code) {
        case fts::kErrDeleted:
        case fts::kErrNotDeleted:
        case fts::kErrNoWords:
        case fts::kErrEmpty:
        case fts::kErrArgument: return TXFTSEARCH::Failure::Refused;
        case fts::kErrHandle:
        case fts::kErrNoFile:
        case fts::kErrBadFile: return TXFTSEARCH::Failure::Unavailable;
        case TXFTSEARCH::kErrStale: return TXFTSEARCH::Failure::Stale;
        default: return isChange ? TXFTSEARCH::Failure::OutOfStep : TXFTSEARCH::Failure::Unavailable;
    }
}

}  // namespace

TXFTSEARCH::TXFTSEARCH(const QString& baseName) : TXFTSEARCH({}, {}, {}, {}, {}, baseName) {}

// Values left out here get the built-in defaults; the outcome is in turn what CREATE and OPEN fall
// back on when a call leaves a value out.
TXFTSEARCH::TXFTSEARCH(std::optional<QString> fileName, std::optional<int> bufferSize, std::optional<int> hashKeySize,
                       std::optional<bool> caseSensitive, std::optional<int> filter, const QString& baseName)
    : fileName_(fileName.value_or(baseName + QStringLiteral(".IA"))),
      bufferSize_(bufferSize.value_or(100)),
      hashKeySize_(hashKeySize.value_or(2)),
      caseSensitive_(caseSensitive.value_or(true)),
      filter_(filter.value_or(1)) {}

// The key into the stale list, made absolute so that a relative and a full spelling of one path
// find the same entry.
QString TXFTSEARCH::openPath() const { return QFileInfo(path_).absoluteFilePath(); }

bool TXFTSEARCH::result(int value, bool ok, bool isChange) {
    errorNo_ = value;
    failure_ = ok ? Failure::None : kindOf(value, isChange);
    if (!ok && isChange && handle_ >= 0 && failure_ != Failure::Refused) markStale();
    return ok;
}

void TXFTSEARCH::CREATE(std::optional<QString> fileName, std::optional<int> bufferSize, std::optional<int> hashKeySize,
                        std::optional<bool> caseSensitive, std::optional<int> filter) {
    path_ = fileName.value_or(fileName_);
    // On failure the negative error code itself stays in handle_, so handle_ < 0 means throughout
    // that no index is open.
    handle_ =
        FtsCreate(nativeName(path_).constData(), bufferSize.value_or(bufferSize_), hashKeySize.value_or(hashKeySize_),
                  caseSensitive.value_or(caseSensitive_) ? 1 : 0, filter.value_or(filter_));
    creating_ = handle_ >= 0;
    result(handle_, handle_ >= 0, false);
    CHECKERROR();
}

bool TXFTSEARCH::OPEN(std::optional<QString> fileName, std::optional<int> bufferSize, std::optional<int> openMode) {
    path_ = fileName.value_or(fileName_);
    handle_ = FtsOpen(nativeName(path_).constData(), bufferSize.value_or(bufferSize_), openMode.value_or(0));
    creating_ = false;
    result(handle_, handle_ >= 0, false);
    CHECKERROR();
    return errorNo_ >= 0;
}

bool TXFTSEARCH::CLOSE() {
    if (handle_ < 0) return false;
    const bool wasCreating = creating_;
    creating_ = false;
    const int r = FtsClose(handle_);
    if (r != 1 && wasCreating) {
        // A build that could not be written leaves the old file in place (marked stale by the
        // engine where it could be written): this process holds it for stale in any case.
        uint64_t id = 0;
        // Opened read-only just to read the identity it is remembered by; an index with another
        // identity under this name later ends the entry in STALE().
        const int old = FtsOpen(nativeName(path_).constData(), bufferSize_, fts::kOpenReadOnly);
        if (old >= 0) {
            FtsFileId(old, &id);
            FtsClose(old);
        }
        staleFiles().insert(openPath(), id);
    }
    return result(r, r == 1, false);
}

bool TXFTSEARCH::WRITEBUILD() {
    const int r = creating_ ? FtsWriteBuild(handle_) : fts::kErrHandle;
    return result(r, r == 1, false);
}

void TXFTSEARCH::ABANDON() {
    if (handle_ >= 0 && creating_) FtsAbandonBuild(handle_);
    creating_ = false;
    // With the handle gone, a later CLOSE() does nothing and returns false.
    handle_ = -1;
}

bool TXFTSEARCH::ADD(const QString& text) { return add(to1252(text), std::nullopt); }
bool TXFTSEARCH::ADD(const QByteArray& text) { return add(text, std::nullopt); }
bool TXFTSEARCH::ADD(const QString& text, int recno) { return add(to1252(text), recno); }
bool TXFTSEARCH::ADD(const QByteArray& text, int recno) { return add(text, recno); }
bool TXFTSEARCH::REPLACE(const QString& text, int entry) { return replace(to1252(text), entry); }
bool TXFTSEARCH::REPLACE(const QByteArray& text, int entry) { return replace(text, entry); }

// Adds empty entries until the index holds upTo entries; they stand for records whose text the
// index never got, so the index is stale from then on.
bool TXFTSEARCH::pad(int upTo) {
    const int count = FtsNumRecs(handle_);
    if (count < 0) return result(count, false, true);
    if (count >= upTo) return true;
    // Marked before the first placeholder goes in, so that a break halfway does not leave padded
    // entries without a mark.
    markStale();
    // With 3 entries and upTo 6, this adds empty entries 4, 5 and 6. Each must get the number
    // expected; a positive but different number is no error code, so it is reported as kErrIo.
    for (int e = count + 1; e <= upTo; ++e) {
        const int r = FtsAdd(handle_, "");
        if (r != e) return result(r < 0 ? r : fts::kErrIo, false, true);
    }
    return true;
}

// With recno 5, an index of 7 entries has its entry 5 replaced, while one of 2 entries first gets
// 3 and 4 as placeholders and then the text as 5. Without recno the text takes whatever number the
// engine gives.
bool TXFTSEARCH::add(const QByteArray& text, std::optional<int> recno) {
    if (recno && *recno >= 1 && handle_ >= 0) {
        const int count = FtsNumRecs(handle_);
        if (count >= *recno) {  // the entry is there already: it takes the text
            const int r = FtsReplace(handle_, text.constData(), *recno);
            // The engine answers 1 for a good replace; it is turned into the record number so that
            // errorNo_ holds the entry number, as it does after an append.
            return result(r == 1 ? *recno : r, r == 1, true);
        }
        if (!pad(*recno - 1)) return false;
    }
    const int r = FtsAdd(handle_, text.constData());
    if (recno && r > 0 && r != *recno) {
        markStale();  // another process added in between: the numbers no longer match
        return result(r, false, false);
    }
    return result(r, r > 0, true);
}

bool TXFTSEARCH::replace(const QByteArray& text, int entry) {
    int r = FtsReplace(handle_, text.constData(), entry);
    if (r == fts::kErrNoEntry && entry >= 1) {
        // The entry was never added: the placeholders before it, then the text as that entry.
        if (!pad(entry - 1)) return false;
        const int added = FtsAdd(handle_, text.constData());
        // Brought back to the engine's answer for a replace: for entry 5, an add that returns 5
        // counts as 1.
        r = added == entry ? 1 : (added < 0 ? added : fts::kErrIo);
    }
    return result(r, r == 1, true);
}

bool TXFTSEARCH::DELETE(int entry) {
    const int r = FtsDelete(handle_, entry);
    return result(r, r == 1, true);
}

bool TXFTSEARCH::UNDELETE(int entry) {
    const int r = FtsUnDelete(handle_, entry);
    return result(r, r == 1, true);
}

// Sets the fields itself because 0 is a valid answer here, not deleted, which a test for r == 1 in
// result() would report as a failure.
bool TXFTSEARCH::ISDELETED(int entry) {
    const int r = FtsIsDelete(handle_, entry);
    errorNo_ = r;
    failure_ = r >= 0 ? Failure::None : kindOf(r, false);
    return r == 1;
}

// A byte array is taken as it is, without conversion. An empty value or one of another type clears
// the target, and SETUP() then passes a null pointer to the engine.
void TXFTSEARCH::setTARGET(const QVariant& value) {
    target_.reset();
    if (value.typeId() == QMetaType::QString) {
        QString s = value.toString();
        if (!s.isEmpty()) target_ = to1252(s);
    } else if (value.typeId() == QMetaType::QByteArray) {
        QByteArray b = value.toByteArray();
        if (!b.isEmpty()) target_ = b;
    }
}

bool TXFTSEARCH::SETUP() {
    if (handle_ >= 0 && STALE()) {
        FtsSet(handle_, nullptr);  // ends the earlier search
        return result(kErrStale, false, false);
    }
    const int r = FtsSet(handle_, target_ ? target_->constData() : nullptr);
    return result(r, r == 1, false);
}

int TXFTSEARCH::NEXTREC() { return FtsNextRec(handle_); }

// Without a handle only the process-wide list can answer. With one, the engine's own mark comes
// first, then the list: a different identity means a rebuilt index and drops the entry, while the
// same identity, or one that cannot be read, leaves it stale.
bool TXFTSEARCH::STALE() {
    if (handle_ < 0) return staleFiles().contains(openPath());
    if (FtsIsStale(handle_) == 1) return true;
    const std::optional<uint64_t> known = staleFiles().find(openPath());
    if (!known) return false;
    uint64_t id = 0;
    if (FtsFileId(handle_, &id) == 1 && id != *known) {
        staleFiles().remove(openPath());  // rebuilt since
        return false;
    }
    return true;
}

// True means an index was open, not that the mark reached its file: it may be held in the
// process-wide list alone.
bool TXFTSEARCH::MARKSTALE() {
    if (handle_ < 0) return false;
    markStale();
    return true;
}

void TXFTSEARCH::markStale() {
    if (FtsMarkStale(handle_) == 1) return;
    uint64_t id = 0;
    if (FtsFileId(handle_, &id) == 1) staleFiles().insert(openPath(), id);
}
