// The records that show, for a grid's rows: read no more of the table than the question needs.
#include <algorithm>

#include "table_index.h"
#include "xbase/settings.h"

namespace xb {

namespace {

// Under a record filter of at most one record in this many of the order's keys, each record is
// placed by a look-up of its key instead of a walk of every key.
constexpr uint64_t kLookupShare = 64;

}  // namespace

std::vector<uint32_t> Table::shownRecords() {
    requireOpen();
    std::vector<uint32_t> out;
    const uint32_t count = recCount();
    const bool recordFilter = ix_ && ix_->hasRecordFilter();
    const bool readNone = !settings().deletedHidden && !predicate_ && !recordFilter && filterText().empty();
    std::vector<char> scratch(header_.recordLength);
    auto shows = [&](uint32_t r) {
        if (r == 0 || r > count) return false;
        if (readNone) return true;
        if (recordFilter) {
            const std::vector<bool>& bits = ix_->recordFilterBits();
            if (r >= bits.size() || !bits[r]) return false;
        }
        return visible(RecordView{&header_.layout, peekImage(r, scratch.data()), r, memoReader_.get()});
    };
    // The record filter's records, ascending.
    std::vector<uint32_t> candidates;
    if (recordFilter) {
        const std::vector<bool>& bits = ix_->recordFilterBits();
        for (uint32_t r = 1; r < bits.size() && r <= count; ++r)
            if (bits[r]) candidates.push_back(r);
    }
    detail::IndexTag* tag = ix_ ? ix_->current() : nullptr;
    if (!tag || !tag->cursor) {
        if (recordFilter) {
            for (uint32_t r : candidates)
                if (shows(r)) out.push_back(r);
        } else {
            out.reserve(count);
            for (uint32_t r = 1; r <= count; ++r)
                if (shows(r)) out.push_back(r);
        }
        return out;
    }
    CdxCursor c = *tag->cursor;
    // One read lock for the whole pass instead of one per leaf; it only reads and never waits for
    // the user, so other processes' writers wait no longer than it lasts.
    CdxBag::Lock lock = ix_->bagOf(*tag).lockForRead();
    bool placedAll = false;
    if (recordFilter && uint64_t(candidates.size()) * kLookupShare < count) try {
            // Each record's key as the tag has it, looked up: in the tag and within the scopes.
            struct Placed {
                std::string key;
                uint32_t recno;
            };
            std::vector<Placed> placed;
            placed.reserve(candidates.size());
            std::string key;
            for (uint32_t r : candidates) {
                if (!shows(r)) continue;
                tag->key.evalKey(RecordView{&header_.layout, peekImage(r, scratch.data()), r, memoReader_.get()}, key);
                if (key.size() != std::size_t(tag->info.keyLen) || !c.seekExact(key, r)) continue;
                placed.push_back({key, r});
            }
            std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
                const int k = a.key.compare(b.key);
                return k != 0 ? k < 0 : a.recno < b.recno;
            });
            if (c.descending()) std::reverse(placed.begin(), placed.end());
            out.reserve(placed.size());
            for (const Placed& p : placed) out.push_back(p.recno);
            placedAll = true;
        } catch (const Error&) {
            out.clear();  // a key that cannot be evaluated (a damaged memo): the walk finds its entry
        }
    if (!placedAll) {
        // Only record numbers are needed here: read from the leaves alone when the tag allows it.
        if (c.recordsInOrder(out)) {
            std::erase_if(out, [&](uint32_t r) { return !shows(r); });
        } else {
            out.reserve(recordFilter ? candidates.size()
                                     : count);  // counting the keys first would be a walk of its own
            for (bool on = c.first(); on && c.onEntry(); on = c.next())
                if (shows(c.recno())) out.push_back(c.recno());
        }
    }
    lock.release();
    return out;
}

RecordView Table::storedView(uint32_t recno, std::string& scratch) {
    requireOpen();
    if (recno > count_) refreshCount();
    if (recno == 0 || recno > count_) return RecordView{&header_.layout, nullptr, recno, memoReader_.get()};
    scratch.resize(header_.recordLength);
    return RecordView{&header_.layout, peekImage(recno, scratch.data()), recno, memoReader_.get()};
}

}  // namespace xb
