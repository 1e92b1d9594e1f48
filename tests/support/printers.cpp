/*
 * Turns Qt and table-layer values into one-line text for the messages of failed GoogleTest
 * comparisons. Each overload writes straight to the given stream, and the list printer passes its
 * items to the QString one.
 */
#include "tests/support/printers.h"

#include "xbase/expr.h"

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

void PrintTo(const QByteArray& b, std::ostream* os) {
    // Bytes as C escapes, so blanks, CR LF and code-page bytes are visible.
    *os << '"';
    for (const char c : b) {
        // Plain char may be signed: 0xE9 would be negative and index the hex digits out of range.
        // Unsigned, it gives 14 and 9, printed as \xe9.
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r') *os << "\\r";
        else if (u == '\n') *os << "\\n";
        else if (u == '"' || u == '\\') *os << '\\' << c;
        else if (u < 0x20 || u >= 0x7f)
            *os << "\\x"
                << "0123456789abcdef"[u >> 4] << "0123456789abcdef"[u & 15];
        else *os << c;
    }
    *os << '"';
}

void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(l[i], os);
    }
    *os << '}';
}

// The type name keeps int(1) and QString(1) apart; a type without a text form shows empty
// parentheses.
void PrintTo(const QVariant& v, std::ostream* os) {
    *os << (v.isValid() ? v.typeName() : "invalid") << '(' << v.toString().toStdString() << ')';
}

void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << 'x' << s.height(); }
void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
// A 64 by 48 rectangle at (10, 20) prints as 64x48+10+20.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
}

namespace xb {
void PrintTo(const Value& v, std::ostream* os) { *os << v.type << '(' << v.toString() << ')'; }
}  // namespace xb
