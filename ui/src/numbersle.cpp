#include "ui/numbersle.h"

#include <QRegularExpressionValidator>

NUMBERSLE::NUMBERSLE(QWidget* owner, const QString& name, int length, int decimals)
    : RIGHTSLE(owner, name), decimals_(decimals) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMaxLength(length);
    const QString pattern = decimals > 0 ? QStringLiteral("-?[0-9]*\\.?[0-9]{0,%1}").arg(decimals) : QStringLiteral("-?[0-9]*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void NUMBERSLE::setVALUE(double value) { setText(QString::number(value, 'f', decimals_)); }
