// Navigation in an index order: go top/bottom, skip (from a record's old place when its key changed
// or it left the order), seek among the records that show, scopes, key counts; filters, locate,
// eval and relations of a table handle.
#include <algorithm>

#include "table_index.h"
#include "xbase/codec.h"
#include "xbase/settings.h"

namespace xb {
namespace detail {

// The result is a 1-based position in tags_, which leaves 0 free to mean record order. The first
// match in attach order wins when two bags hold a tag of the same name.
int TableIndex::findOrder(std::string_view name) const {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return -1;
    // Only the first ten characters count, in upper case: "customername" is looked up as
    // "CUSTOMERNA".
    const std::string want = upper(name.substr(0, 10));
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].info.name == want) return int(i + 1);
    return -1;
}

// The caller has checked the range, since current() indexes tags_ with this number unchecked. The
// table stays on its record; only the place that later skips start from is worked out again.
void TableIndex::selectOrder(int order) {
    order_ = order;
    posValid_ = false;
    if (IndexTag* t = current()) {
        applyScopes(*t);
        // While the record has unwritten changes the bag still holds the key of its old values, so
        // the key comes from the disk image. At EOF there is no record to take one from, and the
        // position stays invalid.
        if (!t_.eof_) notePositionOf(t_.dirty_ ? t_.disk_.data() : t_.rec(), t_.recno_);
    }
}

void TableIndex::notePositionOf(const char* image, uint32_t recno) {
    IndexTag* t = current();
    if (!t) return;
    t->key.evalKey(RecordView{&t_.layout(), image, recno, t_.memoReader_.get()}, posKey_);
    // positionKey() prefers the pin, so it must be switched off for posKey_ to be read. Clearing
    // the pin itself also stops it from holding on to the cursor's page.
    posPinned_ = false;
    posPin_ = CdxKeyPin();
    posValid_ = true;
}

OrderInfo TableIndex::info(int order) const {
    OrderInfo o;
    // Record order (0) falls out here too and gives a default OrderInfo.
    if (order < 1 || order > int(tags_.size())) return o;
    const IndexTag& t = tags_[std::size_t(order - 1)];
    o.order = order;
    o.tag = t.info.name;
    o.bag = bags_[t.bag].path;
    o.keyExpr = t.info.keyExpr;
    o.forExpr = t.info.hasFor ? t.info.forExpr : std::string();
    o.hasFor = t.info.hasFor;
    o.keyType = t.info.keyType;
    o.keyLen = t.info.keyLen;
    // The direction is the one this handle uses now, which setOrderDescending may have changed.
    o.descending = t.desc;
    return o;
}

std::string TableIndex::seekKey(const IndexTag& tag, const Value& v) const {
    return encodeSeekKey(v, tag.info.keyType, std::size_t(tag.info.keyLen));
}

// In a descending order the top scope is where traversal starts: the high end of the keys.
void TableIndex::applyScopes(IndexTag& tag) {
    // The cursor keeps its own encoded bounds, so this must run after every change of tag.top,
    // tag.bottom or tag.desc. An empty optional leaves that end open.
    std::optional<std::string> top, bottom;
    if (tag.top) top = seekKey(tag, *tag.top);
    if (tag.bottom) bottom = seekKey(tag, *tag.bottom);
    tag.cursor->setDescending(tag.desc);
    // setScope takes the low key first. With a top of 90 and a bottom of 10 in a descending order,
    // the cursor gets 10 and 90.
    if (tag.desc) tag.cursor->setScope(std::move(bottom), std::move(top));
    else tag.cursor->setScope(std::move(top), std::move(bottom));
}

bool TableIndex::shows(uint32_t recno) {
    // count_ may be out of date when another handle has appended, so it is read again before the
    // entry is called wrong.
    if (recno > t_.count_) {
        t_.refreshCount();
        if (recno > t_.count_) {
            // Keys follow their record into the files, so such an entry is from another table
            // (a pack or zap that did not reach the index): the bag is wrong, not early.
            IndexTag& tag = *current();
            const std::string what = "an entry names record " + std::to_string(recno) + " of a table of " +
                                     std::to_string(t_.count_) + " records (tag " + tag.info.name + ")";
            // The fault is noted on the bag before the throw, so that guarded(), on catching the
            // Error, can find the bag suspect and put it aside.
            bags_[tag.bag].bag.noteFault(what);
            throw Error(fileNameOf(bags_[tag.bag].path) + ": " + what);
        }
    }
    if (outsideRecordFilter(recno)) return false;  // a super search's few hits: most keys need no read
    // placeAtEdgeOfRecordFilter peeks into this same buffer after a call of shows() that returned
    // true, and relies on the size set here.
    scratch_.resize(t_.layout().recordLength());
    return t_.visible(RecordView{&t_.layout(), t_.peekImage(recno, scratch_.data()), recno, t_.memoReader_.get()});
}

// When the record does not show, the table has not moved and the cursor still stands on the entry,
// so stepToShown can simply go on from there.
bool TableIndex::land(IndexTag& tag) {
    const uint32_t r = tag.cursor->recno();
    if (!shows(r)) return false;
    t_.loadRecord(r);
    notePosition(*tag.cursor);
    return true;
}

// next() and prev() already follow the cursor's direction, so a descending order needs no case of
// its own. On false the table is still on its old record, and the caller decides between EOF and
// BOF.
bool TableIndex::stepToShown(IndexTag& tag, int dir) {
    CdxCursor& c = *tag.cursor;
    for (;;) {
        if (!(dir > 0 ? c.next() : c.prev())) return false;
        if (land(tag)) return true;
    }
}

bool TableIndex::syncCursor(IndexTag& tag) {
    CdxCursor& c = *tag.cursor;
    // The position is missing after forgetPosition() or a selectOrder at EOF; it is then evaluated
    // from the record as it stands.
    if (!posValid_) notePositionOf(t_.rec(), t_.recno_);
    const std::string_view pos = positionKey();
    if (c.onEntry() && c.recno() == t_.recno_) {
        // The very bytes the cursor stands on (both hold the page) need no compare.
        const std::string_view k = c.key();
        if ((k.data() == pos.data() && k.size() == pos.size()) || k == pos) return true;
    }
    // A failed exact seek leaves the cursor on the entry after the old place, and skip() depends
    // on that in both directions.
    return c.seekExact(pos, t_.recno_);
}

// Under a record filter of at most one record in this many of the table's, the first or last
// record that shows is found by a look-up of each one's key instead of a walk of the order.
constexpr uint64_t kLookupShare = 64;

// True means the matter is settled, either on a record or at EOF. False leaves the edge to the
// walk in goEdge; the cursor may have moved by then, which does no harm because the walk begins
// with first() or last().
bool TableIndex::placeAtEdgeOfRecordFilter(IndexTag& tag, bool top) {
    CdxCursor& c = *tag.cursor;
    std::vector<uint32_t> candidates;
    // Bit 0 stands for no record, and numbers past the end of the table are passed over.
    for (uint32_t r = 1; r < recFilterBits_.size() && r <= t_.count_; ++r)
        if (recFilterBits_[r]) candidates.push_back(r);
    // In a table of 100000 records, 1000 candidates make 64000 and are looked up one by one, while
    // 2000 make 128000 and leave it to the walk.
    if (uint64_t(candidates.size()) * kLookupShare >= t_.count_) return false;
    // In a descending order the top is the highest key; equal keys keep their record order.
    const bool lowest = top != c.descending();
    std::optional<std::pair<std::string, uint32_t>> best;
    std::string key;
    try {
        for (uint32_t r : candidates) {
            if (!shows(r)) continue;
            const char* image = t_.peekImage(r, scratch_.data());
            tag.key.evalKey(RecordView{&t_.layout(), image, r, t_.memoReader_.get()}, key);
            // The exact seek also drops records without an entry in this tag, such as those its
            // FOR condition leaves out.
            if (key.size() != std::size_t(tag.info.keyLen) || !c.seekExact(key, r)) continue;  // out of scope
            const std::pair<std::string, uint32_t> here{key, r};
            if (!best || (lowest ? here < *best : *best < here)) best = here;
        }
    } catch (const Error&) {
        return false;  // a key that cannot be evaluated (a damaged memo): the walk finds its entry
    }
    // The loop left the cursor wherever its last look-up ended, so the best entry has to be sought
    // again before landing.
    if (best && c.seekExact(best->first, best->second) && land(tag)) return true;
    t_.setEof();
    posValid_ = false;
    return true;
}

// Top and bottom are meant in traversal order. If the outermost entry does not show, the search
// steps inwards from it, and when nothing shows either edge ends at EOF.
bool TableIndex::goEdge(bool top) {
    return guarded([&]() {
        IndexTag& tag = *current();
        CdxCursor& c = *tag.cursor;
        t_.refreshCount();
        if (recFilterOn_ && placeAtEdgeOfRecordFilter(tag, top)) return !t_.eof_;
        if (top ? c.first() : c.last()) {
            if (land(tag) || stepToShown(tag, top ? 1 : -1)) return true;
        }
        t_.setEof();
        posValid_ = false;
        return false;
    });
}

// Each step counts a record that shows and loads it. False means the order ran out, and a skip of
// 0 passes both loops and returns true.
bool TableIndex::skip(int64_t n) {
    return guarded([&]() {
        IndexTag& tag = *current();
        CdxCursor& c = *tag.cursor;
        if (n > 0) {
            if (t_.eof_) return false;
            for (int64_t i = 0; i < n; ++i) {
                bool on;
                // Take keys A, C, E with the table on C. If C's entry is still there, the step
                // goes on to E. If it has gone, syncCursor already stands on E, which must be
                // tried before stepping or it would be passed over.
                if (syncCursor(tag)) on = stepToShown(tag, 1);
                else on = c.onEntry() && (land(tag) || stepToShown(tag, 1));  // already on the entry after
                if (!on) {
                    t_.setEof();
                    posValid_ = false;
                    return false;
                }
            }
            return true;
        }
        for (int64_t i = 0; i < -n; ++i) {
            bool on;
            // From EOF the landing on the last record that shows is itself the first step, so
            // skip(-1) there ends on that record.
            if (t_.eof_) on = c.last() && (land(tag) || stepToShown(tag, -1));
            else {
                syncCursor(tag);  // on the entry or on the one after its old place: prev() is right either way
                on = stepToShown(tag, -1);
            }
            if (!on) {
                // Before the first: BOF, on the first record that shows.
                goEdge(true);
                // Set after goEdge has moved the table. When no record shows, goEdge has gone to
                // EOF, and BOF is set on top of that.
                t_.bof_ = true;
                return false;
            }
        }
        return true;
    });
}

bool TableIndex::seek(const Value& v, bool soft) {
    return guarded([&]() {
        IndexTag& tag = *current();
        CdxCursor& c = *tag.cursor;
        const std::string key = seekKey(tag, v);
        found = false;
        c.seek(key, true);
        while (c.onEntry() && !shows(c.recno())) c.next();
        if (c.onEntry()) {
            // Only as many bytes as the sought key has are compared, so a shorter key such as
            // "SMI" matches an entry "SMITH". The test is made on the first entry that shows,
            // after hidden ones were passed over.
            found = c.key().substr(0, key.size()) == key;
            if (found || soft) {
                // The record was already tested by the loop above, so it is loaded directly
                // instead of through land(), which would test it again.
                t_.loadRecord(c.recno());
                notePosition(c);
                return found;
            }
        }
        t_.refreshCount();
        t_.setEof();
        posValid_ = false;
        return false;
    });
}

// Counts from the index alone where no record can be hidden; otherwise every candidate goes
// through shows().
uint64_t TableIndex::keyCount() {
    return guarded([&]() -> uint64_t {
        IndexTag* tag = current();
        const bool plain = !t_.predicate_ && filter_.empty() && !recFilterOn_;
        if (!tag) {
            t_.refreshCount();
            if (plain && !settings().deletedHidden) return t_.count_;
            uint64_t n = 0;
            // Without an order shows() must not reach its fault branch, which dereferences
            // current(); the bound of count_ keeps it out.
            for (uint32_t r = 1; r <= t_.count_; ++r) n += shows(r);
            return n;
        }
        // A tag with the condition !DELETED() holds no keys of deleted records, so its own count
        // is right even while those are hidden.
        if (plain && (!settings().deletedHidden || tag->notDeleted)) return tag->cursor->keyCount();
        // The walk uses a copy of the cursor, with the same scopes and direction, so the handle
        // keeps its place.
        CdxCursor walk = *tag->cursor;
        uint64_t n = 0;
        for (bool on = walk.first(); on; on = walk.next()) n += shows(walk.recno());
        return n;
    });
}

void TableIndex::setFilter(std::string_view text) {
    // Compiled into a local first: a text that fails to compile or is not logical leaves the
    // filter in force untouched.
    Expr e = Expr::compile(text, t_.layout());
    if (e.type() != 'L') throw ExprError("the filter \"" + std::string(text) + "\" is not a logical expression", 0);
    filter_ = std::move(e);
    filterText_.assign(text);
}

void TableIndex::setRecordFilter(std::vector<uint32_t> recnos) {
    uint32_t top = 0;
    for (uint32_t r : recnos) top = std::max(top, r);
    // Records 3 and 7 give eight bits with two of them set. An empty list gives a single false
    // bit, and as the filter is still switched on, it leaves out every record.
    recFilterBits_.assign(std::size_t(top) + 1, false);
    for (uint32_t r : recnos) recFilterBits_[r] = true;
    recFilterOn_ = true;
}

// Evaluates the relation's key on the parent's current record and moves the child by it. A child
// that is not open is left alone.
void TableIndex::followParent(Table& parent, const Relation& r) {
    Table& child = *r.child;
    if (!child.used()) return;
    const Value v = r.key.eval(parent.currentView());
    if (child.ordered()) {
        if (r.selective) {
            IndexTag& tag = *child.ix_->current();
            // Both scopes get the same value, so the child's order shrinks to the entries matching
            // the parent, and the child goes to the first of them.
            tag.top = v;
            tag.bottom = v;
            child.ix_->applyScopes(tag);
            child.goTop();
        } else {
            child.seek(v, false);
        }
    } else {
        // Without an order the key is a record number: 12.7 goes to record 12, while text, 0 or a
        // number above 4294967295 becomes 0. The range is tested before the cast because
        // converting a double that does not fit is undefined.
        child.goTo(v.type == 'N' && v.num >= 1 && v.num <= 4294967295.0 ? uint32_t(v.num) : 0);
    }
}

}  // namespace detail

// ---- Table: bags and orders --------------------------------------------------------------------

namespace {

// An index file name as callers give it: beside the table when no folder is given, ".CDX" when
// no extension is.
std::string bagPathFor(const std::string& tablePath, std::string_view name) {
    // For the table "data/CUST.DBF", the name "names" becomes "data/names.CDX" before it is
    // resolved.
    std::string n(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    while (!n.empty() && n.front() == ' ') n.erase(0, 1);
    if (n.empty()) throw Error("no index file name given");
    const std::size_t slash = n.rfind('/');
    // The dot is looked for behind the last slash only, so a folder such as "v1.2/" does not pass
    // for an extension.
    const std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    if (base.find('.') == std::string::npos) n += ".CDX";
    if (slash == std::string::npos) {
        const std::size_t ts = tablePath.rfind('/');
        if (ts != std::string::npos) n = tablePath.substr(0, ts + 1) + n;
    }
    return resolvePath(n);
}

}  // namespace

// Made on first use and registered as an observer at once, so that it hears of the table's record
// writes before any bag is attached.
detail::TableIndex& Table::index() {
    if (!ix_) {
        ix_ = std::make_unique<detail::TableIndex>(*this);
        addObserver(ix_.get());
    }
    return *ix_;
}

bool Table::ordered() const { return ix_ && ix_->order() > 0; }

bool Table::setIndex(std::string_view bag) {
    requireOpen();
    std::string err;
    std::string p;
    // A name that cannot be made into a path is reported like a failed attach, through error_ and
    // false.
    try {
        p = bagPathFor(path_, bag);
    } catch (const Error& e) {
        error_ = e.what();
        return false;
    }
    if (index().attach(p, err)) return true;
    error_ = err;
    return false;
}

void Table::closeIndexes() {
    if (!ix_) return;
    // This comes while the bags are still attached, so that if a pending record is written here,
    // its keys still reach them.
    leaveRecord();
    ix_->detachAll();
}

std::vector<std::string> Table::indexBags() const { return ix_ ? ix_->bagPaths() : std::vector<std::string>{}; }

void Table::createTag(std::string_view bag, const TagSpec& spec) { createTags(bag, {spec}); }

void Table::createTags(std::string_view bag, const std::vector<TagSpec>& specs,
                       const std::function<void()>& tagWritten) {
    requireOpen();
    leaveRecord();
    flushStorage();
    // Takes the table to its top when build() is done, whether it returned or threw. The
    // destructor swallows errors because one thrown while another is unwinding would end the
    // program.
    struct Top {
        Table* t;
        ~Top() {
            try {
                t->goTop();
            } catch (...) {}
        }
    } top{this};
    index().build(bagPathFor(path_, bag), specs, tagWritten);
}

bool Table::setOrder(std::string_view tag) {
    requireOpen();
    if (!ix_) return false;
    const int o = ix_->findOrder(tag);
    if (o < 0) {
        error_ = fileNameOf(path_) + ": there is no order " + std::string(tag);
        return false;
    }
    ix_->selectOrder(o);
    return true;
}

bool Table::setOrder(int order) {
    requireOpen();
    // Record order can be chosen even on a table that has no index object.
    if (order == 0) {
        if (ix_) ix_->selectOrder(0);
        return true;
    }
    if (!ix_ || order < 0 || order > ix_->orderCount()) {
        error_ = fileNameOf(path_) + ": there is no order " + std::to_string(order);
        return false;
    }
    ix_->selectOrder(order);
    return true;
}

int Table::order() const { return ix_ ? ix_->order() : 0; }
int Table::orderCount() const { return ix_ ? ix_->orderCount() : 0; }
OrderInfo Table::orderInfo() const { return orderInfo(order()); }

// Hands out a copy, which the caller can move without moving the table. In record order there is
// none.
std::optional<CdxCursor> Table::orderCursor() const {
    const detail::IndexTag* tag = ix_ ? ix_->current() : nullptr;
    if (!tag || !tag->cursor) return std::nullopt;
    return *tag->cursor;
}
std::optional<CdxBag::Lock> Table::lockOrderForRead() {
    detail::IndexTag* tag = ix_ ? ix_->current() : nullptr;
    if (!tag || !tag->cursor) return std::nullopt;
    return ix_->bagOf(*tag).lockForRead();
}

OrderInfo Table::orderInfo(int order) const { return ix_ ? ix_->info(order) : OrderInfo{}; }

Value Table::orderKeyValue() {
    requireOpen();
    if (!ordered()) throw Error(fileNameOf(path_) + ": no order is set");
    // The value is evaluated from the record, not decoded from the index entry.
    return ix_->current()->key.eval(currentView());
}

bool Table::orderDescending() const { return ordered() && ix_->current()->desc; }

void Table::setOrderDescending(bool descending) {
    if (!ordered()) return;
    detail::IndexTag& t = *ix_->current();
    t.desc = descending;
    // This both turns the cursor round and swaps the ends of its scope. The table stays on its
    // record.
    ix_->applyScopes(t);
}

// No value opens the top end again. The table does not move, so its current record may lie outside
// the new scope until the next move.
void Table::setScopeTop(std::optional<Value> v) {
    requireOpen();
    if (!ordered()) throw Error(fileNameOf(path_) + ": a scope needs an order");
    detail::IndexTag& t = *ix_->current();
    if (v) ix_->seekKey(t, *v);  // type check
    t.top = std::move(v);
    ix_->applyScopes(t);
}

void Table::setScopeBottom(std::optional<Value> v) {
    requireOpen();
    if (!ordered()) throw Error(fileNameOf(path_) + ": a scope needs an order");
    detail::IndexTag& t = *ix_->current();
    // Encoded only for the error it throws, so a value of the wrong type leaves the old bottom in
    // place.
    if (v) ix_->seekKey(t, *v);
    t.bottom = std::move(v);
    ix_->applyScopes(t);
}

std::optional<Value> Table::scopeTop() const { return ordered() ? ix_->current()->top : std::nullopt; }
std::optional<Value> Table::scopeBottom() const { return ordered() ? ix_->current()->bottom : std::nullopt; }

uint64_t Table::orderKeyCount() {
    requireOpen();
    flushRecord();
    // index() is used because counting in record order under filters runs there too, even when no
    // bag was ever attached.
    return index().keyCount();
}

bool Table::seek(const Value& v, bool soft) {
    requireOpen();
    if (!ordered()) throw Error(fileNameOf(path_) + ": seek needs an order");
    ix_->seekKey(*ix_->current(), v);  // a value of the wrong type fails before anything moves
    leaveRecord();
    bof_ = false;
    bool f = ix_->seek(v, soft);
    // Children follow after a failed seek as well, since that has also moved this table.
    afterMove();
    return f;
}

bool Table::found() const { return ix_ && ix_->found; }

std::vector<std::string> Table::checkIndexes() {
    requireOpen();
    flushRecord();
    flushStorage();
    return ix_ ? ix_->check() : std::vector<std::string>{};
}

// ---- Table: filters, locate, eval, relations ---------------------------------------------------

void Table::setFilter(std::string_view text) {
    requireOpen();
    index().setFilter(text);
}

void Table::clearFilter() {
    if (ix_) ix_->clearFilter();
}

const std::string& Table::filterText() const {
    // The result is a reference, so the empty text must outlive the call.
    static const std::string none;
    return ix_ ? ix_->filterText() : none;
}

void Table::setRecordFilter(std::vector<uint32_t> recnos) {
    requireOpen();
    index().setRecordFilter(std::move(recnos));
    // The current record may be one the new filter leaves out, so the table goes to the first that
    // shows.
    goTop();
}

void Table::clearRecordFilter() {
    if (ix_) ix_->clearRecordFilter();
}

bool Table::hasRecordFilter() const { return ix_ && ix_->hasRecordFilter(); }

bool Table::locate(std::string_view condition) {
    requireOpen();
    Expr e = Expr::compile(condition, layout());
    if (e.type() != 'L')
        throw ExprError("the condition \"" + std::string(condition) + "\" is not a logical expression", 0);
    // Kept in the index object so that continueLocate can go on with the same condition.
    index().locateCond = std::move(e);
    goTop();
    for (; !eof_; skip(1))
        if (ix_->locateCond.evalBool(currentView())) return ix_->found = true;
    return ix_->found = false;
}

bool Table::continueLocate() {
    requireOpen();
    if (!ix_ || ix_->locateCond.empty()) throw Error(fileNameOf(path_) + ": continue without a locate");
    // Steps before it tests, or the record found last time would match again.
    while (!eof_ && skip(1))
        if (ix_->locateCond.evalBool(currentView())) return ix_->found = true;
    return ix_->found = false;
}

Value Table::eval(std::string_view expr) {
    requireOpen();
    return Expr::compile(expr, layout()).eval(currentView());
}

void Table::setRelation(Table& child, std::string_view keyExpr, bool selective) {
    requireOpen();
    if (&child == this) throw Error(fileNameOf(path_) + ": a table cannot follow itself");
    if (!child.used()) throw Error(fileNameOf(path_) + ": the related table is not open");
    // Compiled against this table's layout, as the key is evaluated on the parent. It happens
    // before either list changes, so a bad expression leaves no half-made relation.
    detail::Relation r{&child, Expr::compile(keyExpr, layout()), selective};
    index().children.push_back(std::move(r));
    // The link is recorded on both sides as plain pointers that own nothing; clearRelations
    // removes it from both.
    child.index().parents.push_back(this);
    ix_->followParent(*this, ix_->children.back());
}

void Table::clearRelations() {
    if (!ix_) return;
    for (detail::Relation& r : ix_->children) {
        if (!r.child->ix_) continue;
        std::erase(r.child->ix_->parents, this);
        // The selective relation narrowed the child's order to one key, so both scopes are opened
        // again on the order the child has now.
        if (r.selective && r.child->ordered()) {
            detail::IndexTag& t = *r.child->ix_->current();
            t.top.reset();
            t.bottom.reset();
            r.child->ix_->applyScopes(t);
        }
    }
    ix_->children.clear();
}

void Table::afterMove() {
    // With A driving B and B driving A, a move of A moves B, whose own afterMove moves A again.
    // That inner call finds following set and returns, which ends the cycle.
    if (!ix_ || ix_->children.empty() || ix_->following) return;
    ix_->following = true;
    // Clears the flag even when a child's move throws; left set, it would stop this table's
    // relations from being followed again.
    struct Reset {
        detail::TableIndex* ix;
        ~Reset() { ix->following = false; }
    } reset{ix_.get()};
    for (const detail::Relation& r : ix_->children) ix_->followParent(*this, r);
}

}  // namespace xb
