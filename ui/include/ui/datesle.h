#pragma once
// The kit's date edit: a date as dd/mm/yyyy (four-digit years), an empty text for no date.
#include <QDate>

#include "ui/rightsle.h"

class DATESLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit DATESLE(QWidget* owner = nullptr, const QString& name = {});

    QDate VALUE() const;  // a null date when the text is empty or no date
    void setVALUE(const QDate& date);
    static QString format() { return QStringLiteral("dd/MM/yyyy"); }
};
