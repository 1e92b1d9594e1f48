#pragma once
// The kit's number edit: right-aligned, shown with the field's decimals and the table layer's
// decimal symbol in force. It keeps what is typed as typed (no key is dropped, nothing is cut):
// a text that is no number its field can hold shows in red, yields no number and is refused with a
// message when it is to be saved (CHECKVALUE), so it never becomes another number.
#include <optional>

#include "ui/rightsle.h"

namespace ui {
// The number a field of that width and decimals holds exactly as the text says: an optional '-',
// digits, and after the decimal symbol at most `decimals` digits; blanks around it are ignored and
// an empty text is 0. nullopt for anything else (another symbol, an exponent, a second symbol,
// more decimals than the field keeps, more digits than its width leaves room for).
std::optional<double> fieldNumber(const QString& text, int width, int decimals, QChar symbol);
}  // namespace ui

class NUMBERSLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit NUMBERSLE(QWidget* owner = nullptr, const QString& name = {}, int length = 10, int decimals = 0);

    // The number the text says (ui::fieldNumber with the decimal symbol in force), NaN when it is
    // no number this field can hold.
    double VALUE() const;
    std::optional<double> NUMBER() const;
    bool ACCEPTABLE() const { return NUMBER().has_value(); }
    // Why the text is refused, naming it and what the field takes; empty when it is acceptable.
    QString REFUSAL() const;
    // True when the text is acceptable; otherwise an error box with REFUSAL, and the focus goes into
    // the edit with its text selected.
    bool CHECKVALUE();
    void setVALUE(double value);
    int length() const { return length_; }
    int decimals() const { return decimals_; }

private:
    void showAcceptance();

    int length_;
    int decimals_;
    bool refused_ = false;
};
