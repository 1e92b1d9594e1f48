#pragma once
// What the class library gave a field of a data server: a label (HYPERLABEL) and a field
// spec (FIELDSPEC) with the field's type, length, decimals, picture and optional checks.
// The program's field-spec classes derive from FIELDSPEC and fix these values in their constructor;
// a field spec keeps no tie to a table or a server.
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Name (a symbol, upper case), caption, description and help context of a server, a field or a
// message.
class HYPERLABEL {
public:
    HYPERLABEL() = default;
    explicit HYPERLABEL(const QString& name, const QString& caption = {}, const QString& description = {},
                        const QString& helpContext = {})
        : name_(name), caption_(caption), description_(description), helpContext_(helpContext) {}

    const QString& NAME() const { return name_; }
    const QString& CAPTION() const { return caption_; }
    const QString& DESCRIPTION() const { return description_; }
    const QString& HELPCONTEXT() const { return helpContext_; }

    bool operator==(const HYPERLABEL&) const = default;

private:
    QString name_, caption_, description_, helpContext_;
};

class FIELDSPEC {
public:
    // type: "C" character, "N" numeric, "D" date, "L" logical, "M" memo.
    FIELDSPEC(const ::HYPERLABEL& label, const QString& type, int length, int decimals);
    virtual ~FIELDSPEC() = default;

    const ::HYPERLABEL& HYPERLABEL() const { return label_; }
    const QString& NAME() const { return label_.NAME(); }
    const QString& VALTYPE() const { return type_; }
    int LENGTH() const { return length_; }
    int DECIMALS() const { return decimals_; }

    const QString& PICTURE() const { return picture_; }
    void setPICTURE(const QString& picture) { picture_ = picture; }

    // The optional checks of the long form; none is set unless its setter ran.
    using Validation = std::function<bool(const QVariant&)>;
    int MINLENGTH() const { return minLength_; }  // -1: none
    void SETMINLENGTH(int length, const ::HYPERLABEL& message = {}) { minLength_ = length, minLengthLabel_ = message; }
    const QVariant& MINIMUM() const { return minimum_; }  // invalid: no bound on that side
    const QVariant& MAXIMUM() const { return maximum_; }
    void SETRANGE(const QVariant& lowest, const QVariant& highest, const ::HYPERLABEL& message = {}) {
        minimum_ = lowest, maximum_ = highest, rangeLabel_ = message;
    }
    const Validation& VALIDATION() const { return validation_; }
    void SETVALIDATION(Validation test, const ::HYPERLABEL& message = {}) {
        validation_ = std::move(test), validationLabel_ = message;
    }
    bool REQUIRED() const { return required_; }
    void SETREQUIRED(bool required, const ::HYPERLABEL& message = {}) {
        required_ = required, requiredLabel_ = message;
    }
    // Messages of the type and length checks (empty: the library's own).
    void setTypeMessage(const ::HYPERLABEL& message) { typeLabel_ = message; }
    void setLengthMessage(const ::HYPERLABEL& message) { lengthLabel_ = message; }

private:
    ::HYPERLABEL label_;
    QString type_;
    int length_ = 0;
    int decimals_ = 0;
    QString picture_;
    int minLength_ = -1;
    QVariant minimum_, maximum_;
    Validation validation_;
    bool required_ = false;
    ::HYPERLABEL typeLabel_, lengthLabel_, minLengthLabel_, rangeLabel_, validationLabel_, requiredLabel_;
};
