/*
 * Keeps a table wholly in memory, with each record held as one byte string in the table file's
 * record layout, so fields, filters and order keys are computed by the same expression engine.
 * Movement by position runs over a cached list of the record numbers that show, filtered and
 * sorted. Changes to data, filter or order only mark that list stale, and the next use rebuilds
 * it. The position is a record number with end and begin flags; at end of file reads come from a
 * blank record and writes are refused. Observers hear of a change after the state is updated,
 * unless notification is suspended.
 */
#include "winlib/barrayserver.h"

#include <algorithm>
#include <cstring>

#include "xbase/codec.h"
#include "xbase/dbf.h"
#include "xbase/settings.h"

using winlib::fieldBytes;
using winlib::fieldText;

// Memo texts live beside the records; a record's memo field holds the number of its text.
class BARRAYSERVER::Memo : public xb::MemoReader {
public:
    // Text numbers start at 1, so number 3 reads texts[2]. Zero, an undecodable pointer or a
    // number past the list reads as an empty text.
    std::string readMemo(std::string_view pointer) const override {
        const std::optional<uint32_t> n = xb::decodeMemoPointer(pointer);
        return n && *n > 0 && *n <= texts.size() ? texts[*n - 1] : std::string();
    }
    // Grows until CLOSE. Deleting a record does not remove its text, because removing one would
    // shift the numbers stored in other records.
    std::vector<std::string> texts;
};

// When the layout is refused, the reason stays in status_ and the server is never opened; the
// methods that test open_ then refuse their work.
BARRAYSERVER::BARRAYSERVER(const std::vector<Field>& fields, const QString& name)
    : name_(name.toUpper()), memo_(std::make_unique<Memo>()) {
    std::vector<xb::FieldDesc> descs;
    for (const Field& f : fields) {
        xb::FieldDesc d;
        d.name = f.name.toUpper().toStdString();
        d.type = f.type;
        // Dates, logicals and memo pointers have fixed widths whatever the caller asked for. Other
        // widths are forced into 1 to 254, so 0 becomes 1 and 300 becomes 254, which also keeps
        // the cast to one byte from wrapping.
        d.width = uint8_t(f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.type == 'M' ? 10 : std::clamp(f.width, 1, 254));
        d.decimals = uint8_t(f.type == 'N' ? std::clamp(f.decimals, 0, 15) : 0);
        descs.push_back(d);
    }
    try {
        layout_ = xb::checkedLayout(descs);
        open_ = true;
    } catch (const xb::Error& e) {
        status_ = QString::fromStdString(e.what());
        return;
    }
    // The first byte is the deletion mark, and a blank there means not deleted. This record is the
    // start of each appended one and stands in for a missing record in viewOf.
    blank_.assign(layout_.recordLength(), ' ');
}

BARRAYSERVER::~BARRAYSERVER() { observers_->gone(); }

bool BARRAYSERVER::fail(const QString& why) {
    status_ = why;
    return false;
}

// A second call does nothing. The open flag falls first and the notification comes last, so an
// observer that calls back finds a closed, empty server at end of file.
void BARRAYSERVER::CLOSE() {
    if (!open_) return;
    open_ = false;
    records_.clear();
    memo_->texts.clear();
    orders_.clear();
    order_ = 0;
    filter_.reset();
    filterText_.clear();
    fieldExprs_.clear();
    changed();
    setEof();
    NOTIFY(DBSERVER::NOTIFYFILECHANGE);
}

// ---- fields ------------------------------------------------------------------------------------

QString BARRAYSERVER::FIELDNAME(int pos) const {
    return pos >= 1 && pos <= FCOUNT() ? QString::fromStdString(layout_.field(std::size_t(pos) - 1).name) : QString();
}

int BARRAYSERVER::FIELDPOS(const QString& name) const { return layout_.find(name.trimmed().toStdString()) + 1; }

char BARRAYSERVER::fieldType(int pos) const {
    return pos >= 1 && pos <= FCOUNT() ? layout_.field(std::size_t(pos) - 1).type : 0;
}

int BARRAYSERVER::fieldWidth(int pos) const {
    return pos >= 1 && pos <= FCOUNT() ? layout_.field(std::size_t(pos) - 1).width : 0;
}

int BARRAYSERVER::fieldDecimals(int pos) const {
    return pos >= 1 && pos <= FCOUNT() ? layout_.field(std::size_t(pos) - 1).decimals : 0;
}

// A number outside the records gives the blank record with number 0, which is how reads at end of
// file yield blank values. The view points into the stored bytes, so use it at once and do not
// keep it across a change of the records.
xb::RecordView BARRAYSERVER::viewOf(int recno) const {
    const bool real = recno >= 1 && recno <= RECCOUNT();
    return {&layout_, real ? records_[std::size_t(recno) - 1].data() : blank_.data(), uint32_t(real ? recno : 0),
            memo_.get()};
}

QVariant BARRAYSERVER::decode(int recno, int pos) const {
    if (!open_ || pos < 1 || pos > FCOUNT()) return {};
    if (fieldExprs_.size() != layout_.fieldCount()) fieldExprs_.assign(layout_.fieldCount(), std::nullopt);
    std::optional<xb::Expr>& e = fieldExprs_[std::size_t(pos) - 1];
    // A field is read by evaluating its own name as an expression, compiled at the first read of
    // that position and reused for all records.
    if (!e) e = xb::Expr::compile(layout_.field(std::size_t(pos) - 1).name, layout_);
    return winlib::fromXbValue(e->eval(viewOf(recno)));
}

QVariant BARRAYSERVER::FIELDGET(int pos) const { return decode(eof_ ? 0 : recno_, pos); }

// Writes straight into the bytes of the current record. On success the value is read back, so the
// caller gets it as stored; on failure the result is invalid and status_ holds the reason.
QVariant BARRAYSERVER::FIELDPUT(int pos, const QVariant& value) {
    if (!open_) return fail(QStringLiteral("the server is closed")), QVariant();
    if (pos < 1 || pos > FCOUNT()) return fail(QStringLiteral("no field %1").arg(pos)), QVariant();
    if (eof_) return fail(QStringLiteral("no current record to write")), QVariant();
    const xb::FieldDesc& f = layout_.field(std::size_t(pos) - 1);
    char* dst = records_[std::size_t(recno_) - 1].data() + f.offset;
    const bool blank = !value.isValid() || value.isNull();
    switch (f.type) {
        case 'C': xb::encodeChar(dst, f.width, blank ? std::string() : fieldBytes(value.toString())); break;
        case 'M': {
            // A memo that already has a number is overwritten in place. Otherwise a slot is
            // appended and its number stored: with two texts present the new one gets number 3 and
            // lies in texts[2].
            std::optional<uint32_t> n = xb::decodeMemoPointer(std::string_view(dst, f.width));
            if (!n || *n == 0) {
                memo_->texts.emplace_back();
                n = uint32_t(memo_->texts.size());
                xb::encodeMemoPointer(dst, *n);
            }
            memo_->texts[*n - 1] = blank ? std::string() : fieldBytes(value.toString());
            break;
        }
        case 'N': {
            // A null number is stored as blanks, not as 0.
            if (blank) {
                std::memset(dst, ' ', f.width);
                break;
            }
            bool isNumber = false;
            const double d = value.toDouble(&isNumber);
            // The type test is needed because QVariant converts a logical to 1 or 0 and reports
            // success.
            if (!isNumber || value.typeId() == QMetaType::Bool) return fail(QStringLiteral("not a number")), QVariant();
            const std::optional<std::string> text = xb::formatNumber(d, f.width, f.decimals);
            // Checked before the copy, so a number too large for the field leaves the old contents
            // untouched.
            if (!text) return fail(QStringLiteral("%1 does not fit field %2").arg(d).arg(FIELDNAME(pos))), QVariant();
            std::memcpy(dst, text->data(), f.width);
            break;
        }
        case 'D': {
            xb::JulianDay jd = 0;
            // An invalid date or a text that does not parse becomes day 0. It does not fail the
            // call, and the field's former date is replaced.
            if (value.typeId() == QMetaType::QDate)
                jd = value.toDate().isValid() ? xb::JulianDay(value.toDate().toJulianDay()) : 0;
            else if (!blank) jd = xb::parseDtos(fieldBytes(value.toString())).value_or(0);
            xb::encodeDate(dst, jd);
            break;
        }
        // A null value converts to false, so a logical field holds F after it, not a blank.
        default: *dst = value.toBool() ? 'T' : 'F'; break;
    }
    status_.clear();
    // The filter or the order key may depend on this field, so the list of showing records can no
    // longer be relied on.
    changed();
    NOTIFY(DBSERVER::NOTIFYFIELDCHANGE);
    return FIELDGET(pos);
}

// ---- records -----------------------------------------------------------------------------------

bool BARRAYSERVER::APPEND() {
    if (!open_) return fail(QStringLiteral("the server is closed"));
    records_.push_back(blank_);
    // The new record becomes current even when the filter hides it. It goes at the end, so
    // existing record numbers stay valid.
    recno_ = RECCOUNT();
    eof_ = bof_ = false;
    changed();
    NOTIFY(DBSERVER::NOTIFYAPPEND);
    return true;
}

bool BARRAYSERVER::DELETE() {
    if (!open_ || eof_) return fail(QStringLiteral("no current record to delete"));
    // Only the mark is set. The record keeps its number and contents and stays current, so RECALL
    // can undo it.
    records_[std::size_t(recno_) - 1][0] = '*';
    changed();
    NOTIFY(DBSERVER::NOTIFYDELETE);
    return true;
}

bool BARRAYSERVER::RECALL() {
    if (!open_ || eof_) return fail(QStringLiteral("no current record to recall"));
    records_[std::size_t(recno_) - 1][0] = ' ';
    changed();
    // Recalling is announced with the same code as deleting; an observer has to ask DELETED()
    // which of the two happened.
    NOTIFY(DBSERVER::NOTIFYDELETE);
    return true;
}

bool BARRAYSERVER::DELETED() const { return !eof_ && records_[std::size_t(recno_) - 1][0] == '*'; }

// There is no file to write to, so a commit only tells the observers.
bool BARRAYSERVER::COMMIT() {
    if (!open_) return fail(QStringLiteral("the server is closed"));
    NOTIFY(DBSERVER::NOTIFYCOMMIT);
    return true;
}

// ---- the records that show ---------------------------------------------------------------------

bool BARRAYSERVER::shows(int recno) const {
    const std::string& r = records_[std::size_t(recno) - 1];
    // Tested ahead of the filter, so no condition is evaluated for a record that is hidden anyway.
    if (xb::settings().deletedHidden && r[0] == '*') return false;
    if (!filter_) return true;
    try {
        return filter_->evalBool(viewOf(recno));
    } catch (const xb::Error&) {
        // A record for which the condition cannot be computed is treated as not matching.
        return false;
    }
}

void BARRAYSERVER::changed() { viewValid_ = false; }

// Rebuilds the list only when stale. With keys B, A, A in records 1 to 3 the ascending list is 2,
// 3, 1 and the descending one 1, 3, 2. The reference is to the cache itself, so its contents
// change with the next rebuild.
const std::vector<int>& BARRAYSERVER::view() {
    if (viewValid_) return view_;
    view_.clear();
    for (int r = 1; r <= RECCOUNT(); ++r)
        if (shows(r)) view_.push_back(r);
    if (order_ > 0) {
        const Order& o = orders_[std::size_t(order_) - 1];
        // Indexed by record number less one, not by place in the list, so the sort can look keys
        // up directly; hidden records leave their slot empty.
        std::vector<std::string> keys(records_.size());
        for (int r : view_) {
            try {
                o.key.evalKey(viewOf(r), keys[std::size_t(r) - 1]);
            } catch (const xb::Error&) {
                // A key that cannot be computed sorts first.
            }
        }
        // Ties keep record order, as in an index; descending walks the same order backwards.
        std::stable_sort(view_.begin(), view_.end(),
                         [&](int a, int b) { return keys[std::size_t(a) - 1] < keys[std::size_t(b) - 1]; });
        if (o.descending) std::reverse(view_.begin(), view_.end());
    }
    // The inverse of the list, from record to place, with -1 for a record that does not show. SKIP
    // uses it to find where it stands without searching.
    place_.assign(records_.size(), -1);
    for (std::size_t i = 0; i < view_.size(); ++i) place_[std::size_t(view_[i]) - 1] = int(i);
    viewValid_ = true;
    return view_;
}

std::vector<int> BARRAYSERVER::recordNumbers() { return open_ ? view() : std::vector<int>(); }

void BARRAYSERVER::setEof() {
    // One past the last record, so recno_ must not index records_ while eof_ is set.
    recno_ = RECCOUNT() + 1;
    eof_ = true;
}

// Takes a place in the list, counted from 0, not a record number. Any place outside it, also a
// negative one, ends at end of file. The begin flag and the notification are left to the callers.
bool BARRAYSERVER::land(int index) {
    const std::vector<int>& v = view();
    if (index < 0 || index >= int(v.size())) {
        setEof();
        return false;
    }
    recno_ = v[std::size_t(index)];
    eof_ = false;
    return true;
}

bool BARRAYSERVER::GOTOP() {
    if (!open_) return false;
    bof_ = false;
    const bool ok = land(0);
    // When no record shows, both the begin and the end flag are set.
    bof_ = !ok;
    NOTIFY(DBSERVER::NOTIFYRECORDCHANGE);
    return ok;
}

bool BARRAYSERVER::GOBOTTOM() {
    if (!open_) return false;
    // An empty list gives place -1, which land turns into end of file.
    const bool ok = land(int(view().size()) - 1);
    bof_ = !ok;
    NOTIFY(DBSERVER::NOTIFYRECORDCHANGE);
    return ok;
}

bool BARRAYSERVER::moveQuietly(int recno) {
    if (!open_) return false;
    bof_ = false;
    if (recno < 1 || recno > RECCOUNT()) {
        setEof();
        return false;
    }
    recno_ = recno;  // like a table, even onto a record that does not show
    eof_ = false;
    return true;
}

bool BARRAYSERVER::GOTO(int recno) {
    if (!open_) return false;
    const bool ok = moveQuietly(recno);
    // Sent even when the number was out of range, since the position has then moved to end of
    // file.
    NOTIFY(DBSERVER::NOTIFYRECORDCHANGE);
    return ok;
}

bool BARRAYSERVER::SKIP(int count) {
    if (!open_) return false;
    // Must come before place_ is read, because that table is brought up to date by the same
    // rebuild.
    const std::vector<int>& v = view();
    bool ok = true;
    if (count != 0) {
        int at;
        if (eof_) at = int(v.size());
        else if (place_[std::size_t(recno_) - 1] >= 0) at = place_[std::size_t(recno_) - 1];
        else at = count > 0 ? -1 : int(v.size());  // on a record that does not show: from the edge
        // With records 4, 7, 9 showing and 7 current, at is 1: a skip of 1 lands on 9, a skip of 2
        // reaches end of file. From end of file at is 3, so a skip of -1 lands on 9. From a hidden
        // record, 1 goes to the first and -1 to the last.
        const int target = at + count;
        bof_ = false;
        if (target < 0) {
            ok = false;
            // Moving before the start stops on the first showing record with the begin flag set,
            // and still returns false.
            land(0);
            bof_ = true;
        } else {
            ok = land(target);
        }
    }
    NOTIFY(DBSERVER::NOTIFYRECORDCHANGE);
    return ok;
}

// ---- filters and orders ------------------------------------------------------------------------

bool BARRAYSERVER::SETFILTER(const QString& condition) {
    if (!open_) return fail(QStringLiteral("the server is closed"));
    try {
        // Compiled into a local first, so a condition that is refused leaves the former filter in
        // force. The current record is not moved, even if the new filter hides it.
        xb::Expr e = xb::Expr::compile(fieldBytes(condition), layout_, name_.toStdString());
        if (e.type() != 'L') return fail(QStringLiteral("the filter is not a condition"));
        filter_ = std::move(e);
    } catch (const xb::Error& e) {
        return fail(QString::fromStdString(e.what()));
    }
    filterText_ = condition;
    status_.clear();
    changed();
    NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    return true;
}

bool BARRAYSERVER::CLEARFILTER() {
    if (!open_) return fail(QStringLiteral("the server is closed"));
    filter_.reset();
    filterText_.clear();
    changed();
    NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    return true;
}

bool BARRAYSERVER::CREATEORDER(const QString& name, const QString& key, bool descending) {
    if (!open_) return fail(QStringLiteral("the server is closed"));
    try {
        Order o{name.toUpper(), xb::Expr::compile(fieldBytes(key), layout_, name_.toStdString()), descending};
        auto same = std::find_if(orders_.begin(), orders_.end(), [&](const Order& x) { return x.name == o.name; });
        // An order of the same name is replaced in its slot, so the numbers of the other orders do
        // not shift. Either way the created order becomes the active one.
        if (same != orders_.end()) {
            *same = std::move(o);
            order_ = int(same - orders_.begin()) + 1;
        } else {
            orders_.push_back(std::move(o));
            order_ = int(orders_.size());
        }
    } catch (const xb::Error& e) {
        return fail(QString::fromStdString(e.what()));
    }
    status_.clear();
    changed();
    NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    return true;
}

bool BARRAYSERVER::SETORDER(const QString& name) {
    const QString n = name.trimmed().toUpper();
    for (std::size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].name == n) return SETORDER(int(i) + 1);
    return fail(QStringLiteral("no order ") + name);
}

// Orders count from 1; 0 returns to plain record order. The current record stays where it is.
bool BARRAYSERVER::SETORDER(int order) {
    if (!open_ || order < 0 || order > int(orders_.size())) return fail(QStringLiteral("no order %1").arg(order));
    order_ = order;
    changed();
    NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    return true;
}

// At end of file the expression sees the blank record. A text that does not compile or evaluate
// gives an invalid value and leaves status_ alone.
QVariant BARRAYSERVER::EVAL(const QString& expression) const {
    if (!open_) return {};
    try {
        return winlib::fromXbValue(
            xb::Expr::compile(fieldBytes(expression), layout_, name_.toStdString()).eval(viewOf(eof_ ? 0 : recno_)));
    } catch (const xb::Error&) {
        return {};
    }
}

// ---- as a grid's source ------------------------------------------------------------------------

std::vector<QVariant> BARRAYSERVER::peekFields(int recno, const std::vector<int>& positions) {
    // Has one entry for each requested position whatever happens; those that cannot be read stay
    // invalid.
    std::vector<QVariant> out(positions.size());
    if (!open_ || recno < 1 || recno > RECCOUNT()) return out;
    for (std::size_t i = 0; i < positions.size(); ++i) out[i] = decode(recno, positions[i]);
    return out;
}

winlib::GridSource::RecordExpression BARRAYSERVER::compileExpression(const QString& text, QString* error) {
    if (!open_) {
        if (error) *error = QStringLiteral("the server is closed");
        return {};
    }
    std::shared_ptr<xb::Expr> expr;
    try {
        expr = std::make_shared<xb::Expr>(xb::Expr::compile(fieldBytes(text), layout_, name_.toStdString()));
    } catch (const xb::Error& e) {
        if (error) *error = QString::fromStdString(e.what());
        return {};
    }
    // Copies of the returned function share one compiled expression. It holds a bare pointer to
    // this server and must not be called after the server is destroyed; after CLOSE it only
    // returns invalid values.
    return [this, expr](int recno) -> QVariant {
        if (!open_ || recno < 1 || recno > RECCOUNT()) return {};
        try {
            return winlib::fromXbValue(expr->eval(viewOf(recno)));
        } catch (const xb::Error&) {
            return {};
        }
    };
}

// The commit runs only when FIELDPUT gave back a valid value, so observers hear the field change
// first and then the commit.
bool BARRAYSERVER::writeField(int pos, const QVariant& value) { return FIELDPUT(pos, value).isValid() && COMMIT(); }

void BARRAYSERVER::NOTIFY(DBSERVER::Notification what) {
    // A notification that arrives during suspension is dropped here, not kept for later.
    if (suspended_ > 0) return;
    observers_->notify(what);
}

winlib::Observation BARRAYSERVER::addObserver(Observer observer, Gone gone) {
    return observers_->add(std::move(observer), std::move(gone));
}
