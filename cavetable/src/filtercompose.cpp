/*
 * Builds and takes apart filter expressions as plain text and keeps no state between calls. Codes
 * picked from lists become one basic text, which readBasic can turn back into codes, while single
 * conditions are appended to, or dropped from the end of, a separate extra text. Every typed text
 * or code passes through literal before it enters an expression, and a nullopt from there is
 * handed on to the caller. joinFilters finally puts the two texts together.
 */
#include "cavetable/filtercompose.h"

#include "xbase/settings.h"

namespace kv::filter {

namespace {

const QString kAnd = QStringLiteral(".AND.");

QChar closingOf(QChar open) { return open == u'[' ? QChar(u']') : open; }

}  // namespace

// Only the closing delimiter rules a candidate out, so an opening bracket inside the text does no
// harm. For example, d'Or fails on the apostrophe and comes back in double quotes.
std::optional<QString> literal(const QString& text) {
    for (QChar open : {QChar(u'\''), QChar(u'"'), QChar(u'[')})
        if (!text.contains(closingOf(open))) return open + text + closingOf(open);
    return std::nullopt;
}

QString unquotableText() {
    return QStringLiteral(
        "This text holds an apostrophe ('), a double quote (\") and a closing bracket (]) together and "
        "cannot be used in a filter. Leave one of them out.");
}

QString codeFieldName(CodeField field) {
    switch (field) {
        case CodeField::Country: return QStringLiteral("CaCyCode");
        case CodeField::Perspective: return QStringLiteral("CaPerspect");
        case CodeField::Status: return QStringLiteral("CaStatus");
        case CodeField::EntranceType: return QStringLiteral("CaTypeEntr");
    }
    return {};
}

// A blank code or kAllCodes puts no restriction on its field. The index in codes is the CodeField
// value, so both must keep the same order.
std::optional<QString> composeBasic(const Codes& codes) {
    QString out;
    QString joiner;  // the joiner owed by the part before, written once a later part follows
    for (int i = 0; i < kCodeFields; ++i) {
        const QString code = codes[i].trimmed();
        if (code.isEmpty() || code == kAllCodes) continue;
        const std::optional<QString> value = literal(code);
        if (!value) return std::nullopt;
        const auto field = static_cast<CodeField>(i);
        out += joiner + codeFieldName(field) + u'=' + *value;
        // After a perspective no blank follows the operator: CaPerspect='2' .AND. runs straight
        // into the next field name.
        joiner = field == CodeField::Perspective ? u' ' + kAnd : u' ' + kAnd + u' ';
    }
    return out;
}

// The reverse of composeBasic: finds each field name and takes the first quoted text after it.
// Fields whose name is absent keep the default CodeRead.
std::array<CodeRead, kCodeFields> readBasic(const QString& basic) {
    std::array<CodeRead, kCodeFields> out{};
    if (basic.trimmed().isEmpty()) return out;
    for (int i = 0; i < kCodeFields; ++i) {
        const QString name = codeFieldName(static_cast<CodeField>(i));
        const qsizetype at = basic.indexOf(name, 0, Qt::CaseSensitive);
        if (at < 0) continue;
        CodeRead& r = out[i];
        r.kind = CodeRead::None;
        qsizetype open = -1;
        for (qsizetype p = at + name.size(); p < basic.size() && open < 0; ++p)
            if (basic[p] == u'\'' || basic[p] == u'"' || basic[p] == u'[') open = p;
        if (open < 0) continue;
        const qsizetype close = basic.indexOf(closingOf(basic[open]), open + 1);
        // Covers both a missing closing delimiter (-1) and an empty literal; the kind then stays
        // None.
        if (close <= open + 1) continue;
        r.kind = CodeRead::Code;
        r.code = basic.mid(open + 1, close - open - 1);
    }
    return out;
}

FieldType fieldTypeOf(const QString& label) {
    if (label.startsWith(QLatin1String("DAT"))) return FieldType::Date;
    if (label.startsWith(QLatin1String("LOG"))) return FieldType::Logical;
    if (label.startsWith(QLatin1String("NUM"))) return FieldType::Number;
    if (label.startsWith(QLatin1String("AL"))) return FieldType::Text;
    return FieldType::Unknown;
}

// With several flags set the first one tested wins; with none the operator is empty.
QString operatorOf(bool eq, bool ne, bool ge, bool le) {
    if (eq) return QStringLiteral("=");
    if (ne) return QStringLiteral("<>");
    if (ge) return QStringLiteral(">=");
    if (le) return QStringLiteral("<=");
    return {};
}

// Reading stops at the first character that does not fit, and the result is always a valid number:
// -007.50 gives -7.50, .5 gives 0.5, and text without digits gives 0.
QString numberText(const QString& typed) {
    const QString t = typed.trimmed();
    qsizetype p = 0;
    // A sign too: coordinates west and south of the origin are negative.
    const bool negative = p < t.size() && t[p] == u'-';
    if (p < t.size() && (t[p] == u'-' || t[p] == u'+')) ++p;
    QString whole, decimals;
    while (p < t.size() && t[p] >= u'0' && t[p] <= u'9') whole += t[p++];
    if (p < t.size() && t[p] == u'.') {
        ++p;
        while (p < t.size() && t[p] >= u'0' && t[p] <= u'9') decimals += t[p++];
    }
    if (whole.isEmpty() && decimals.isEmpty()) return QStringLiteral("0");
    while (whole.size() > 1 && whole[0] == u'0') whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString out = whole;
    if (!decimals.isEmpty()) out += u'.' + decimals;
    // Holds when only zeros and the point are left, so -0.0 becomes 0.0 without its sign.
    const bool zero = out.count(u'0') + out.count(u'.') == out.size();
    return negative && !zero ? u'-' + out : out;
}

// CTOD reads a date in the order set for the engine, so the text must follow that setting. An
// invalid date becomes ten blanks, the width of a written date.
QString dateText(const QDate& date) {
    if (!date.isValid()) return QString(10, u' ');
    QString format;
    switch (xb::settings().dateOrder) {
        case xb::DateOrder::DMY: format = QStringLiteral("dd/MM/yyyy"); break;
        case xb::DateOrder::MDY: format = QStringLiteral("MM/dd/yyyy"); break;
        case xb::DateOrder::YMD: format = QStringLiteral("yyyy/MM/dd"); break;
    }
    return date.toString(format);
}

// Returns nullopt only for text that cannot be quoted; an unknown type gives an empty string.
std::optional<QString> composeCondition(const Condition& c) {
    switch (c.type) {
        case FieldType::Text: {
            const QString text = c.text.trimmed();
            const std::optional<QString> value = literal(text.isEmpty() ? QStringLiteral(" ") : text);
            if (!value) return std::nullopt;
            return QStringLiteral("Upper(") + c.field + u')' + c.op + *value;
        }
        case FieldType::Number: return c.field + c.op + numberText(c.text);
        case FieldType::Date:
            return c.field + c.op + QStringLiteral("CTOD('") + dateText(c.date) + QStringLiteral("')");
        // The operator is ignored here: the field itself, or its negation, is the whole condition.
        case FieldType::Logical: return c.isTrue ? c.field : u'!' + c.field;
        case FieldType::Unknown: break;
    }
    return QString();
}

QString appendCondition(const QString& extra, const QString& condition) {
    if (extra.trimmed().isEmpty()) return condition;
    return extra + u' ' + kAnd + u' ' + condition;
}

// With A=1 .AND. B=2 this leaves A=1 and the blank before the operator; a lone condition leaves an
// empty text.
QString removeLastCondition(const QString& extra) {
    const QString t = extra.trimmed();
    if (t.isEmpty()) return extra;
    const qsizetype at = t.lastIndexOf(kAnd);
    return at < 0 ? QString() : t.left(at);
}

// Outer blanks do not count, and a total equal to the limit still fits.
bool fitsLength(const QString& basic, const QString& extra) {
    return basic.trimmed().size() + extra.trimmed().size() <= kMaxFilterLength;
}

bool isBlankExpression(const QString& text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

QString joinFilters(const QString& basic, const QString& extra) {
    const bool b = !isBlankExpression(basic), e = !isBlankExpression(extra);
    if (b && e) return basic + kAnd + extra;
    if (b) return basic;
    if (e) return extra;
    return {};
}

}  // namespace kv::filter
