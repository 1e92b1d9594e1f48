#pragma once
// One handle (work area) on a FoxPro-kind table: DBF with an optional FPT memo file. Several handles
// on one table, in one process or in several, are normal; each re-reads a record from the file
// whenever it is positioned, so none serves stale data.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "xbase/cdx.h"
#include "xbase/date.h"
#include "xbase/dbf.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/fileio.h"
#include "xbase/memo.h"
#include "xbase/record.h"

namespace xb {

// A lock the engine needed was held by someone else (auto-lock of a write, append lock).
class LockError : public Error {
public:
    using Error::Error;
};

class Table;
namespace detail {
class TableIndex;
void keepCdxStamp(Table& t, const std::function<void()>& write);
}  // namespace detail

// What ORDERINFO tells of one order.
struct OrderInfo {
    int order = 0;  // 1-based; 0: record order (everything else empty)
    std::string tag;  // upper case
    std::string bag;  // path of the index file
    std::string keyExpr;  // as stored
    std::string forExpr;  // as stored; empty without a condition
    bool hasFor = false;
    char keyType = 'C';
    int keyLen = 0;
    bool descending = false;  // this handle's current direction
};

// One tag of a bulk build: INDEX ON key TAG name [FOR cond] [DESCENDING].
struct TagSpec {
    std::string name;
    std::string keyExpr;
    std::string forExpr;  // empty: no condition
    bool descending = false;
};

// Index maintenance and change notification. Called under the record lock each time a record image
// reaches the table file (append: oldImage == nullptr; flush of field changes; delete; recall), and
// after zap and pack, which renumber everything.
class RecordObserver {
public:
    virtual ~RecordObserver() = default;
    virtual void recordWritten(Table& table, uint32_t recno, const char* oldImage, const char* newImage) = 0;
    // Before a record image goes to the table's storage (the index marks itself first, so a crash
    // between the record and its keys leaves a marked index), with the images recordWritten will
    // get; newImage == nullptr when they are not known yet (append).
    virtual void recordWriting(Table&, uint32_t /*recno*/, const char* /*oldImage*/, const char* /*newImage*/) {}
    virtual void tableRebuilt(Table& table) = 0;
    // Before zap or pack changes anything: an index must stop being trusted until tableRebuilt.
    virtual void rebuildStarting(Table&) {}
    // At commit, after the table and memo files were synced. An observer outlives the handles it
    // watches (or is removed first): closing a handle commits.
    virtual void committed(Table&) {}
};

enum class OpenMode { Default, Shared, Exclusive };  // Default follows settings().exclusiveDefault

struct OpenOptions {
    OpenMode mode = OpenMode::Default;
    bool readOnly = false;
    // The open itself writes nothing: a count past the records is read as the records the file
    // holds and left for repairHeader(), the structural hint stays as it is. For a caller that
    // copies the table as it was found while it holds it exclusively.
    bool asFound = false;
};

// What the memo check found: problems of the memo file header and of referenced memos.
struct MemoCheck {
    bool damaged = false;
    std::vector<std::string> problems;
};

class Table {
public:
    // Creates (or replaces) a table: a name without folder goes into the default folder, without
    // extension gets ".DBF"; an FPT with the block size of the settings comes with memo fields, a memo
    // file left from an older table of that name goes when the new one has none. The table is not
    // left open. Throws Error (bad field list, file in use, I/O).
    static void create(std::string_view name, const std::vector<FieldDesc>& fields);

    Table();
    // Opens at once; never throws: check used() and lastOpenFailed().
    explicit Table(std::string_view name, OpenOptions options = {});
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Never throws. On failure the handle is not used, lastOpenFailed() is true and errorMessage()
    // names the file and the reason. A header counting more records than the file holds (what a
    // kill during zap leaves) is repaired by an open that can have the table to itself (exclusive,
    // or shared while no other handle has it open); any other open reads the records the file
    // holds, writes nothing and says so in errorMessage(). A Visual FoxPro table opens read-only;
    // a memo file whose header cannot be trusted makes every write fail until recoverMemo().
    bool open(std::string_view name, OpenOptions options = {});
    // Commits pending changes, releases every lock, closes the files. Never throws; a failed final
    // write is kept in errorMessage().
    void close();

    bool used() const { return open_; }
    bool lastOpenFailed() const { return openFailed_; }
    const std::string& errorMessage() const { return error_; }
    const std::string& path() const { return path_; }
    const std::string& memoPath() const { return memoPath_; }
    bool exclusive() const { return exclusive_; }
    bool readOnly() const { return readOnly_; }

    // ---- structure (positions are 1-based, 0 = no such field)
    const RecordLayout& layout() const { return header_.layout; }
    std::size_t fieldCount() const { return header_.layout.fieldCount(); }
    std::string fieldName(std::size_t pos) const;
    std::size_t fieldPos(std::string_view name) const;
    char fieldType(std::size_t pos) const;
    int fieldWidth(std::size_t pos) const;
    int fieldDecimals(std::size_t pos) const;
    bool hasMemo() const { return memo_ != nullptr; }

    // ---- navigation, in the controlling order (or record order); SET DELETED, the filter and the
    // record filter are applied at every step
    bool goTop();
    bool goBottom();  // false when no record shows (both leave EOF and BOF set then)
    bool goTo(uint32_t recno);  // positions even on a hidden record; a record that does not exist gives EOF
    bool skip(int64_t n = 1);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    uint32_t recno() const { return recno_; }
    // Gives back the resident pages of the mapped table file: a scan of every record would leave
    // the whole file in the process's memory. Later reads fault them in again from the system's
    // file cache; nothing read or pending is lost.
    void releaseMappedPages() noexcept;
    uint32_t recCount();  // deleted records included; a shared handle reads the header again
    bool deleted() const { return rec()[0] == '*'; }
    // The one test of whether a record shows in navigation (SET DELETED, the record predicate, the
    // filter expression, the record filter). Scopes belong to the order, not to this test.
    bool visible(const RecordView& v) const;
    // A further condition for visible(), for filters; nullptr clears.
    void setRecordPredicate(std::function<bool(const RecordView&)> pred) { predicate_ = std::move(pred); }

    // ---- fields of the current record (at EOF: the blank record); by 1-based position or by name
    std::string getString(std::size_t pos) const;  // C: padded to the width; M: the memo text
    std::string_view getRaw(std::size_t pos) const;  // the stored bytes (M: the block pointer)
    double getNumber(std::size_t pos) const;  // N
    JulianDay getDate(std::size_t pos) const;  // D, 0 when empty
    bool getLogical(std::size_t pos) const;  // L
    std::string getMemo(std::size_t pos) const;  // M; a damaged memo throws MemoError
    // The value as text: C trimmed at the right, N as stored without leading blanks, D as YYYYMMDD or
    // empty, L as T or F, M the memo.
    std::string getText(std::size_t pos) const;

    std::string getString(std::string_view name) const { return getString(pos(name)); }
    std::string_view getRaw(std::string_view name) const { return getRaw(pos(name)); }
    double getNumber(std::string_view name) const { return getNumber(pos(name)); }
    JulianDay getDate(std::string_view name) const { return getDate(pos(name)); }
    bool getLogical(std::string_view name) const { return getLogical(pos(name)); }
    std::string getMemo(std::string_view name) const { return getMemo(pos(name)); }
    std::string getText(std::string_view name) const { return getText(pos(name)); }

    // Writes go to the record buffer and reach the file at commit or when the handle moves. On a
    // shared table with automatic locking the first write locks the record (LockError when someone
    // else has it); without automatic locking the caller must hold the lock. Errors throw Error.
    void putString(std::size_t pos, std::string_view bytes);  // C (padded or cut) or M
    void putNumber(std::size_t pos, double v);  // N; refused when it does not fit
    void putDate(std::size_t pos, JulianDay jd);  // D
    void putLogical(std::size_t pos, bool v);  // L
    // Text as getText gives it: numbers with '.', dates as YYYYMMDD, logicals T/F/Y/N.
    void putText(std::size_t pos, std::string_view text);
    void putBlank(std::size_t pos);

    void putString(std::string_view name, std::string_view bytes) { putString(pos(name), bytes); }
    void putNumber(std::string_view name, double v) { putNumber(pos(name), v); }
    void putDate(std::string_view name, JulianDay jd) { putDate(pos(name), jd); }
    void putLogical(std::string_view name, bool v) { putLogical(pos(name), v); }
    void putText(std::string_view name, std::string_view text) { putText(pos(name), text); }

    // ---- writing
    // Appends a blank record, locks it and makes it current; releaseOthers drops the handle's other
    // record locks first. False (and errorMessage()) when the table is read-only or the append could
    // not be serialised with other writers.
    bool append(bool releaseOthers = false);
    void deleteRecord();
    void recall();
    // Writes the pending record change, syncs the files, releases automatic locks.
    void commit();
    // For a run of many small commits: in between, a commit syncs the table and memo files as ever
    // but leaves the index pages unsynced, the index's writer mark set (and synced) until endBatch,
    // which commits. A crash within the run leaves the index marked for a rebuild, never wrong.
    // With holdSyncs a commit in the run writes the table and memo files but syncs neither: the
    // caller makes them durable where its own recovery needs it; endBatch syncs. Close ends a run.
    void beginBatch(bool holdSyncs = false);
    void endBatch();
    bool inBatch() const { return batch_; }
    // A write group: the key changes of several record writes (appends, field changes, deletes,
    // recalls) go into each attached index as one write. A bag takes its write lock at the
    // group's first key change and keeps it, and the table its append lock from the group's
    // first append, until maxRecords records have changed keys, flushWriteGroup(), a commit or
    // endWriteGroup() write them. Seeks and skips of this handle see the pending keys at once;
    // other handles and processes wait for the locks and then see the whole group. The order
    // memo, record, index holds for each record; a kill meanwhile leaves the index marked, as
    // during any write not yet committed. Close ends a group.
    // A few records save most of what a group saves (each record's lock, header read, stats and
    // version step); larger groups only hold the locks longer and the changed pages in memory.
    static constexpr unsigned kWriteGroupRecords = 8;
    void beginWriteGroup(unsigned maxRecords = kWriteGroupRecords);
    void flushWriteGroup();
    void endWriteGroup();
    bool inWriteGroup() const;
    // A write group for a scope, ended on every path (a failed last write is kept in
    // errorMessage(); end() reports it instead).
    class WriteGroup {
    public:
        explicit WriteGroup(Table& t, unsigned maxRecords = kWriteGroupRecords) : t_(&t) {
            t.beginWriteGroup(maxRecords);
        }
        ~WriteGroup();
        WriteGroup(const WriteGroup&) = delete;
        WriteGroup& operator=(const WriteGroup&) = delete;
        void flush() { t_->flushWriteGroup(); }
        void end();

    private:
        Table* t_;
    };
    void zap();  // exclusive only
    void pack();  // exclusive only; a crash leaves the old table whole
    // pack() for a caller that puts a new <table>.CDX in place next (the re-index): that file, when
    // this handle has not attached it, is left marked in the form other engines refuse rather
    // than rebuilt first.
    void packReplacingIndex();

    // ---- locks (never waiting, never retried)
    void setAutoLock(bool on) { autoLock_ = on; }  // false: the caller locks (no automatic locking)
    bool autoLock() const { return autoLock_; }
    bool rlock();  // the current record
    bool rlock(uint32_t recno);
    bool isLocked(uint32_t recno) const;
    std::vector<uint32_t> lockedRecords() const { return locks_; }
    void unlock(uint32_t recno);
    void unlock();  // every record lock and the file lock (pending changes are written first)
    bool flock();  // the whole table
    // The append lock across calls, for callers that hand out "highest key + 1".
    bool lockAppend();
    void unlockAppend();

    // ---- structural index flag (header byte 28) and what the index layer needs
    // A hint for other engines that <table>.CDX holds tags: written 1 when tags go into that file
    // and put right at every writable exclusive open; the lock scheme never follows it.
    bool structuralFlag() const { return (header_.flags & kDbfFlagStructural) != 0; }
    void setStructuralFlag(bool on);  // exclusive only
    const LockScheme& lockScheme() const { return scheme_; }
    int dbfFd() const { return dbf_.fd(); }
    int fptFd() const { return fpt_.fd(); }
    void addObserver(RecordObserver* o);
    void removeObserver(RecordObserver* o);
    RecordView currentView() const;
    const MemoReader* memoReader() const;
    // A record's stored image (recordLength bytes) without moving; false when it does not exist.
    bool readRecord(uint32_t recno, std::string& image);
    // A record's stored deleted flag without moving or copying the record; nullopt when it does
    // not exist.
    std::optional<bool> storedDeleted(uint32_t recno);

    // ---- index bags and orders
    // Attaches an index file: without folder it is looked for beside the table, without extension it
    // gets ".CDX", any case. Attaching a bag already attached keeps its orders. False (and
    // errorMessage()) when the file is missing or fails a check; nothing is attached then.
    bool setIndex(std::string_view bag);
    void closeIndexes();  // detaches every bag; record order
    std::vector<std::string> indexBags() const;
    // Builds tags into bag (named as for setIndex; the first tag creates the file) over every record
    // that passes its FOR condition, replacing tags of the same names; the bag is attached, the last
    // tag becomes the controlling order and the table goes to its top. Keys are evaluated in one
    // pass over the table for all specs. Throws ExprError for a key or condition that does not
    // compile (or has the wrong type or length), Error otherwise; tags built before a failing
    // spec stay. tagWritten, when given, runs on this thread after each tag reaches the bag.
    void createTag(std::string_view bag, const TagSpec& spec);
    void createTags(std::string_view bag, const std::vector<TagSpec>& specs,
                    const std::function<void()>& tagWritten = {});

    // Controlling order by tag name (any case, first 10 characters) or number (1 = first tag of the
    // first bag; 0 = record order). False leaves the order as it was. The current record stays.
    bool setOrder(std::string_view tag);
    bool setOrder(int order);
    int order() const;
    int orderCount() const;
    OrderInfo orderInfo() const;  // of the controlling order
    OrderInfo orderInfo(int order) const;  // of any order (order 0 or unknown: empty)
    // A cursor of its own over the controlling order's tag as this handle attached it (key types
    // as the table gives them), scopes and direction included; none in record order.
    std::optional<CdxCursor> orderCursor() const;
    // The controlling order's index file under its shared read lock until the lock goes, so that
    // a walk of orderCursor() takes no lock per step (writers of other processes wait); none in
    // record order. Only reads may happen meanwhile; never held across user interaction.
    std::optional<CdxBag::Lock> lockOrderForRead();
    // The controlling order's key expression on the current record (at EOF: on the blank record).
    Value orderKeyValue();
    // This handle's direction of the controlling order; starts as the tag is stored.
    bool orderDescending() const;
    void setOrderDescending(bool descending);
    // Scopes of the controlling order, each set and cleared on its own. A character value is a
    // prefix; a number bounds a numeric key. In a descending order the top scope bounds the
    // highest keys (where the order starts). Values of another type than the key throw Error.
    void setScopeTop(std::optional<Value> v);
    void setScopeBottom(std::optional<Value> v);
    std::optional<Value> scopeTop() const;
    std::optional<Value> scopeBottom() const;
    // Keys of the controlling order that show: within the scopes and passing visible(). Without
    // an order the records that show.
    uint64_t orderKeyCount();
    // The records that show, in the controlling order with its scopes and direction (record order
    // without one), the table not moving. Under a record filter only its records are read: a few
    // are placed by their keys, many are picked out while the order's keys are walked. Otherwise
    // each record is read once, where it lies in the mapped file; none when nothing but the order
    // decides.
    std::vector<uint32_t> shownRecords();
    // A record's stored image without moving or copying where it can: straight in the mapped file
    // (valid until the next read or write of the table), else read into scratch. A view without
    // data when the record does not exist.
    RecordView storedView(uint32_t recno, std::string& scratch);

    // SEEK in the controlling order: the first entry (key order, ties by record number) whose key
    // begins with the value among the records that show. Not found: EOF, or with soft the first
    // entry after the place of the value. Throws Error without an order or for a value of another
    // type than the key.
    bool seek(const Value& v, bool soft = false);
    bool found() const;

    // ---- filters, locate, eval
    // A filter as expression text over the table's fields; a text that does not compile (or is
    // not logical) throws ExprError and the previous filter stays. The table does not move.
    void setFilter(std::string_view text);
    void clearFilter();
    const std::string& filterText() const;  // verbatim, empty without a filter
    // Restricts navigation to these records (an empty set lets none through) and goes to the top.
    void setRecordFilter(std::vector<uint32_t> recnos);
    void clearRecordFilter();
    bool hasRecordFilter() const;
    // From the top of the current order, the first record that shows and satisfies the condition
    // (EOF when none); continueLocate goes on after the current record. Both set found().
    bool locate(std::string_view condition);
    bool continueLocate();
    // An expression evaluated on the current record (at EOF: the blank record).
    Value eval(std::string_view expr);

    // ---- relations
    // After every move of this table the child seeks the value of keyExpr (evaluated here) in its
    // controlling order: the first record with that key, else EOF. Selective: the child is also
    // scoped to that key (top = bottom) and goes to its top. A child without an order goes to the
    // record whose number the (numeric) value gives. Throws ExprError for a bad key text.
    void setRelation(Table& child, std::string_view keyExpr, bool selective = false);
    void clearRelations();

    // Walks every tag of every attached bag: page structure, key order, each record that passes
    // the FOR condition present with its key and no other entry. One line per fault.
    std::vector<std::string> checkIndexes();

    // ---- bulk copy (fields matched by name; records that do not show are skipped, so deleted
    // records go along, still deleted, only while SET DELETED is off)
    void copyStructureExtended(std::string_view target);
    void copyTo(std::string_view target);
    // Returns the number of records appended.
    uint32_t appendFrom(std::string_view source);
    // Appends a stored record image of source, a table of the same fields (name, type, width,
    // decimals, place; F and N taken as one), deletion flag included; its memos go into this
    // table's memo file as new memos. The memos are read first: a damaged one throws MemoError
    // and appends nothing. Error when the record lengths or field counts differ.
    void appendImage(const Table& source, const char* image);

    // ---- integrity (memo file as defined by the engine notes)
    // The header repair rule of repairDbfHeader through this handle, so that its exclusive hold is
    // never given up between finding and repairing. Exclusive and writable only; pending changes
    // are written first, the index files are detached (a changed count invalidates them) and the
    // handle then reads the table as repaired, at EOF.
    HeaderRepair repairHeader();
    MemoCheck checkMemo();
    void recoverMemo();  // exclusive only
    // Records whose deletion flag is neither blank nor "*", one line each.
    std::vector<std::string> checkRecords();

private:
    friend class detail::TableIndex;
    friend void detail::keepCdxStamp(Table&, const std::function<void()>&);
    std::size_t pos(std::string_view name) const;
    void adoptPackedFiles(File& dbf, File& fpt, uint32_t count);
    void replaceFiles(bool keepRecords, bool rebuildUnattached = true);  // pack and zap
    const FieldDesc& field(std::size_t pos) const {
        if (pos - 1 >= header_.layout.fieldCount()) badField(pos);
        return header_.layout.field(pos - 1);
    }
    [[noreturn]] void badField(std::size_t pos) const;
    void requireOpen() const;
    void requireWritable(const char* what) const;
    void requireExclusive(const char* what) const;
    void noteStructuralHint();
    void openFiles(const std::string& path, const OpenOptions& o);
    void repairShortCount(const std::string& who);
    std::string memoWriteProblem();
    void releaseAll() noexcept;

    // Record order cursor: the next record after (dir > 0) or before `from` that shows, 0 if none.
    uint32_t nextVisible(uint32_t from, int dir);
    // The stored image of a record, read-only: straight from the mapped file when that is current,
    // else read into scratch. Valid until the next call.
    const char* peekImage(uint32_t recno, char* scratch);
    const char* mappedImage(uint32_t recno);
    void unmapFile() noexcept;
    bool mapCut() const noexcept;  // a read of the mapping ran past the end of the shortened file
    bool fileCovers(uint64_t end) const;
    detail::TableIndex& index();
    bool ordered() const;
    void afterMove();
    bool goEnd(bool top);
    bool skipRecordOrder(int64_t n);
    void loadRecord(uint32_t recno);
    void setEof();
    bool readImage(uint32_t recno, char* dst);
    void refreshCount();

    void beforeWrite();
    void flushRecord();
    void leaveRecord();
    void writeRecordImage(uint32_t recno, const char* oldImage, const char* image);
    void notifyWritten(uint32_t recno, const char* oldImage, const char* newImage);
    void writeCount(uint32_t count);
    bool holdsWriteLock(uint32_t recno) const;
    bool takeAppendLock(bool wait);
    void dropAppendLock();
    void releaseGroupAppend();  // the append lock a write group held, unless lockAppend() holds it
    // Another handle of this process on this thread wants the append lock this handle's group
    // holds between two record writes: the group is written and lets it go (true).
    bool yieldGroupAppend();
    void flushStorage();
    static void flushBoth(void* self);
    std::string readMemoPointer(std::string_view pointer) const;

    friend class TableMemoReader;

    bool open_ = false;
    bool openFailed_ = false;
    std::string error_;
    std::string lockError_;  // the message of the last refused lock: a later lock or close clears it
    bool lockRefused(std::string why);
    void lockTaken();
    std::string path_, memoPath_;
    bool exclusive_ = false, readOnly_ = false;
    bool autoLock_ = true;
    File dbf_, fpt_;
    std::unique_ptr<Storage> dbfStore_, fptStore_;
    std::unique_ptr<MemoFile> memo_;
    std::unique_ptr<MemoReader> memoReader_;
    DbfHeader header_;
    LockScheme scheme_;
    FileKey key_;

    uint32_t count_ = 0;
    uint32_t recno_ = 0;
    bool eof_ = true, bof_ = false;
    std::vector<char> buf_ = std::vector<char>(1, ' ');  // current record with pending changes
    // What the field getters read when set: for an exclusive handle, a clean record straight in the
    // mapped file; nullptr means buf_.
    const char* cur_ = nullptr;
    const char* rec() const { return cur_ ? cur_ : buf_.data(); }
    std::vector<char> disk_;  // the record as it is in the file, while dirty_
    std::vector<char> scratch_;  // images looked at while searching
    bool dirty_ = false;
    std::vector<std::pair<std::size_t, std::string>> pendingMemo_;  // 0-based field, new text

    std::vector<uint32_t> locks_;  // record locks held
    std::vector<uint32_t> autoLocks_;  // ... of which taken by automatic locking
    bool fileLocked_ = false;
    bool appendLocked_ = false;  // held across calls by lockAppend()
    bool groupAppend_ = false;  // held by a write group
    std::thread::id groupThread_;  // the thread the group runs on
    bool unsynced_ = false;
    bool commitWrote_ = false;  // the commit in progress wrote the table
    bool batch_ = false;
    bool batchHoldsSyncs_ = false;
    std::vector<RecordObserver*> observers_;
    std::function<bool(const RecordView&)> predicate_;

    // The table file mapped for reading (MAP_SHARED: other writers' changes show at once).
    const char* map_ = nullptr;
    std::size_t mapLen_ = 0;
    int mapSlot_ = -1;  // its guard against SIGBUS (see mapguard.h)
    // Why writes are refused although the files were opened for writing: a version this engine
    // reads but never writes, a memo file whose header cannot be trusted.
    std::string readOnlyWhy_, memoRefusal_;
    bool shortCount_ = false;  // opened on a count past the records, read as what the file holds
    std::unique_ptr<detail::TableIndex> ix_;
};

}  // namespace xb
