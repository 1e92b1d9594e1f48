#pragma once
// A colour condition of a grid or of one of its columns: a test on the row's record (a callable,
// or expression text over the server's fields compiled once when the grid binds its server;
// "Server:" in the text names the grid's server) with the text and background colours it gives.
#include <QColor>
#include <QString>

#include <functional>

#include "winlib/gridsource.h"

class BCOLORCONDITION {
public:
    // Called with the server on the row's record (relations applied) and its record number.
    using Test = std::function<bool(int recno)>;
    BCOLORCONDITION(Test test, const QColor& foreground, const QColor& background = {});
    BCOLORCONDITION(const QString& condition, const QColor& foreground, const QColor& background = {});

    const QColor& FOREGROUND() const { return fore_; }
    const QColor& BACKGROUND() const { return back_; }
    const QString& conditionText() const { return text_; }
    bool needsMove() const { return bool(test_); }  // a callable sees the record by a quiet move

    // Compiles the text against the server (nothing for a callable); false when it does not compile.
    bool bind(winlib::GridSource* source);
    bool matches(int recno) const;

private:
    Test test_;
    QString text_;
    winlib::GridSource::RecordExpression compiled_;
    QColor fore_, back_;
};
