/*
 * A right-aligned entry field for numbers of limited width and decimals. Typing is never blocked:
 * each text change is judged by the same parsing rules that give the value, and refused text turns
 * red. CHECKVALUE explains a refusal to the user, and setVALUE writes a number back in the same
 * format. The decimal symbol is read from the settings at each use.
 */
#include "ui/numbersle.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "common/messagebox.h"
#include "xbase/settings.h"

namespace {

QChar symbolInForce() { return QChar::fromLatin1(xb::settings().decimalSeparator); }

// Room for the integer digits: the width less the decimals with their symbol, and less the sign.
int integerRoom(int width, int decimals, bool negative) {
    // With width 8 and 2 decimals, 8 - 3 leaves 5 integer digits, or 4 when a minus sign takes one
    // place.
    return width - (decimals > 0 ? decimals + 1 : 0) - (negative ? 1 : 0);
}

// The widest number that fits: width 8 with 2 decimals and a point gives 99999.99 and, negative,
// -9999.99. With no room for an integer digit it is 0.
QString extreme(int width, int decimals, bool negative, QChar symbol) {
    const int room = integerRoom(width, decimals, negative);
    if (room <= 0) return QStringLiteral("0");
    QString s = (negative ? QStringLiteral("-") : QString()) + QString(room, u'9');
    if (decimals > 0) s += symbol + QString(decimals, u'9');
    return s;
}

}  // namespace

namespace ui {

// Blank text counts as 0; nullopt means the text is no number or does not fit the field.
std::optional<double> fieldNumber(const QString& text, int width, int decimals, QChar symbol) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0.0;
    // The symbol is escaped because a plain point in a pattern would match any character.
    const QRegularExpression shape(
        QStringLiteral("^(-?)([0-9]*)(?:%1([0-9]*))?$").arg(QRegularExpression::escape(QString(symbol))));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const bool negative = !m.captured(1).isEmpty();
    const QString whole = m.captured(2), fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;  // "-", the symbol alone
    // Group 3 takes part in the match even when no digit follows the symbol. So "12." is refused
    // with 0 decimals but accepted with 2.
    if (fraction.size() > decimals || (decimals == 0 && m.lastCapturedIndex() >= 3)) return std::nullopt;
    // Leading zeros count as digits, so "007" needs room for three.
    if (whole.size() > integerRoom(width, decimals, negative)) return std::nullopt;
    bool ok = false;
    const double v = (m.captured(1) + (whole.isEmpty() ? QStringLiteral("0") : whole) + u'.' +
                      (fraction.isEmpty() ? QStringLiteral("0") : fraction))
                         .toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace ui

NUMBERSLE::NUMBERSLE(QWidget* owner, const QString& name, int length, int decimals)
    : RIGHTSLE(owner, name), length_(length), decimals_(decimals) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // No validator and no length limit: either would drop or cut what is typed or pasted unseen.
    connect(this, &QLineEdit::textChanged, this, [this] { showAcceptance(); });
}

std::optional<double> NUMBERSLE::NUMBER() const { return ui::fieldNumber(text(), length_, decimals_, symbolInForce()); }

// NaN compares unequal even to itself, so callers must test with std::isnan or use NUMBER().
double NUMBERSLE::VALUE() const { return NUMBER().value_or(std::numeric_limits<double>::quiet_NaN()); }

QString NUMBERSLE::REFUSAL() const {
    if (ACCEPTABLE()) return {};
    const QChar symbol = symbolInForce();
    const QString range =
        tr("from %1 to %2").arg(extreme(length_, decimals_, true, symbol), extreme(length_, decimals_, false, symbol));
    const QString name = accessibleName().trimmed();
    const QString refused = name.isEmpty() ? tr("\"%1\" is not a number this field can hold.").arg(text())
                                           : tr("\"%1\" is not a number that %2 can hold.").arg(text(), name);
    if (decimals_ == 0) return refused + u' ' + tr("It takes whole numbers %1, without a decimal symbol.").arg(range);
    const QString places = decimals_ == 1 ? tr("one decimal") : tr("%1 decimals").arg(decimals_);
    return refused + u' ' +
           tr("It takes numbers %1, with at most %2 after the decimal symbol \"%3\".").arg(range, places, symbol);
}

bool NUMBERSLE::CHECKVALUE() {
    if (ACCEPTABLE()) return true;
    // Built before the focus moves, so that it describes the text as it was checked.
    const QString why = REFUSAL();
    setFocus(Qt::OtherFocusReason);
    selectAll();
    KELERRORBOX(why);
    return false;
}

void NUMBERSLE::setVALUE(double value) {
    // Rounds to the field's decimals: 3.14159 with 2 decimals becomes "3.14". A value too wide for
    // the field is still written, and then judged like typed text.
    QString t = QString::number(value, 'f', decimals_);
    if (decimals_ > 0) t.replace(u'.', symbolInForce());
    setText(t);
}

void NUMBERSLE::showAcceptance() {
    const bool refused = !ACCEPTABLE();
    // The palette is touched only when the state flips, not at each keystroke.
    if (refused == refused_) return;
    refused_ = refused;
    QPalette p = palette();
    // The disabled group keeps its own colour, and the normal colour is taken afresh from the
    // application.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setColor(g, QPalette::Text,
                   refused ? QColor(200, 0, 0) : QApplication::palette(this).color(g, QPalette::Text));
    setPalette(p);
    setAccessibleDescription(refused ? REFUSAL() : QString());
}
