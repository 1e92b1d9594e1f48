#pragma once
// Compound index files (.CDX, FoxPro compact compound format): a bag of named tags, each a B-tree of
// (key, record number) in unsigned byte order with record-number ties. This layer works on encoded
// keys and record numbers only; evaluating key and FOR expressions is the table's business, the bag
// keeps their texts verbatim.
//
// Keys are exactly the tag's key length. Character keys ('C') are blank padded; other key types
// ('N', 'D': 8-byte sortable big-endian doubles, 'L': one byte) are padded with NULs. The key type is
// not part of the FoxPro format: other engines take it from the compiled key expression, and so
// does a bag opened with CdxKeyTypes (a table's bags always are). We also write it as a hint in a
// reserved byte of the tag header (0 for character keys, so character tags are byte-for-byte what
// other engines write); only a bag opened without key types goes by that hint.
//
// Shared use, as other FoxPro-kind engines do it: a writer holds the exclusive lock on byte
// 0x7FFFFFFE of the file and, before it lets go, writes the free-page list head and the version
// counter one step on (bag header bytes 4-11); every read takes the shared lock on that byte and
// compares bytes 4-11 with what the cached pages were read under, dropping them all when either
// moved. A step inside the cursor's cached leaf only compares the same bytes through a read-only
// mapping of the header (no system call; a lock per step costs ten times the step), so writes of
// other processes show at the next call (a cursor whose page changed finds its entry again by key
// and record number). One handle is not thread-safe; use
// one per thread (or per window), as many as needed on one file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xb {

namespace cdx {
class BagImpl;
struct CursorState;
}  // namespace cdx

struct CdxTagInfo {
    std::string name;  // upper case, at most 10 characters
    std::string keyExpr;  // as stored (case and blanks kept)
    std::string forExpr;  // as stored; empty when the tag has no FOR condition
    bool hasFor = false;
    int keyLen = 0;
    char keyType = 'C';  // 'C', 'N', 'D' or 'L'
    bool descending = false;
    int order = 0;  // 1-based; orders follow tag creation
};

// The keys of a bulk build, in any order: flat storage, keyLen bytes per key.
class CdxKeySet {
public:
    explicit CdxKeySet(int keyLen) : keyLen_(keyLen) {}
    void reserve(std::size_t n);
    void add(std::string_view key, std::uint32_t recno);  // throws Error when key has the wrong length
    std::size_t size() const { return recnos_.size(); }
    int keyLen() const { return keyLen_; }
    std::string_view key(std::size_t i) const {
        return {bytes_.data() + i * std::size_t(keyLen_), std::size_t(keyLen_)};
    }
    std::uint32_t recno(std::size_t i) const { return recnos_[i]; }
    // Indexes of the keys in index order (bytes, then record number): what a bulk build sorts,
    // for callers that sort several sets on threads of their own.
    std::vector<std::uint32_t> sortedOrder() const;

private:
    int keyLen_;
    std::string bytes_;
    std::vector<std::uint32_t> recnos_;
};

// What the full check read of one tag: its entries in tree order.
struct CdxTagEntries {
    std::string tag;
    CdxKeySet keys;
};

// The key type of a tag ('C', 'N', 'D' or 'L') from its key expression, for the bag being opened;
// 0 when it cannot tell (the bag then goes by its hint). Called for each tag before any of its
// pages is read, again only for key expressions not seen before.
using CdxKeyTypes = std::function<char(const CdxTagInfo&)>;

// Shared: other handles and processes may use the file at the same time (locks and version counter).
// Exclusive: the caller guarantees this is the only handle (table opened exclusively): no locks, and
// the version counter is left alone.
enum class CdxShare { Shared, Exclusive };

// A key a cursor stood on, kept without a copy: it holds the decoded page the key is in, so it
// stays valid however the cursor moves afterwards.
class CdxKeyPin {
public:
    std::string_view key() const { return key_; }

private:
    friend class CdxCursor;
    std::shared_ptr<const void> page_;
    std::string_view key_;
};

// Position in one tag. Traversal runs in key order, or reversed when descending (which starts as the
// tag's stored flag). Scopes restrict the entries to keys whose first |low| bytes are >= low and
// whose first |high| bytes are <= high, in both directions. A cursor moved past either end is at
// eof() (past the last entry in traversal order) or bof() (before the first); next() from bof()
// goes to the first entry, prev() from eof() to the last. Cursors share the bag's page cache and
// stay usable after the bag object is gone (the file stays open until the last one is destroyed).
class CdxCursor {
public:
    CdxCursor(const CdxCursor& other);
    CdxCursor& operator=(const CdxCursor& other);
    CdxCursor(CdxCursor&&) noexcept;
    CdxCursor& operator=(CdxCursor&&) noexcept;
    ~CdxCursor();

    const CdxTagInfo& tag() const;

    bool first();
    bool last();
    bool next();
    bool prev();
    // The first entry in traversal order whose key begins with prefix (a prefix of the key length
    // or shorter). Returns found. Not found: soft leaves the cursor on the entry after the place
    // where the prefix would be (or eof()), otherwise the cursor goes to eof().
    bool seek(std::string_view prefix, bool soft = false);
    // Positions on the entry (key, recno) when it is there (returns true), otherwise on the first
    // entry after it in traversal order (or eof()). Continues a skip from a record's former key.
    bool seekExact(std::string_view key, std::uint32_t recno);

    bool onEntry() const;
    bool eof() const;
    bool bof() const;
    std::string_view key() const;  // valid until the cursor moves
    // The current key into pin (empty when not on an entry); cheap while the cursor stays in one leaf.
    void pinKey(CdxKeyPin& pin) const;
    std::uint32_t recno() const;  // 0 when not on an entry

    void setDescending(bool descending);
    bool descending() const;
    void setScope(std::optional<std::string> low, std::optional<std::string> high);
    const std::optional<std::string>& scopeLow() const;
    const std::optional<std::string>& scopeHigh() const;

    // Entries in scope; walks the cached leaves, the cursor does not move.
    std::uint64_t keyCount() const;
    // The record numbers of every entry in traversal order, as first() and next() visit them, read
    // from the leaves along their sibling links without keeping keys; the cursor does not move.
    // False when a scope is set or the chain gives any doubt: then the walk by first() and next()
    // gives the answer, or its error.
    bool recordsInOrder(std::vector<std::uint32_t>& out) const;

private:
    friend class CdxBag;
    explicit CdxCursor(std::unique_ptr<cdx::CursorState> s);
    std::unique_ptr<cdx::CursorState> s_;
};

// What a bag last knew of its table: the record count and the table file's change time (ns).
struct CdxTableStamp {
    std::uint32_t count = 0;
    std::uint64_t changed = 0;
    bool operator==(const CdxTableStamp&) const = default;
};

class CdxBag {
public:
    // A new empty bag (no tags), replacing any file of that name.
    static CdxBag create(const std::string& path, CdxShare share = CdxShare::Shared, CdxKeyTypes types = {});
    // A missing file or one that fails a structural check throws Error.
    static CdxBag open(const std::string& path, bool readOnly = false, CdxShare share = CdxShare::Shared,
                       CdxKeyTypes types = {});

    CdxBag();
    ~CdxBag();
    CdxBag(CdxBag&&) noexcept;
    CdxBag& operator=(CdxBag&&) noexcept;

    bool isOpen() const;
    void close();
    const std::string& path() const;
    bool readOnly() const;

    // Tags in order (order 1 first).
    std::vector<CdxTagInfo> tags() const;
    // Case-insensitive on the first 10 characters: "CountriesX1" finds COUNTRIESX.
    std::optional<CdxTagInfo> findTag(std::string_view name) const;

    // Builds a tag from keys (sorted here) in one pass; a tag of the same name is replaced and keeps
    // its order number. name: 1-10 letters, digits or '_' (stored upper case). keyLen 1-240.
    // keyType 'C', 'N', 'D' or 'L'. An empty forExpr means no FOR condition. sorted, when given, is
    // keys.sortedOrder() computed beforehand; it is checked, not trusted.
    void createTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen, char keyType,
                   bool descending, const CdxKeySet& keys, const std::vector<std::uint32_t>* sorted = nullptr);
    bool dropTag(std::string_view name);  // false when there is no such tag

    // false when the entry is already there (insert) or not there (remove).
    bool insert(std::string_view tag, std::string_view key, std::uint32_t recno);
    bool remove(std::string_view tag, std::string_view key, std::uint32_t recno);
    // Several entries out and in, in the order given, as one write: each changed page reaches the
    // file once, and none does when one of them fails.
    struct Change {
        std::string_view tag, key;
        std::uint32_t recno = 0;
        bool insert = true;
    };
    void change(const std::vector<Change>& changes);
    // Empties every tag (zap); the tags and their order stay.
    void clear();

    // The key changes of several record writes as one write: from beginGroup on, insert, remove
    // and change go into one transaction under the write lock, held until endGroup writes them
    // (one version step, each changed page once). Walks of this handle see them at once, other
    // handles and processes once they are written. Any other change of the bag, a commit of its
    // changes, flush() and close end the group first, as does a lock that another handle of this
    // process wants on the same thread. A change that fails part-way leaves the bag marked for a
    // rebuild (the group's other changes cannot go in without it).
    void beginGroup();
    void endGroup();  // throws when the write fails (the bag is then suspect)
    bool inGroup() const;

    CdxCursor cursor(std::string_view tag) const;

    // Walks every tag and the free-page list from disk (one sequential read of the file, each page
    // decoded once); one line per fault, empty when sound. Pages neither in a tree nor in the free
    // list come last.
    std::vector<std::string> check() const;
    // The same with the unused pages apart (they waste room but mislead nobody: leaks may be
    // null), and, when entries is given, each tag's leaf entries in key order (tags in order).
    std::vector<std::string> check(std::vector<std::string>* leaks,
                                   std::vector<CdxTagEntries>* entries = nullptr) const;

    void flush();  // fdatasync

    // The crash mark, in the bag header. A writer sets its bit (synced) before its first change
    // after a commit and clears it once table and bag are synced; while the bit is set it holds a
    // lock of its own on the file, so a bit nobody holds is a writer that died mid-change. The
    // rebuild mark stays until a rebuild clears it. Either makes the bag suspect: its entries may
    // not match the table.
    void beginChanges();
    // Syncs the bag, then clears this handle's bit (it stays after a failed write or a fault seen,
    // so the bag stays suspect). With table, the table stamp it gives is written under the lock
    // that clears the bit.
    void commitChanges(const std::function<CdxTableStamp()>* table = nullptr);
    // Synced. With refuseOthers the bag is also kept in a form other engines refuse to open until
    // the rebuild clears the mark (a pack or zap renumbers the records under it).
    void markForRebuild(bool refuseOthers = false);
    // After the tags were rebuilt: clears the rebuild mark, the bits of writers that died and
    // what this handle saw wrong. This handle's own bit stays.
    void clearRebuildMark();
    // Why the bag must not be used (marked, a writer died, or a fault this handle saw); empty when
    // it may. A shared handle reads the header again.
    std::string suspectReason() const;
    bool markedForRebuild() const;  // as last read
    // suspectReason() as this handle last saw the file, without reading it.
    std::string knownSuspectReason() const;
    bool changing() const;  // this handle's bit is set
    // Reads of a suspect bag throw Error (the table's handles); off by default.
    void refuseWhenSuspect(bool on);
    // The fault was found outside the bag (an entry names a record the table does not have).
    void noteFault(const std::string& what);
    // The table as this handle left it, after each of its table writes (no version step): now()
    // is taken under the bag's write lock, so a later stamp is always of a later table.
    void stampTable(const std::function<CdxTableStamp()>& now);
    // verdict(the stamp as the file holds it), at a moment when no other handle of this engine
    // can write the table unseen: empty (trusted) when another has the bag open, or the stamp
    // is not ours and current. A writable handle holds CDX byte 0x7FFFFE00 whole meanwhile and
    // marks the bag for a rebuild (refused form) before it lets go; opens wait for that byte.
    std::string judgeTableStamp(const std::function<std::string(const CdxTableStamp& was)>& verdict);
    // The stamp as the file held it at open, when this engine wrote it and no writer has
    // changed the bag since (bytes 4-11 as stamped); none otherwise.
    std::optional<CdxTableStamp> tableStamp() const;
    // The table was changed without the bag: suspect, with why, until a rebuild (empty: no longer).
    void noteStale(const std::string& why);
    // Suspect for that alone: its pages are sound, a full check of it still tells what is wrong.
    bool onlyStale() const;

    // Holds the lock across several calls, e.g. the key updates of one record in every tag: one
    // lock, one version step. Calls inside a read lock may only read.
    class Lock {
    public:
        Lock(Lock&& o) noexcept;
        Lock& operator=(Lock&&) = delete;
        ~Lock();
        void release();  // also done by the destructor (which cannot report a failed write)

    private:
        friend class CdxBag;
        explicit Lock(std::shared_ptr<cdx::BagImpl> b) : b_(std::move(b)) {}
        std::shared_ptr<cdx::BagImpl> b_;
    };
    Lock lockForWrite();
    Lock lockForRead();

    // How long to wait for another handle's lock before throwing Error (default 10 s).
    void setLockTimeout(int milliseconds);
    // The version counter as last seen in the file.
    std::uint32_t version() const;

private:
    explicit CdxBag(std::shared_ptr<cdx::BagImpl> impl);
    cdx::BagImpl& impl() const;
    std::shared_ptr<cdx::BagImpl> impl_;
};

// Marks the bag file at path suspect (synced), for a file no handle of this table has attached:
// every engine of ours then refuses its orders until a whole-table lock rebuilds them. false with
// a message in err when the file is missing or is no index file.
bool markCdxFileSuspect(const std::string& path, std::string* err);

// The bytes of memory blocks the decoded index pages of all handles hold now (a block goes back
// to the system once no page lives in it).
std::size_t decodedPageMemoryHeld();

}  // namespace xb
