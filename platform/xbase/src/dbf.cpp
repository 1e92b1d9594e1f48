/*
 * Reads, checks, builds and repairs the headers of table files, and converts field values to and
 * from their fixed-width text. parseDbfHeader accepts more than checkedLayout does, because
 * existing tables are read in more variants than are created; a new table's fields go through
 * checkedLayout before buildDbfHeader lays them out. The number, date and memo pointer functions
 * work on the raw bytes of a single field. repairDbfHeader goes by the length of the file where
 * the record count disagrees with it.
 */
#include "xbase/dbf.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "xbase/error.h"
#include "xbase/fileio.h"

namespace xb {

namespace {

// Each byte goes through unsigned char first: a plain char may be signed, and 0x80 and up would
// then spread ones over the higher bits.
uint16_t le16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
uint32_t le32(const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}
// Low byte first. Bits above the lower 16 are dropped, so the caller has to keep the value in
// range.
void put16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
    return b;
}

bool versionReadable(uint8_t v) {
    // FoxPro 2.x and dBASE III without memo; Visual FoxPro tables are read, never written.
    return v == 0x03 || v == 0xF5 || v == 0x30 || v == 0x31 || v == 0x32;
}

}  // namespace

// Goes by the fields, not by the version byte, unlike hasMemoFile.
bool DbfHeader::hasMemoFields() const {
    for (const FieldDesc& f : layout.fields())
        if (f.type == 'M') return true;
    return false;
}

// Tells how many bytes to read before parseDbfHeader can be called. It gives at least 32 whatever
// the length field says, so that a bad length still reaches the checks there.
std::size_t dbfHeaderLengthOf(std::string_view first32) {
    if (first32.size() < 32) return 32;
    std::size_t h = le16(first32.data() + 8);
    return h < 32 ? 32 : h;
}

bool dbfVersionWritable(uint8_t v) { return v == kDbfVersionPlain || v == kDbfVersionMemo; }

// b must hold the header to its full length, while fileSize is that of the whole file. With
// covered given, a file too short for its record count is not an error: the number of whole
// records present goes there.
DbfHeader parseDbfHeader(std::string_view b, uint64_t fileSize, std::string_view fileName, uint32_t* covered) {
    std::string name(fileName);
    auto fail = [&](const std::string& what) -> Error { return Error(name + ": " + what); };
    if (fileSize < 32 || b.size() < 32)
        throw fail("the file is too short for a table header (" + std::to_string(fileSize) + " bytes)");
    DbfHeader h;
    h.version = static_cast<uint8_t>(b[0]);
    if (!versionReadable(h.version)) throw fail("unknown table version byte " + hex2(h.version));
    h.recordCount = le32(b.data() + 4);
    h.headerLength = le16(b.data() + 8);
    h.recordLength = le16(b.data() + 10);
    h.flags = static_cast<uint8_t>(b[28]);
    // 32 fixed bytes, 32 for one field and the end mark make 65.
    if (h.headerLength < 65)
        throw fail("header length " + std::to_string(h.headerLength) + " is too small for one field");
    if (h.headerLength > fileSize)
        throw fail("header length " + std::to_string(h.headerLength) + " is past the end of the file (" +
                   std::to_string(fileSize) + " bytes)");
    // From here on each position below headerLength can be read from b.
    if (b.size() < h.headerLength) throw fail("the header could not be read whole");

    std::vector<FieldDesc> fields;
    std::size_t pos = 32;
    bool terminated = false;
    // One step per 32-byte field description up to the 0x0D mark. Bytes between the mark and
    // headerLength are ignored.
    while (pos < h.headerLength) {
        if (b[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // A description that would run over the end of the header is not read; the missing mark is
        // then reported below.
        if (pos + 32 > h.headerLength) break;
        const char* d = b.data() + pos;
        FieldDesc f;
        std::size_t n = 0;
        while (n < 11 && d[n] != '\0') ++n;
        f.name.assign(d, n);
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        if (f.name.empty()) throw fail("field " + std::to_string(fields.size() + 1) + " has no name");
        for (char c : f.name)
            if (static_cast<unsigned char>(c) < 0x20)
                throw fail("field " + std::to_string(fields.size() + 1) + " has an unreadable name");
        f.type = d[11];
        f.width = static_cast<uint8_t>(d[16]);
        f.decimals = static_cast<uint8_t>(d[17]);
        std::string which = "field " + f.name;
        switch (f.type) {
            case 'C':
                // Clipper stores widths past 255 with the decimals byte as the high byte.
                f.width = static_cast<uint16_t>(f.width | (f.decimals << 8));
                if (f.width == 0) throw fail(which + " has width 0");
                f.decimals = 0;
                break;
            case 'N':
            case 'F':
                if (f.width == 0 || f.width > 20) throw fail(which + " has numeric width " + std::to_string(f.width));
                // Looser than checkedLayout, which also wants room for the point and a digit
                // before it: width 3 with 2 decimals can be read but not created.
                if (f.decimals >= f.width && f.decimals > 0)
                    throw fail(which + " has " + std::to_string(f.decimals) + " decimals in width " +
                               std::to_string(f.width));
                break;
            case 'D':
                if (f.width != 8) throw fail(which + " is a date of width " + std::to_string(f.width));
                break;
            case 'L':
                if (f.width != 1) throw fail(which + " is a logical of width " + std::to_string(f.width));
                break;
            case 'M':
                if (f.width != 10) throw fail(which + " is a memo of width " + std::to_string(f.width) + ", not 10");
                break;
            // Visual FoxPro version bytes pass the test above, but a table with one of its own
            // field types, such as 'I' or 'T', stops here.
            default: throw fail(which + " has the unsupported type " + hex2(static_cast<unsigned char>(f.type)));
        }
        fields.push_back(std::move(f));
        pos += 32;
    }
    if (!terminated)
        throw fail("the field list has no end mark inside the header length " + std::to_string(h.headerLength));
    if (fields.empty()) throw fail("the table has no fields");
    h.layout = RecordLayout(std::move(fields));
    // The offsets used to reach a field come from the layout, so a record length that differs
    // would put every record after the first in the wrong place.
    if (h.layout.recordLength() != h.recordLength)
        throw fail("record length " + std::to_string(h.recordLength) + " does not match the fields (" +
                   std::to_string(h.layout.recordLength()) + ")");
    // Computed in 64 bits, since the product can pass 32. The end mark is not counted, so a file
    // lacking only that is accepted.
    uint64_t need = uint64_t(h.headerLength) + uint64_t(h.recordLength) * h.recordCount;
    if (covered) *covered = h.recordCount;
    if (need > fileSize) {
        // With header length 97, record length 20 and a count of 10, 297 bytes are needed; a file
        // of 250 holds 153 / 20 = 7 whole records. recordCount keeps the header's 10.
        uint64_t holds = (fileSize - h.headerLength) / h.recordLength;
        if (covered) {
            *covered = static_cast<uint32_t>(holds);
            return h;
        }
        throw fail("the header counts " + std::to_string(h.recordCount) + " records but the file holds only " +
                   std::to_string(holds));
    }
    return h;
}

// The rules for a new table. The caller's fields stay as they are: names and types are put in
// capitals in a copy, which becomes the layout.
RecordLayout checkedLayout(const std::vector<FieldDesc>& in) {
    if (in.empty()) throw Error("a table needs at least one field");
    if (in.size() > 255) throw Error("a table has at most 255 fields");
    std::vector<FieldDesc> out;
    std::set<std::string> names;
    for (const FieldDesc& f0 : in) {
        FieldDesc f = f0;
        // Done before the checks, so that "Name" and "NAME" count as the same name.
        for (char& c : f.name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 32);
        std::string which = "field \"" + f0.name + "\"";
        // The name has 11 bytes in the header, and buildDbfHeader leaves the last one zero.
        if (f.name.empty() || f.name.size() > 10) throw Error(which + ": a name has 1 to 10 characters");
        if (!(f.name[0] >= 'A' && f.name[0] <= 'Z')) throw Error(which + ": a name begins with a letter");
        for (char c : f.name)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                throw Error(which + ": a name holds only letters, digits and '_'");
        if (!names.insert(f.name).second) throw Error(which + ": the name is used twice");
        // For types with only one possible width. Width 0 means the caller left it open; any other
        // wrong value is refused rather than corrected.
        auto fixed = [&](uint8_t w) {
            if (f.width != 0 && f.width != w) throw Error(which + ": the width of this type is " + std::to_string(w));
            f.width = w;
            f.decimals = 0;
        };
        switch (f.type) {
            case 'C':
                if (f.width < 1 || f.width > 254) throw Error(which + ": character width 1 to 254");
                f.decimals = 0;
                break;
            case 'N':
                if (f.width < 1 || f.width > 20) throw Error(which + ": numeric width 1 to 20");
                // Two places go to the point and a digit before it, so 2 decimals need width 4, as
                // in "9.99".
                if (f.decimals > 0 && f.decimals + 2 > f.width)
                    throw Error(which + ": too many decimals for the width");
                break;
            case 'D': fixed(8); break;
            case 'L': fixed(1); break;
            case 'M': fixed(10); break;
            default: throw Error(which + ": type must be C, N, D, L or M");
        }
        out.push_back(std::move(f));
    }
    RecordLayout layout(std::move(out));
    // The header stores the record length in 16 bits.
    if (layout.recordLength() > 65535) throw Error("the record is longer than 65535 bytes");
    return layout;
}

// The local date as three bytes: years since 1900, month from 1, day. 2024 is stored as 124.
void headerDate(char out[3]) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    out[0] = static_cast<char>(tm.tm_year & 0xFF);  // years since 1900
    out[1] = static_cast<char>(tm.tm_mon + 1);
    out[2] = static_cast<char>(tm.tm_mday);
}

// Expects a layout that passed checkedLayout. The result runs through the end mark: two fields
// give 32 + 64 + 1 = 97 bytes, and the 255 allowed fields give 8193, which fits the 16-bit length.
std::string buildDbfHeader(const RecordLayout& layout, uint32_t count) {
    std::size_t n = layout.fieldCount();
    std::size_t hlen = 32 + 32 * n + 1;
    std::string h(hlen, '\0');
    bool memo = false;
    // One memo field is enough to choose the memo version byte, by which checkFoxProDbf then
    // demands the memo file.
    for (const FieldDesc& f : layout.fields()) memo = memo || f.type == 'M';
    h[0] = static_cast<char>(memo ? kDbfVersionMemo : kDbfVersionPlain);
    headerDate(&h[1]);
    put32(&h[4], count);
    put16(&h[8], static_cast<uint32_t>(hlen));
    put16(&h[10], layout.recordLength());
    h[29] = 0x03;  // code page mark: Windows-1252
    for (std::size_t i = 0; i < n; ++i) {
        const FieldDesc& f = layout.field(i);
        char* d = &h[32 + 32 * i];
        // At most 10 bytes, so a zero byte always follows the name.
        std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
        d[11] = f.type;
        put32(d + 12, f.offset);
        // One byte is enough for the widths checkedLayout lets through.
        d[16] = static_cast<char>(f.width);
        d[17] = static_cast<char>(f.decimals);
    }
    h[hlen - 1] = 0x0D;
    return h;
}

// ---- encodings ---------------------------------------------------------------------------------

void encodeChar(char* dst, std::size_t width, std::string_view bytes) {
    // Text longer than the field is cut without notice; shorter text is filled with blanks, so no
    // old bytes remain.
    std::size_t n = std::min(width, bytes.size());
    std::memcpy(dst, bytes.data(), n);
    std::memset(dst + n, ' ', width - n);
}

// Right-aligned text of exactly width characters, or nullopt if the value does not fit. Rounding
// works on the shortest decimal text that reads back as v, with halves away from zero: 2.675 with
// 2 decimals gives 2.68, though the stored double lies slightly below 2.675.
std::optional<std::string> formatNumber(double v, int width, int decimals) {
    if (!std::isfinite(v) || width < 1) return std::nullopt;
    // From 1e20 on there are 21 integer digits, more than the widest numeric field.
    if (std::fabs(v) >= 1e20) return std::nullopt;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return std::nullopt;
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    std::size_t dot = s.find('.');
    std::string ip(s.substr(0, dot));
    std::string fp(dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1));
    std::size_t dec = static_cast<std::size_t>(decimals);
    // The first digit to be dropped decides, so it is looked at before the resize below removes it
    // or adds zeros.
    bool up = fp.size() > dec && fp[dec] >= '5';
    fp.resize(dec, '0');
    if (up) {
        // Carry through the decimals, then the integer digits.
        std::string digits = ip + fp;
        // 9.995 with 2 decimals arrives as "999", turns to "000" and gets a 1 in front: "1000".
        // The split, counted from the right, then gives 10 and 00.
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) digits.insert(digits.begin(), '1');
        }
        std::size_t intLen = digits.size() - dec;
        ip = digits.substr(0, intLen);
        fp = digits.substr(intLen);
    }
    while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
    if (ip.empty()) ip = "0";
    // A value that rounds to zero loses its minus: -0.004 with 2 decimals is written 0.00.
    bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
    std::string out = (neg && !zero ? "-" : "") + ip;
    if (dec > 0) out += "." + fp;
    // Refused instead of cut, because a number short of some digits would read as a different
    // number.
    if (out.size() > static_cast<std::size_t>(width)) return std::nullopt;
    return std::string(static_cast<std::size_t>(width) - out.size(), ' ') + out;
}

// Up to 15 digits are gathered as an integer and divided once by a power of ten: "12.50" is 1250 /
// 100. Both are exact as doubles, so the quotient is rounded only once. All other text goes to
// strtod.
double decodeNumber(std::string_view raw) {
    std::size_t i = 0, n = raw.size();
    while (i < n && (raw[i] == ' ' || raw[i] == '\0')) ++i;
    bool neg = false;
    if (i < n && (raw[i] == '-' || raw[i] == '+')) neg = raw[i++] == '-';
    uint64_t mant = 0;
    int digits = 0, frac = 0;
    bool inFrac = false, any = false;
    for (; i < n; ++i) {
        char c = raw[i];
        if (c >= '0' && c <= '9') {
            any = true;
            // Leading zeros do not count towards the 15 digits.
            if (mant != 0 || c != '0') ++digits;
            mant = mant * 10 + static_cast<uint64_t>(c - '0');
            if (inFrac) ++frac;
            // Stops at the 16th digit, before mant can overflow; the count then sends the text to
            // strtod.
            if (digits > 15) break;
        } else if (c == '.' && !inFrac) {
            inFrac = true;
        } else {
            break;
        }
    }
    // Only padding may follow the number. After anything else, as in "1e5" or "12abc", the quick
    // result is not used.
    std::size_t rest = i;
    while (rest < n && (raw[rest] == ' ' || raw[rest] == '\0')) ++rest;
    if (rest == n && digits <= 15) {
        // A blank field, or a sign or point alone, is 0.
        if (!any) return 0.0;
        static const double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                      1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
        double v = static_cast<double>(mant);
        if (frac > 0) v /= kPow[frac > 20 ? 20 : frac];
        return neg ? -v : v;
    }
    // Long or unusual text (exponents, many digits): the library reads it; junk reads as 0.
    std::string copy(trimBoth(raw));
    // strtod needs a terminated string, which a field inside a record is not; hence the copy.
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    // Covers text without a number at its start, as well as overflow and the words strtod takes
    // for infinity and NaN.
    if (end == copy.c_str() || !std::isfinite(v)) return 0.0;
    return v;
}

// dst needs room for 8 bytes and gets no terminator. The empty date is written as blanks.
void encodeDate(char* dst, JulianDay jd) {
    std::string s = dtos(jd);
    std::memcpy(dst, s.data(), 8);
}

// Bad text and a blank field both give 0; parseDtos tells them apart.
JulianDay decodeDate(std::string_view raw) {
    auto d = parseDtos(raw);
    return d ? *d : 0;
}

// 0 means no memo, nullopt a field that is not a block number.
std::optional<uint32_t> decodeMemoPointer(std::string_view raw) {
    // Most memo fields of a table are empty: a blank last byte means blank or bad.
    if (raw.size() == 10 && raw.back() == ' ' && std::memcmp(raw.data(), "          ", 10) == 0) return 0;
    std::size_t i = 0, n = raw.size();
    while (i < n && (raw[i] == ' ' || raw[i] == '\0')) ++i;
    if (i == n) return 0;
    uint64_t v = 0;
    for (; i < n && raw[i] >= '0' && raw[i] <= '9'; ++i) {
        v = v * 10 + static_cast<uint64_t>(raw[i] - '0');
        // Tested after each digit, so v cannot overflow even in a long field.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    while (i < n && (raw[i] == ' ' || raw[i] == '\0')) ++i;
    // Digits must be followed by padding alone: "12 3" is refused, not read as 12.
    if (i != n) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Right-aligned in 10 bytes, with block 0 left blank, as decodeMemoPointer reads it. The largest
// 32-bit number has exactly 10 digits, so len cannot pass the field.
void encodeMemoPointer(char* dst, uint32_t block) {
    std::memset(dst, ' ', 10);
    if (block == 0) return;
    char b[16];
    int len = std::snprintf(b, sizeof b, "%u", block);
    std::memcpy(dst + 10 - len, b, static_cast<std::size_t>(len));
}

// Removes zero bytes as well as blanks. The result points into the caller's text and lives no
// longer than that.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Puts text on one line. The backslash itself is doubled, so that unescapeText can tell a written
// \n from a line break and gives back the same text.
std::string escapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (char n = s[++i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default:  // not an escape: kept as written
                out += '\\';
                out += n;
        }
    }
    return out;
}

// Zero bytes go only from the end; in front only blanks are removed.
std::string_view trimBoth(std::string_view s) {
    s = trimRight(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// ---- integrity ---------------------------------------------------------------------------------

HeaderRepair repairDbfHeader(const std::string& path, bool dryRun) {
    // Opened for writing only when something may be changed, so a dry run works on a read-only
    // file. A failed open is reported in problem, with readable not set here.
    File f;
    std::string err;
    if (!f.open(resolvePath(path), !dryRun, false, &err)) {
        HeaderRepair r;
        r.problem = fileNameOf(path) + ": " + err;
        return r;
    }
    return repairDbfHeader(f, fileNameOf(path), dryRun);
}

// Checks the record count and end mark against the file length and corrects them. A dry run fills
// in the same report by the same steps but writes nothing. Errors thrown on the way end up in
// problem.
HeaderRepair repairDbfHeader(File& f, const std::string& fileName, bool dryRun) {
    HeaderRepair r;
    const std::string& path = fileName;
    try {
        // Twelve bytes reach just through the record length, the last value needed.
        char h[12];
        uint64_t len = f.size();
        if (len < 12 || f.readSome(0, h, 12) < 12) {
            r.problem = fileNameOf(path) + ": the file is too short for a table header";
            return r;
        }
        r.readable = true;
        uint32_t count = le32(h + 4);
        uint64_t hdr = le16(h + 8), rec = le16(h + 10);
        r.oldCount = r.newCount = count;
        if (rec == 0 || hdr < 32) {
            r.problem = fileNameOf(path) + ": the header gives no record length or header length";
            return r;
        }
        if (len < hdr) {
            r.problem = fileNameOf(path) + ": the file is shorter than its header";
            return r;
        }
        // The length of a correct file: header, records and one end mark. Header 97 and 10 records
        // of 20 bytes make 298.
        uint64_t sound = hdr + rec * count + 1;
        char last = 0;
        f.readSome(len - 1, &last, 1);
        // Tested before the last byte is judged: a final data byte of 0x1A would otherwise pass
        // for the mark and cost the last record.
        if (len == sound - 1) {
            // Only the end mark is missing; the last data byte may happen to be 0x1A.
            r.markAppended = r.changed = true;
            if (!dryRun) f.write(len, &kEofMark, 1);
            return r;
        }
        if (last != kEofMark) {
            r.markAppended = r.changed = true;
            if (!dryRun) f.write(len, &kEofMark, 1);
            // Counted in a dry run too, so both modes reach the same result below.
            ++len;
        }
        if (len != sound) {
            r.damaged = r.changed = true;
            // The mark is taken off before dividing. Without a mark, 250 bytes become 251 and (250
            // - 97) / 20 gives 7 records. The comparison keeps the unsigned subtraction from
            // wrapping when the file ends with its header.
            uint64_t whole = len - 1 >= hdr ? (len - 1 - hdr) / rec : 0;
            if (whole > 0xFFFFFFFFull) {
                r.problem = fileNameOf(path) + ": the file holds more records than a header can count";
                return r;
            }
            // This can also raise the count, when the file holds more whole records than the
            // header says.
            r.newCount = static_cast<uint32_t>(whole);
            if (!dryRun) {
                char c[4];
                put32(c, r.newCount);
                f.write(kDbfCountOffset, c, 4);
                // Cuts off a partial record together with the old mark, hence the new mark in the
                // next line. In the example the file is cut to 237 bytes and ends up with 238.
                f.truncate(hdr + rec * whole);
                f.write(hdr + rec * whole, &kEofMark, 1);
            }
        }
    } catch (const Error& e) {
        r.problem = e.what();
    }
    return r;
}

// A quick look at the version byte and the memo file only; the rest of the header is left to
// parseDbfHeader. It is narrower about versions: just the two that dbfVersionWritable accepts
// pass. The result keeps its initial value when nothing is wrong.
DbfCheck checkFoxProDbf(const std::string& path) {
    DbfCheck c;
    File f;
    std::string err;
    std::string p = resolvePath(path);
    if (!f.open(p, false, false, &err)) {
        c.result = DbfValidity::CannotOpen;
        c.detail = err;
        return c;
    }
    unsigned char v = 0;
    if (f.readSome(0, &v, 1) != 1 || (v != kDbfVersionPlain && v != kDbfVersionMemo)) {
        c.result = DbfValidity::NotFoxPro;
        return c;
    }
    if (v == kDbfVersionMemo) {
        std::string memo = companionPath(p, ".FPT");
        if (!fileExists(memo)) {
            c.result = DbfValidity::MemoMissing;
            // The path that was looked for, so that the caller can name it.
            c.detail = memo;
        }
    }
    return c;
}

// Answers from the version byte and does not look for the memo file itself. A table that cannot be
// opened or is empty gives false.
bool hasMemoFile(const std::string& path) {
    File f;
    unsigned char v = 0;
    return f.open(resolvePath(path), false, false, nullptr) && f.readSome(0, &v, 1) == 1 && v == kDbfVersionMemo;
}

}  // namespace xb
