/*
 * Lets a grid work on a table server through the general source interface. The adapter keeps no
 * state but the reference: position, order, filter and suspensions live in the server, so a move
 * made here also moves it for code using the server directly.
 */
#pragma once
// A table server as a grid's source: every call goes to the DBSERVER, which must outlive it.
#include "winlib/gridsource.h"

namespace winlib {

class DbServerSource : public GridSource {
public:
    explicit DbServerSource(DBSERVER& server) : s_(server) {}
    DBSERVER& server() const { return s_; }

    bool used() const override { return s_.USED(); }
    std::vector<int> recordNumbers() override { return s_.recordNumbers(); }
    // Gives 0 while no table is open; atEof is true then, too.
    int recno() const override { return s_.RECNO(); }
    bool atEof() const override { return s_.ATEOF(); }
    bool goTo(int recno) override { return s_.GOTO(recno); }
    bool moveQuietly(int recno) override { return s_.moveQuietly(recno); }
    int fieldCount() const override { return s_.FCOUNT(); }
    QString fieldName(int pos) const override { return s_.FIELDNAME(pos); }
    int fieldPos(const QString& name) const override { return s_.FIELDPOS(name); }
    char fieldType(int pos) const override { return s_.fieldType(pos); }
    int fieldWidth(int pos) const override { return s_.fieldWidth(pos); }
    int fieldDecimals(int pos) const override { return s_.fieldDecimals(pos); }
    std::vector<QVariant> peekFields(int recno, const std::vector<int>& positions) override {
        return s_.peekFields(recno, positions);
    }
    RecordExpression compileExpression(const QString& text, QString* error) override {
        return s_.compileExpression(text, error);
    }
    bool writeField(int pos, const QVariant& value) override;
    Observation addObserver(Observer observer, Gone gone) override;
    // The server counts suspensions: after two calls, one resetNotification leaves the count at 1
    // and notificationSuspended true. Direct users of the server share that count, so pair each
    // suspension with exactly one reset.
    void suspendNotification() override { s_.SUSPENDNOTIFICATION(); }
    void resetNotification() override { s_.RESETNOTIFICATION(); }
    bool notificationSuspended() const override { return s_.NOTIFICATIONSUSPENDED(); }

private:
    DBSERVER& s_;
};

}  // namespace winlib
