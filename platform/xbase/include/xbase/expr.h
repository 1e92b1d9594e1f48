#pragma once
// xBase expressions: index keys, tag conditions, filters and LOCATE conditions, compiled once against a
// record layout and then evaluated straight on raw records.
//
// Language: fields by name (any case, first 10 characters significant, optional "FIELD->" or
// "<alias>->" prefix), literals 'x' "x" [x], 12 12.5 .5, .T. .F. .Y. .N.; operators
//   .OR.  <  .AND.  <  .NOT. / !  <  = == <> # != < <= > >= $  <  + -  <  * / %  <  unary - +
// and the functions UPPER LOWER STR VAL DTOS CTOD DTOC LEFT RIGHT SUBSTR TRIM RTRIM LTRIM ALLTRIM AT
// LEN EMPTY DELETED RECNO IIF. Keywords and function names in any case, blanks anywhere. Nothing else is
// callable: no macros, no assignment, no user functions, no file or system access.
//
// Types are checked when the text is compiled (every field's type is known then), so a mismatch such as
// CADEPTH = 'A' fails at compile time with the position of the operator. What can still fail on a record
// is value-dependent: division by zero, a STR width outside 1..255, a date outside 0001..9999, a memo
// field on a record without a memo reader (ExprError, with position and record number); a damaged memo
// throws the reader's MemoError.
//
// Semantics (SET EXACT OFF throughout):
//  * Strings compare byte by byte (unsigned, Windows-1252) over the shorter length; when that part is
//    equal, a longer right operand makes the left one smaller, a longer left operand counts as equal, so
//    "BELGIQUE" = "BE" and "X" = "" are true, "BE" = "BELGIQUE" is false. == is exact (same length and
//    bytes). <> # != are "not =". a $ b: a occurs in b (an empty a never does).
//  * C + C keeps both full lengths; C - C moves the trailing blanks of the left operand to the end.
//    D + N, N + D, D - N give dates (an empty date stays empty), D - D the days between (0 when one is
//    empty). Numbers are doubles; dates Julian days, the empty date 0 sorting first; .F. < .T.
//  * UPPER/LOWER use the fixed Windows-1252 table of codec.h, never the locale.
//  * STR(n) without a width: a bare numeric field gives its own width and decimals (N 12.4 of -12.5 ->
//    "    -12.5000"), as Clipper does (FoxPro would give width 10, so a FoxPro process re-evaluating such
//    a key would disagree with ours); any other number width 10 and no decimals. STR(n, len) has no
//    decimals. Rounding is half away from zero at 15 significant digits; a number that does not fit the
//    width gives that many '*'. The decimal point is always '.', whatever the process's
//    decimal-separator setting or C locale; VAL reads '.' only and stops at anything else.
//  * SUBSTR(c, start [, n]): start 1-based, 0 counts as 1, negative counts from the end. LEFT, RIGHT,
//    SUBSTR take counts truncated toward zero. TRIM/RTRIM drop trailing blanks, LTRIM leading white
//    space. AT gives 0 for an empty needle. EMPTY: blanks (also tab, CR, LF), 0, the empty date, .F.
//  * Fields: C as stored; N read leniently (blanks = 0); D "YYYYMMDD", anything else the empty date;
//    L true for T t Y y; M the memo text through RecordView::memo (a blank pointer is "").
//  * CTOD and DTOC follow the process date order, century and epoch (settings.h) at evaluation time.
//
// Thread safety: an Expr keeps scratch buffers for its evaluations (so that evaluating allocates nothing
// on the heap in the steady state) and must not be evaluated from two threads at once. Copies share
// the compiled program but have their own scratch, so each copy may serve its own thread.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/record.h"

namespace xb {
namespace detail {
struct Slot;
}

// One value of an expression.
struct Value {
    char type = 'L';  // 'C', 'N', 'D' or 'L'
    std::string str;  // C: the bytes
    double num = 0;  // N
    int width = 10;  // N: a field's width and decimals; a computed number has width 10 and
    int decimals = -1;  //    decimals -1 (not fixed)
    JulianDay date = 0;  // D: 0 is the empty date
    bool log = false;  // L

    static Value character(std::string s);
    static Value number(double n, int width = 10, int decimals = -1);
    static Value ofDate(JulianDay d);
    static Value logical(bool b);

    // For display: C as is; N with its decimals ("-12.5000"), or when they are not fixed with up to
    // 15 significant digits and no trailing zeros ("0.3"), '.' as the decimal point; D as DTOC;
    // L as ".T." or ".F.".
    std::string toString() const;
    bool operator==(const Value&) const = default;
};

// Index key bytes of a number: IEEE-754 double, big-endian, the sign bit flipped for values >= 0 and
// all bits inverted for values < 0, -0.0 counted as 0.0; so the bytes sort like the numbers.
void encodeNumericKey(double v, char out[8]);
std::string encodeNumericKey(double v);
double decodeNumericKey(std::string_view key);  // needs 8 bytes; throws Error otherwise

// Key bytes to seek with in a tag of the given key type ('C', 'N', 'D', 'L') and key length: a C value
// for a C tag gives its bytes, cut to the key length but not padded (a prefix seek); an N value for an
// N tag and a D value for a D tag the 8 encoded bytes; an L value for an L tag "T" or "F". Any other
// combination throws Error.
std::string encodeSeekKey(const Value& v, char keyType, std::size_t keyLength);

class Expr {
public:
    static constexpr std::size_t kMaxTextLength = 4096;
    static constexpr int kMaxDepth = 64;  // nested parentheses, calls and unary operators

    // Compiles text against the layout; field offsets are resolved now, so the expression must only be
    // evaluated on records of this layout (or one with the same fields at the same places). alias, when
    // given, is the table's alias that "<alias>->FIELD" may name; "FIELD->" is always accepted. Throws
    // ExprError (position = 0-based offset in text) for any text that does not compile.
    static Expr compile(std::string_view text, const RecordLayout& layout, std::string_view alias = {});

    Expr();  // empty: evaluating it throws Error
    Expr(const Expr& other);
    Expr& operator=(const Expr& other);
    Expr(Expr&&) noexcept;
    Expr& operator=(Expr&&) noexcept;
    ~Expr();

    bool empty() const { return !prog_; }
    const std::string& text() const;  // verbatim, blanks included
    char type() const;  // 'C', 'N', 'D' or 'L' (a memo field counts as C)
    // Key length: for C the length of the value on a blank record, fixed at compile time (a text with
    // TRIM and the like may therefore give a short or even zero length, which tag creation must refuse);
    // 8 for N and D; 1 for L.
    std::size_t length() const;

    // Each throws ExprError when the evaluation fails, or when the expression has another type.
    bool evalBool(const RecordView& rec) const;
    double evalNumber(const RecordView& rec) const;
    std::string evalString(const RecordView& rec) const;
    JulianDay evalDate(const RecordView& rec) const;
    Value eval(const RecordView& rec) const;
    // Index key bytes, always length() of them: C padded with blanks (or cut) to length(); N and D as
    // encodeNumericKey of the number or the Julian day; L 'T' or 'F'. Reuses out's capacity.
    void evalKey(const RecordView& rec, std::string& out) const;

    struct Program;
    struct Scratch;

private:
    const detail::Slot& run(const RecordView& rec) const;

    std::shared_ptr<const Program> prog_;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace xb
