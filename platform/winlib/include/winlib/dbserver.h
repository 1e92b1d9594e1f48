#pragma once
// The class library's data servers over our table engine (platform/xbase): DBSERVER, one work area
// on one table with its fields read and written by name, its orders, filters, relations, locking
// mode and the notification of bound grids and controls; DATAFIELD, a field bound to its field
// spec; BDBSERVER, the grid kit's server, which adds the record-number filter.
//
// Fields cross as QVariant: C and M as QString (the tables hold Windows-1252 bytes; fieldText and
// fieldBytes are the one conversion pair), N as double (qlonglong without decimals), D as QDate (a
// null QDate for the empty date), L as bool. Operations never throw: a failure gives false (or an
// invalid QVariant) and leaves its reason in STATUS().
//
// The program's table servers derive from DBSERVER (or BDBSERVER) and follow one template: their
// constructor sets the instance defaults (CNAME, NORDER ...) and calls INIT, which opens the table,
// names the server, binds every field of FIELDDESC to its field spec, attaches the index files of
// INDEXLIST that exist and selects the default order.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "winlib/fieldspec.h"
#include "winlib/observers.h"
#include "xbase/table.h"

namespace winlib {

// Windows-1252 bytes of a table <-> QString: the one conversion pair of the data servers.
QString fieldText(std::string_view bytes);
std::string fieldBytes(const QString& text, bool* lossy = nullptr);

// An engine value as a QVariant and back (C through the pair above).
QVariant fromXbValue(const xb::Value& v);
// A QVariant as an engine value: strings, numbers, QDate, bool; anything else gives nullopt.
std::optional<xb::Value> toXbValue(const QVariant& v);

}  // namespace winlib

// A field of a server bound to its field spec.
class DATAFIELD {
public:
    DATAFIELD(const QString& name, std::shared_ptr<::FIELDSPEC> spec) : name_(name), spec_(std::move(spec)) {}
    const QString& NAME() const { return name_; }
    const std::shared_ptr<::FIELDSPEC>& FIELDSPEC() const { return spec_; }
    const ::HYPERLABEL& HYPERLABEL() const;

private:
    QString name_;
    std::shared_ptr<::FIELDSPEC> spec_;
};

class DBSERVER {
public:
    // Locking modes: ccNone, the caller locks (RLOCK, write, COMMIT, UNLOCK); any other mode is the
    // table layer's automatic locking (a write locks the record until commit or the next move).
    enum Concurrency { ccNone = 0, ccOptimistic = 1, ccStable = 2, ccRepeatable = 3, ccFile = 4 };
    // What bound grids and controls are told.
    enum Notification {
        NOTIFYFIELDCHANGE,  // a field of the current record was written
        NOTIFYRECORDCHANGE,  // the server moved
        NOTIFYFILECHANGE,  // everything may have changed: order, filter, scope, zap, pack, refresh
        NOTIFYAPPEND,
        NOTIFYDELETE,  // deleted or recalled
        NOTIFYCOMMIT,
    };
    // Order information (ORDERINFO) and scopes (ORDERSCOPE).
    enum OrderInfoKind {
        DBOI_NAME,
        DBOI_NUMBER,
        DBOI_EXPRESSION,
        DBOI_CONDITION,
        DBOI_ISCOND,
        DBOI_KEYVAL,
        DBOI_SCOPETOP,
        DBOI_SCOPEBOTTOM,
        DBOI_KEYCOUNT,
        DBOI_ISDESC,
        DBOI_BAGNAME,
        DBOI_KEYTYPE,
        DBOI_KEYSIZE,
    };
    enum Scope { TOPSCOPE = 0, BOTTOMSCOPE = 1 };

    struct FieldDescEntry {
        QString symbol;
        QString name;
        std::shared_ptr<::FIELDSPEC> spec;
    };
    struct OrderDecl {
        QString name;
        bool flag1 = true, flag2 = true;
        QString key;
        QString condition;
    };
    struct IndexBag {
        QString file;
        QString folder;
        std::vector<OrderDecl> orders;
    };
    using FieldList = std::vector<FieldDescEntry>;
    using IndexList = std::vector<IndexBag>;
    // One field of a field list: its name (also its symbol) and its field-spec class.
    struct FieldBinding {
        const char* name;
        std::shared_ptr<::FIELDSPEC> (*make)();
    };
    template <class Spec>
    static std::shared_ptr<::FIELDSPEC> makeSpec() {
        return std::make_shared<Spec>();
    }
    // A field list with a new field spec for every entry.
    static FieldList fieldList(std::initializer_list<FieldBinding> fields);
    using Observer = std::function<void(DBSERVER&, Notification)>;

    // A plain server on a table file, opened at once (a name without folder from the table
    // layer's default folder, without extension with ".DBF"). Shared unset: by the table layer's
    // exclusive-open setting.
    explicit DBSERVER(const QString& file, std::optional<bool> shared = {}, bool readOnly = false,
                      const QVariant& driver = QStringLiteral("DBFCDX"));
    virtual ~DBSERVER();
    DBSERVER(const DBSERVER&) = delete;
    DBSERVER& operator=(const DBSERVER&) = delete;

    // ---- instance defaults of the template (set by a table-server class before INIT)
    QString CDBFPATH;  // empty: the table layer's default folder
    QString CNAME;  // file name of the table
    QVariant XDRIVER = QStringLiteral("DBFCDX");
    bool LREADONLYMODE = false;
    std::optional<bool> LSHAREDMODE;  // unset: by the process-wide exclusive-open setting
    int NORDER = 1;

    virtual FieldList FIELDDESC() const { return {}; }
    virtual IndexList INDEXLIST() const { return {}; }
    virtual void PREINIT() {}
    virtual void POSTINIT() {}

    // ---- state
    bool USED() const { return table_.used(); }
    bool NETERR() const { return table_.lastOpenFailed(); }  // the last open failed
    // The reason of the last failure, or nullptr after success.
    const ::HYPERLABEL* STATUS() const { return status_ ? &*status_ : nullptr; }
    const ::HYPERLABEL& HYPERLABEL() const { return label_; }
    QString NAME() const { return label_.NAME(); }
    QString FILESPEC() const;  // full path of the open table
    int CONCURRENCYCONTROL() const { return concurrency_; }
    void setCONCURRENCYCONTROL(int mode);

    // ---- fields (positions 1-based)
    int FCOUNT() const;
    QString FIELDNAME(int pos) const;
    int FIELDPOS(const QString& name) const;  // 0 when there is none
    QVariant FIELDGET(const QString& name) const;
    QVariant FIELDGET(int pos) const;
    // Writes under the locking mode; gives the value the field holds then (padded, cut, rounded), or
    // an invalid QVariant on failure.
    QVariant FIELDPUT(const QString& name, const QVariant& value);
    QVariant FIELDPUT(int pos, const QVariant& value);
    // The field spec bound at construction (nullptr for a field without one).
    std::shared_ptr<::FIELDSPEC> FIELDSPEC(const QString& name) const;
    std::shared_ptr<::FIELDSPEC> FIELDSPEC(int pos) const;
    const ::DATAFIELD* DATAFIELD(int pos) const;
    void SETDATAFIELD(int pos, const ::DATAFIELD& field);

    // ---- navigation
    bool GOTOP();
    bool GOBOTTOM();
    bool GOTO(int recno);
    bool SKIP(int count = 1);
    // EOF and BOF (EOF is a macro of the C library).
    bool ATEOF() const { return table_.used() ? table_.eof() : true; }
    bool ATBOF() const { return table_.used() ? table_.bof() : true; }
    int RECNO() const { return table_.used() ? int(table_.recno()) : 0; }
    int RECCOUNT();
    int LASTREC() { return RECCOUNT(); }
    bool DELETED() const { return table_.used() && table_.deleted(); }
    bool SEEK(const QVariant& value, bool soft = false);
    bool FOUND() const { return table_.used() && table_.found(); }
    bool LOCATE(const QString& condition);
    bool CONTINUE();

    // ---- writing
    virtual bool APPEND(bool releaseLocks = false);
    virtual bool DELETE();
    virtual bool RECALL();
    virtual bool COMMIT();
    // A run of many small commits (xb::Table::beginBatch): the indexes are synced once, at its end.
    bool beginCommitBatch(bool holdSyncs = false);
    bool endCommitBatch();
    // FIELDPUT of one field of the current record, as a logical result.
    virtual bool REPLACE(const QString& field, const QVariant& value);
    virtual bool ZAP();
    virtual bool PACK();
    bool RLOCK(int recno = 0);  // 0: the current record
    bool UNLOCK(int recno = 0);  // 0: every lock of this server

    // ---- index files and orders
    bool SETINDEX(const QString& bag);
    bool SETORDER(const QString& tag);
    bool SETORDER(int order);
    QVariant ORDERINFO(OrderInfoKind kind) const;
    QVariant ORDERSCOPE(Scope which) const;
    // An invalid value clears that scope.
    bool setORDERSCOPE(Scope which, const QVariant& value);
    qint64 ORDERKEYCOUNT();
    bool ORDERDESCEND() const;
    bool setORDERDESCEND(bool descending);

    // ---- filters and expressions
    bool SETFILTER(const QString& expression);
    bool CLEARFILTER();
    QString FILTERTEXT() const;  // the active filter as text, empty without one
    // An expression on the current record; invalid when it does not compile or fails.
    QVariant EVAL(const QString& expression);

    // ---- relations: after every move the child seeks this server's value of the key expression
    bool SETRELATION(DBSERVER& child, const QString& key);
    bool SETSELECTIVERELATION(DBSERVER& child, const QString& key);
    void CLEARRELATION();

    // ---- notification of bound grids and controls (nested: told again once every suspension
    // has been reset)
    void SUSPENDNOTIFICATION() { ++suspended_; }
    void RESETNOTIFICATION() {
        if (suspended_ > 0) --suspended_;
    }
    bool NOTIFICATIONSUSPENDED() const { return suspended_ > 0; }
    void NOTIFY(Notification what);
    // Counts every notification but a move, told or held back by a suspension: a grid whose rows
    // were read at the same count has missed nothing that could change them.
    quint64 rowChanges() const { return rowChanges_; }
    // The observer hears every notification while the handle lives; should the server go first,
    // gone is called once and the handle then ends nothing.
    [[nodiscard]] winlib::Observation addObserver(Observer observer, std::function<void()> gone = {});

    void CLOSE();

    // ---- for grids: reads and moves that tell no one
    // The records that show, in the order with its scopes and direction, under the filter, SET
    // DELETED and the record filter; the server does not move.
    std::vector<int> recordNumbers();
    // Fields by position of any record, the server staying where it is; the current record gives
    // its unsaved change. Invalid values for a record that does not exist or a bad position.
    std::vector<QVariant> peekFields(int recno, const std::vector<int>& positions);
    QVariant peekField(int recno, int pos) { return peekFields(recno, {pos}).front(); }
    // Goes to the record with the relation children following, telling no observer (a grid
    // evaluating a computed cell); the current record's pending change is written as by any move.
    bool moveQuietly(int recno);
    // The table file's pages read so far leave the process's memory, the relation children's too
    // (a grid scrolling through every record would otherwise hold the whole file).
    void releaseMappedPages();
    // An expression over the table's fields compiled once, then evaluated on any record without
    // moving (the current record with its unsaved change); an evaluation failure gives an invalid
    // value. Empty when the text does not compile (its reason in *error).
    using RecordExpression = std::function<QVariant(int recno)>;
    RecordExpression compileExpression(const QString& text, QString* error = nullptr);
    // An expression over the records in the given order, in one pass: the indexes into recnos
    // where its value changes (the first record always begins a run) and the value of each run's
    // first record, as compileExpression gives it. Values compare as the engine has them (bytes,
    // dates, logicals; numbers as the grid shows them), so only the runs' first values are
    // converted. False (nothing filled) when the text does not compile.
    bool valueRuns(const QString& text, const std::vector<int>& recnos, std::vector<std::size_t>& starts,
                   std::vector<QVariant>& values);
    // A field's type letter (C N D L M), width and decimals; 0 for a bad position.
    char fieldType(int pos) const;
    int fieldWidth(int pos) const;
    int fieldDecimals(int pos) const;

    // The engine's work area, for the platform's own users (search server, grid model).
    xb::Table& table() { return table_; }
    const xb::Table& table() const { return table_; }

protected:
    // For the table-server classes: nothing is opened until their constructor calls INIT.
    DBSERVER();
    // The template's construction: file, shared, read-only and driver as given by the user
    // (anything of another type counts as not given).
    void INIT(const ::HYPERLABEL& label, const QVariant& file, const QVariant& shared, const QVariant& readOnly,
              const QVariant& driver);
    // The base construction: opens the table.
    virtual void OPENTABLE(const QString& file, bool shared, bool readOnly, const QVariant& driver);

    void setStatus(const QString& operation, const QString& message);
    void clearStatus() { status_.reset(); }
    // Runs an engine call, turning an engine error into a false result and a status.
    bool guarded(const char* operation, const std::function<bool()>& call);
    bool requireUsed(const char* operation);
    void moved();  // tells the server's observers and its relation children

private:
    bool relate(DBSERVER& child, const QString& key, bool selective);
    void dropChild(DBSERVER* child);
    void applyRelations();

    xb::Table table_;
    ::HYPERLABEL label_;
    std::optional<::HYPERLABEL> status_;
    int concurrency_ = ccOptimistic;
    std::vector<std::optional<::DATAFIELD>> fields_;  // by position - 1
    int suspended_ = 0;
    quint64 rowChanges_ = 0;
    std::shared_ptr<winlib::ObserverList<DBSERVER&, Notification>> observers_ =
        std::make_shared<winlib::ObserverList<DBSERVER&, Notification>>();
    struct Relation {
        DBSERVER* child;
        QString key;
        bool selective;
    };
    std::vector<Relation> children_;
    DBSERVER* parent_ = nullptr;
    std::string peekImage_;  // scratch of peekFields
    std::vector<std::optional<xb::Expr>> peekExprs_;  // one per field, compiled at first use
};

// The grid kit's table server: a DBSERVER that a grid binds to, with a record filter given as an
// array of record numbers.
class BDBSERVER : public DBSERVER {
public:
    using DBSERVER::DBSERVER;

    // The record numbers the server is restricted to, or none.
    const std::optional<std::vector<int>>& RECORDFILTER() const { return recordFilter_; }
    // Setting an array restricts navigation to those records and goes to the first of them; none
    // lifts the restriction.
    void setRECORDFILTER(std::optional<std::vector<int>> recnos);

protected:
    BDBSERVER() = default;

private:
    std::optional<std::vector<int>> recordFilter_;
};

// Declares the read and the write property of a field: NAME() and setNAME(value).
#define KV_SERVER_FIELD(NAME)                                         \
    QVariant NAME() const { return FIELDGET(QStringLiteral(#NAME)); } \
    QVariant set##NAME(const QVariant& value) { return FIELDPUT(QStringLiteral(#NAME), value); }
