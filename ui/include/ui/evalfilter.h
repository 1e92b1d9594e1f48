#pragma once
// A condition that asks its owner: EVAL answers the owner's CHECKMYFILTER command as a logical
// (false when the owner is gone or answers something else).
#include <QObject>
#include <QPointer>

class EVALFILTER {
public:
    explicit EVALFILTER(QObject* owner) : OFILTEROWNER(owner) {}
    bool EVAL() const;

private:
    QPointer<QObject> OFILTEROWNER;
};
