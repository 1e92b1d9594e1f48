/*
 * Converts between Julian day numbers, calendar dates and two text forms: the fixed YYYYMMDD form
 * and the form that follows the date order, century and epoch settings. Day 0 stands for the empty
 * date throughout, and julianFromYmd also returns it for an impossible date. The text readers
 * build on julianFromYmd and the writers on ymdFromJulian, so the range checks sit in one place.
 */
#include "xbase/date.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "xbase/settings.h"

namespace xb {

// 0 cannot be mistaken for a valid date: the earliest accepted one, 1 January of year 1, is day
// 1721426.
JulianDay julianFromYmd(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return 0;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int dim = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    if (d > dim) return 0;
    // Fliegel and Van Flandern, proleptic Gregorian.
    int a = (14 - m) / 12;
    // The year is counted from March, so the leap day comes last and does not shift the months
    // before it. January and February belong to the year before.
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void ymdFromJulian(JulianDay jd, int& year, int& month, int& day) {
    if (jd <= 0) {
        year = month = day = 0;
        return;
    }
    // The inverse of julianFromYmd: 146097 is the number of days in 400 years and 1461 in four. b
    // counts centuries, d the years within one, and m the months from March.
    int a = jd + 32044;
    int b = (4 * a + 3) / 146097;
    int c = a - 146097 * b / 4;
    int d = (4 * c + 3) / 1461;
    int e = c - 1461 * d / 4;
    int m = (5 * e + 2) / 153;
    day = e - (153 * m + 2) / 5 + 1;
    // m of 10 and 11 are January and February, which go back to the following calendar year.
    month = m + 3 - 12 * (m / 10);
    year = 100 * b + d - 4800 + m / 10;
}

std::string dtos(JulianDay jd) {
    if (jd <= 0) return std::string(8, ' ');
    int y, m, d;
    ymdFromJulian(jd, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

// Three outcomes: 0 for text of blanks or zero bytes of any length, nullopt for malformed text or
// an impossible date such as "20230229", otherwise the day.
std::optional<JulianDay> parseDtos(std::string_view s) {
    bool blank = true;
    for (char c : s)
        if (c != ' ' && c != '\0') blank = false;
    if (blank) return 0;
    if (s.size() != 8) return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    auto num = [&](std::size_t pos, std::size_t n) {
        int v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    JulianDay jd = julianFromYmd(num(0, 4), num(4, 2), num(6, 2));
    if (jd == 0) return std::nullopt;
    return jd;
}

// Any character that is not a digit separates, so "1.2.2024" and "1/2/2024" read alike. Anything
// but three numbers gives the empty date.
JulianDay ctod(std::string_view text) {
    std::vector<int> parts;
    std::vector<std::size_t> digits;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            int v = 0;
            std::size_t n = 0;
            // A run is cut after five digits, which bounds v; "20240131" becomes 20240 and 131,
            // two parts, and so reads as empty.
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 5) {
                v = v * 10 + (text[i] - '0');
                ++i;
                ++n;
            }
            parts.push_back(v);
            digits.push_back(n);
        } else {
            ++i;
        }
    }
    if (parts.size() != 3) return 0;
    const Settings& st = settings();
    int y, m, d;
    std::size_t yi;
    switch (st.dateOrder) {
        case DateOrder::DMY:
            d = parts[0];
            m = parts[1];
            y = parts[2];
            yi = 2;
            break;
        case DateOrder::MDY:
            m = parts[0];
            d = parts[1];
            y = parts[2];
            yi = 2;
            break;
        default:
            y = parts[0];
            m = parts[1];
            d = parts[2];
            yi = 0;
            break;
    }
    // Decided by the digits typed, not the value: "0024" stays year 24. With epoch 1950, "50"
    // gives 1950, while "49" gives 1949, which lies before the epoch and moves to 2049.
    if (digits[yi] <= 2) {
        int century = st.epoch / 100 * 100;
        y += century;
        if (y < st.epoch) y += 100;
    }
    return julianFromYmd(y, m, d);
}

std::string dtoc(JulianDay jd) {
    const Settings& st = settings();
    int y, m, d;
    ymdFromJulian(jd, y, m, d);
    char buf[32];
    bool empty = jd <= 0;
    int yw = st.century ? 4 : 2;
    if (empty) {
        // As wide as a printed date, 8 or 10 characters, so columns keep their place.
        return std::string(static_cast<std::size_t>(6 + yw), ' ');
    }
    int yv = st.century ? y : y % 100;
    switch (st.dateOrder) {
        case DateOrder::DMY: std::snprintf(buf, sizeof buf, "%02d/%02d/%0*d", d, m, yw, yv); break;
        case DateOrder::MDY: std::snprintf(buf, sizeof buf, "%02d/%02d/%0*d", m, d, yw, yv); break;
        default: std::snprintf(buf, sizeof buf, "%0*d/%02d/%02d", yw, yv, m, d); break;
    }
    return buf;
}

}  // namespace xb
