/*
 * Converts text between single-byte Windows-1252 and UTF-8, and folds case on the single-byte
 * form. Both conversions share kHigh, because only 0x80 to 0x9F differ in number from Unicode; the
 * way back searches the same table, so the two directions cannot disagree. The case functions for
 * whole strings and single bytes look up one pair of tables, while iequals does its own folding,
 * of ASCII letters alone.
 */
#include "xbase/codec.h"

#include <array>

namespace xb {
namespace {

// Unicode code points of 0x80-0x9F in Windows-1252; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Both maps start as the identity, so a byte without a case partner comes back unchanged, and
// pair() enters each letter in both directions at once.
struct CaseTables {
    std::array<unsigned char, 256> up{}, low{};
    CaseTables() {
        for (int i = 0; i < 256; ++i) up[i] = low[i] = static_cast<unsigned char>(i);
        auto pair = [&](int u, int l) {
            up[l] = static_cast<unsigned char>(u);
            low[u] = static_cast<unsigned char>(l);
        };
        for (int c = 'a'; c <= 'z'; ++c) pair(c - 32, c);
        // 0xF7 is the division sign and 0xD7, 32 below it, the multiplication sign: no letters, so
        // they must not be paired. The sharp s at 0xDF has no capital here and stays as it is.
        for (int c = 0xE0; c <= 0xFE; ++c)
            if (c != 0xF7) pair(c - 32, c);
        pair(0x8A, 0x9A);
        pair(0x8C, 0x9C);
        pair(0x8E, 0x9E);
        // The capital of 0xFF is not 32 below it, since 0xDF is the sharp s.
        pair(0x9F, 0xFF);
    }
};

// Built on the first call, so it also works when another static initializer needs it.
const CaseTables& caseTables() {
    static const CaseTables t;
    return t;
}

// Writes at most three bytes, enough for code points up to 0xFFFF, which covers kHigh and all
// single bytes. 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of every field, are copied whole.
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
        out.append(bytes.data() + i, j - i);
        if (j == n) break;
        auto c = static_cast<unsigned char>(bytes[j]);
        if (c < 0xA0) {
            char16_t u = kHigh[c - 0x80];
            appendUtf8(out, u ? u : c);  // undefined bytes keep their C1 code point
        } else {
            appendUtf8(out, c);
        }
        i = j + 1;
    }
    return out;
}

std::string utf8ToCp1252(std::string_view s, bool* lossy) {
    std::string out;
    out.reserve(s.size());
    bool lost = false;
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += '?';
            lost = true;
            ++i;
            continue;
        }
        // The length test comes first, so the loop below cannot read past the end of s.
        bool ok = i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += '?';
            lost = true;
            ++i;
            continue;
        }
        i += len;
        // These code points equal their byte. 0x80 to 0x9F are left out because those bytes stand
        // for other characters.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        int found = -1;
        // The second test is the way back for undefined bytes: 0x81 became U+0081 and returns to
        // 0x81. U+0080 is not found, since byte 0x80 is the euro sign.
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == cp || (kHigh[k] == 0 && cp == char32_t(0x80 + k))) found = k;
        if (found >= 0) {
            out += static_cast<char>(0x80 + found);
        } else {
            out += '?';
            lost = true;
        }
    }
    // Written on success too, so the caller need not clear it beforehand.
    if (lossy) *lossy = lost;
    return out;
}

unsigned char upper1252(unsigned char c) { return caseTables().up[c]; }
unsigned char lower1252(unsigned char c) { return caseTables().low[c]; }

// One byte maps to one byte, so the length stays and fixed-width fields can be folded where they
// lie.
void upperInPlace(char* s, std::size_t n) {
    const auto& t = caseTables().up;
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(t[static_cast<unsigned char>(s[i])]);
}

std::string upper(std::string_view s) {
    std::string r(s);
    upperInPlace(r.data(), r.size());
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    const auto& t = caseTables().low;
    for (char& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return r;
}

// Bytes from 0x80 up must match exactly: 0xE4 and 0xC4 differ here, although upper() makes them
// equal.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace xb
