/*
 * A date entry line that converts between its text and a QDate through format().
 */
#include "ui/datesle.h"

#include <QRegularExpressionValidator>

// The validator limits only characters and length; text that is no date in format() makes VALUE()
// return an invalid QDate.
DATESLE::DATESLE(QWidget* owner, const QString& name) : RIGHTSLE(owner, name) {
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), this));
    setMaxLength(10);
}

QDate DATESLE::VALUE() const { return QDate::fromString(text().trimmed(), format()); }

void DATESLE::setVALUE(const QDate& date) { setText(date.isValid() ? date.toString(format()) : QString()); }
