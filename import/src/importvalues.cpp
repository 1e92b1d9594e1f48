/*
 * Copies field values from one table to another whose fields may differ in type and width,
 * converting each value on the way. planCopy matches fields by name and stores positions, types
 * and widths, so copyFields can run the same plan repeatedly without looking names up again.
 * copyFields hands each entry to copyValue, which uses parseNumber, parseLogical and fitsNumeric
 * to decide whether a value can be stored. The plan is a snapshot, so it must be rebuilt if the
 * structure of either table changes.
 */
#include "importvalues.h"

#include <QString>

#include <cmath>
#include <iterator>

#include "xbase/date.h"
#include "xbase/dbf.h"
#include "xbase/table.h"

namespace kv::import {

namespace {

// The result is a view into the caller's bytes and lives only as long as they do. NULs are
// stripped at the end only; a leading NUL stays.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

bool blank(std::string_view raw) {
    for (char c : raw)
        if (c != ' ' && c != '\t' && c != '\0') return false;
    return true;
}

}  // namespace

std::optional<double> parseNumber(std::string_view text, char separator) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Digits with at most one separator; the value built from the digits so no locale is involved.
    std::string digits;
    // -1 means no separator seen yet; from 0 on it counts the digits after it. So "1.2.3" fails at
    // the second dot, while "12." passes with a count of 0.
    int fraction = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
            if (fraction >= 0) ++fraction;
        } else if (c == separator && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or separator leaves no digits. The limit of 17 counts leading zeros too.
    if (digits.empty() || digits.size() > 17) return std::nullopt;
    const std::size_t whole = digits.size() - std::size_t(fraction > 0 ? fraction : 0);
    // "12.5" gives digits "125" and fraction 1, so whole is 2 and the text "12.50". The added zero
    // keeps a digit after the point when there is no fraction.
    const std::string canonical = digits.substr(0, whole) + "." + digits.substr(whole) + "0";
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(canonical, &used);  // only digits and '.': the same in every locale
    } catch (...) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// An unrecognised text gives nullopt, which callers must keep apart from false.
std::optional<bool> parseLogical(std::string_view text) {
    std::string t(trim(text));
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (t == "T" || t == "Y" || t == "J" || t == "O" || t == ".T." || t == "TRUE" || t == "1") return true;
    if (t == "F" || t == "N" || t == ".F." || t == "FALSE" || t == "0") return false;
    return std::nullopt;
}

bool fitsNumeric(double value, int width, int decimals) {
    // A value short of the field by a digit, a sign and its rounding fits: no need to format it.
    static constexpr double kPow10[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // Width 8 with 2 decimals leaves 4 digits once point and sign are taken off, so anything below
    // 9999 in magnitude passes at once. NaN fails the comparison and goes on to formatNumber.
    const int digits = decimals > 0 ? width - decimals - 2 : width - 1;
    if (digits >= 1 && digits < int(std::size(kPow10)) && std::fabs(value) < kPow10[digits] - 1) return true;
    return xb::formatNumber(value, width, decimals).has_value();
}

// The values are positional and must follow the member order of FieldCopy. Width and decimals are
// the target's; the source width comes last.
FieldCopy fieldCopy(const xb::Table& source, std::size_t from, const xb::Table& target, std::size_t to) {
    return {from,
            to,
            source.fieldType(from),
            target.fieldType(to),
            target.fieldWidth(to),
            target.fieldDecimals(to),
            source.fieldWidth(from)};
}

std::vector<FieldCopy> planCopy(const xb::Table& source, const xb::Table& target) {
    std::vector<FieldCopy> plan;
    // Field positions start at 1, so a fieldPos of 0 means the target has no such field and the
    // source field is left out.
    for (std::size_t i = 1; i <= source.fieldCount(); ++i)
        if (const std::size_t to = target.fieldPos(source.fieldName(i)))
            plan.push_back(fieldCopy(source, i, target, to));
    return plan;
}

bool copyValue(xb::Table& source, xb::Table& target, const FieldCopy& f) {
    const std::size_t from = f.from, to = f.to;
    const char st = f.fromType, tt = f.toType;
    const int width = f.width, decimals = f.decimals;
    // Nothing is written here, so the target field keeps what it already holds. Memo fields skip
    // this test and go through the switch.
    if (st != 'M' && blank(source.getRaw(from))) return true;  // an empty value stays empty
    switch (tt) {
        case 'C': {
            // From C the stored bytes themselves, without a copy; from a field no wider they fit
            // as they are, the padding being the same.
            if (st == 'C' && f.fromWidth <= width) {
                target.putString(to, source.getRaw(from));
                return true;
            }
            // text must outlive v, which points into it for every type but C.
            std::string text = st == 'C' ? std::string() : source.getText(from);
            std::string_view v = st == 'C' ? source.getRaw(from) : std::string_view(text);
            // For an all-space value find_last_not_of gives npos, and adding 1 wraps to 0, an
            // empty view.
            v = v.substr(0, v.find_last_not_of(' ') + 1);
            // A value that is too long is blanked and reported, not cut short.
            if (int(v.size()) > width) {
                target.putBlank(to);
                return false;
            }
            target.putString(to, v);
            return true;
        }
        case 'M':
            target.putString(to, st == 'C' ? std::string(trim(source.getRaw(from))) : source.getText(from));
            return true;
        case 'N': {
            std::optional<double> v;
            if (st == 'N') v = source.getNumber(from);
            else if (st == 'C' || st == 'M') v = parseNumber(source.getText(from), '.');
            // Source types with no conversion, such as D or L, leave v empty and end here too.
            if (!v || !fitsNumeric(*v, width, decimals)) {
                target.putBlank(to);
                return false;
            }
            target.putNumber(to, *v);
            return true;
        }
        case 'L': {
            std::optional<bool> v;
            if (st == 'L') v = source.getLogical(from);
            else if (st == 'C') v = parseLogical(source.getRaw(from));
            if (!v) {
                target.putBlank(to);
                return false;
            }
            target.putLogical(to, *v);
            return true;
        }
        case 'D': {
            std::optional<xb::JulianDay> v;
            if (st == 'D') v = source.getDate(from);
            else if (st == 'C') v = xb::parseDtos(trim(source.getRaw(from)));
            // Day 0 counts as no date.
            if (!v || *v == 0) {
                target.putBlank(to);
                return false;
            }
            target.putDate(to, *v);
            return true;
        }
        default: return false;
    }
}

// A failed field does not stop the rest. The list holds target field names, and is empty when
// every copy succeeded.
QStringList copyFields(xb::Table& source, xb::Table& target, const std::vector<FieldCopy>& plan) {
    QStringList bad;
    for (const FieldCopy& f : plan)
        if (!copyValue(source, target, f)) bad << QString::fromStdString(target.fieldName(f.to));
    return bad;
}

}  // namespace kv::import
