/*
 * Opens a table with its memo file and index, moves over its records, and reads and writes them
 * under locks that other processes see. A move first goes through leaveRecord, which writes a
 * changed record and drops automatic locks, then copies the new record into buf_ or points cur_
 * into the mapped file. Field writes pass beforeWrite and collect in buf_, memo text in
 * pendingMemo_, until flushRecord writes the memos and then the record. commit flushes both stores
 * and syncs them unless a batch holds syncs back. Exclusive handles cache writes; shared ones
 * write directly and rely on the lock lists.
 */
#include "xbase/table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "mapguard.h"
#include "table_index.h"
#include "table_switch.h"
#include "xbase/settings.h"

namespace xb {

namespace {

// How long an append waits for another process's append to finish.
constexpr int kAppendWaitMs = 5000;

// The casts through unsigned char keep a byte such as 0xFF from being sign-extended: the bytes 2C
// 01 00 00 give 300.
uint32_t le32(const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}

std::string recText(uint32_t recno) { return "record " + std::to_string(recno); }

}  // namespace

// Lets code that holds just a RecordView fetch memo text through the table, so text not yet
// flushed for the current record is found too. It keeps a reference and must not outlive the
// table; releaseAll drops it.
class TableMemoReader : public MemoReader {
public:
    explicit TableMemoReader(const Table& t) : t_(t) {}
    std::string readMemo(std::string_view pointerField) const override { return t_.readMemoPointer(pointerField); }

private:
    const Table& t_;
};

// ---- create / open / close ---------------------------------------------------------------------

void Table::create(std::string_view name, const std::vector<FieldDesc>& fields) {
    RecordLayout layout = checkedLayout(fields);
    std::string p = resolveName(name, ".DBF");
    std::string who = fileNameOf(p);
    bool memo =
        std::any_of(layout.fields().begin(), layout.fields().end(), [](const FieldDesc& f) { return f.type == 'M'; });
    uint32_t bs = settings().memoBlockSize;
    // Refused before any file is opened, so a bad setting leaves existing files as they were.
    if (memo && bs == 0) throw Error(who + ": the memo block size setting is 0");
    File f;
    std::string err;
    if (!f.open(p, true, true, &err)) throw Error(who + ": cannot create the table: " + err);
    // The exclusive lock comes before the header is written over, so a table that another handle
    // holds is refused here.
    if (!flockTry(f.fd(), true)) throw Error(who + ": the table is open and cannot be replaced");
    std::string h = buildDbfHeader(layout, 0);
    h += kEofMark;
    f.write(0, h.data(), h.size());
    // Cuts off whatever an older, longer file of this name held behind the new header and end
    // mark.
    f.truncate(h.size());
    std::string mp = companionPath(p, ".FPT");
    // With memo fields the table gets an empty memo file, synced before the table itself. Without
    // them a leftover .FPT of the same name is removed, so it cannot be taken for this table's.
    if (memo) {
        File m;
        if (!m.open(mp, true, true, &err)) throw Error(fileNameOf(mp) + ": cannot create the memo file: " + err);
        std::string img = MemoFile::emptyFile(bs);
        m.write(0, img.data(), img.size());
        m.truncate(img.size());
        m.sync();
    } else if (fileExists(mp)) {
        ::unlink(mp.c_str());
    }
    f.sync();
}

Table::Table() = default;

Table::Table(std::string_view name, OpenOptions options) { open(name, options); }

Table::~Table() { close(); }

namespace {

// Another handle may have renamed a new file onto the name (pack, zap) between our open and our
// flock: the descriptor then holds the unlinked old file. Open the name again.
bool heldFileIsNamed(int fd, const std::string& path) {
    // An empty id counts as a mismatch, so openFiles opens the name again and reports what that
    // open says.
    auto named = detail::fileIdOf(path);
    return named && named->sameFile(detail::fileIdOf(fd));
}

}  // namespace

// Reports failure by false and error_ rather than by throwing. Whatever was opened by then is
// given back by releaseAll, which leaves error_ alone so the message survives.
bool Table::open(std::string_view name, OpenOptions options) {
    close();
    openFailed_ = false;
    error_.clear();
    try {
        openFiles(resolveName(name, ".DBF"), options);
        // Set before goTop, which begins with requireOpen.
        open_ = true;
        if (!options.asFound) noteStructuralHint();
        if (settings().autoOpenStructural) {
            // The structural index: <table>.CDX beside the table, when there is one.
            std::string cdx = companionPath(path_, ".CDX");
            if (fileExists(cdx)) {
                // openFiles may have left a short-count message in error_. It is put back when the
                // index opens; when the index fails, the index's message stands instead.
                std::string keep = error_;
                if (!setIndex(cdx)) {
                    // The table opens all the same, in record order; the message stays.
                } else {
                    error_ = keep;
                }
            }
        }
        goTop();
        return true;
    } catch (const std::exception& e) {
        error_ = e.what();
    } catch (...) {
        error_ = std::string(name) + ": cannot open the table";
    }
    releaseAll();
    openFailed_ = true;
    return false;
}

// The order matters: lock the file, make sure it is still the named one, settle an interrupted
// switch, and only then read the header. Failures throw, and open does the cleaning up.
void Table::openFiles(const std::string& p, const OpenOptions& o) {
    std::string who = fileNameOf(p);
    exclusive_ = o.mode == OpenMode::Exclusive || (o.mode == OpenMode::Default && settings().exclusiveDefault);
    readOnly_ = o.readOnly;
    std::string err;
    if (!dbf_.open(p, !readOnly_, false, &err)) throw Error(who + ": cannot open the table: " + err);
    if (!flockTry(dbf_.fd(), exclusive_))
        throw Error(who + (exclusive_ ? ": the table is in use elsewhere and cannot be opened exclusively"
                                      : ": the table is opened exclusively elsewhere"));
    // A reopened file has a new lock and may have been replaced again, so the name is checked
    // after each round. Counting from 0, five reopens are tried and the sixth mismatch gives up.
    for (int tries = 0; !heldFileIsNamed(dbf_.fd(), p); ++tries) {
        if (tries == 5) throw Error(who + ": the table file keeps being replaced; try again");
        dbf_.close();
        if (!dbf_.open(p, !readOnly_, false, &err)) throw Error(who + ": cannot open the table: " + err);
        if (!flockTry(dbf_.fd(), exclusive_))
            throw Error(who + (exclusive_ ? ": the table is in use elsewhere and cannot be opened exclusively"
                                          : ": the table is opened exclusively elsewhere"));
    }
    // A name returned here takes the place of the companion .FPT when the memo file is opened
    // below; an empty string means the usual name.
    const std::string memoOfSwitch = detail::settleInterruptedSwitch(p, dbf_.fd(), exclusive_, readOnly_);
    path_ = p;
    // The header before the file size: another process appends the record before the count, so
    // a count read first is always covered by the size read after it.
    std::string first(32, '\0');
    // readSome may deliver less than asked. The resize keeps just the bytes that were read, so the
    // filler zeros are not parsed as header.
    first.resize(dbf_.readSome(0, first.data(), 32));
    std::string hdr(dbfHeaderLengthOf(first), '\0');
    hdr.resize(dbf_.readSome(0, hdr.data(), hdr.size()));
    uint32_t covered = 0;
    header_ = parseDbfHeader(hdr, dbf_.size(), who, &covered);
    if (!dbfVersionWritable(header_.version)) {
        char v[8];
        std::snprintf(v, sizeof v, "0x%02X", header_.version);
        // Set before the count check, so repairShortCount leaves the header of such a table alone
        // too. requireWritable and append quote readOnlyWhy_ when they refuse.
        readOnly_ = true;
        readOnlyWhy_ = std::string("a Visual FoxPro table (version ") + v + ") is read, never written";
    }
    // covered is the number of records the file holds. A header that counts 100 over 80 records
    // present gives count_ 80 and enters the branch below.
    count_ = covered;
    if (covered < header_.recordCount) {
        // asFound reports the difference and leaves the header untouched, even on an exclusive
        // handle.
        if (o.asFound) {
            shortCount_ = true;
            error_ = who + ": the header counts " + std::to_string(header_.recordCount) +
                     " records but the file holds only " + std::to_string(count_) + "; it is read as " +
                     std::to_string(count_) + " records until the header is repaired";
        } else {
            repairShortCount(who);
        }
    }
    // As other engines decide it: the structural offsets exactly when <table>.CDX exists now;
    // header byte 28 is only a hint (see noteStructuralHint).
    scheme_ = LockScheme{fileExists(companionPath(p, ".CDX")), header_.headerLength, header_.recordLength};
    // Caching is for exclusive handles, because other processes must see a shared handle's writes
    // in the order they are made, for instance a new record before its count.
    if (exclusive_) dbfStore_ = std::make_unique<CachedStorage>(dbf_);
    else dbfStore_ = std::make_unique<DirectStorage>(dbf_);
    if (header_.hasMemoFields()) {
        memoPath_ = memoOfSwitch.empty() ? companionPath(p, ".FPT") : memoOfSwitch;
        if (!fpt_.open(memoPath_, !readOnly_, false, &err))
            throw Error(fileNameOf(memoPath_) + ": the memo file cannot be opened: " + err);
        if (exclusive_) fptStore_ = std::make_unique<CachedStorage>(fpt_);
        else fptStore_ = std::make_unique<DirectStorage>(fpt_);
        memo_ = std::make_unique<MemoFile>(*fptStore_, exclusive_ ? -1 : fpt_.fd());
        memo_->load();
        memoReader_ = std::make_unique<TableMemoReader>(*this);
    }
    if (exclusive_) {
        // Each cache is handed the flush of both, so that neither store is written out ahead of
        // the other in the wrong order.
        static_cast<CachedStorage*>(dbfStore_.get())->setFullFlush(&Table::flushBoth, this);
        if (fptStore_) static_cast<CachedStorage*>(fptStore_.get())->setFullFlush(&Table::flushBoth, this);
    }
    buf_.assign(header_.recordLength, ' ');
    disk_ = buf_;
    key_ = fileKeyOf(dbf_.fd());
    // Handles of one process on the same file meet through this key; takeAppendLock uses it to
    // find the append lock's holder.
    Registry::add(key_, this);
    // A problem found here does not fail the open: reading goes on, while requireWritable and
    // append refuse with this text.
    if (memo_ && !readOnly_) memoRefusal_ = memoWriteProblem();
}

// An interrupted zap or a file cut short leaves a count past the records. Only a handle that has
// the table to itself may rewrite the header; any other reads the records the file holds.
void Table::repairShortCount(const std::string& who) {
    // Built before the repair, which replaces header_ and count_; both the warning and the error
    // below quote the old numbers.
    const std::string found = who + ": the header counts " + std::to_string(header_.recordCount) +
                              " records but the file holds only " + std::to_string(count_);
    bool alone = exclusive_ && !readOnly_;
    bool shared = false;
    if (!readOnly_ && !exclusive_) {
        // For a moment the shared lock becomes exclusive. A failed change of a flock drops the lock
        // held before it, so it is taken again either way.
        alone = flockTry(dbf_.fd(), true);
        shared = true;
        if (!alone && !flockTry(dbf_.fd(), false)) throw Error(who + ": the table is opened exclusively elsewhere");
    }
    if (!alone) {
        shortCount_ = true;
        error_ = found + "; it is read as " + std::to_string(count_) +
                 " records until a handle that has the table to itself repairs the header";
        return;
    }
    HeaderRepair r = repairDbfHeader(path_);
    // Back to a shared lock so that others can open the table again. Changing a flock is not
    // atomic, so another process may get in between, and that ends the open.
    if (shared && !flockTry(dbf_.fd(), false)) throw Error(who + ": the table is opened exclusively elsewhere");
    if (!r.problem.empty()) throw Error(found + "; the header cannot be repaired: " + r.problem);
    std::string hdr(header_.headerLength, '\0');
    hdr.resize(dbf_.readSome(0, hdr.data(), hdr.size()));
    // The header is parsed again from the file, and from here on its own count is the one used.
    header_ = parseDbfHeader(hdr, dbf_.size(), who);
    count_ = header_.recordCount;
}

HeaderRepair Table::repairHeader() {
    requireOpen();
    const std::string who = fileNameOf(path_);
    if (readOnly_ || !exclusive_)
        throw Error(who + ": the header repair needs the table opened exclusively for writing");
    // Pending changes and cached pages go to the file first, since the repair works on the file
    // itself and the cache is thrown away after it.
    leaveRecord();
    flushStorage();
    if (unsynced_) {
        if (fptStore_) fptStore_->sync();
        dbfStore_->sync();
        unsynced_ = false;
    }
    closeIndexes();
    // Also copies a current record that lies in the mapping into buf_, so nothing points into the
    // old view while the header changes.
    unmapFile();
    HeaderRepair r = repairDbfHeader(dbf_, who);
    // The cache may still hold the header from before the repair, and the reads below would get
    // those bytes.
    dbfStore_->invalidate();
    if (r.changed) dbf_.sync();
    std::string hdr(header_.headerLength, '\0');
    hdr.resize(dbf_.readSome(0, hdr.data(), hdr.size()));
    uint32_t covered = 0;
    header_ = parseDbfHeader(hdr, dbf_.size(), who, &covered);
    count_ = covered;
    shortCount_ = covered < header_.recordCount;
    // The short-count message goes only when the header now agrees with the file and the repair
    // reported no problem.
    if (!shortCount_ && r.problem.empty()) error_.clear();
    // The old position may lie past the new count, so the handle is left at EOF, with no index
    // open.
    setEof();
    return r;
}

// Order matters here. The index leaves the observer list before it is destroyed, so observers_
// keeps no dangling pointer. memo_ refers to fptStore_ and the stores refer to the files, so they
// go in that order. error_ and openFailed_ are left for the caller to read. Nothing is flushed:
// close has to commit before it comes here.
void Table::releaseAll() noexcept {
    if (ix_) {
        removeObserver(ix_.get());
        ix_.reset();
    }
    unmapFile();
    if (dbf_.isOpen()) Registry::remove(key_, this);
    memoReader_.reset();
    memo_.reset();
    fptStore_.reset();
    dbfStore_.reset();
    fpt_.close();  // closing the descriptions drops their flock and record locks
    dbf_.close();
    open_ = false;
    locks_.clear();
    autoLocks_.clear();
    fileLocked_ = appendLocked_ = groupAppend_ = dirty_ = unsynced_ = false;
    pendingMemo_.clear();
    header_ = DbfHeader{};
    count_ = recno_ = 0;
    eof_ = true;
    bof_ = false;
    buf_.assign(1, ' ');
    cur_ = nullptr;
    disk_ = buf_;
    path_.clear();
    memoPath_.clear();
    readOnlyWhy_.clear();
    memoRefusal_.clear();
    shortCount_ = false;
}

void Table::close() {
    // Removes a lock refusal's message, also when the table is already closed.
    lockTaken();
    if (!open_) return;
    // Ends a batch first; with batch_ still set, commit could hold back the sync that the close
    // needs.
    batch_ = false;
    // The destructor comes through here, so errors are kept in error_ instead of leaving the
    // function. The index hears of the closing only when the commit went through.
    try {
        if (!readOnly_) {
            commit();
            if (ix_) ix_->closing();
        }
    } catch (const std::exception& e) {
        error_ = e.what();
    }
    // A group a failed commit left: its records are in the table, their keys go in.
    try {
        if (ix_) ix_->endGroup();
    } catch (const std::exception& e) {
        // The first error is kept, as the later one is often its consequence.
        if (error_.empty()) error_ = e.what();
    }
    releaseAll();
}

// ---- checks ------------------------------------------------------------------------------------

void Table::requireOpen() const {
    if (!open_) throw Error("the table is not open");
}

void Table::requireWritable(const char* what) const {
    requireOpen();
    if (readOnly_)
        throw Error(fileNameOf(path_) + ": " + what + ": " +
                    (readOnlyWhy_.empty() ? "the table is open read-only" : readOnlyWhy_));
    // This blocks writes to fields of other types too, since the refusal belongs to the table and
    // not to a memo field.
    if (!memoRefusal_.empty()) throw Error(fileNameOf(path_) + ": " + what + ": " + memoRefusal_);
}

void Table::requireExclusive(const char* what) const {
    requireWritable(what);
    if (!exclusive_) throw Error(fileNameOf(path_) + ": " + what + " needs the table opened exclusively");
}

// ---- structure ---------------------------------------------------------------------------------

void Table::badField(std::size_t pos) const {
    throw Error(fileNameOf(path_) + ": no field at position " + std::to_string(pos));
}

std::size_t Table::fieldPos(std::string_view name) const {
    // find gives -1 for an unknown name, so field positions run from 1 and 0 means not found. pos
    // turns that 0 into an error.
    return static_cast<std::size_t>(header_.layout.find(name) + 1);
}

std::size_t Table::pos(std::string_view name) const {
    std::size_t p = fieldPos(name);
    if (p == 0) throw Error(fileNameOf(path_) + ": no field named " + std::string(name));
    return p;
}

std::string Table::fieldName(std::size_t p) const { return field(p).name; }
char Table::fieldType(std::size_t p) const { return field(p).type; }
int Table::fieldWidth(std::size_t p) const { return field(p).width; }
int Table::fieldDecimals(std::size_t p) const { return field(p).decimals; }

// ---- navigation --------------------------------------------------------------------------------

bool Table::visible(const RecordView& v) const {
    // With deletedHidden on, the predicate and the index filters are not asked about a deleted
    // record.
    if (settings().deletedHidden && v.deleted()) return false;
    if (predicate_ && !predicate_(v)) return false;
    if (ix_ && !ix_->passesFilters(v)) return false;
    return true;
}

void Table::refreshCount() {
    // Nobody else can append to an exclusive table, so count_ is already right.
    if (exclusive_) return;
    uint32_t count = 0;
    bool read = false;
    if (map_ && mapLen_ >= kDbfCountOffset + 4) {
        // The mapping shows the file as it is now, without a system call.
        count = le32(map_ + kDbfCountOffset);
        // A read past a cut file yields the guard's zeros, which would pass for a count of 0.
        // mapCut tells the two apart, and the count is then read by a system call.
        read = !mapCut();
        if (!read) unmapFile();
    }
    char c[4];
    if (!read) {
        // A short read leaves count_ as it was.
        if (dbfStore_->read(kDbfCountOffset, c, 4) < 4) return;
        count = le32(c);
    }
    // Opened on a count the file did not hold: still what it holds, until the header is repaired.
    // A writer adds the record before the count, so the size read after the count covers it. (A
    // file cut under an open handle is not hidden this way: its reads report the cut.)
    const uint64_t need = header_.headerLength + uint64_t(count) * header_.recordLength;
    // Comparing with mapLen_ first spares the fstat when the mapping already covers the records.
    if (shortCount_ && need > mapLen_ && !fileCovers(need)) {
        const uint64_t size = dbfStore_->size();
        // The division drops the end mark and any partial record: with a header of 97 bytes,
        // records of 20 and a size of 158, 61 / 20 gives 3 records.
        count = size <= header_.headerLength
                    ? 0
                    : static_cast<uint32_t>((size - header_.headerLength) / header_.recordLength);
    }
    count_ = count;
}

// ---- the mapped table file -----------------------------------------------------------------------

void Table::unmapFile() noexcept {
    if (cur_ && map_ && cur_ >= map_ && cur_ < map_ + mapLen_) {
        // The current record must outlive the mapping.
        std::memcpy(buf_.data(), cur_, buf_.size());
    }
    cur_ = nullptr;
    if (map_) {
        // The guard goes before the munmap; afterwards the kernel may hand the same addresses to
        // another mapping, which the old guard would then cover.
        detail::unguardMapping(mapSlot_);
        ::munmap(const_cast<char*>(map_), mapLen_);
    }
    map_ = nullptr;
    mapLen_ = 0;
    mapSlot_ = -1;
}

// Pointers into the mapping, cur_ among them, stay valid; the next access brings the pages back in
// from the file.
void Table::releaseMappedPages() noexcept {
    // A shared file mapping keeps its contents: the pages only leave this process's resident set.
    if (map_ && mapLen_) ::madvise(const_cast<char*>(map_), mapLen_, MADV_DONTNEED);
}

bool Table::mapCut() const noexcept { return detail::mappingCuts(mapSlot_) != 0; }

bool Table::fileCovers(uint64_t end) const {
    struct stat st {};
    return ::fstat(dbf_.fd(), &st) == 0 && uint64_t(st.st_size) >= end;
}

// Returns the record where it lies in the mapping, or nullptr, in which case the caller reads it
// through dbfStore_. recno must be at least 1. The mapping grows when the record lies past its
// end, so a pointer from an earlier call may be dead after this one.
const char* Table::mappedImage(uint32_t recno) {
    // An exclusive handle's own writes may still sit in its page cache.
    if (exclusive_ && static_cast<CachedStorage*>(dbfStore_.get())->dirty()) return nullptr;
    const std::size_t len = header_.recordLength;
    // Record 3 of a table with a 97-byte header and 20-byte records starts at 97 + 2 * 20 = 137
    // and ends at 157. The 64-bit product keeps large tables from overflowing.
    const uint64_t off = header_.headerLength + uint64_t(recno - 1) * len;
    const uint64_t end = off + len;
    if (end > mapLen_) {
        struct stat st {};
        // A mapping may reach past the end of the file, but touching such pages raises a signal,
        // so nothing is mapped until the file covers the record.
        if (::fstat(dbf_.fd(), &st) != 0 || uint64_t(st.st_size) < end) return nullptr;
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, dbf_.fd(), 0);
        if (m == MAP_FAILED) return nullptr;
        const int slot = detail::guardMapping(m, size);
        // Without a guard slot, a file shortened later would end the process with a signal on the
        // next read, so the mapping is given up.
        if (slot < 0) {
            ::munmap(m, size);
            return nullptr;
        }
        // The new mapping exists before the old one goes, so a current record in the old one can
        // be carried over.
        const char* old = map_;
        const std::size_t oldLen = mapLen_;
        const int oldSlot = mapSlot_;
        if (cur_ && old && cur_ >= old && cur_ < old + oldLen) {
            // The record keeps its offset in the file, so cur_ moves by the same distance. If the
            // new mapping is too short for it, the bytes are saved in buf_ while the old mapping
            // still stands.
            if (std::size_t(cur_ - old) + len <= size) {
                cur_ = static_cast<const char*>(m) + (cur_ - old);
            } else {
                std::memcpy(buf_.data(), cur_, buf_.size());
                cur_ = nullptr;
            }
        }
        map_ = static_cast<const char*>(m);
        mapLen_ = size;
        mapSlot_ = slot;
        if (old) {
            detail::unguardMapping(oldSlot);
            ::munmap(const_cast<char*>(old), oldLen);
        }
    }
    const char* p = map_ + off;
    if (exclusive_) {
        // Nobody else may shorten this file: its records are not touched before they are used (a
        // seek reads none), and a read past a cut finds the guard's zeros, never a signal.
        if (!mapCut()) return p;
        unmapFile();
        return nullptr;
    }
    // Both ends are read now, so a page past the end of a file shortened meanwhile faults here,
    // under the guard, and the record is read through a system call instead.
    const char first = *static_cast<const volatile char*>(p);
    const char last = *static_cast<const volatile char*>(p + len - 1);
    if (mapCut()) {
        unmapFile();
        return nullptr;
    }
    // The last page of a shortened file reads zeros past its end without a fault.
    if ((first == 0 || last == 0) && !fileCovers(end)) return nullptr;
    return p;
}

// The result points into the mapping or into scratch, which must hold a full record. It is good
// until the next call that maps, unmaps or reuses scratch.
const char* Table::peekImage(uint32_t recno, char* scratch) {
    if (const char* p = mappedImage(recno)) return p;
    readImage(recno, scratch);
    return scratch;
}

uint32_t Table::recCount() {
    requireOpen();
    refreshCount();
    return count_;
}

// Returns true or throws, never false. recno must be at least 1; the range check against count_ is
// the caller's.
bool Table::readImage(uint32_t recno, char* dst) {
    if (const char* p = mappedImage(recno)) {
        std::memcpy(dst, p, header_.recordLength);
        if (!mapCut()) return true;
        unmapFile();  // cut while it was copied: read it again below
    }
    uint64_t off = header_.headerLength + uint64_t(recno - 1) * header_.recordLength;
    if (dbfStore_->read(off, dst, header_.recordLength) < header_.recordLength)
        throw Error(fileNameOf(path_) + ": " + recText(recno) + " is cut off at the end of the file");
    return true;
}

// Overwrites the position and possibly buf_, so unsaved changes must be flushed first; the moves
// do that in leaveRecord, and the lock functions skip the reload while dirty_ is set. A shared
// handle gets a copy, so its record holds still while others write.
void Table::loadRecord(uint32_t recno) {
    // Cleared first, so a remap inside mappedImage does not carry along the record being left.
    cur_ = nullptr;
    const char* p = exclusive_ ? mappedImage(recno) : nullptr;
    // Nobody else writes an exclusive table: its clean records are read where they lie.
    if (p) cur_ = p;
    else readImage(recno, buf_.data());
    recno_ = recno;
    eof_ = false;
}

// EOF is a blank record one past the last: with 10 records, recno_ becomes 11 and the fields read
// as blanks.
void Table::setEof() {
    cur_ = nullptr;
    std::fill(buf_.begin(), buf_.end(), ' ');
    recno_ = count_ + 1;
    eof_ = true;
}

// Looks for the nearest record after or before from that passes the filters and loads it. With
// none it returns 0 and leaves the current record as it was; setting EOF or BOF is the caller's
// part. Start at 0 to search from the top and at count_ + 1 from the bottom.
uint32_t Table::nextVisible(uint32_t from, int dir) {
    RecordView v{&header_.layout, nullptr, 0, memoReader_.get()};
    std::vector<char>& scratch = scratch_;
    scratch.resize(header_.recordLength);
    auto shows = [&](uint32_t r) {
        // Decided by the number alone, which spares reading the record.
        if (ix_ && ix_->outsideRecordFilter(r)) return false;
        v.data = peekImage(r, scratch.data());
        v.recno = r;
        return visible(v);
    };
    uint32_t found = 0;
    if (dir > 0) {
        // 64 bits, so that neither from + 1 nor ++r wraps to 0 at the highest record number.
        for (uint64_t r = uint64_t(from) + 1;; ++r) {
            if (r > count_) {
                refreshCount();  // another writer may have appended meanwhile
                if (r > count_) break;
            }
            if (shows(static_cast<uint32_t>(r))) {
                found = static_cast<uint32_t>(r);
                break;
            }
        }
    } else {
        // The test comes before the decrement: from 5 the body sees 4, 3, 2, 1 and stops, and from
        // 0 or 1 it does not run. The min brings a start past the end back to it.
        for (uint32_t r = std::min(from, count_ + 1); r-- > 1;) {
            if (shows(r)) {
                found = r;
                break;
            }
        }
    }
    if (found) loadRecord(found);
    return found;
}

bool Table::goEnd(bool top) {
    requireOpen();
    leaveRecord();
    bof_ = false;
    refreshCount();
    bool on;
    if (ordered()) {
        on = ix_->goEdge(top);
    } else {
        uint32_t r = top ? nextVisible(0, 1) : nextVisible(count_ + 1, -1);
        on = r != 0;
        if (!on) setEof();
    }
    // In record order, a table in which nothing shows is at BOF and EOF at once.
    if (!on) bof_ = true;
    afterMove();
    return on;
}

bool Table::goTop() { return goEnd(true); }
bool Table::goBottom() { return goEnd(false); }

// Goes by number without asking the filters, so a deleted or filtered record can be reached too.
bool Table::goTo(uint32_t recno) {
    requireOpen();
    leaveRecord();
    bof_ = false;
    // A number past the known count may belong to a record that another process has just appended.
    if (recno > count_) refreshCount();
    bool on = recno >= 1 && recno <= count_;
    if (on) loadRecord(recno);
    else setEof();
    if (ordered()) {
        // Tells the index which key it now stands on, so a later skip in index order goes on from
        // this record.
        if (on) ix_->notePositionOf(rec(), recno_);
        else ix_->forgetPosition();
    }
    afterMove();
    return on;
}

bool Table::skip(int64_t n) {
    requireOpen();
    leaveRecord();
    if (n == 0) {
        // Refresh: the record as it is in the file now.
        if (!eof_) loadRecord(recno_);
        else {
            refreshCount();
            setEof();
        }
        afterMove();
        return !eof_;
    }
    // A real move clears BOF; skip(0) above leaves it as it was.
    bof_ = false;
    const bool on = ordered() ? ix_->skip(n) : skipRecordOrder(n);
    afterMove();
    return on;
}

bool Table::skipRecordOrder(int64_t n) {
    if (n > 0) {
        for (int64_t i = 0; i < n && !eof_; ++i) {
            // nextVisible loads what it finds, so recno_ moves along. Skipping 2 from the second
            // of three visible records reaches the third, then finds nothing and ends at EOF.
            if (nextVisible(recno_, 1) == 0) {
                setEof();
                return false;
            }
        }
        return !eof_;
    }
    // Going back from EOF begins at the true end, including records appended since the count was
    // last read.
    if (eof_) refreshCount();
    uint32_t cur = eof_ ? count_ + 1 : recno_;
    // Skipping -5 from the third visible record passes the second and the first, then lands on the
    // first again with BOF set and returns false.
    for (int64_t i = 0; i < -n; ++i) {
        uint32_t r = nextVisible(cur, -1);
        if (r == 0) {
            // Before the first record: BOF, positioned on the first record that shows.
            if (nextVisible(0, 1) == 0) setEof();
            bof_ = true;
            return false;
        }
        cur = r;
    }
    return true;
}

// ---- reading fields ----------------------------------------------------------------------------

std::string_view Table::getRaw(std::size_t p) const {
    // The view points at the record's own bytes and ends with the next move, write or unmapping;
    // copy it to keep it, as getString does.
    const FieldDesc& f = field(p);
    return {rec() + f.offset, f.width};
}

std::string Table::getString(std::size_t p) const {
    if (field(p).type == 'M') return getMemo(p);
    return std::string(getRaw(p));
}

double Table::getNumber(std::size_t p) const {
    const FieldDesc& f = field(p);
    if (f.type != 'N' && f.type != 'F') throw Error(fileNameOf(path_) + ": field " + f.name + " is not numeric");
    return decodeNumber({rec() + f.offset, f.width});
}

JulianDay Table::getDate(std::size_t p) const {
    const FieldDesc& f = field(p);
    if (f.type != 'D') throw Error(fileNameOf(path_) + ": field " + f.name + " is not a date");
    return decodeDate({rec() + f.offset, f.width});
}

bool Table::getLogical(std::size_t p) const {
    const FieldDesc& f = field(p);
    if (f.type != 'L') throw Error(fileNameOf(path_) + ": field " + f.name + " is not logical");
    return decodeLogical(rec()[f.offset]);
}

std::string Table::getMemo(std::size_t p) const {
    const FieldDesc& f = field(p);
    if (f.type != 'M') throw Error(fileNameOf(path_) + ": field " + f.name + " is not a memo");
    try {
        return readMemoPointer({rec() + f.offset, f.width});
    } catch (const MemoError& e) {
        // The memo file knows blocks and not records, so the record number and field name are
        // added here. The type stays MemoError for callers that catch it.
        throw MemoError(std::string(e.what()) + " (" + recText(recno_) + ", field " + f.name + ")");
    }
}

std::string Table::readMemoPointer(std::string_view ptr) const {
    const char* base = buf_.data();
    // The address of the view decides, not its contents: a pointer copied elsewhere reads the
    // stored memo, even when new text is pending. A changed record lies in buf_, because
    // beforeWrite moves it there.
    if (ptr.data() >= base && ptr.data() < base + buf_.size()) {
        // A view of the current record: a memo written but not yet flushed is the value.
        std::size_t off = static_cast<std::size_t>(ptr.data() - base);
        for (const auto& [fi, text] : pendingMemo_)
            if (header_.layout.field(fi).offset == off) return text;
    }
    if (!memo_) throw MemoError(fileNameOf(path_) + ": the table has no memo file");
    auto block = decodeMemoPointer(ptr);
    if (!block)
        throw MemoError(fileNameOf(memoPath_) + ": the memo pointer \"" + std::string(ptr) + "\" is no block number");
    // Block 0 means that the field has no memo, which reads as empty text.
    if (*block == 0) return {};
    return memo_->read(*block);
}

std::string Table::getText(std::size_t p) const {
    const FieldDesc& f = field(p);
    std::string_view raw(rec() + f.offset, f.width);
    switch (f.type) {
        case 'C': return std::string(trimRight(raw));
        case 'L': return decodeLogical(raw[0]) ? "T" : "F";
        case 'M': return getMemo(p);
        default: return std::string(trimBoth(raw));
    }
}

RecordView Table::currentView() const { return {&header_.layout, rec(), recno_, memoReader_.get()}; }

const MemoReader* Table::memoReader() const { return memoReader_.get(); }

bool Table::readRecord(uint32_t recno, std::string& image) {
    requireOpen();
    if (recno > count_) refreshCount();
    if (recno == 0 || recno > count_) return false;
    image.resize(header_.recordLength);
    // disk_ and not buf_: callers get the record as stored, without the changes still waiting to
    // be written.
    if (recno == recno_ && dirty_) {
        image.assign(disk_.begin(), disk_.end());
        return true;
    }
    return readImage(recno, image.data());
}

// Tells whether the record is marked deleted in storage, by reading a single byte. nullopt means a
// number out of range or a flag that could not be read.
std::optional<bool> Table::storedDeleted(uint32_t recno) {
    requireOpen();
    if (recno > count_) refreshCount();
    if (recno == 0 || recno > count_) return std::nullopt;
    if (recno == recno_ && dirty_) return disk_[0] == '*';
    if (const char* p = mappedImage(recno)) {
        // Copied out before mapCut is asked, because this very read may be the one that meets the
        // cut.
        const bool deleted = p[0] == '*';
        if (!mapCut()) return deleted;
        unmapFile();  // cut while it was read: read it again below
    }
    char flag = 0;
    const uint64_t off = header_.headerLength + uint64_t(recno - 1) * header_.recordLength;
    if (dbfStore_->read(off, &flag, 1) < 1) return std::nullopt;
    return flag == '*';
}

// ---- writing fields ----------------------------------------------------------------------------

bool Table::holdsWriteLock(uint32_t recno) const { return exclusive_ || fileLocked_ || isLocked(recno); }

// The put functions call this before they touch buf_. Afterwards the record is locked, lies in
// buf_, and disk_ holds its image from before the first change.
void Table::beforeWrite() {
    requireWritable("writing a field");
    if (eof_) throw Error(fileNameOf(path_) + ": no current record to write (end of file)");
    if (!holdsWriteLock(recno_)) {
        if (!autoLock_) throw LockError(fileNameOf(path_) + ": " + recText(recno_) + " is not locked");
        // rlock reads the current record again once it has the lock, so the change is made to the
        // latest image and not to one read earlier.
        if (!rlock(recno_)) throw LockError(fileNameOf(path_) + ": " + recText(recno_) + " is locked by another user");
        // Noted as automatic, so leaveRecord gives the lock back; an explicit rlock on the same
        // record makes it the caller's to release.
        autoLocks_.push_back(recno_);
    }
    // The file is mapped for reading only, so the record moves to buf_ before it can be changed.
    if (cur_) {
        std::memcpy(buf_.data(), cur_, buf_.size());
        cur_ = nullptr;
    }
    // The image as it is in the file, kept from the first change on (old keys, old memo blocks).
    if (!dirty_) disk_ = buf_;
}

void Table::putString(std::size_t p, std::string_view bytes) {
    const FieldDesc& f = field(p);
    if (f.type != 'C' && f.type != 'M') throw Error(fileNameOf(path_) + ": field " + f.name + " takes no text");
    beforeWrite();
    if (f.type == 'C') {
        encodeChar(buf_.data() + f.offset, f.width, bytes);
    } else {
        // Positions run from 1, pendingMemo_ counts from 0. A second text for the same field
        // replaces the first, so one flush writes each memo once.
        std::size_t fi = p - 1;
        auto it = std::find_if(pendingMemo_.begin(), pendingMemo_.end(), [&](const auto& e) { return e.first == fi; });
        if (it != pendingMemo_.end()) it->second.assign(bytes);
        else pendingMemo_.emplace_back(fi, std::string(bytes));
    }
    dirty_ = true;
}

void Table::putNumber(std::size_t p, double v) {
    const FieldDesc& f = field(p);
    if (f.type != 'N' && f.type != 'F') throw Error(fileNameOf(path_) + ": field " + f.name + " is not numeric");
    // Formatted before beforeWrite, so a number that does not fit leaves the record unlocked and
    // unchanged.
    auto text = formatNumber(v, f.width, f.decimals);
    if (!text) {
        char b[64];
        std::snprintf(b, sizeof b, "%.10g", v);
        throw Error(fileNameOf(path_) + ": " + b + " does not fit field " + f.name + " (N " + std::to_string(f.width) +
                    "." + std::to_string(f.decimals) + ")");
    }
    beforeWrite();
    std::memcpy(buf_.data() + f.offset, text->data(), f.width);
    dirty_ = true;
}

void Table::putDate(std::size_t p, JulianDay jd) {
    const FieldDesc& f = field(p);
    if (f.type != 'D') throw Error(fileNameOf(path_) + ": field " + f.name + " is not a date");
    beforeWrite();
    encodeDate(buf_.data() + f.offset, jd);
    dirty_ = true;
}

void Table::putLogical(std::size_t p, bool v) {
    const FieldDesc& f = field(p);
    if (f.type != 'L') throw Error(fileNameOf(path_) + ": field " + f.name + " is not logical");
    beforeWrite();
    buf_[f.offset] = v ? 'T' : 'F';
    dirty_ = true;
}

void Table::putBlank(std::size_t p) {
    const FieldDesc& f = field(p);
    // A memo field holds a block pointer, so it is emptied through an empty text and flushRecord
    // fills in the pointer.
    if (f.type == 'M') return putString(p, {});
    beforeWrite();
    std::memset(buf_.data() + f.offset, ' ', f.width);
    dirty_ = true;
}

void Table::putText(std::size_t p, std::string_view text) {
    const FieldDesc& f = field(p);
    auto bad = [&](const char* what) {
        return Error(fileNameOf(path_) + ": \"" + std::string(text) + "\" is no " + what + " for field " + f.name);
    };
    // The trimmed text serves numbers, dates and logicals; character and memo fields take the text
    // as given, blanks included.
    std::string_view t = trimBoth(text);
    switch (f.type) {
        case 'C':
        case 'M': return putString(p, text);
        case 'N':
        case 'F': {
            if (t.empty()) return putBlank(p);
            // from_chars accepts a minus sign but no leading plus.
            if (t.front() == '+') t.remove_prefix(1);
            double v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
            // Unread characters are an error as well. The fixed format knows no exponent, so 1e5
            // stops after the 1 and is refused.
            if (r.ec != std::errc() || r.ptr != t.data() + t.size()) throw bad("number");
            return putNumber(p, v);
        }
        case 'D': {
            if (t.empty()) return putDate(p, 0);
            auto d = parseDtos(t);
            if (!d) throw bad("date (YYYYMMDD)");
            return putDate(p, *d);
        }
        case 'L': {
            if (t.empty()) return putBlank(p);
            // The dotted form counts too: .T. becomes T.
            if (t.size() == 3 && t.front() == '.' && t.back() == '.') t = t.substr(1, 1);
            if (t.size() == 1 && std::strchr("TtYy", t[0])) return putLogical(p, true);
            if (t.size() == 1 && std::strchr("FfNn", t[0])) return putLogical(p, false);
            throw bad("logical (T or F)");
        }
        default: throw bad("value");
    }
}

// ---- record writes -----------------------------------------------------------------------------

void Table::writeRecordImage(uint32_t recno, const char* oldImage, const char* image) {
    // Observers hear of the write before the bytes change and again through notifyWritten
    // afterwards. In an append both images are null at the first call.
    for (RecordObserver* o : observers_) o->recordWriting(*this, recno, oldImage, image);
    dbfStore_->write(header_.headerLength + uint64_t(recno - 1) * header_.recordLength, image, header_.recordLength);
}

void Table::notifyWritten(uint32_t recno, const char* oldImage, const char* newImage) {
    for (RecordObserver* o : observers_) o->recordWritten(*this, recno, oldImage, newImage);
}

// The three date bytes and the count lie side by side in the header and go out in one write. The
// count is stored low byte first: 300 becomes 2C 01 00 00.
void Table::writeCount(uint32_t count) {
    char b[7];
    headerDate(b);
    for (int i = 0; i < 4; ++i) b[3 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    dbfStore_->write(kDbfDateOffset, b, sizeof b);
}

// Writes the current record if it was changed; otherwise it only sees to keys still owed for an
// appended record. A failure throws and leaves dirty_ set.
void Table::flushRecord() {
    if (!open_) return;
    if (!dirty_) {
        // An appended record left as it was: its keys, from the image in the file.
        if (const uint32_t due = ix_ ? ix_->keysDue() : 0) {
            if (due == recno_ && !eof_) {
                ix_->insertDueKeys(*this, due, buf_.data());
            } else {
                // The keys are due for a record other than the current one, so its image is read
                // into a buffer of its own and buf_ stays untouched.
                std::vector<char> image(header_.recordLength);
                readImage(due, image.data());
                ix_->insertDueKeys(*this, due, image.data());
            }
        }
        return;
    }
    if (!holdsWriteLock(recno_))
        throw LockError(fileNameOf(path_) + ": " + recText(recno_) + " was unlocked before its changes were written");
    // Memo first, record second: the record never points at blocks not yet written.
    // All memos of the record under one allocation lock.
    if (!pendingMemo_.empty()) {
        std::vector<MemoWrite> memos;
        memos.reserve(pendingMemo_.size());
        for (const auto& [fi, text] : pendingMemo_) {
            const FieldDesc& f = header_.layout.field(fi);
            // The old block comes from disk_, the image from before the changes. A pointer that
            // cannot be decoded counts as 0, no old block.
            auto old = decodeMemoPointer({disk_.data() + f.offset, f.width});
            memos.push_back({old ? *old : 0, text});
        }
        memo_->write(memos);
        // memos was filled in the order of pendingMemo_, so entry i belongs to the same field in
        // both. The write has put the new block number into it.
        for (std::size_t i = 0; i < memos.size(); ++i) {
            const FieldDesc& f = header_.layout.field(pendingMemo_[i].first);
            encodeMemoPointer(buf_.data() + f.offset, memos[i].block);
        }
    }
    // From here on readMemoPointer follows the new pointer in buf_ to the memo file.
    pendingMemo_.clear();
    writeRecordImage(recno_, disk_.data(), buf_.data());
    notifyWritten(recno_, disk_.data(), buf_.data());
    // Cleared after the write and the observers; if either throws, the next flush writes the
    // record again.
    dirty_ = false;
    unsynced_ = true;
}

void Table::leaveRecord() {
    // The changes are written while their lock is still held; flushRecord refuses a record without
    // one.
    flushRecord();
    for (uint32_t r : autoLocks_) {
        // The file lock's range covers the record locks, and unlocking one byte of it would open a
        // hole for other writers.
        if (!fileLocked_) ofdUnlock(dbf_.fd(), scheme_.recordOffset(r), 1);
        std::erase(locks_, r);
    }
    autoLocks_.clear();
}

void Table::flushBoth(void* self) {
    auto* t = static_cast<Table*>(self);
    // Memo blocks go first, so a record in the file does not point at blocks still in the cache.
    if (t->fptStore_) t->fptStore_->flush();
    t->dbfStore_->flush();
}

void Table::flushStorage() { flushBoth(this); }

void Table::commit() {
    requireOpen();
    if (readOnly_) return;
    flushRecord();
    flushStorage();
    commitWrote_ = unsynced_;
    // A batch that holds syncs leaves unsynced_ set, so the commit in endBatch or close catches up
    // on them.
    if (unsynced_ && !(batch_ && batchHoldsSyncs_)) {
        if (fptStore_) fptStore_->sync();
        dbfStore_->sync();
        unsynced_ = false;
    }
    for (RecordObserver* o : observers_) o->committed(*this);
    // The record is already written, so this mainly gives back the automatic locks, after the data
    // has been flushed.
    leaveRecord();
}

void Table::beginBatch(bool holdSyncs) {
    requireOpen();
    batch_ = true;
    batchHoldsSyncs_ = holdSyncs;
}

void Table::endBatch() {
    if (!batch_) return;
    // Cleared before the commit, which would otherwise hold the sync back again.
    batch_ = false;
    if (open_ && !readOnly_) commit();
}

void Table::beginWriteGroup(unsigned maxRecords) {
    requireOpen();
    index().beginGroup(maxRecords);
}

void Table::flushWriteGroup() {
    requireOpen();
    if (ix_) ix_->flushGroup();
}

void Table::endWriteGroup() {
    // A WriteGroup may end after its table was closed; there is nothing left to do then.
    if (!open_ || !ix_) return;
    ix_->endGroup();
}

bool Table::inWriteGroup() const { return ix_ && ix_->grouping(); }

// A destructor must not throw, so a failure goes to error_. Call end() to get the exception.
Table::WriteGroup::~WriteGroup() {
    try {
        t_->endWriteGroup();
    } catch (const std::exception& e) {
        t_->error_ = e.what();
    }
}

void Table::WriteGroup::end() { t_->endWriteGroup(); }

bool Table::yieldGroupAppend() {
    // Called on behalf of another handle in this process that wants the append lock. It gives way
    // only when the lock is held for the group alone, not through lockAppend, and only on the
    // thread that took it, since another thread may be in the middle of using this handle.
    if (!groupAppend_ || appendLocked_ || groupThread_ != std::this_thread::get_id()) return false;
    try {
        if (ix_) ix_->flushGroup();
    } catch (const std::exception& e) {
        error_ = e.what();  // the bag is set aside, which this handle's next step reports
    }
    releaseGroupAppend();
    return true;
}

void Table::releaseGroupAppend() {
    if (!groupAppend_) return;
    groupAppend_ = false;
    // The lock has two possible owners, the group and lockAppend. It stays while lockAppend still
    // claims it.
    if (appendLocked_ || exclusive_ || !open_) return;
    dropAppendLock();
    Registry::setAppendHolder(key_, nullptr);
}

bool Table::takeAppendLock(bool wait) {
    // These locks belong to the open file, not the process, so a second handle in the same process
    // is refused like a stranger. The registry shows whether that is the case.
    const void* holder = Registry::appendHolder(key_);
    // Another handle of this process: waiting would never end.
    if (holder && holder != this && !const_cast<Table*>(static_cast<const Table*>(holder))->yieldGroupAppend())
        return false;
    return wait ? ofdLockWait(dbf_.fd(), scheme_.appendOffset(), 1, kAppendWaitMs)
                : ofdTryLock(dbf_.fd(), scheme_.appendOffset(), 1);
}

void Table::dropAppendLock() { ofdUnlock(dbf_.fd(), scheme_.appendOffset(), 1); }

// Adds a blank record and makes it current. The count is read, and the record written, under the
// append lock. A refused lock or a read-only table returns false with a message in error_; a full
// table or a failed write throws.
bool Table::append(bool releaseOthers) {
    requireOpen();
    if (readOnly_ || !memoRefusal_.empty()) {
        error_ = fileNameOf(path_) + ": cannot append: " +
                 (!memoRefusal_.empty()  ? memoRefusal_
                  : readOnlyWhy_.empty() ? "the table is open read-only"
                                         : readOnlyWhy_);
        return false;
    }
    bool tookAppendLock = false;
    const bool group = !exclusive_ && ix_ && ix_->grouping();
    if (group && !groupAppend_) {
        // The group keeps the append lock from here on. It comes before the index's lock (the
        // order of every writer of the kind): a group holding the index is written first.
        if (!appendLocked_) {
            if (ix_->groupHoldsLock()) ix_->flushGroup();
            if (!takeAppendLock(true))
                return lockRefused(fileNameOf(path_) + ": cannot append: another writer holds the append lock");
            Registry::setAppendHolder(key_, this);
        }
        groupAppend_ = true;
        groupThread_ = std::this_thread::get_id();
    }
    leaveRecord();
    if (releaseOthers) {
        for (uint32_t r : locks_)
            if (!fileLocked_) ofdUnlock(dbf_.fd(), scheme_.recordOffset(r), 1);
        // The caller gives up its earlier record locks here; leaveRecord has just written the
        // changes that they covered.
        locks_.clear();
    }
    if (!exclusive_ && !appendLocked_ && !groupAppend_) {
        if (!takeAppendLock(true)) {
            return lockRefused(fileNameOf(path_) + ": cannot append: another writer holds the append lock");
        }
        // Only a lock taken by this call is dropped at its end; one held by lockAppend or a group
        // stays.
        tookAppendLock = true;
    }
    try {
        // Read under the append lock. Two writers that both saw 10 records would otherwise both
        // write record 11.
        refreshCount();
        // count_ + 1 would wrap to 0.
        if (count_ == 0xFFFFFFFFu) throw Error(fileNameOf(path_) + ": the table is full");
        uint32_t n = count_ + 1;
        if (!exclusive_ && !holdsWriteLock(n)) {
            // Locked before the new count makes the record visible, so no other handle gets hold
            // of it first.
            if (!ofdTryLock(dbf_.fd(), scheme_.recordOffset(n), 1)) {
                if (tookAppendLock) dropAppendLock();
                return lockRefused(fileNameOf(path_) +
                                   ": cannot append: the new record's lock is held by another user");
            }
            locks_.push_back(n);
            if (autoLock_) autoLocks_.push_back(n);
        }
        for (RecordObserver* o : observers_) o->recordWriting(*this, n, nullptr, nullptr);
        // The record and the end mark first, then the count that covers them.
        cur_ = nullptr;
        if (ix_) ix_->forgetPosition();
        std::fill(buf_.begin(), buf_.end(), ' ');
        // Record and end mark go out in one write that starts on the old mark. With a 97-byte
        // header and 20-byte records, record 3 puts 21 bytes at 137, where the mark stood after
        // record 2. pop_back then returns buf_ to the length of a record.
        buf_.push_back(kEofMark);
        dbfStore_->write(header_.headerLength + uint64_t(n - 1) * header_.recordLength, buf_.data(), buf_.size());
        buf_.pop_back();
        writeCount(n);
        count_ = n;
        recno_ = n;
        eof_ = bof_ = false;
        // The blank record is now both the stored and the current image, so it counts as
        // unchanged.
        disk_ = buf_;
        unsynced_ = true;
        notifyWritten(n, nullptr, buf_.data());
    } catch (...) {
        if (tookAppendLock) dropAppendLock();
        throw;
    }
    if (tookAppendLock) dropAppendLock();
    lockTaken();
    return true;
}

void Table::deleteRecord() {
    beforeWrite();
    // Deleting sets a mark and keeps the data, so recall can undo it. The record is written at
    // once, along with field changes still waiting in buf_.
    buf_[0] = '*';
    dirty_ = true;
    flushRecord();
}

void Table::recall() {
    beforeWrite();
    buf_[0] = ' ';
    dirty_ = true;
    flushRecord();
}

// ---- locks -------------------------------------------------------------------------------------

// A refused lock's message lasts until the next lock taken or the close, never longer.
bool Table::lockRefused(std::string why) {
    error_ = why;
    lockError_ = std::move(why);
    return false;
}

void Table::lockTaken() {
    // error_ is cleared only if it still holds the refusal's text; a message set since then stays.
    if (!lockError_.empty() && error_ == lockError_) error_.clear();
    lockError_.clear();
}

bool Table::isLocked(uint32_t recno) const { return std::find(locks_.begin(), locks_.end(), recno) != locks_.end(); }

bool Table::rlock() {
    requireOpen();
    if (eof_) {
        return lockRefused(fileNameOf(path_) + ": no current record to lock");
    }
    return rlock(recno_);
}

bool Table::rlock(uint32_t recno) {
    requireOpen();
    if (recno > count_) refreshCount();
    if (recno == 0 || recno > count_) {
        return lockRefused(fileNameOf(path_) + ": there is no " + recText(recno) + " to lock");
    }
    if (exclusive_) {
        // An exclusive handle needs no record lock and notes none, so isLocked stays false while
        // holdsWriteLock is true.
        lockTaken();
        return true;
    }
    if (readOnly_) return lockRefused(fileNameOf(path_) + ": records of a read-only table are not locked");
    lockTaken();
    if (fileLocked_ || isLocked(recno)) {
        std::erase(autoLocks_, recno);  // asked for: now the caller's lock
        return true;
    }
    // One attempt without waiting; the caller decides whether to try again.
    if (!ofdTryLock(dbf_.fd(), scheme_.recordOffset(recno), 1))
        return lockRefused(fileNameOf(path_) + ": " + recText(recno) + " is locked by another user");
    locks_.push_back(recno);
    // Under the lock, take the record as it is now.
    if (recno == recno_ && !eof_ && !dirty_) loadRecord(recno_);
    return true;
}

void Table::unlock(uint32_t recno) {
    requireOpen();
    // Written before the lock goes, because flushRecord throws once the record is unlocked.
    if (recno == recno_) flushRecord();
    if (!isLocked(recno)) return;
    if (!fileLocked_) ofdUnlock(dbf_.fd(), scheme_.recordOffset(recno), 1);
    std::erase(locks_, recno);
    std::erase(autoLocks_, recno);
}

void Table::unlock() {
    requireOpen();
    flushRecord();
    if (fileLocked_) {
        // One unlock frees the record locks as well, since they lie in the same range. The append
        // lock is not touched; unlockAppend releases it.
        ofdUnlock(dbf_.fd(), scheme_.fileLockStart(), scheme_.fileLockLength());
        fileLocked_ = false;
    } else {
        for (uint32_t r : locks_) ofdUnlock(dbf_.fd(), scheme_.recordOffset(r), 1);
    }
    locks_.clear();
    autoLocks_.clear();
}

bool Table::flock() {
    requireOpen();
    if (exclusive_ || fileLocked_) {
        lockTaken();
        return true;
    }
    if (readOnly_) return lockRefused(fileNameOf(path_) + ": a read-only table is not locked");
    // The range covers the record locks, so a single record locked through another handle is
    // enough to refuse it.
    if (!ofdTryLock(dbf_.fd(), scheme_.fileLockStart(), scheme_.fileLockLength()))
        return lockRefused(fileNameOf(path_) + ": the table is locked by another user");
    lockTaken();
    fileLocked_ = true;
    // Another user may have changed the record before the lock was granted. With unsaved changes
    // in buf_ the reload is skipped, as it would wipe them out.
    if (!eof_ && !dirty_) loadRecord(recno_);
    if (ix_) ix_->tableLocked();  // a marked index is rebuilt now
    return true;
}

bool Table::lockAppend() {
    requireOpen();
    if (appendLocked_ || groupAppend_) {
        // If a group already holds the lock, this just adds the caller's claim, which keeps the
        // lock when the group ends.
        appendLocked_ = true;
        lockTaken();
        return true;
    }
    if (!exclusive_) {
        if (readOnly_ || !takeAppendLock(false))
            return lockRefused(fileNameOf(path_) + ": the append lock is held by another user");
        Registry::setAppendHolder(key_, this);
    }
    lockTaken();
    appendLocked_ = true;
    return true;
}

void Table::unlockAppend() {
    requireOpen();
    if (!appendLocked_) return;
    // While a group still needs the lock, only the caller's claim ends; releaseGroupAppend drops
    // the lock itself.
    if (!exclusive_ && !groupAppend_) {
        dropAppendLock();
        Registry::setAppendHolder(key_, nullptr);
    }
    appendLocked_ = false;
}

// ---- header flag and observers -----------------------------------------------------------------

void Table::setStructuralFlag(bool on) {
    requireExclusive("changing the structural index flag");
    flushRecord();
    header_.flags =
        static_cast<uint8_t>(on ? (header_.flags | kDbfFlagStructural) : (header_.flags & ~kDbfFlagStructural));
    char b = static_cast<char>(header_.flags);
    // A hint no key reads: <table>.CDX that covered the table before still does after it.
    detail::keepCdxStamp(*this, [&] {
        dbfStore_->write(kDbfFlagsOffset, &b, 1);
        flushStorage();
    });
    // The flag is flushed but not synced; the next commit sees to that.
    unsynced_ = true;
}

// Adding an observer twice has no effect, so it hears of each write once. The table does not own
// it: remove it before it is destroyed, as releaseAll does with the index.
void Table::addObserver(RecordObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Table::removeObserver(RecordObserver* o) { std::erase(observers_, o); }

}  // namespace xb
