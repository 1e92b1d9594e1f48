#pragma once
// What a grid needs of the server it shows, so that one grid serves both a table server (through
// DbServerSource) and the grid kit's in-memory array server: the records that show in order, the
// fields of any record read without moving, a quiet move for computed cells, the current record,
// one field written with the server's locking, and the notifications.
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

#include "winlib/dbserver.h"
#include "winlib/observers.h"

namespace winlib {

class GridSource {
public:
    using Notification = DBSERVER::Notification;
    using Observer = std::function<void(Notification)>;
    using Gone = std::function<void()>;
    using RecordExpression = DBSERVER::RecordExpression;

    virtual ~GridSource() = default;

    virtual bool used() const = 0;
    // The records that show, in order; the server does not move.
    virtual std::vector<int> recordNumbers() = 0;
    virtual int recno() const = 0;
    virtual bool atEof() const = 0;
    // Goes to a record, telling the observers (the grid itself among them).
    virtual bool goTo(int recno) = 0;
    // Goes to a record with related servers following, telling no one.
    virtual bool moveQuietly(int recno) = 0;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int pos) const = 0;
    virtual int fieldPos(const QString& name) const = 0;
    virtual char fieldType(int pos) const = 0;  // C N D L M, 0 for a bad position
    virtual int fieldWidth(int pos) const = 0;
    virtual int fieldDecimals(int pos) const = 0;
    // Fields of any record without moving; the current record with its unsaved change.
    virtual std::vector<QVariant> peekFields(int recno, const std::vector<int>& positions) = 0;
    // A condition or value compiled once over the fields; empty when it does not compile.
    virtual RecordExpression compileExpression(const QString& text, QString* error) = 0;
    // Writes one field of the current record with the server's own locking and commits it.
    virtual bool writeField(int pos, const QVariant& value) = 0;

    // As DBSERVER::addObserver: heard while the handle lives; gone once should the server go first.
    [[nodiscard]] virtual Observation addObserver(Observer observer, Gone gone) = 0;
    virtual void suspendNotification() = 0;
    virtual void resetNotification() = 0;
    virtual bool notificationSuspended() const = 0;
};

}  // namespace winlib
