#pragma once
// The coordinate systems of the parameter file ConvCoord.txt: one entry per converter code and
// zone, with the unit of its X/Y values and its PROJ definition. Parsing only; nothing here
// talks to PROJ, so a definition PROJ rejects shows up at conversion time.
//
// The file format is described in the header comment of data/ConvCoord.txt.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace coordconv {

// Unit of the X and Y values a caller hands in (and gets back) for a system.
enum class Unit { Metre, Kilometre, Degree };

inline constexpr int kNoZone = -1;  // the entry of a code without zones
inline constexpr std::size_t kMaxCodeLength = 15;  // width of the converter-code field
inline constexpr int kMaxZone = 999;  // the zone field holds three digits

struct SystemEntry {
    std::string code;  // as written in the file
    int zone = kNoZone;  // zone number, or kNoZone
    Unit unit = Unit::Metre;
    std::string definition;  // PROJ definition with the zone filled in
    int line = 0;  // line of the file it comes from (1-based)
};

struct LineError {
    int line = 0;  // 1-based
    std::string reason;
};

class Catalog {
public:
    // Parses the whole file text. Malformed lines are left out and listed in errors(); the
    // other lines stay usable.
    static Catalog parse(std::string_view text);

    // The entry for a code (any case, blanks around it ignored) and zone. A code without zones answers whatever zone is
    // asked; a zoned code answers only its own zones.
    const SystemEntry* find(std::string_view code, int zone) const;

    const std::vector<SystemEntry>& entries() const { return entries_; }
    const std::vector<LineError>& errors() const { return errors_; }

private:
    std::vector<SystemEntry> entries_;
    std::vector<LineError> errors_;
    // Upper-cased code -> indices into entries_ (one entry when the code has no zones).
    std::unordered_map<std::string, std::vector<std::size_t>> byCode_;
};

// Upper-cases an ASCII code into out; false when it is empty, too long or holds other
// characters than letters, digits, '_' and '-'.
bool normaliseCode(std::string_view code, std::string& out);

std::string_view unitName(Unit unit);

}  // namespace coordconv
