// Whole-table operations: zap, pack, copies between tables, the memo check and recovery.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "xbase/settings.h"
#include "xbase/table.h"

namespace xb {

namespace {

void syncFolderOf(const std::string& path) {
    std::size_t s = path.rfind('/');
    std::string dir = s == std::string::npos ? "." : (s == 0 ? "/" : path.substr(0, s));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Removes the files of an unfinished pack unless they were adopted.
struct PackFiles {
    std::string dbf, memo;
    bool keep = false;
    ~PackFiles() {
        if (keep) return;
        ::unlink(dbf.c_str());
        if (!memo.empty()) ::unlink(memo.c_str());
    }
};

}  // namespace

void Table::zap() {
    requireExclusive("zap");
    unmapFile();  // the file gets shorter
    dirty_ = false;
    pendingMemo_.clear();
    flushStorage();
    // Cut the records off before the count says 0: a crash in between leaves a table the header
    // repair brings to 0 records, never the old records back.
    dbfStore_->truncate(header_.headerLength);
    dbfStore_->write(header_.headerLength, &kEofMark, 1);
    writeCount(0);
    count_ = 0;
    if (memo_) memo_->reset();
    if (fptStore_) fptStore_->sync();
    dbfStore_->sync();
    unsynced_ = false;
    setEof();
    for (RecordObserver* o : observers_) o->tableRebuilt(*this);
}

void Table::pack() {
    requireExclusive("pack");
    flushRecord();
    flushStorage();
    const uint32_t rec = header_.recordLength, hdr = header_.headerLength;
    PackFiles tmp{path_ + ".pack", memo_ ? memoPath_ + ".pack" : std::string()};
    File nd, nm;
    std::string err;
    if (!nd.open(tmp.dbf, true, true, &err)) throw Error(fileNameOf(tmp.dbf) + ": cannot write the packed table: " + err);
    flockTry(nd.fd(), true);  // exclusive before the new file gets the table's name
    nd.truncate(0);
    uint32_t kept = 0;
    {
        CachedStorage ds(nd, kCachePages);
        std::unique_ptr<CachedStorage> ms;
        std::unique_ptr<MemoFile> newMemo;
        if (memo_) {
            if (!nm.open(tmp.memo, true, true, &err))
                throw Error(fileNameOf(tmp.memo) + ": cannot write the packed memo file: " + err);
            nm.truncate(0);
            ms = std::make_unique<CachedStorage>(nm, kCachePages);
            std::string img = MemoFile::emptyFile(memo_->blockSize() ? memo_->blockSize() : settings().memoBlockSize);
            ms->write(0, img.data(), img.size());
            newMemo = std::make_unique<MemoFile>(*ms, -1);
            newMemo->load();
        }
        std::string header(hdr, '\0');
        dbfStore_->read(0, header.data(), hdr);
        ds.write(0, header.data(), hdr);
        std::vector<char> img(rec);
        for (uint32_t r = 1; r <= count_; ++r) {
            readImage(r, img.data());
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
                encodeMemoPointer(img.data() + f.offset, newMemo->write(0, text));
            }
            ++kept;
            ds.write(hdr + uint64_t(kept - 1) * rec, img.data(), rec);
        }
        ds.write(hdr + uint64_t(kept) * rec, &kEofMark, 1);
        char c[4];
        for (int i = 0; i < 4; ++i) c[i] = static_cast<char>((kept >> (8 * i)) & 0xFF);
        ds.write(kDbfCountOffset, c, 4);
        if (ms) ms->sync();
        ds.sync();
    }
    // Memo file first, then the table: an interrupted switch is put right at the next open.
    std::string memoOld = memoPath_ + ".old";
    if (memo_) {
        ::unlink(memoOld.c_str());
        if (::link(memoPath_.c_str(), memoOld.c_str()) != 0) throw Error(sysError(fileNameOf(memoPath_) + ": pack"));
        if (::rename(tmp.memo.c_str(), memoPath_.c_str()) != 0) {
            std::string e = sysError(fileNameOf(memoPath_) + ": pack");
            ::unlink(memoOld.c_str());
            throw Error(e);
        }
    }
    if (::rename(tmp.dbf.c_str(), path_.c_str()) != 0) {
        std::string e = sysError(fileNameOf(path_) + ": pack");
        if (memo_) ::rename(memoOld.c_str(), memoPath_.c_str());
        throw Error(e);
    }
    tmp.keep = true;
    syncFolderOf(path_);
    if (memo_) ::unlink(memoOld.c_str());
    adoptPackedFiles(nd, nm, kept);
    for (RecordObserver* o : observers_) o->tableRebuilt(*this);
    goTop();
}

void Table::adoptPackedFiles(File& nd, File& nm, uint32_t count) {
    unmapFile();
    Registry::remove(key_, this);
    bool memo = memo_ != nullptr;
    memo_.reset();
    fptStore_.reset();
    dbfStore_.reset();
    dbf_ = std::move(nd);
    dbfStore_ = std::make_unique<CachedStorage>(dbf_, kCachePages);
    static_cast<CachedStorage*>(dbfStore_.get())->setFullFlush(&Table::flushBoth, this);
    if (memo) {
        fpt_ = std::move(nm);
        fptStore_ = std::make_unique<CachedStorage>(fpt_, kCachePages);
        static_cast<CachedStorage*>(fptStore_.get())->setFullFlush(&Table::flushBoth, this);
        memo_ = std::make_unique<MemoFile>(*fptStore_, -1);
        memo_->load();
    }
    header_.recordCount = count_ = count;
    locks_.clear();
    autoLocks_.clear();
    key_ = fileKeyOf(dbf_.fd());
    Registry::add(key_, this);
}

void Table::copyStructureExtended(std::string_view target) {
    requireOpen();
    Table::create(target, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
    Table t(target, {OpenMode::Exclusive});
    if (!t.used()) throw Error(t.errorMessage());
    for (const FieldDesc& f : header_.layout.fields()) {
        t.append();
        t.putString(1, f.name);
        t.putString(2, std::string_view(&f.type, 1));
        t.putNumber(3, f.width);
        t.putNumber(4, f.decimals);
    }
    t.commit();
}

void Table::appendImage(const Table& src, const char* image) {
    if (!append()) throw LockError(error_);
    std::memcpy(buf_.data(), image, header_.recordLength);
    for (std::size_t i = 0; i < header_.layout.fieldCount(); ++i) {
        const FieldDesc& f = header_.layout.field(i);
        if (f.type != 'M') continue;
        std::memset(buf_.data() + f.offset, ' ', f.width);
        std::string text = src.readMemoPointer({image + f.offset, f.width});
        if (!text.empty()) pendingMemo_.emplace_back(i, std::move(text));
    }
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
    for (std::size_t i = 0; i < header_.layout.fieldCount(); ++i) {
        int j = src.layout().find(header_.layout.field(i).name);
        if (j >= 0) map.push_back({&header_.layout.field(i), i, &src.layout().field(static_cast<std::size_t>(j))});
    }
    auto isNum = [](char t) { return t == 'N' || t == 'F'; };
    std::vector<char> img(src.layout().recordLength());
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
                if (t.width == s.width && t.decimals == s.decimals) {
                    std::memcpy(dst, raw.data(), t.width);
                } else if (!trimBoth(raw).empty()) {
                    auto text = formatNumber(decodeNumber(raw), t.width, t.decimals);
                    if (!text) throw Error(where(s) + std::string(trimBoth(raw)) + " does not fit field " + t.name);
                    std::memcpy(dst, text->data(), t.width);
                }
            } else if ((t.type == 'D' || t.type == 'L') && t.type == s.type) {
                std::memcpy(dst, raw.data(), t.width);
            } else if (t.type == 'M' && (s.type == 'M' || s.type == 'C')) {
                std::string text = s.type == 'M' ? src.readMemoPointer(raw) : std::string(trimRight(raw));
                if (!text.empty()) pendingMemo_.emplace_back(m.toIndex, std::move(text));
            }
            // Other type pairs stay blank.
        }
        if (v.deleted()) buf_[0] = '*';
        dirty_ = true;
        flushRecord();
        if (!exclusive_) unlock(recno_);
        ++appended;
    }
    commit();
    return appended;
}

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
                out.problems.push_back(fileNameOf(path_) + " record " + std::to_string(r) + ", field " + f.name + ": " + problem);
        }
    }
    out.damaged = !out.problems.empty();
    return out;
}

void Table::recoverMemo() {
    requireExclusive("memo recovery");
    if (!memo_) return;
    flushRecord();
    std::vector<uint32_t> refs;
    std::vector<char> img(header_.recordLength);
    for (uint32_t r = 1; r <= count_; ++r) {
        readImage(r, img.data());
        for (const FieldDesc& f : header_.layout.fields()) {
            if (f.type != 'M') continue;
            auto p = decodeMemoPointer({img.data() + f.offset, f.width});
            if (p && *p) refs.push_back(*p);
        }
    }
    memo_->recover(refs);
    fptStore_->sync();
}

}  // namespace xb
