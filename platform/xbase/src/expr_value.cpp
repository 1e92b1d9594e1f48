// Values, number text and key bytes of expressions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "expr_impl.h"

namespace xb {
namespace detail {
namespace {

// 1e22 is the largest power of ten a double holds exactly, so each entry is exact and dividing by
// one rounds only once. The last index, 22, is the bound parseNumber checks frac against.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Takes leading blanks, one optional sign, digits and an optional fraction, and stops at the first
// other character, so trailing text is ignored. Text without a digit, such as a blank field, gives
// 0. For " -12.50" mant becomes 1250 and frac 2, and 1250 / 100 with the sign gives -12.5.
double parseNumber(const char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    const std::size_t start = i;
    uint64_t mant = 0;
    int digits = 0, frac = 0;
    while (i < n && isDigit(s[i])) {
        // mant wraps on very long digit strings, which does no harm: it is used only up to fifteen
        // digits, where it stays below 2^53 and converts to double exactly.
        mant = mant * 10 + static_cast<uint64_t>(s[i++] - '0');
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) {
            mant = mant * 10 + static_cast<uint64_t>(s[i++] - '0');
            ++digits;
            ++frac;
        }
    }
    if (digits == 0) return 0;
    double v;
    if (digits <= 15 && frac <= 22) {
        // Both operands exact, so the quotient is correctly rounded: the same value from_chars gives.
        v = static_cast<double>(mant) / kPow10[frac];
    } else {
        // Long digit strings: let from_chars round them; it never looks at the locale.
        char buf[400];
        std::size_t len = 0;
        for (std::size_t k = start; k < i && len < sizeof buf; ++k) buf[len++] = s[k];
        v = 0;
        std::from_chars(buf, buf + len, v);
    }
    return neg ? -v : v;
}

// Writes exactly width bytes, right-aligned and without a terminator, so out needs room for them.
// A value that is not finite or does not fit fills the field with asterisks.
void formatNumber(double x, int width, int dec, char* out) {
    auto stars = [&] { std::memset(out, '*', static_cast<std::size_t>(width)); };
    if (!std::isfinite(x)) return stars();
    if (dec < 0) dec = 0;
    // x = 0.d0 d1 ... d14 * 10^(e + 1): fifteen significant digits, so that binary noise (2.675 is
    // stored as 2.67499999...) does not decide the rounding.
    int dig[17] = {0};
    int nd = 0, e = 0;
    const bool neg = x < 0;
    if (x != 0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
        const char* p = buf;
        for (; p < r.ptr && *p != 'e'; ++p)
            if (isDigit(*p)) dig[nd++] = *p - '0';
        int ev = 0;
        // from_chars refuses a leading '+', which to_chars writes for exponents from zero up
        // (e+03), so it is stepped over.
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, ev);
        e = ev;
    }
    // Keep the digits down to 10^-dec and round half away from zero on the next one.
    int keep = e + dec + 1;
    // keep is the number of digits that survive. Below zero the value is under a tenth of the last
    // place and becomes 0. At zero the first digit alone decides: 0.5 with dec 0 has e = -1 and
    // keep = 0, the carry loop has nothing to run over, and up makes the result 1. 2.675 with dec
    // 2 keeps three digits, sees the 5 and gives 2.68.
    if (keep < 0) {
        nd = 0;
    } else if (keep < nd) {
        bool up = dig[keep] >= 5;
        nd = keep;
        for (int k = nd - 1; up && k >= 0; --k) {
            if (++dig[k] == 10) dig[k] = 0;
            else up = false;
        }
        if (up) {  // 9.99 -> 10.0: one more leading digit
            for (int k = nd; k > 0; --k) dig[k] = dig[k - 1];
            dig[0] = 1;
            ++nd;
            ++e;
        }
    }
    bool nonzero = false;
    for (int k = 0; k < nd; ++k) nonzero = nonzero || dig[k] != 0;
    auto digitAt = [&](int power) {  // the digit for 10^power
        int idx = e - power;
        return idx >= 0 && idx < nd ? static_cast<char>('0' + dig[idx]) : '0';
    };
    char text[400];
    int len = 0;
    // A value that rounded to zero loses its sign: -0.004 with dec 2 is 0.00.
    if (neg && nonzero) text[len++] = '-';
    // Below 1 the loop still runs once, for power 0, so there is always an integer digit: 0.50,
    // not .50.
    for (int pw = e < 0 ? 0 : e; pw >= 0; --pw) {
        if (len >= 350) return stars();
        text[len++] = digitAt(pw);
    }
    if (dec > 0) {
        if (len + 1 + dec > static_cast<int>(sizeof text)) return stars();
        text[len++] = '.';
        for (int j = 1; j <= dec; ++j) text[len++] = digitAt(-j);
    }
    if (len > width) return stars();
    std::memset(out, ' ', static_cast<std::size_t>(width - len));
    std::memcpy(out + (width - len), text, static_cast<std::size_t>(len));
}

// True when the text is already what formatNumber would write for its parsed value, so
// writeSegments can copy the bytes as they are. A plus sign, needless leading zeros, a missing
// integer digit, trailing blanks or a fraction not exactly dec digits long rule it out. With dec
// 2, "  1.50" passes, while "01.50", ".50" and "1.5" do not.
bool isCanonicalNumber(const char* s, std::size_t width, int dec) {
    std::size_t i = 0;
    while (i < width && s[i] == ' ') ++i;
    bool neg = i < width && s[i] == '-';
    if (neg) ++i;
    const std::size_t intStart = i;
    while (i < width && isDigit(s[i])) ++i;
    const std::size_t intLen = i - intStart;
    if (intLen == 0 || (intLen > 1 && s[intStart] == '0')) return false;
    // Needed for "-0.00": formatNumber drops that sign, so such text is not canonical.
    bool nonzero = intLen > 1 || s[intStart] != '0';
    std::size_t digits = intLen;
    if (dec > 0) {
        if (i >= width || s[i] != '.') return false;
        ++i;
        for (int k = 0; k < dec; ++k, ++i) {
            if (i >= width || !isDigit(s[i])) return false;
            nonzero = nonzero || s[i] != '0';
        }
        digits += static_cast<std::size_t>(dec);
    }
    // More than fifteen digits: formatNumber would not give them back, so take the slow path too.
    return i == width && digits <= 15 && (!neg || nonzero);
}

// Reads exactly eight bytes, year, month, day. A blank or other non-digit gives 0, which
// writeSegments turns into a blank date.
JulianDay readDateField(const char* s) {
    int v[8];
    for (int k = 0; k < 8; ++k) {
        if (!isDigit(s[k])) return 0;
        v[k] = s[k] - '0';
    }
    return julianFromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

// Fills each part from its last digit backwards, so leading zeros come by themselves: month 3 is
// written as 03.
void writeDtos(JulianDay jd, char* out) {
    if (jd <= 0) {
        std::memset(out, ' ', 8);
        return;
    }
    int y, m, d;
    ymdFromJulian(jd, y, m, d);
    const int parts[3][2] = {{y, 4}, {m, 2}, {d, 2}};
    int pos = 0;
    for (const auto& part : parts) {
        int v = part[0];
        for (int k = part[1] - 1; k >= 0; --k) {
            out[pos + k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        pos += part[1];
    }
}

}  // namespace detail

Value Value::character(std::string s) {
    Value v;
    v.type = 'C';
    v.str = std::move(s);
    return v;
}

Value Value::number(double n, int width, int decimals) {
    Value v;
    v.type = 'N';
    v.num = n;
    v.width = width;
    v.decimals = decimals;
    return v;
}

Value Value::ofDate(JulianDay d) {
    Value v;
    v.type = 'D';
    v.date = d;
    return v;
}

Value Value::logical(bool b) {
    Value v;
    v.type = 'L';
    v.log = b;
    return v;
}

std::string Value::toString() const {
    switch (type) {
        case 'C': return str;
        case 'D': return dtoc(date);
        case 'L': return log ? ".T." : ".F.";
        default: break;
    }
    if (!std::isfinite(num)) return std::string(width > 0 && width < 256 ? static_cast<std::size_t>(width) : 10, '*');
    int dec = decimals > 15 ? 15 : decimals;
    const bool fixed = dec >= 0;
    // Negative decimals ask for as many places as the value needs. 1234.5 has mag 3, so dec is 11,
    // and the zeros after the 5 are trimmed below.
    if (!fixed) {  // fifteen significant digits in all
        double mag = num == 0 || !std::isfinite(num) ? 0 : std::floor(std::log10(std::fabs(num)));
        dec = static_cast<int>(std::clamp(14 - mag, 0.0, 15.0));
    }
    // Wide enough for any double; the leading blanks go.
    std::string s(static_cast<std::size_t>(330 + dec), ' ');
    detail::formatNumber(num, static_cast<int>(s.size()), dec, s.data());
    s.erase(0, s.find_first_not_of(' '));
    // Only zeros after a point may go: without this test 100 would become 1.
    if (!fixed && s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Gives eight bytes, highest first, whose order as unsigned bytes is the numeric order of the
// values.
void encodeNumericKey(double v, char out[8]) {
    if (v == 0) v = 0.0;  // -0.0 sorts with 0.0
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Setting the sign bit puts non-negative values above negative ones; inverting all bits of a
    // negative makes larger magnitudes sort lower. 1.0 (3FF0...) becomes BFF0..., and -1.0
    // (BFF0...) becomes 400FFF....
    bits = (bits >> 63) ? ~bits : bits ^ (uint64_t{1} << 63);
    for (int k = 7; k >= 0; --k) {
        out[k] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

std::string encodeNumericKey(double v) {
    std::string s(8, '\0');
    encodeNumericKey(v, s.data());
    return s;
}

double decodeNumericKey(std::string_view key) {
    if (key.size() != 8) throw Error("a numeric key has 8 bytes, not " + std::to_string(key.size()));
    uint64_t bits = 0;
    for (char c : key) bits = (bits << 8) | static_cast<unsigned char>(c);
    // A set top bit marks a value that was not negative, the reverse of the test in
    // encodeNumericKey.
    bits = (bits >> 63) ? bits ^ (uint64_t{1} << 63) : ~bits;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The value's type must equal the key's; no conversion is tried. Text is cut to keyLength but not
// padded when shorter, and a date is keyed as its day number in the numeric form.
std::string encodeSeekKey(const Value& v, char keyType, std::size_t keyLength) {
    if (v.type == keyType) {
        switch (keyType) {
            case 'C': return v.str.substr(0, keyLength);
            case 'N': return encodeNumericKey(v.num);
            case 'D': return encodeNumericKey(static_cast<double>(v.date));
            case 'L': return v.log ? "T" : "F";
            default: break;
        }
    }
    throw Error(std::string("a seek value of type ") + v.type + " does not fit a key of type " + keyType);
}

}  // namespace xb
