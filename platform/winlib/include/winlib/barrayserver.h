#pragma once
// The grid kit's array server: an in-memory table made from a field list, with append, fields read
// and written by name, commit, positioning, a filter given as a condition (and its text), orders
// made from a key expression, locks that are always granted and the notifications of a server.
// Records are kept as the table layer's record images, so conditions and keys are the engine's own
// expressions evaluated on them; nothing is written to disk.
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "winlib/gridsource.h"

class BARRAYSERVER : public winlib::GridSource {
public:
    struct Field {
        QString name;  // at most 10 characters
        char type;  // C N D L M
        int width = 0;  // D 8, L 1 and M 10 whatever is given
        int decimals = 0;
    };
    // An empty server with these fields (a bad list: not USED, the reason in STATUSTEXT).
    explicit BARRAYSERVER(const std::vector<Field>& fields, const QString& name = QStringLiteral("ARRAYSERVER"));
    ~BARRAYSERVER() override;

    bool USED() const { return open_; }
    QString NAME() const { return name_; }
    QString STATUSTEXT() const { return status_; }  // the last failure, empty after success
    void CLOSE();

    int FCOUNT() const { return int(layout_.fieldCount()); }
    QString FIELDNAME(int pos) const;
    int FIELDPOS(const QString& name) const;
    QVariant FIELDGET(const QString& name) const { return FIELDGET(FIELDPOS(name)); }
    QVariant FIELDGET(int pos) const;
    // The value the field holds afterwards, invalid when the write fails (no record, bad value).
    QVariant FIELDPUT(const QString& name, const QVariant& value) { return FIELDPUT(FIELDPOS(name), value); }
    QVariant FIELDPUT(int pos, const QVariant& value);

    bool APPEND();  // a blank record, which becomes the current one
    bool DELETE();
    bool RECALL();
    bool DELETED() const;
    bool COMMIT();  // writes are kept at once; observers hear of it
    bool RLOCK(int = 0) { return open_; }
    bool UNLOCK(int = 0) { return open_; }

    bool GOTOP();
    bool GOBOTTOM();
    bool GOTO(int recno);
    bool SKIP(int count = 1);
    bool ATEOF() const { return eof_; }
    bool ATBOF() const { return bof_; }
    int RECNO() const { return recno_; }
    int RECCOUNT() const { return int(records_.size()); }
    int LASTREC() const { return RECCOUNT(); }

    // A condition over the fields; false (and the previous filter kept) when it does not compile.
    bool SETFILTER(const QString& condition);
    bool CLEARFILTER();
    QString FILTERTEXT() const { return filterText_; }
    // An order on a key expression, made the controlling one; the name replaces an order of that name.
    bool CREATEORDER(const QString& name, const QString& key, bool descending = false);
    bool SETORDER(const QString& name);
    bool SETORDER(int order);  // 0: record order
    int ORDER() const { return order_; }
    QVariant EVAL(const QString& expression) const;

    void SUSPENDNOTIFICATION() { ++suspended_; }
    void RESETNOTIFICATION() {
        if (suspended_ > 0) --suspended_;
    }
    void NOTIFY(DBSERVER::Notification what);

    // ---- as a grid's source
    bool used() const override { return open_; }
    std::vector<int> recordNumbers() override;
    int recno() const override { return recno_; }
    bool atEof() const override { return eof_; }
    bool goTo(int recno) override { return GOTO(recno); }
    bool moveQuietly(int recno) override;
    int fieldCount() const override { return FCOUNT(); }
    QString fieldName(int pos) const override { return FIELDNAME(pos); }
    int fieldPos(const QString& name) const override { return FIELDPOS(name); }
    char fieldType(int pos) const override;
    int fieldWidth(int pos) const override;
    int fieldDecimals(int pos) const override;
    std::vector<QVariant> peekFields(int recno, const std::vector<int>& positions) override;
    RecordExpression compileExpression(const QString& text, QString* error) override;
    bool writeField(int pos, const QVariant& value) override;
    winlib::Observation addObserver(Observer observer, Gone gone = {}) override;
    void suspendNotification() override { SUSPENDNOTIFICATION(); }
    void resetNotification() override { RESETNOTIFICATION(); }
    bool notificationSuspended() const override { return suspended_ > 0; }

private:
    struct Order {
        QString name;
        xb::Expr key;
        bool descending;
    };
    class Memo;
    bool fail(const QString& why);
    bool shows(int recno) const;
    const std::vector<int>& view();  // the records that show, in order (kept until a change)
    void changed();  // a record, the filter or the order changed
    bool land(int index);  // on view()[index], EOF past the end
    void setEof();
    xb::RecordView viewOf(int recno) const;
    QVariant decode(int recno, int pos) const;

    QString name_;
    QString status_;
    bool open_ = false;
    xb::RecordLayout layout_;
    std::vector<std::string> records_;
    std::unique_ptr<Memo> memo_;
    std::vector<Order> orders_;
    int order_ = 0;
    std::optional<xb::Expr> filter_;
    QString filterText_;
    std::vector<int> view_;
    std::vector<int> place_;  // index in view_ by record number - 1, -1 when hidden
    bool viewValid_ = false;
    int recno_ = 1;
    bool eof_ = true, bof_ = true;
    std::string blank_;
    mutable std::vector<std::optional<xb::Expr>> fieldExprs_;
    int suspended_ = 0;
    std::shared_ptr<winlib::ObserverList<DBSERVER::Notification>> observers_ =
        std::make_shared<winlib::ObserverList<DBSERVER::Notification>>();
};
