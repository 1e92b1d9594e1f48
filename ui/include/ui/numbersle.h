#pragma once
// The kit's number edit: right-aligned, shown with the field's decimals ("." as decimal point).
#include "ui/rightsle.h"

class NUMBERSLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit NUMBERSLE(QWidget* owner = nullptr, const QString& name = {}, int length = 10, int decimals = 0);

    double VALUE() const { return text().trimmed().toDouble(); }
    void setVALUE(double value);
    int decimals() const { return decimals_; }

private:
    int decimals_;
};
