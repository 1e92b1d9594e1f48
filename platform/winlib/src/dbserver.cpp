/*
 * Presents one xb::Table to Qt code as a data server: values cross as QVariant, text as cp1252
 * bytes on the table's side. Most operations run inside guarded, which turns a closed table or an
 * xb::Error into a status and a false result. Changes and moves then go out to observers through
 * NOTIFY. Relations are kept twice, as children_ and parent_ here and as relations inside the
 * table, and applyRelations rebuilds the table's side from children_. Field specs, index bags and
 * the order are set only after OPENTABLE has succeeded, and CLOSE undoes the relations before it
 * closes the table.
 */
#include "winlib/dbserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "xbase/codec.h"
#include "xbase/settings.h"

namespace {

// A number with a field's fixed decimals of 0 is a whole number; other numbers stay doubles.
QVariant numberVariant(double v, int decimals) {
    // Doubles hold every whole number up to 2^53, about 9.007e15, so below this limit the step to
    // qlonglong is exact. 11.6 with 0 decimals becomes 12, while 11.6 with 1 decimal stays a
    // double. NaN and infinity fail the comparison and never reach llround.
    if (decimals == 0 && std::fabs(v) < 9.0e15) return QVariant(qlonglong(std::llround(v)));
    return QVariant(v);
}

// Day 0 is the empty date. It becomes an invalid QDate inside a variant that still has the date
// type, so toXbValue can turn it back into day 0 through julianOf.
QVariant dateVariant(xb::JulianDay jd) { return jd == 0 ? QVariant(QDate()) : QVariant(QDate::fromJulianDay(jd)); }

xb::JulianDay julianOf(const QDate& d) { return d.isValid() ? xb::JulianDay(d.toJulianDay()) : 0; }

}  // namespace

namespace winlib {

QString fieldText(std::string_view bytes) { return QString::fromStdString(xb::cp1252ToUtf8(bytes)); }

std::string fieldBytes(const QString& text, bool* lossy) {
    const QByteArray utf8 = text.toUtf8();
    return xb::utf8ToCp1252(std::string_view(utf8.constData(), std::size_t(utf8.size())), lossy);
}

QVariant fromXbValue(const xb::Value& v) {
    switch (v.type) {
        case 'C': return fieldText(v.str);
        case 'N': return numberVariant(v.num, v.decimals);
        case 'D': return dateVariant(v.date);
        // Any type other than C, N and D is read as a logical.
        default: return QVariant(v.log);
    }
}

// Goes by the type the variant holds, not by what it could be converted to. A QString is encoded
// to cp1252, a QByteArray passes byte for byte, and the number types all become doubles. A type
// not listed gives nullopt, which SEEK and setORDERSCOPE report as a status.
std::optional<xb::Value> toXbValue(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::QString: return xb::Value::character(fieldBytes(v.toString()));
        case QMetaType::QByteArray: return xb::Value::character(v.toByteArray().toStdString());
        case QMetaType::Bool: return xb::Value::logical(v.toBool());
        case QMetaType::QDate: return xb::Value::ofDate(julianOf(v.toDate()));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Float:
        case QMetaType::Double: return xb::Value::number(v.toDouble());
        default: return std::nullopt;
    }
}

}  // namespace winlib

using winlib::fieldBytes;
using winlib::fieldText;

const ::HYPERLABEL& DATAFIELD::HYPERLABEL() const {
    // The result is a reference, so a field without a spec needs a label that outlives the call.
    static const ::HYPERLABEL none;
    return spec_ ? spec_->HYPERLABEL() : none;
}

// ---- construction ------------------------------------------------------------------------------

DBSERVER::FieldList DBSERVER::fieldList(std::initializer_list<FieldBinding> fields) {
    FieldList list;
    list.reserve(fields.size());
    for (const FieldBinding& f : fields) {
        const QString name = QString::fromLatin1(f.name);
        list.push_back({name, name, f.make()});
    }
    return list;
}

DBSERVER::DBSERVER() = default;

// Opens a file directly. Unlike INIT it calls neither PREINIT nor POSTINIT, reads no FIELDDESC or
// INDEXLIST and does not go to the top itself. Without a given mode the exclusiveDefault setting
// decides.
DBSERVER::DBSERVER(const QString& file, std::optional<bool> shared, bool readOnly, const QVariant& driver) {
    LSHAREDMODE = shared ? *shared : !xb::settings().exclusiveDefault;
    LREADONLYMODE = readOnly;
    XDRIVER = driver;
    const QFileInfo fi(file);
    CNAME = fi.fileName();
    OPENTABLE(file, *LSHAREDMODE, LREADONLYMODE, XDRIVER);
    label_ = ::HYPERLABEL(fi.completeBaseName().toUpper());
    // One empty slot for each field: DATAFIELD returns null until SETDATAFIELD fills the slot.
    if (USED()) fields_.assign(std::size_t(FCOUNT()), std::nullopt);
}

DBSERVER::~DBSERVER() {
    observers_->gone();  // a bound grid lets go of the server before it closes
    CLOSE();
}

void DBSERVER::INIT(const ::HYPERLABEL& label, const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                    const QVariant& driver) {
    // The variants count only when they hold the expected type; otherwise the value the server
    // already has stays in force.
    if (shared.typeId() == QMetaType::Bool) LSHAREDMODE = shared.toBool();
    else if (!LSHAREDMODE) LSHAREDMODE = !xb::settings().exclusiveDefault;
    if (readOnly.typeId() == QMetaType::Bool) LREADONLYMODE = readOnly.toBool();
    if (driver.typeId() == QMetaType::QString || driver.typeId() == QMetaType::QStringList) XDRIVER = driver;
    // Runs before the path is worked out and the table opened, so it can still change CNAME,
    // CDBFPATH and the modes. LSHAREDMODE must keep a value, since it is dereferenced for
    // OPENTABLE.
    PREINIT();

    QString path;
    if (file.typeId() == QMetaType::QString) {
        // A name without folder is taken from the current folder, a folder alone names CNAME in it.
        QString given = file.toString();
        // With CNAME "orders.dbf", "data/" becomes "data/orders.dbf", and an empty text means
        // orders.dbf in the current folder. A variant that is no text takes the other branch and
        // uses CDBFPATH.
        if (given.isEmpty() || given.endsWith(u'/') || given.endsWith(u'\\')) given += CNAME;
        const QFileInfo completed(QDir::current(), given);
        path = completed.absoluteFilePath();
        // CDBFPATH and CNAME are replaced only when the caller names another file than they do
        // together; otherwise they keep the form they were given in.
        if (path != QFileInfo(QDir::current(), CDBFPATH + CNAME).absoluteFilePath()) {
            CDBFPATH = completed.absolutePath() + u'/';
            CNAME = completed.fileName();
        }
    } else {
        path = CDBFPATH + CNAME;  // an empty folder: the table layer's default folder
    }
    OPENTABLE(path, *LSHAREDMODE, LREADONLYMODE, XDRIVER);
    label_ = label;
    if (!USED()) {
        // POSTINIT is called after a failed open too, so code in it cannot take an open table for
        // granted.
        POSTINIT();
        return;
    }

    fields_.assign(std::size_t(FCOUNT()), std::nullopt);
    for (const FieldDescEntry& e : FIELDDESC()) {
        const int pos = FIELDPOS(e.name);
        // A described field that the table does not have gets position 0 and is passed over.
        if (pos > 0) SETDATAFIELD(pos, ::DATAFIELD(e.symbol, e.spec));
    }

    // Only a file of exactly the bag's name is attached: no extension is added here.
    bool attached = false;
    const QString folder = CDBFPATH.isEmpty() ? QString::fromStdString(xb::settings().defaultFolder) : CDBFPATH;
    for (const IndexBag& bag : INDEXLIST()) {
        const QString name = bag.folder.isEmpty() ? bag.file : bag.folder + bag.file;
        // A relative bag name is taken from CDBFPATH, or from the default folder when that is
        // empty: "data/" and "orders.cdx" give "data/orders.cdx". An absolute name is used as it
        // stands.
        const QString where = folder.isEmpty() || QFileInfo(name).isAbsolute() ? name : QDir(folder).filePath(name);
        if (xb::fileExists(xb::resolvePath(QFile::encodeName(where).toStdString()))) attached = SETINDEX(where);
    }
    if (attached && NORDER > 0) SETORDER(NORDER);
    // Which record is first depends on the active order, so this follows SETORDER.
    GOTOP();
    POSTINIT();
}

void DBSERVER::OPENTABLE(const QString& file, bool shared, bool readOnly, const QVariant&) {
    // One driver serves every table: the FoxPro kind (DBF, FPT, CDX).
    xb::OpenOptions o;
    o.mode = shared ? xb::OpenMode::Shared : xb::OpenMode::Exclusive;
    o.readOnly = readOnly;
    clearStatus();
    if (!table_.open(QFile::encodeName(file).toStdString(), o))
        setStatus("INIT", QString::fromStdString(table_.errorMessage()));
    // The concurrency mode may have been chosen before the table was opened, so each open hands it
    // to the table again.
    table_.setAutoLock(concurrency_ != ccNone);
}

// ---- state -------------------------------------------------------------------------------------

void DBSERVER::setStatus(const QString& operation, const QString& message) {
    status_ = ::HYPERLABEL(operation.toUpper(), message, message);
}

// Gives every wrapped call the same error handling. The old status is cleared first, so a status
// found afterwards belongs to this call. The call can fail by returning false, which takes the
// table's message unless a status was set meanwhile, or by throwing xb::Error; other exceptions
// pass through. Results other than success leave the lambda through captured variables.
bool DBSERVER::guarded(const char* operation, const std::function<bool()>& call) {
    if (!requireUsed(operation)) return false;
    clearStatus();
    try {
        const bool ok = call();
        if (!ok && !status_) setStatus(QString::fromLatin1(operation), QString::fromStdString(table_.errorMessage()));
        return ok;
    } catch (const xb::Error& e) {
        setStatus(QString::fromLatin1(operation), QString::fromStdString(e.what()));
        return false;
    }
}

bool DBSERVER::requireUsed(const char* operation) {
    if (table_.used()) return true;
    setStatus(QString::fromLatin1(operation), QStringLiteral("the table is not open"));
    return false;
}

QString DBSERVER::FILESPEC() const { return QFile::decodeName(QByteArray::fromStdString(table_.path())); }

void DBSERVER::setCONCURRENCYCONTROL(int mode) {
    concurrency_ = mode;
    table_.setAutoLock(mode != ccNone);
}

// ---- fields ------------------------------------------------------------------------------------

int DBSERVER::FCOUNT() const { return table_.used() ? int(table_.fieldCount()) : 0; }

QString DBSERVER::FIELDNAME(int pos) const {
    // Positions count from 1. FCOUNT() is 0 without an open table, so the same range check also
    // covers a closed one.
    if (pos < 1 || pos > FCOUNT()) return {};
    return QString::fromStdString(table_.fieldName(std::size_t(pos)));
}

int DBSERVER::FIELDPOS(const QString& name) const {
    if (!table_.used()) return 0;
    return int(table_.fieldPos(name.toStdString()));
}

QVariant DBSERVER::FIELDGET(const QString& name) const {
    const int pos = FIELDPOS(name);
    if (pos == 0) {
        const_cast<DBSERVER*>(this)->setStatus(QStringLiteral("FIELDGET"), QStringLiteral("no field ") + name);
        return {};
    }
    return FIELDGET(pos);
}

QVariant DBSERVER::FIELDGET(int pos) const {
    // The cast lets a const read record an error. A read that succeeds does not clear an older
    // status, unlike the calls that go through guarded.
    auto* self = const_cast<DBSERVER*>(this);
    if (pos < 1 || pos > FCOUNT()) {
        self->setStatus(QStringLiteral("FIELDGET"), QStringLiteral("no field %1").arg(pos));
        return {};
    }
    const std::size_t p = std::size_t(pos);
    try {
        switch (table_.fieldType(p)) {
            case 'C': return fieldText(table_.getString(p));
            case 'M': return fieldText(table_.getMemo(p));
            case 'N': return numberVariant(table_.getNumber(p), table_.fieldDecimals(p));
            case 'D': return dateVariant(table_.getDate(p));
            default: return QVariant(table_.getLogical(p));
        }
    } catch (const xb::Error& e) {
        self->setStatus(QStringLiteral("FIELDGET"), QString::fromStdString(e.what()));
        return {};
    }
}

QVariant DBSERVER::FIELDPUT(const QString& name, const QVariant& value) {
    const int pos = FIELDPOS(name);
    if (pos == 0) {
        setStatus(QStringLiteral("FIELDPUT"), QStringLiteral("no field ") + name);
        return {};
    }
    return FIELDPUT(pos, value);
}

// Writes by the field's type, then reads the field back, so the caller gets the value as the table
// now holds it rather than the one passed in. An invalid variant means failure, and REPLACE relies
// on that.
QVariant DBSERVER::FIELDPUT(int pos, const QVariant& value) {
    if (pos < 1 || pos > FCOUNT()) {
        setStatus(QStringLiteral("FIELDPUT"), QStringLiteral("no field %1").arg(pos));
        return {};
    }
    const std::size_t p = std::size_t(pos);
    const bool ok = guarded("FIELDPUT", [&] {
        // A null or invalid value empties the field: empty text for C and M, a blank rather than 0
        // for N, day 0 for D.
        const bool blank = !value.isValid() || value.isNull();
        switch (table_.fieldType(p)) {
            case 'C':
            case 'M': table_.putString(p, blank ? std::string() : fieldBytes(value.toString())); break;
            case 'N': {
                if (blank) {
                    table_.putBlank(p);
                    break;
                }
                bool isNumber = false;
                const double d = value.toDouble(&isNumber);
                if (!isNumber || value.typeId() == QMetaType::Bool) throw xb::Error("not a number for a numeric field");
                table_.putNumber(p, d);
                break;
            }
            case 'D':
                // Only a QDate or a blank goes in as a day number; anything else is handed over as
                // text for the table to interpret.
                if (value.typeId() == QMetaType::QDate || blank)
                    table_.putDate(p, blank ? 0 : julianOf(value.toDate()));
                else table_.putText(p, fieldBytes(value.toString()));
                break;
            default: table_.putLogical(p, value.toBool()); break;
        }
        return true;
    });
    if (!ok) return {};
    NOTIFY(NOTIFYFIELDCHANGE);
    return FIELDGET(pos);
}

std::shared_ptr<::FIELDSPEC> DBSERVER::FIELDSPEC(const QString& name) const { return FIELDSPEC(FIELDPOS(name)); }

std::shared_ptr<::FIELDSPEC> DBSERVER::FIELDSPEC(int pos) const {
    const ::DATAFIELD* f = DATAFIELD(pos);
    return f ? f->FIELDSPEC() : nullptr;
}

const ::DATAFIELD* DBSERVER::DATAFIELD(int pos) const {
    // Null means either a position out of range or a field with nothing attached. Otherwise the
    // pointer leads into fields_ itself, so it must not be kept across CLOSE or a new INIT.
    if (pos < 1 || std::size_t(pos) > fields_.size() || !fields_[std::size_t(pos) - 1]) return nullptr;
    return &*fields_[std::size_t(pos) - 1];
}

void DBSERVER::SETDATAFIELD(int pos, const ::DATAFIELD& field) {
    if (pos < 1 || pos > FCOUNT()) return;
    if (fields_.size() < std::size_t(FCOUNT())) fields_.resize(std::size_t(FCOUNT()));
    fields_[std::size_t(pos) - 1] = field;
}

// ---- navigation --------------------------------------------------------------------------------

void DBSERVER::moved() {
    // A move here also moves the tables related to this one, so each direct child has to tell its
    // own observers as well.
    NOTIFY(NOTIFYRECORDCHANGE);
    for (const Relation& r : children_) r.child->NOTIFY(NOTIFYRECORDCHANGE);
}

bool DBSERVER::GOTOP() {
    const bool ok = guarded("GOTOP", [&] { return table_.goTop(); });
    // Sent whatever the result, so observers read the position anew even after a move that
    // reported false. GOBOTTOM, GOTO and SKIP do the same, while SEEK, LOCATE and CONTINUE
    // announce a move only when the call ran without an error.
    moved();
    return ok;
}

bool DBSERVER::GOBOTTOM() {
    const bool ok = guarded("GOBOTTOM", [&] { return table_.goBottom(); });
    moved();
    return ok;
}

bool DBSERVER::GOTO(int recno) {
    // Negative numbers become 0 before the cast, as -1 would otherwise turn into record
    // 4294967295.
    const bool ok = guarded("GOTO", [&] { return table_.goTo(uint32_t(std::max(recno, 0))); });
    moved();
    return ok;
}

bool DBSERVER::SKIP(int count) {
    const bool ok = guarded("SKIP", [&] { return table_.skip(count); });
    moved();
    return ok;
}

int DBSERVER::RECCOUNT() {
    // 0 is the answer for an empty table and for a failed call alike; only the status tells them
    // apart.
    int n = 0;
    guarded("RECCOUNT", [&] {
        n = int(table_.recCount());
        return true;
    });
    return n;
}

bool DBSERVER::SEEK(const QVariant& value, bool soft) {
    const std::optional<xb::Value> v = winlib::toXbValue(value);
    if (!v) {
        setStatus(QStringLiteral("SEEK"), QStringLiteral("no value to seek"));
        return false;
    }
    // A key that is not found is no error: the lambda returns true, no status is set, and the miss
    // travels in found. The move is announced even then, since the search may have left the old
    // record. LOCATE and CONTINUE follow the same pattern.
    bool found = false;
    const bool ok = guarded("SEEK", [&] {
        found = table_.seek(*v, soft);
        return true;
    });
    if (ok) moved();
    return ok && found;
}

bool DBSERVER::LOCATE(const QString& condition) {
    bool found = false;
    const bool ok = guarded("LOCATE", [&] {
        found = table_.locate(fieldBytes(condition));
        return true;
    });
    if (ok) moved();
    return ok && found;
}

bool DBSERVER::CONTINUE() {
    bool found = false;
    const bool ok = guarded("CONTINUE", [&] {
        // The condition is not passed again: the table goes on with the search that LOCATE
        // started.
        found = table_.continueLocate();
        return true;
    });
    if (ok) moved();
    return ok && found;
}

// ---- writing -----------------------------------------------------------------------------------

bool DBSERVER::APPEND(bool releaseLocks) {
    const bool ok = guarded("APPEND", [&] { return table_.append(releaseLocks); });
    // Observers get this one signal for a new record; no record change is sent along with it.
    if (ok) NOTIFY(NOTIFYAPPEND);
    return ok;
}

bool DBSERVER::DELETE() {
    const bool ok = guarded("DELETE", [&] {
        // Thrown inside the lambda, so guarded turns the missing record into a status and
        // deleteRecord is not reached.
        if (table_.eof()) throw xb::Error("no current record to delete");
        table_.deleteRecord();
        return true;
    });
    if (ok) NOTIFY(NOTIFYDELETE);
    return ok;
}

bool DBSERVER::RECALL() {
    const bool ok = guarded("RECALL", [&] {
        if (table_.eof()) throw xb::Error("no current record to recall");
        table_.recall();
        return true;
    });
    // NOTIFYDELETE stands for a change of the deletion mark in either direction, so a recall sends
    // it too.
    if (ok) NOTIFY(NOTIFYDELETE);
    return ok;
}

bool DBSERVER::COMMIT() {
    const bool ok = guarded("COMMIT", [&] {
        table_.commit();
        return true;
    });
    if (ok) NOTIFY(NOTIFYCOMMIT);
    return ok;
}

// Pairs with endCommitBatch. Failures of both appear in the status under COMMIT, and neither sends
// NOTIFYCOMMIT, which comes from COMMIT alone.
bool DBSERVER::beginCommitBatch(bool holdSyncs) {
    return guarded("COMMIT", [&] {
        table_.beginBatch(holdSyncs);
        return true;
    });
}

bool DBSERVER::endCommitBatch() {
    if (!table_.used()) return true;  // the close ended it
    return guarded("COMMIT", [&] {
        table_.endBatch();
        return true;
    });
}

// Emptying a date field still counts as success: FIELDGET then returns a variant holding an
// invalid QDate, and isValid() asks only whether the variant has a type.
bool DBSERVER::REPLACE(const QString& field, const QVariant& value) { return FIELDPUT(field, value).isValid(); }

bool DBSERVER::ZAP() {
    const bool ok = guarded("ZAP", [&] {
        table_.zap();
        return true;
    });
    // Sent after a failure too, so observers read the rows again in whatever state the file was
    // left. PACK does likewise.
    NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

bool DBSERVER::PACK() {
    const bool ok = guarded("PACK", [&] {
        table_.pack();
        return true;
    });
    NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

bool DBSERVER::RLOCK(int recno) {
    // A recno of 0 or less picks the table's call without a record number, here and in UNLOCK.
    return guarded("RLOCK", [&] { return recno <= 0 ? table_.rlock() : table_.rlock(uint32_t(recno)); });
}

bool DBSERVER::UNLOCK(int recno) {
    return guarded("UNLOCK", [&] {
        if (recno <= 0) table_.unlock();
        else table_.unlock(uint32_t(recno));
        return true;
    });
}

// ---- index files and orders --------------------------------------------------------------------

bool DBSERVER::SETINDEX(const QString& bag) {
    return guarded("SETINDEX", [&] { return table_.setIndex(QFile::encodeName(bag).toStdString()); });
}

bool DBSERVER::SETORDER(const QString& tag) {
    // The temporary string lives until the end of the full expression, so the view stays valid
    // while setOrder runs.
    const bool ok = guarded("SETORDER", [&] { return table_.setOrder(std::string_view(tag.toStdString())); });
    if (ok) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

bool DBSERVER::SETORDER(int order) {
    const bool ok = guarded("SETORDER", [&] { return table_.setOrder(order); });
    if (ok) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

QVariant DBSERVER::ORDERINFO(OrderInfoKind kind) const {
    if (!table_.used()) return {};
    auto& t = const_cast<xb::Table&>(table_);
    try {
        const xb::OrderInfo oi = t.orderInfo();
        switch (kind) {
            case DBOI_NAME: return QString::fromStdString(oi.tag);
            case DBOI_NUMBER: return oi.order;
            case DBOI_EXPRESSION: return fieldText(oi.keyExpr);
            case DBOI_CONDITION: return fieldText(oi.forExpr);
            case DBOI_ISCOND: return oi.hasFor;
            // Order 0 means that no order is active, so there is no key to evaluate.
            case DBOI_KEYVAL: return oi.order == 0 ? QVariant() : winlib::fromXbValue(t.orderKeyValue());
            case DBOI_SCOPETOP: return ORDERSCOPE(TOPSCOPE);
            case DBOI_SCOPEBOTTOM: return ORDERSCOPE(BOTTOMSCOPE);
            case DBOI_KEYCOUNT: return qlonglong(t.orderKeyCount());
            case DBOI_ISDESC: return oi.descending;
            case DBOI_BAGNAME: return QFile::decodeName(QByteArray::fromStdString(oi.bag));
            case DBOI_KEYTYPE: return QString(QChar::fromLatin1(oi.keyType));
            case DBOI_KEYSIZE: return oi.keyLen;
        }
    } catch (const xb::Error& e) {
        const_cast<DBSERVER*>(this)->setStatus(QStringLiteral("ORDERINFO"), QString::fromStdString(e.what()));
    }
    // Reached for a kind without a case and after an error; the status is set only for the error.
    return {};
}

QVariant DBSERVER::ORDERSCOPE(Scope which) const {
    if (!table_.used()) return {};
    const std::optional<xb::Value> v = which == TOPSCOPE ? table_.scopeTop() : table_.scopeBottom();
    return v ? winlib::fromXbValue(*v) : QVariant();
}

bool DBSERVER::setORDERSCOPE(Scope which, const QVariant& value) {
    std::optional<xb::Value> v;
    // An invalid value is the way to remove a scope: v stays empty and is passed on like that. A
    // valid value of an unsupported type is refused, so that it does not remove the scope by
    // mistake.
    if (value.isValid()) {
        v = winlib::toXbValue(value);
        if (!v) {
            setStatus(QStringLiteral("ORDERSCOPE"), QStringLiteral("no value for a scope"));
            return false;
        }
    }
    const bool ok = guarded("ORDERSCOPE", [&] {
        if (which == TOPSCOPE) table_.setScopeTop(v);
        else table_.setScopeBottom(v);
        return true;
    });
    // A scope changes which rows are shown, not just the current one, hence the signal for the
    // whole file.
    if (ok) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

qint64 DBSERVER::ORDERKEYCOUNT() {
    qint64 n = 0;
    guarded("ORDERKEYCOUNT", [&] {
        n = qint64(table_.orderKeyCount());
        return true;
    });
    return n;
}

bool DBSERVER::ORDERDESCEND() const { return table_.used() && table_.orderDescending(); }

bool DBSERVER::setORDERDESCEND(bool descending) {
    const bool ok = guarded("ORDERDESCEND", [&] {
        table_.setOrderDescending(descending);
        return true;
    });
    if (ok) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

// ---- filters and expressions -------------------------------------------------------------------

bool DBSERVER::SETFILTER(const QString& expression) {
    const bool ok = guarded("SETFILTER", [&] {
        // The expression goes over in cp1252, the encoding fieldText assumes for stored text, so
        // accented letters in a literal can match the field's bytes.
        table_.setFilter(fieldBytes(expression));
        return true;
    });
    if (ok) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

bool DBSERVER::CLEARFILTER() {
    const bool ok = guarded("CLEARFILTER", [&] {
        table_.clearFilter();
        return true;
    });
    if (ok) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

QString DBSERVER::FILTERTEXT() const { return table_.used() ? fieldText(table_.filterText()) : QString(); }

QVariant DBSERVER::EVAL(const QString& expression) {
    QVariant result;
    guarded("EVAL", [&] {
        result = winlib::fromXbValue(table_.eval(fieldBytes(expression)));
        return true;
    });
    return result;
}

// ---- relations ---------------------------------------------------------------------------------

bool DBSERVER::SETRELATION(DBSERVER& child, const QString& key) { return relate(child, key, false); }

bool DBSERVER::SETSELECTIVERELATION(DBSERVER& child, const QString& key) { return relate(child, key, true); }

// Tries the key on the table first and touches the lists only when that worked, so a bad key
// leaves children_ and parent_ as they were. A child has one parent at most: it is taken from a
// former one, and an earlier relation to the same child is replaced. applyRelations then rebuilds
// the table's relations, so the replaced one does not linger there.
bool DBSERVER::relate(DBSERVER& child, const QString& key, bool selective) {
    if (&child == this) {
        setStatus(QStringLiteral("SETRELATION"), QStringLiteral("a server cannot follow itself"));
        return false;
    }
    if (!child.USED()) {
        setStatus(QStringLiteral("SETRELATION"), QStringLiteral("the child's table is not open"));
        return false;
    }
    const bool ok = guarded("SETRELATION", [&] {
        table_.setRelation(child.table_, fieldBytes(key), selective);  // throws for a bad key text
        return true;
    });
    if (!ok) return false;
    if (child.parent_ && child.parent_ != this) child.parent_->dropChild(&child);
    std::erase_if(children_, [&](const Relation& r) { return r.child == &child; });
    children_.push_back({&child, key, selective});
    // Set only now, because dropChild on the former parent resets it to null.
    child.parent_ = this;
    applyRelations();
    // The child follows at once, not only from the next move.
    guarded("SETRELATION", [&] { return table_.goTo(table_.recno()); });
    moved();
    return true;
}

void DBSERVER::applyRelations() {
    if (!table_.used()) return;
    table_.clearRelations();
    for (const Relation& r : children_) {
        try {
            table_.setRelation(r.child->table_, fieldBytes(r.key), r.selective);
        } catch (const xb::Error&) {
            // The key compiled when the relation was set; nothing else can fail here.
        }
    }
}

// Called on the parent, when the child gets another parent or closes. children_ holds bare
// pointers, so a child has to leave the list before it is destroyed.
void DBSERVER::dropChild(DBSERVER* child) {
    std::erase_if(children_, [&](const Relation& r) { return r.child == child; });
    child->parent_ = nullptr;
    applyRelations();
}

void DBSERVER::CLEARRELATION() {
    // The back pointers are cleared while children_ still lists them. A child left with an old
    // parent_ would later call dropChild on a server that may no longer exist.
    for (const Relation& r : children_) r.child->parent_ = nullptr;
    children_.clear();
    if (table_.used()) table_.clearRelations();
}

// ---- notification ------------------------------------------------------------------------------

void DBSERVER::NOTIFY(Notification what) {
    // Counts everything except plain moves, and does so before the suspension check, so a count
    // compared later still reveals changes made while notifications were off. Suspended
    // notifications themselves are dropped, not queued.
    if (what != NOTIFYRECORDCHANGE) ++rowChanges_;
    if (suspended_ > 0) return;
    observers_->notify(*this, what);
}

winlib::Observation DBSERVER::addObserver(Observer observer, std::function<void()> gone) {
    return observers_->add(std::move(observer), std::move(gone));
}

void DBSERVER::CLOSE() {
    // Both directions are undone while the table is still open, so no related table keeps pointing
    // at this one. A second CLOSE returns at the check below without notifying, which lets the
    // destructor call it after an explicit one.
    CLEARRELATION();
    if (parent_) parent_->dropChild(this);
    if (!table_.used()) return;
    table_.close();
    fields_.clear();
    // These were compiled for the closed table's layout. peekFields compares only the number of
    // fields, so a next table with the same count would be read through the old expressions.
    peekExprs_.clear();
    NOTIFY(NOTIFYFILECHANGE);
}

// ---- for grids ---------------------------------------------------------------------------------

std::vector<int> DBSERVER::recordNumbers() {
    std::vector<int> out;
    if (!table_.used()) return out;
    guarded("RECORDNUMBERS", [&] {
        const std::vector<uint32_t> shown = table_.shownRecords();
        out.assign(shown.begin(), shown.end());
        return true;
    });
    table_.releaseMappedPages();  // the pass may have read every record once
    return out;
}

void DBSERVER::releaseMappedPages() {
    if (table_.used()) table_.releaseMappedPages();
    // Passes down the whole chain of relations, since each child does the same for its own
    // children.
    for (const Relation& r : children_) r.child->releaseMappedPages();
}

// Reads fields of any record without moving the table, so no relation follows and no observer is
// called. The result has one entry for each position asked for; a bad position or a record that
// cannot be read leaves invalid variants.
std::vector<QVariant> DBSERVER::peekFields(int recno, const std::vector<int>& positions) {
    std::vector<QVariant> out(positions.size());
    if (!table_.used() || recno <= 0) return out;
    if (!table_.eof() && recno == RECNO()) {
        for (std::size_t i = 0; i < positions.size(); ++i) out[i] = FIELDGET(positions[i]);
        return out;
    }
    try {
        if (!table_.readRecord(uint32_t(recno), peekImage_)) return out;
        // The view only points into peekImage_, which is reused from call to call, so the buffer
        // must stay unchanged until the last field is evaluated.
        const xb::RecordView view{&table_.layout(), peekImage_.data(), uint32_t(recno), table_.memoReader()};
        // Slots are filled when a field is first asked for and kept until CLOSE, so repeated peeks
        // do not compile the name again.
        if (peekExprs_.size() != table_.fieldCount()) peekExprs_.assign(table_.fieldCount(), std::nullopt);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const int pos = positions[i];
            if (pos < 1 || pos > FCOUNT()) continue;
            std::optional<xb::Expr>& e = peekExprs_[std::size_t(pos) - 1];
            // A field alone is the engine's own reading of the stored bytes.
            if (!e) e = xb::Expr::compile(table_.fieldName(std::size_t(pos)), table_.layout());
            try {
                out[i] = winlib::fromXbValue(e->eval(view));
            } catch (const xb::Error&) {
                // A damaged memo: that cell stays empty.
            }
        }
    } catch (const xb::Error& ex) {
        setStatus(QStringLiteral("PEEKFIELDS"), QString::fromStdString(ex.what()));
    }
    return out;
}

bool DBSERVER::moveQuietly(int recno) {
    // Does what GOTO does but leaves out moved(), so neither this server's observers nor the
    // children's learn of the new position.
    return guarded("GOTO", [&] { return table_.goTo(uint32_t(std::max(recno, 0))); });
}

// Compiles once and returns a function that evaluates the text for any record number without
// moving the table. A closed table or a text that does not compile gives an empty function, which
// must be tested before it is called.
DBSERVER::RecordExpression DBSERVER::compileExpression(const QString& text, QString* error) {
    if (!table_.used()) {
        if (error) *error = QStringLiteral("the table is not open");
        return {};
    }
    std::shared_ptr<xb::Expr> expr;
    try {
        expr = std::make_shared<xb::Expr>(xb::Expr::compile(fieldBytes(text), table_.layout(), NAME().toStdString()));
    } catch (const xb::Error& e) {
        if (error) *error = QString::fromStdString(e.what());
        return {};
    }
    // Copies of the function share one compiled expression through expr, but this is a bare
    // pointer: the function must not be called once the server is destroyed. With the table closed
    // it gives invalid values.
    return [this, expr](int recno) -> QVariant {
        if (!table_.used() || recno <= 0) return {};
        try {
            if (!table_.eof() && recno == RECNO()) return winlib::fromXbValue(expr->eval(table_.currentView()));
            std::string image;
            if (!table_.readRecord(uint32_t(recno), image)) return {};
            return winlib::fromXbValue(
                expr->eval(xb::RecordView{&table_.layout(), image.data(), uint32_t(recno), table_.memoReader()}));
        } catch (const xb::Error&) {
            return {};
        }
    };
}

// Splits recnos, in the given order, into runs of equal values: starts receives the index where
// each run begins, values what it shows. Records with the values 5, 5, 7, 5 give starts 0, 2, 3
// and values 5, 7, 5, so equal values that are apart stay separate runs. An empty recnos returns
// true with empty lists.
bool DBSERVER::valueRuns(const QString& text, const std::vector<int>& recnos, std::vector<std::size_t>& starts,
                         std::vector<QVariant>& values) {
    starts.clear();
    values.clear();
    if (!table_.used()) return false;
    std::optional<xb::Expr> expr;
    try {
        expr = xb::Expr::compile(fieldBytes(text), table_.layout(), NAME().toStdString());
    } catch (const xb::Error&) {
        return false;
    }
    // At the end of the file no record is current; 0 cannot match, because valueOf turns away
    // numbers of 0 or less first.
    const int current = table_.eof() ? 0 : RECNO();
    // A value that fails (or a record that is gone) is the invalid value, a run of its own kind.
    auto valueOf = [&](int recno) -> std::optional<xb::Value> {
        if (recno <= 0) return std::nullopt;
        try {
            if (recno == current) return expr->eval(table_.currentView());
            // Read where it lies: a copy of every wide record would cost more than the values.
            const xb::RecordView v = table_.storedView(uint32_t(recno), peekImage_);
            if (!v.data) return std::nullopt;
            return expr->eval(v);
        } catch (const xb::Error&) {
            return std::nullopt;
        }
    };
    // Numbers compare as they show: a field without decimals rounds to a whole number.
    auto same = [](const std::optional<xb::Value>& a, const std::optional<xb::Value>& b) {
        if (!a || !b) {
            // The invalid value shows as an empty text.
            const std::optional<xb::Value>& other = a ? a : b;
            // An invalid value next to an empty text or an empty date continues the run; next to
            // the number 0, which shows as "0", it starts a new one.
            return !other || winlib::fromXbValue(*other).toString().isEmpty();
        }
        if (a->type != b->type) return false;
        switch (a->type) {
            case 'C': return a->str == b->str;
            case 'D': return a->date == b->date;
            case 'L': return a->log == b->log;
            // With 0 decimals, 1.6 and 2.4 both show as "2" and stay in one run.
            default: return winlib::fromXbValue(*a).toString() == winlib::fromXbValue(*b).toString();
        }
    };
    std::optional<xb::Value> previous;
    for (std::size_t i = 0; i < recnos.size(); ++i) {
        std::optional<xb::Value> v = valueOf(recnos[i]);
        if (i == 0 || !same(v, previous)) {
            starts.push_back(i);
            values.push_back(v ? winlib::fromXbValue(*v) : QVariant());
            // Moved only after values has read it. previous remains the first value of the run, so
            // later records are compared with that one and not with their direct neighbour.
            previous = std::move(v);
        }
    }
    table_.releaseMappedPages();  // every record was read once
    return true;
}

// A closed table or a position out of range gives 0, as in fieldWidth and fieldDecimals. For
// decimals that is also the answer for a whole-number field.
char DBSERVER::fieldType(int pos) const { return pos >= 1 && pos <= FCOUNT() ? table_.fieldType(std::size_t(pos)) : 0; }

int DBSERVER::fieldWidth(int pos) const {
    return pos >= 1 && pos <= FCOUNT() ? table_.fieldWidth(std::size_t(pos)) : 0;
}

int DBSERVER::fieldDecimals(int pos) const {
    return pos >= 1 && pos <= FCOUNT() ? table_.fieldDecimals(std::size_t(pos)) : 0;
}

// ---- record filter -----------------------------------------------------------------------------

void BDBSERVER::setRECORDFILTER(std::optional<std::vector<int>> recnos) {
    const bool ok = guarded("RECORDFILTER", [&] {
        // Only nullopt lifts the filter; an empty list is still set as one. Numbers of 0 or less
        // are left out, since they name no record and a negative one would wrap in the cast.
        if (recnos) {
            std::vector<uint32_t> set;
            set.reserve(recnos->size());
            for (int r : *recnos)
                if (r > 0) set.push_back(uint32_t(r));
            table().setRecordFilter(std::move(set));
        } else {
            table().clearRecordFilter();
        }
        return true;
    });
    if (!ok) return;
    // Taken over only after the table accepted the filter, so a failure leaves the earlier list in
    // place. It keeps the numbers as given, including those left out above.
    recordFilter_ = std::move(recnos);
    NOTIFY(NOTIFYFILECHANGE);
    // The file change tells this server's observers that the rows differ; moved() adds the record
    // change, which reaches the children's observers as well.
    moved();
}
