/*
 * Turns the text of a parameter file into a list of coordinate systems and looks them up by code
 * and zone. Catalog::parse cuts each line into code, zones, unit and definition, and stores one
 * entry per zone, with the zone number written into the definition. A line that fails is recorded
 * with its number and skipped, so the rest still loads. Parsing and lookup both pass codes through
 * normaliseCode, so letter case does not matter.
 */
#include "coordconv/catalog.h"

#include <charconv>

namespace coordconv {
namespace {

constexpr std::size_t kMaxLineLength = 4096;
constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Cuts the next blank-separated field off the front of rest.
std::string_view nextField(std::string_view& rest) {
    // Drops the blank that ended the previous field, which rest still carries. With nothing left
    // the field is empty, and parse notices that through the empty definition.
    rest = trim(rest);
    const auto end = rest.find_first_of(kBlanks);
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return field;
}

bool parseZoneNumber(std::string_view s, int& zone) {
    if (s.empty() || s.size() > 3) return false;
    // from_chars takes a minus sign and stops at the first foreign character, so both the end
    // pointer and the range are tested: "7x" and "-7" fail, "007" gives 7.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), zone);
    return ec == std::errc{} && ptr == s.data() + s.size() && zone >= 1 && zone <= kMaxZone;
}

// "-" -> {kNoZone, kNoZone}; "7" -> {7, 7}; "1-60" -> {1, 60}.
bool parseZones(std::string_view s, int& first, int& last) {
    if (s == "-") {
        first = last = kNoZone;
        return true;
    }
    const auto dash = s.find('-');
    if (dash == std::string_view::npos) {
        if (!parseZoneNumber(s, first)) return false;
        last = first;
        return true;
    }
    // The first dash splits the range. "5-3" fails on the order, "-5" on its empty first number,
    // "1-2-3" on the dash left in the second.
    return parseZoneNumber(s.substr(0, dash), first) && parseZoneNumber(s.substr(dash + 1), last) && first <= last;
}

bool parseUnit(std::string_view s, Unit& unit) {
    std::string lower(s);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "m") unit = Unit::Metre;
    else if (lower == "km") unit = Unit::Kilometre;
    else if (lower == "deg") unit = Unit::Degree;
    else return false;
    return true;
}

constexpr std::string_view kZoneToken = "{ZONE}";
constexpr std::string_view kZone2Token = "{ZONE2}";

bool hasZoneToken(std::string_view def) {
    return def.find(kZoneToken) != std::string_view::npos || def.find(kZone2Token) != std::string_view::npos;
}

std::string fillZone(std::string_view def, int zone) {
    const std::string plain = std::to_string(zone);
    const std::string two = zone < 10 ? "0" + plain : plain;
    std::string out;
    out.reserve(def.size() + 4);
    for (std::size_t i = 0; i < def.size();) {
        // The closing brace keeps the tokens apart, so the order of the tests does not matter. For
        // zone 7, {ZONE} becomes 7 and {ZONE2} becomes 07; for zone 12 both become 12.
        if (def.substr(i, kZoneToken.size()) == kZoneToken) {
            out += plain;
            i += kZoneToken.size();
        } else if (def.substr(i, kZone2Token.size()) == kZone2Token) {
            out += two;
            i += kZone2Token.size();
        } else {
            out += def[i++];
        }
    }
    return out;
}

}  // namespace

// Writes the upper-case form that byCode_ uses as its key. On false, out may hold a partly
// converted code.
bool normaliseCode(std::string_view code, std::string& out) {
    if (code.empty() || code.size() > kMaxCodeLength) return false;
    out.assign(code);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    }
    return true;
}

std::string_view unitName(Unit unit) {
    switch (unit) {
        case Unit::Metre: return "m";
        case Unit::Kilometre: return "km";
        case Unit::Degree: return "deg";
    }
    return "?";
}

Catalog Catalog::parse(std::string_view text) {
    Catalog cat;
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // A byte order mark left in place would become part of the first code, or hide a leading '#',
    // and make that line fail.
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());

    int lineNo = 0;
    std::string upper;
    while (!text.empty()) {
        ++lineNo;
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Must come before the control character test, which would refuse the carriage return of a
        // CRLF line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        auto fail = [&](std::string reason) { cat.errors_.push_back({lineNo, std::move(reason)}); };
        if (line.size() > kMaxLineLength) {
            fail("line longer than " + std::to_string(kMaxLineLength) + " characters");
            continue;
        }
        bool control = false;
        // As signed char, bytes from 0x80 up would be negative and count as control characters, so
        // UTF-8 text would be refused.
        for (unsigned char c : line) control = control || (c < 0x20 && c != '\t') || c == 0x7F;
        if (control) {
            fail("control character in line");
            continue;
        }
        std::string_view rest = trim(line);
        if (rest.empty() || rest.front() == '#') continue;

        const std::string_view code = nextField(rest);
        const std::string_view zones = nextField(rest);
        const std::string_view unitText = nextField(rest);
        const std::string_view definition = trim(rest);
        if (definition.empty()) {
            fail("expected four fields: CODE ZONES UNIT DEFINITION");
            continue;
        }
        if (!normaliseCode(code, upper)) {
            fail("code \"" + std::string(code) + "\" must be 1 to 15 letters, digits, '_' or '-'");
            continue;
        }
        int first = 0, last = 0;
        if (!parseZones(zones, first, last)) {
            fail("zones \"" + std::string(zones) + "\" must be \"-\", a number or a range FIRST-LAST within 1-999");
            continue;
        }
        Unit unit{};
        if (!parseUnit(unitText, unit)) {
            fail("unit \"" + std::string(unitText) + "\" must be m, km or deg");
            continue;
        }
        // Without a zone nothing fills the tokens in, and they would stay in the stored
        // definition.
        if (first == kNoZone && hasZoneToken(definition)) {
            fail("{ZONE} used in a line without zones");
            continue;
        }

        // An entry without zones answers for every zone, so it cannot share its code with another
        // entry. Entries with zones may, while their zones differ. If zones 1-30 exist, a line for
        // 30-60 clashes on 30 and is refused whole, so 31 to 60 are not added either.
        auto& indices = cat.byCode_[upper];
        std::string clash;
        for (std::size_t i : indices) {
            const SystemEntry& e = cat.entries_[i];
            if (e.zone == kNoZone || first == kNoZone)
                clash = "code " + e.code + " already defined on line " + std::to_string(e.line);
            else if (e.zone >= first && e.zone <= last)
                clash = "zone " + std::to_string(e.zone) + " of " + e.code + " already defined on line " +
                        std::to_string(e.line);
            if (!clash.empty()) break;
        }
        if (!clash.empty()) {
            fail(clash);
            continue;
        }
        // Runs once for a line without zones, where first and last are both kNoZone. The entry
        // keeps the code as the file spells it; only the index uses upper case.
        for (int zone = first;; ++zone) {
            indices.push_back(cat.entries_.size());
            cat.entries_.push_back({std::string(code), zone, unit,
                                    zone == kNoZone ? std::string(definition) : fillZone(definition, zone), lineNo});
            if (zone >= last) break;
        }
    }
    return cat;
}

// The pointer returned leads into entries_, so it is good only while this catalog lives.
const SystemEntry* Catalog::find(std::string_view code, int zone) const {
    std::string upper;
    if (!normaliseCode(trim(code), upper)) return nullptr;
    const auto it = byCode_.find(upper);
    if (it == byCode_.end()) return nullptr;
    for (std::size_t i : it->second) {
        const SystemEntry& e = entries_[i];
        // An entry without zones matches whatever zone is asked for. parse lets at most one entry
        // fit, so the first hit is the only one.
        if (e.zone == kNoZone || e.zone == zone) return &e;
    }
    return nullptr;
}

}  // namespace coordconv
