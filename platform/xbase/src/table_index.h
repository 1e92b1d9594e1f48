#pragma once
// The orders of one table handle: attached bags, their tags with compiled key and FOR expressions,
// the controlling order with its cursor, scopes and direction, the filter and record filter, and
// the relations to child tables. Keeps every attached tag in step with the record writes of the
// handle (RecordObserver).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xbase/cdx.h"
#include "xbase/expr.h"
#include "xbase/table.h"

namespace xb::detail {

// Runs write (a change of the table no key reads, on an exclusive handle) so that <table>.CDX,
// when its stamp covered the table before, still covers it after.
void keepCdxStamp(Table& t, const std::function<void()>& write);

struct IndexBag {
    std::string path;
    CdxBag bag;
    bool unsynced = false;  // written since the last commit
    // Held but not used: marked, a writer died, or a fault seen. Its orders are gone until a
    // handle that can lock the whole table rebuilds it.
    bool suspect = false;
    // A record appended blank whose keys are not in the bag yet: they go in once, from its final
    // values, when the record is written or the handle flushes it (0: none).
    uint32_t keysDue = 0;
    bool groupSound = false;  // passed the full check, as the file was when its group began
};

struct IndexTag {
    std::size_t bag = 0;
    CdxTagInfo info;
    Expr key;
    Expr cond;  // empty without a FOR condition
    bool notDeleted = false;  // the condition is !DELETED(): tested on the flag byte
    bool desc = false;  // this handle's direction
    std::optional<CdxCursor> cursor;
    std::optional<Value> top, bottom;

    bool passesFor(const RecordView& v) const {
        if (notDeleted) return v.data[0] != '*';
        return cond.empty() || cond.evalBool(v);
    }
};

struct CompiledTag {
    Expr key, cond;
};

struct Relation {
    Table* child = nullptr;
    Expr key;
    bool selective = false;
};

class TableIndex : public RecordObserver {
public:
    explicit TableIndex(Table& t) : t_(t) {}
    ~TableIndex() override;

    // ---- bags and tags (table_index.cpp)
    bool attach(const std::string& path, std::string& error);
    void detachAll();
    // For one pack or zap: <table>.CDX attached while the handle has not (true when it is now,
    // sound or suspect), so the switch marks and rebuilds it; detachLast lets it go afterwards.
    bool attachForSwitch(const std::string& path);
    void detachLast();
    void build(const std::string& path, const std::vector<TagSpec>& specs,
               const std::function<void()>& tagWritten = {});
    std::vector<std::string> check();
    bool hasTags() const { return !tags_.empty(); }
    std::vector<std::string> bagPaths() const;

    void recordWriting(Table& table, uint32_t recno, const char* oldImage, const char* newImage) override;
    void recordWritten(Table& table, uint32_t recno, const char* oldImage, const char* newImage) override;
    void rebuildStarting(Table& table) override;
    void tableRebuilt(Table& table) override;
    void committed(Table& table) override;
    // The handle closes: bags it wrote the table under without stamping them get the stamp.
    void closing();
    // The handle has just locked the whole table: suspect bags are rebuilt.
    void tableLocked();
    // Whether writing newImage over oldImage changes a key of bag bi (true when a key cannot be told).
    bool keysChange(Table& table, std::size_t bi, uint32_t recno, const char* oldImage, const char* newImage);
    // The record appended by this handle that still waits for its keys (0: none).
    uint32_t keysDue() const {
        for (const IndexBag& b : bags_)
            if (b.keysDue) return b.keysDue;
        return 0;
    }
    // Puts the keys of the waiting appended record (image as it is in the file) into its bags.
    void insertDueKeys(Table& table, uint32_t recno, const char* image);

    // ---- write groups (Table::beginWriteGroup)
    void beginGroup(unsigned maxRecords) {
        groupMax_ = std::max(1u, maxRecords);
        groupRecords_ = 0;
    }
    // Writes every bag's group and lets the locks go; the group goes on.
    void flushGroup();
    void endGroup() {
        groupMax_ = 0;
        flushGroup();
    }
    bool grouping() const { return groupMax_ != 0; }
    // A bag's write lock is held for the group now.
    bool groupHoldsLock() const {
        for (const IndexBag& b : bags_)
            if (b.bag.inGroup()) return true;
        return false;
    }

    // Runs a navigation step; a bag found suspect on the way is put aside (record order when it
    // held the controlling order) and the step fails with the reason.
    template <class F>
    auto guarded(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (const Error&) {
            if (setAsideSuspect()) throw Error(t_.error_);
            throw;
        }
    }

    // ---- orders and navigation (table_order.cpp)
    IndexTag* current() { return order_ > 0 ? &tags_[std::size_t(order_ - 1)] : nullptr; }
    CdxBag& bagOf(const IndexTag& tag) { return bags_[tag.bag].bag; }
    const IndexTag* current() const { return order_ > 0 ? &tags_[std::size_t(order_ - 1)] : nullptr; }
    int order() const { return order_; }
    int orderCount() const { return int(tags_.size()); }
    int findOrder(std::string_view name) const;
    void selectOrder(int order);
    OrderInfo info(int order) const;
    void applyScopes(IndexTag& tag);
    std::string seekKey(const IndexTag& tag, const Value& v) const;

    // The current record's place in the controlling order, for skips: its key as it was when the
    // record was positioned (not as pending changes make it).
    // The cursor's entry: its key is pinned in its page, not copied (this runs at every step of a pass).
    void notePosition(const CdxCursor& c) {
        c.pinKey(posPin_);
        posPinned_ = true;
        posValid_ = true;
    }
    void notePositionOf(const char* image, uint32_t recno);
    std::string_view positionKey() const { return posPinned_ ? posPin_.key() : std::string_view(posKey_); }
    void forgetPosition() { posValid_ = false; }

    bool goEdge(bool top);
    // goEdge under a sparse record filter; false when the filter is not sparse (nothing moved).
    bool placeAtEdgeOfRecordFilter(IndexTag& tag, bool top);
    bool skip(int64_t n);
    bool seek(const Value& v, bool soft);
    uint64_t keyCount();

    // Filters.
    // A record the record filter leaves out, told without reading it.
    bool outsideRecordFilter(uint32_t recno) const {
        return recFilterOn_ && (recno >= recFilterBits_.size() || !recFilterBits_[recno]);
    }
    bool passesFilters(const RecordView& v) const {
        if (outsideRecordFilter(v.recno)) return false;
        return filter_.empty() || filter_.evalBool(v);
    }
    void setFilter(std::string_view text);
    void clearFilter() {
        filter_ = Expr();
        filterText_.clear();
    }
    const std::string& filterText() const { return filterText_; }
    void setRecordFilter(std::vector<uint32_t> recnos);
    void clearRecordFilter() {
        recFilterOn_ = false;
        recFilterBits_.clear();
    }
    bool hasRecordFilter() const { return recFilterOn_; }
    const std::vector<bool>& recordFilterBits() const { return recFilterBits_; }

    bool found = false;
    Expr locateCond;

    // Relations: children this handle drives, parents that drive it.
    std::vector<Relation> children;
    std::vector<Table*> parents;
    bool following = false;  // relations being followed (a cycle of relations stops here)
    void followParent(Table& parent, const Relation& r);

private:
    CdxKeyTypes keyTypes() const;
    // Key maintenance of one record write; dueOnly: only the bags waiting for its keys.
    void writeKeys(Table& table, uint32_t recno, const char* oldImage, const char* newImage, bool dueOnly);
    bool isStructuralBag(const std::string& path) const;  // <table>.CDX
    void loadTags();
    bool setAsideSuspect();
    void setAside(std::size_t bag, const std::string& why);
    // Takes the whole table for a rebuild when this handle can (exclusive, its file lock, or a
    // shared writable handle holding no locks); tookLock says a lock was taken to be released.
    bool lockWhole(bool& tookLock);
    void unlockWhole();
    // Every tag of the bag again from the definitions its tag headers hold.
    void rebuildBag(std::size_t bag);
    // Why the bag does not cover the table (a tool that keeps no index wrote it since the bag's
    // stamp was); empty when it does.
    std::string uncovered(const CdxTableStamp& was);
    CdxTableStamp tableNow();
    void stampBags();
    bool tableWritten_ = false;  // by this handle since its bags were stamped
    bool rebuildIfPossible(std::size_t bag, std::string& error);
    std::string suspectMessage(const IndexBag& b, const std::string& why) const;
    void writeTags(std::size_t bag, const std::vector<TagSpec>& specs, std::vector<CompiledTag>& compiled,
                   const std::function<void()>& tagWritten);
    // The keys of each tag over the whole table, on worker threads where it can; orders[i] is the
    // sorted order when it was computed (redo[i] == 0).
    void evaluateKeys(std::vector<CompiledTag>& compiled, const std::vector<char>& notDeleted,
                      std::vector<CdxKeySet>& sets, std::vector<std::vector<uint32_t>>& orders,
                      std::vector<char>& redo);
    static void compareEntries(const std::string& who, const CdxKeySet& have, const CdxKeySet& want,
                               const std::vector<uint32_t>& order, uint32_t count, std::vector<std::string>& out);
    // Moves the table onto the cursor's entry when it shows; false when it does not.
    bool land(IndexTag& tag);
    // Steps (dir in traversal order) until an entry shows or the order ends.
    bool stepToShown(IndexTag& tag, int dir);
    bool shows(uint32_t recno);
    // Puts the cursor on the current record's entry (true), or where it was: on the entry after
    // its old place (false).
    bool syncCursor(IndexTag& tag);

    Table& t_;
    unsigned groupMax_ = 0;  // records a write group takes before it is written; 0: no group
    unsigned groupRecords_ = 0;  // records with key changes in the group since its last write
    std::chrono::steady_clock::time_point groupSince_;  // the first of them
    static constexpr std::chrono::milliseconds kGroupHold{250};
    std::vector<IndexBag> bags_;
    std::vector<IndexTag> tags_;
    int order_ = 0;
    std::string posKey_;  // evaluated from a record image
    CdxKeyPin posPin_;  // or taken from the cursor
    bool posPinned_ = false;
    bool posValid_ = false;
    std::string oldKey_, newKey_;  // scratch of key maintenance
    std::vector<std::string> keyPool_;
    std::vector<std::pair<const IndexTag*, bool>> changeTags_;  // with insert (true) or remove
    std::vector<CdxBag::Change> changes_;
    std::vector<char> scratch_;
    Expr filter_;
    std::string filterText_;
    bool recFilterOn_ = false;
    std::vector<bool> recFilterBits_;
};

}  // namespace xb::detail
