// Whole-table operations: zap, pack, copies between tables, the memo check and recovery.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "pack_bulk.h"
#include "table_index.h"
#include "table_switch.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace xb {

namespace {

// The table's own index file when this handle has not attached it, else empty.
std::string unattachedBag(const std::string& table, const std::vector<std::string>& attached) {
    const std::string cdx = companionPath(table, ".CDX");
    // Bags are matched by file identity, not by path text, so one attached under another spelling
    // of its path still counts as attached.
    auto id = detail::fileIdOf(cdx);
    if (!id || !fileExists(cdx)) return {};
    for (const std::string& b : attached) {
        auto bid = detail::fileIdOf(b);
        if (bid && bid->sameFile(*id)) return {};
    }
    return cdx;
}

// An unattached index file this handle cannot rebuild (its tags do not compile here): marked, in
// the form other engines refuse, so that nobody trusts it before a rebuild; erased when it
// cannot be marked.
void distrustBag(const std::string& cdx) {
    std::string err;
    if (markCdxFileSuspect(cdx, &err)) return;
    const std::string real = detail::realPathOf(cdx);
    // ENOENT counts as success: a file that is already gone can mislead nobody. The marking error
    // in err surfaces only when erasing fails too.
    if (!unlinkPath(real) && errno != ENOENT)
        throw Error(fileNameOf(cdx) + ": it can be neither marked (" + err + ") nor erased: " + std::strerror(errno));
    detail::syncFolderOf(real);
}

}  // namespace

// The edited record and its pending memos are dropped instead of flushed, since no record
// survives. replaceFiles(false) then writes a table of header and end mark alone, so the position
// can only be end of file.
void Table::zap() {
    requireExclusive("zap");
    dirty_ = false;
    pendingMemo_.clear();
    replaceFiles(false);
    setEof();
}

// The edited record is flushed first because replaceFiles reads records from storage and would
// miss the buffer. Record numbers shift (with record 2 of 5 removed, old 3 becomes 2), so the old
// position means nothing afterwards and the table goes to the top.
void Table::pack() {
    requireExclusive("pack");
    flushRecord();
    replaceFiles(true);
    goTop();
}

// Works as pack does, but passes false for rebuildUnattached: an index file that this handle has
// not attached is marked or erased, not rebuilt, and the caller has to supply its replacement.
void Table::packReplacingIndex() {
    requireExclusive("pack");
    flushRecord();
    replaceFiles(true, false);
    goTop();
}

// Pack and zap alike: new files beside the old ones, then the switch (table_switch.h), so that an
// interruption anywhere leaves the old pair or the new one. The index files are distrusted first
// and rebuilt last.
void Table::replaceFiles(bool keepRecords, bool rebuildUnattached) {
    // PackSource below reads through dbf_ and fpt_ directly, past the page caches, so cached
    // changes must be in the files first.
    flushStorage();
    // The old files as the intent will describe them, also after a power loss, whoever wrote them.
    if (fptStore_) fpt_.syncWhole();
    dbf_.syncWhole();
    unsynced_ = false;
    const uint32_t rec = header_.recordLength, hdr = header_.headerLength;
    detail::FileSwitch sw(path_, dbf_.fd(), memo_ ? memoPath_ : std::string(), fpt_.fd());
    // <table>.CDX is rebuilt by this switch whether or not this handle attached it: no bag of
    // the table is left with the old record numbers once the pack or zap returns (marked, when
    // the caller replaces it next).
    const std::string extra = unattachedBag(path_, indexBags());
    bool attachedExtra = false;
    if (!extra.empty()) {
        // With rebuildUnattached false the attach is not even tried and the bag goes to
        // distrustBag. This happens before any new file is begun, so a bag that can be neither
        // marked nor erased stops the operation with the table untouched.
        attachedExtra = rebuildUnattached && index().attachForSwitch(extra);
        if (!attachedExtra) distrustBag(extra);
    }
    // Takes the temporarily attached bag off again on return and on a throw alike. It runs after
    // the tableRebuilt calls, so that bag is still attached while they run. The destructor
    // swallows errors because it may run during unwinding, where a second exception would end the
    // program.
    struct Detach {
        Table* t;
        bool on;
        ~Detach() {
            if (!on) return;
            try {
                t->ix_->detachLast();
            } catch (...) {}
        }
    } detach{this, attachedExtra};
    detail::PackSource src{dbf_, hdr, rec, count_, {}, nullptr, 0, 0};
    for (const FieldDesc& f : header_.layout.fields())
        if (f.type == 'M') src.memoFields.emplace_back(f.offset, f.width);
    // The block size and next free block are taken only from a sound memo header; otherwise
    // src.fpt stays null and both numbers stay 0.
    if (memo_ && memo_->headerSound()) {
        src.fpt = &fpt_;
        src.blockSize = memo_->blockSize();
        src.nextFree = memo_->nextFree();
    }
    // Nothing to remove: the files stay as they are, byte for byte.
    const bool unchanged = keepRecords && detail::packRemovesNothing(src);
    // Observers are told even when unchanged is true, so a pack that removes nothing still takes
    // them through rebuildStarting and tableRebuilt.
    for (RecordObserver* o : observers_) o->rebuildStarting(*this);
    File nd, nm;
    uint32_t kept = count_;
    try {
        if (!unchanged) {
            sw.begin(nd, nm);
            flockTry(nd.fd(), true);  // exclusive before the new file gets the table's name
        }
        std::optional<uint32_t> bulk;
        // An empty result means the bulk copy did not do the job, and the record-by-record branch
        // below takes over. Zap never tries it, having no records to copy.
        if (keepRecords && !unchanged) bulk = detail::packInBulk(src, nd, nm, settings().cachePageSize * 2);
        if (bulk) kept = *bulk;
        if (!bulk && !unchanged) {
            // Written record by record, which names what it cannot read.
            kept = 0;
            if (keepRecords) {
                // The bulk attempt may have left bytes in the new files, and a shorter second
                // result would not cover them.
                nd.truncate(0);
                if (memo_) nm.truncate(0);
            }
            CachedStorage ds(nd);
            std::unique_ptr<CachedStorage> ms;
            std::unique_ptr<MemoFile> newMemo;
            if (memo_) {
                ms = std::make_unique<CachedStorage>(nm);
                // A block size of 0 in the old memo file cannot be carried over, so the configured
                // one stands in.
                std::string img =
                    MemoFile::emptyFile(memo_->blockSize() ? memo_->blockSize() : settings().memoBlockSize);
                // The empty memo image has to be in place before load() reads the header from it.
                ms->write(0, img.data(), img.size());
                newMemo = std::make_unique<MemoFile>(*ms, -1);
                newMemo->load();
            }
            // The old header is copied whole, which carries the field descriptors over; below, the
            // date and the record count are patched in.
            std::string header(hdr, '\0');
            dbfStore_->read(0, header.data(), hdr);
            std::vector<char> img(rec);
            for (uint32_t r = 1; keepRecords && r <= count_; ++r) {
                readImage(r, img.data());
                // Only "*" drops a record. One with any other flag byte, even an odd one, is kept.
                if (img[0] == '*') continue;
                for (std::size_t i = 0; i < header_.layout.fieldCount(); ++i) {
                    const FieldDesc& f = header_.layout.field(i);
                    if (f.type != 'M') continue;
                    std::string text;
                    try {
                        text = readMemoPointer({img.data() + f.offset, f.width});
                    } catch (const MemoError& e) {
                        throw MemoError(std::string(e.what()) + " (record " + std::to_string(r) + ", field " + f.name +
                                        "); pack stopped, the table is unchanged");
                    }
                    // The memo gets a new block in the new file, so the pointer in the image is
                    // replaced before the image is written; the old number would refer to the old
                    // file's blocks.
                    encodeMemoPointer(img.data() + f.offset, newMemo->write(0, text));
                }
                ++kept;
                // kept is already raised, hence the minus 1: with a header of 97 bytes and records
                // of 20, the third kept record goes to 97 + 2 * 20 = 137. The uint64_t keeps large
                // tables from overflowing 32 bits.
                ds.write(hdr + uint64_t(kept - 1) * rec, img.data(), rec);
            }
            // The end mark follows the last kept record directly; after a zap, kept is 0 and it
            // sits right behind the header.
            ds.write(hdr + uint64_t(kept) * rec, &kEofMark, 1);
            headerDate(header.data() + kDbfDateOffset);
            // The count is stored low byte first: 300 becomes 2C 01 00 00.
            for (int i = 0; i < 4; ++i) header[kDbfCountOffset + i] = static_cast<char>((kept >> (8 * i)) & 0xFF);
            ds.write(0, header.data(), hdr);
            // sw.finish gets just the File objects, so what the two caches still hold must be
            // written out before it.
            if (ms) ms->flush();
            ds.flush();
        }
        if (!unchanged) sw.finish(nd, nm);
    } catch (...) {
        // The old files are in place: their index as it was, rebuilt when that can be done now.
        try {
            // An error from an observer is swallowed here so that the rethrow below reports the
            // original failure.
            for (RecordObserver* o : observers_) o->tableRebuilt(*this);
        } catch (...) {}
        throw;
    }
    // Stands outside the try because the catch block relies on the old files being in place, which
    // no longer holds once sw.finish has succeeded.
    if (!unchanged) adoptPackedFiles(nd, nm, kept);
    for (RecordObserver* o : observers_) o->tableRebuilt(*this);
}

// Moves this handle onto the new files. The objects on top go first: memo_ uses fptStore_, and the
// stores use the File members, so none may outlive what it refers to. The registry entry is
// removed under the old key before key_ is recomputed from the new descriptor.
void Table::adoptPackedFiles(File& nd, File& nm, uint32_t count) {
    unmapFile();
    Registry::remove(key_, this);
    // Remembered now, because memo_ is reset on the next line and could not tell later whether the
    // table has a memo file.
    bool memo = memo_ != nullptr;
    memo_.reset();
    fptStore_.reset();
    dbfStore_.reset();
    dbf_ = std::move(nd);
    dbfStore_ = std::make_unique<CachedStorage>(dbf_);
    static_cast<CachedStorage*>(dbfStore_.get())->setFullFlush(&Table::flushBoth, this);
    if (memo) {
        fpt_ = std::move(nm);
        fptStore_ = std::make_unique<CachedStorage>(fpt_);
        static_cast<CachedStorage*>(fptStore_.get())->setFullFlush(&Table::flushBoth, this);
        memo_ = std::make_unique<MemoFile>(*fptStore_, -1);
        memo_->load();
    }
    // The header copy in memory still has the old count, so it is set together with count_.
    header_.recordCount = count_ = count;
    locks_.clear();
    autoLocks_.clear();
    key_ = fileKeyOf(dbf_.fd());
    Registry::add(key_, this);
}

// Creates a table that describes this one's structure, with one record per field: name, type
// letter, width and decimals. Field numbers in the put calls start at 1, in the order given to
// create.
void Table::copyStructureExtended(std::string_view target) {
    requireOpen();
    Table::create(
        target,
        {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
    Table t(target, {OpenMode::Exclusive});
    if (!t.used()) throw Error(t.errorMessage());
    for (const FieldDesc& f : header_.layout.fields()) {
        t.append();
        t.putString(1, f.name);
        // The type is a single char without a terminator, so the view is given its length of 1.
        t.putString(2, std::string_view(&f.type, 1));
        t.putNumber(3, f.width);
        t.putNumber(4, f.decimals);
    }
    t.commit();
}

// Appends a raw record image of src. Only record length and field count are compared, so matching
// offsets and types are up to the caller; copyTo gets them by creating the target from its own
// field list. The image must hold at least recordLength bytes.
void Table::appendImage(const Table& src, const char* image) {
    requireOpen();
    if (src.header_.recordLength != header_.recordLength || src.fieldCount() != fieldCount())
        throw Error(fileNameOf(path_) + ": a record of " + fileNameOf(src.path_) + " has other fields");
    // The memos are read before anything is appended: a damaged one leaves this table as it was.
    std::vector<std::pair<std::size_t, std::string>> memos;
    for (std::size_t i = 0; i < header_.layout.fieldCount(); ++i) {
        const FieldDesc& f = header_.layout.field(i);
        if (f.type != 'M') continue;
        std::string text = src.readMemoPointer({image + f.offset, f.width});
        if (!text.empty()) memos.emplace_back(i, std::move(text));
    }
    if (!append()) throw LockError(error_);
    std::memcpy(buf_.data(), image, header_.recordLength);
    for (std::size_t i = 0; i < header_.layout.fieldCount(); ++i) {
        const FieldDesc& f = header_.layout.field(i);
        // Block numbers from the source mean nothing in this table's memo file. The pointers are
        // blanked, and the texts travel through pendingMemo_; an empty memo has no entry there and
        // stays blank.
        if (f.type == 'M') std::memset(buf_.data() + f.offset, ' ', f.width);
    }
    pendingMemo_ = std::move(memos);
    dirty_ = true;
    flushRecord();
}

void Table::copyTo(std::string_view target) {
    requireOpen();
    flushRecord();
    std::vector<FieldDesc> fields = header_.layout.fields();
    for (FieldDesc& f : fields)
        if (f.type == 'F') f.type = 'N';
    Table::create(target, fields);
    Table t(target, {OpenMode::Exclusive});
    if (!t.used()) throw Error(t.errorMessage());
    std::vector<char> img(header_.recordLength);
    uint32_t n = recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        readImage(r, img.data());
        // Records that visible() rejects are skipped, so the target can have fewer records and
        // other record numbers than this table.
        if (!visible({&header_.layout, img.data(), r, memoReader_.get()})) continue;
        try {
            t.appendImage(*this, img.data());
        } catch (const MemoError& e) {
            throw MemoError(std::string(e.what()) + " (record " + std::to_string(r) + ")");
        }
    }
    t.commit();
}

uint32_t Table::appendFrom(std::string_view source) {
    requireWritable("append from");
    flushRecord();
    Table src(source, {OpenMode::Shared, true});
    if (!src.used()) throw Error(src.errorMessage());
    struct Map {
        const FieldDesc* to;
        std::size_t toIndex;
        const FieldDesc* from;
    };
    std::vector<Map> map;
    // Fields are paired by name, not by position. One without a namesake in the source gets no
    // entry and stays blank in the appended records.
    for (std::size_t i = 0; i < header_.layout.fieldCount(); ++i) {
        int j = src.layout().find(header_.layout.field(i).name);
        if (j >= 0) map.push_back({&header_.layout.field(i), i, &src.layout().field(static_cast<std::size_t>(j))});
    }
    auto isNum = [](char t) { return t == 'N' || t == 'F'; };
    std::vector<char> img(src.layout().recordLength());
    // The source count is read once, so records added to the source while this runs are not
    // copied.
    uint32_t n = src.recCount(), appended = 0;
    for (uint32_t r = 1; r <= n; ++r) {
        src.readImage(r, img.data());
        RecordView v{&src.layout(), img.data(), r, src.memoReader()};
        if (!src.visible(v)) continue;
        if (!append()) throw LockError(error_);
        auto where = [&](const FieldDesc& f) {
            return fileNameOf(src.path()) + " record " + std::to_string(r) + ", field " + f.name + ": ";
        };
        for (const Map& m : map) {
            const FieldDesc& t = *m.to;
            const FieldDesc& s = *m.from;
            std::string_view raw(img.data() + s.offset, s.width);
            char* dst = buf_.data() + t.offset;
            if (t.type == 'C' && s.type == 'C') {
                encodeChar(dst, t.width, raw);
            } else if (t.type == 'C' && s.type == 'M') {
                encodeChar(dst, t.width, src.readMemoPointer(raw));
            } else if (isNum(t.type) && isNum(s.type)) {
                // With equal width and decimals the bytes are copied unparsed, which keeps the
                // source's exact text.
                if (t.width == s.width && t.decimals == s.decimals) {
                    std::memcpy(dst, raw.data(), t.width);
                } else if (!trimBoth(raw).empty()) {
                    auto text = formatNumber(decodeNumber(raw), t.width, t.decimals);
                    // A number too wide for its target stops the append instead of being cut:
                    // 12345 does not go into a field of width 3. Records appended before it
                    // remain.
                    if (!text) throw Error(where(s) + std::string(trimBoth(raw)) + " does not fit field " + t.name);
                    std::memcpy(dst, text->data(), t.width);
                }
            } else if ((t.type == 'D' || t.type == 'L') && t.type == s.type) {
                std::memcpy(dst, raw.data(), t.width);
            } else if (t.type == 'M' && (s.type == 'M' || s.type == 'C')) {
                // A character value loses its padding on the way into a memo, so an all-blank one
                // creates no memo.
                std::string text = s.type == 'M' ? src.readMemoPointer(raw) : std::string(trimRight(raw));
                if (!text.empty()) pendingMemo_.emplace_back(m.toIndex, std::move(text));
            }
            // Other type pairs stay blank.
        }
        if (v.deleted()) buf_[0] = '*';
        dirty_ = true;
        flushRecord();
        // In shared use the lock on the new record is released at once, so a long append does not
        // pile up locks.
        if (!exclusive_) unlock(recno_);
        ++appended;
    }
    commit();
    return appended;
}

// Collects problems instead of throwing, so one damaged memo does not hide the next. Both flushes
// come first so that records and memo blocks are compared in their current state.
MemoCheck Table::checkMemo() {
    requireOpen();
    MemoCheck out;
    if (!memo_) return out;
    flushRecord();
    flushStorage();
    for (const std::string& p : memo_->checkHeader()) out.problems.push_back(fileNameOf(memoPath_) + ": " + p);
    std::vector<char> img(header_.recordLength);
    uint32_t n = recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        readImage(r, img.data());
        for (const FieldDesc& f : header_.layout.fields()) {
            if (f.type != 'M') continue;
            std::string_view raw(img.data() + f.offset, f.width);
            auto p = decodeMemoPointer(raw);
            std::string problem;
            if (!p) problem = "the memo pointer \"" + std::string(raw) + "\" is no block number";
            else if (*p != 0) problem = memo_->checkBlock(*p);
            if (!problem.empty())
                out.problems.push_back(fileNameOf(path_) + " record " + std::to_string(r) + ", field " + f.name + ": " +
                                       problem);
        }
    }
    out.damaged = !out.problems.empty();
    return out;
}

std::vector<std::string> Table::checkRecords() {
    requireOpen();
    flushRecord();
    std::vector<std::string> out;
    std::vector<char> scratch(header_.recordLength);
    const uint32_t n = recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        const char flag = peekImage(r, scratch.data())[0];
        if (flag == ' ' || flag == '*') continue;
        char b[8];
        // The cast matters for flags above 0x7F: a signed char would be widened with leading F
        // digits, while this prints 0x9A for byte 9A. Four characters and the terminator fit in b.
        std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned char>(flag));
        out.push_back(fileNameOf(path_) + " record " + std::to_string(r) + ": the deletion flag is " + b +
                      ", neither blank nor \"*\"");
    }
    return out;
}

// An empty result means that memos may be written. memo_ must not be null here; recoverMemo
// returns before the call when there is none.
std::string Table::memoWriteProblem() {
    const std::string who = fileNameOf(memoPath_) + ": ";
    const std::string stop = "; nothing is written until the memo file is recovered";
    std::string p = memo_->writeProblem();
    if (!p.empty()) return who + "the memo file header is damaged (" + p + ")" + stop;
    // The scan of the whole table below is needed only when the file holds something past next
    // free; otherwise the answer comes without reading a record.
    if (!memo_->holdsPastNextFree()) return {};
    // Blocks past next free that no record points at are what a write cut short leaves, and the
    // next memo may take them. A record pointing past it, or at no memo, means the header lies.
    std::vector<char> img(header_.recordLength);
    for (uint32_t r = 1; r <= count_; ++r) {
        readImage(r, img.data());
        for (const FieldDesc& f : header_.layout.fields()) {
            if (f.type != 'M') continue;
            auto block = decodeMemoPointer({img.data() + f.offset, f.width});
            // Unreadable pointers are passed over here; checkMemo is what reports them.
            if (!block || *block == 0) continue;
            std::string problem = memo_->checkBlock(*block);
            if (!problem.empty())
                return who + "the memo file header does not fit its memos (record " + std::to_string(r) + ", field " +
                       f.name + ": " + problem + ")" + stop;
        }
    }
    return {};
}

void Table::recoverMemo() {
    // Not requireExclusive: that refuses a damaged memo file, which is what this repairs.
    requireOpen();
    if (readOnly_) throw Error(fileNameOf(path_) + ": memo recovery: the table is open read-only");
    if (!exclusive_) throw Error(fileNameOf(path_) + ": memo recovery needs the table opened exclusively");
    if (!memo_) return;
    flushRecord();
    std::vector<uint32_t> refs;
    std::vector<char> img(header_.recordLength);
    for (uint32_t r = 1; r <= count_; ++r) {
        readImage(r, img.data());
        for (const FieldDesc& f : header_.layout.fields()) {
            if (f.type != 'M') continue;
            auto p = decodeMemoPointer({img.data() + f.offset, f.width});
            // Deleted records are not skipped, so their memos are among the referenced blocks too.
            // Unreadable and zero pointers give no block to refer to.
            if (p && *p) refs.push_back(*p);
        }
    }
    memo_->recover(refs);
    fptStore_->sync();
    // The refusal is worked out afresh from the recovered file: it becomes empty when the header
    // now fits the memos, and otherwise names what is still wrong.
    memoRefusal_ = memoWriteProblem();
}

}  // namespace xb
