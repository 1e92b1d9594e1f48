#pragma once
// The filter texts the filter window composes, without widgets: the basic expression of up to four
// code comparisons, the additional expression of typed conditions, reading the codes back, the
// length rule of Apply and the join the cave table window applies. Every typed text and every code
// goes into a literal whose delimiter it does not hold ('...', else "...", else [...]), so nothing
// typed can change what an expression selects; a text holding all three is refused.
#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace kv::filter {

// ---- literals

// The text as an xBase string literal: 'text', else "text", else [text]; none when the text holds
// an apostrophe, a double quote and a closing bracket.
std::optional<QString> literal(const QString& text);
// Shown when a text or a code cannot be put into a literal.
QString unquotableText();

// ---- basic expression

// The four code fields in the order of the basic expression, in their mixed case.
enum class CodeField { Country, Perspective, Status, EntranceType };
inline constexpr int kCodeFields = 4;
QString codeFieldName(CodeField field);  // "CaCyCode", "CaPerspect", "CaStatus", "CaTypeEntr"

// The value of the "all codes" entries of the boxes.
inline const QString kAllCodes = QStringLiteral("#");

// A box's code: "#" or empty (no selection) leaves its part out; others are trimmed.
using Codes = std::array<QString, kCodeFields>;
// The parts present, country, perspective, status, entrance type, each Name=literal, joined by
// " .AND. " after the country and the status part and " .AND." after the perspective part; ""
// when no box contributes. None when a code cannot be put into a literal (see literal()).
std::optional<QString> composeBasic(const Codes& codes);

// What a box shows after reading the basic expression back.
struct CodeRead {
    enum Kind {
        First,  // the entry for all codes: the name is not in the expression (or it is blank)
        None,  // no selection: no literal after the name, an unclosed one or an empty one
        Code,  // the entry with this code
    } kind = First;
    QString code;
    bool operator==(const CodeRead&) const = default;
};
// Each name looked for with exact case; after it, the first of ' " [ opens the literal and its
// closing delimiter ends it.
std::array<CodeRead, kCodeFields> readBasic(const QString& basic);

// ---- additional expression

// A field's kind, told from the first characters of its label in the compare-field box, tested in
// the order "DAT", "LOG", "NUM", then "AL"; Unknown for any other label.
enum class FieldType { Unknown, Date, Logical, Number, Text };
FieldType fieldTypeOf(const QString& label);

// The operator buttons: the first pressed in the order =, <>, >=, <=; "" when none is.
QString operatorOf(bool eq, bool ne, bool ge, bool le);

// The typed number as the condition writes it: trimmed, an optional sign, the leading digits and
// the decimals as typed after the first point, without leading zeros ("0" when no digit leads:
// " 100 " -> "100", "12.50" -> "12.50", ".5" -> "0.5", "abc" -> "0", "-3.0" -> "-3.0").
QString numberText(const QString& typed);
// A date in the process date order with a four-digit year ("17/02/2015"); ten blanks for none.
QString dateText(const QDate& date);

// The inputs of one condition.
struct Condition {
    FieldType type = FieldType::Unknown;
    QString field;  // the field name in capitals
    QString op;  // from operatorOf
    QString text;  // text and number fields
    QDate date;  // date fields; a null date is the empty date
    bool isTrue = true;  // logical fields
};
// text: Upper(F) op literal (the trimmed text, one blank when empty); number: F op numberText;
// date: F op CTOD('date'); logical: F or !F. Unknown type gives "". None when the text cannot be
// put into a literal.
std::optional<QString> composeCondition(const Condition& c);

// The additional expression with one more condition: the expression as it stands, " .AND. " and the
// condition; the condition alone when the expression is blank.
QString appendCondition(const QString& extra, const QString& condition);
// The trimmed expression up to the last ".AND." (the blank before it kept); "" when it holds none;
// the expression unchanged when it is blank. The last ".AND." may stand inside a literal.
QString removeLastCondition(const QString& extra);

// ---- applying

// The longest the two trimmed expressions may be together.
inline constexpr int kMaxFilterLength = 254;
bool fitsLength(const QString& basic, const QString& extra);

// Blank: no characters but spaces, tabs, carriage returns and line feeds.
bool isBlankExpression(const QString& text);
// The filter in force: basic + ".AND." + additional (no blanks around it), or the one that is not
// blank, or "".
QString joinFilters(const QString& basic, const QString& extra);

}  // namespace kv::filter
