#pragma once
// The program's cave tables with chosen rows, made and indexed by the program's own definitions in a
// table folder, for the tests, the benchmarks, their fixtures and the window-library demo. Only what a
// row gives is written: a number, a logical or a date left out stays blank. For the benchmarks' large
// folders: caves made one at a time (CaveFolder::make), or tables filled with made-up values.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvtest {

// One cave row. Texts are UTF-8 here and stored as Windows-1252; memo texts keep their CR LF.
struct Cave {
    std::string number, name, status;
    std::optional<bool> confidential;  // CACONFID
    // Codes of the code tables.
    std::string country;  // CACYCODE
    std::string typeEntr;  // CATYPEENTR
    std::string corsys;  // CACORSYS
    std::optional<double> x, y, z;
    // Any other character or memo field: {"CAHISTORY", "line 1\r\nline 2"}.
    std::map<std::string, std::string> texts;
    // Any other numeric field: {"CADEPTH", 120.5}.
    std::map<std::string, double> numbers;
    // Date fields as YYYYMMDD: {"CAENTDATE", "20240115"}.
    std::map<std::string, std::string> dates;
    // Records in CAVEIMAG, CAVETOPO and CAVEDOCS naming this cave.
    int imageLinks = 0, topoLinks = 0, docLinks = 0;
    int key = 0;  // CAINTKEY; 0 for the cave's position (1, 2, ...)
    bool deleted = false;  // marked deleted after the re-index (which packs)
};

// Caves "1".."count" named "Cave i", status "O".
std::vector<Cave> numberedCaves(int count);

// One code-table row: code, description, deactivated.
struct Code {
    std::string code, description;
    bool deactivated = false;
    // Any other field of its table, as in Cave: {"CSDESCUK", "Lambert 72"}, {"CSINDEX", 3}.
    std::map<std::string, std::string> texts;
    std::map<std::string, double> numbers;
};

struct CodeTables {
    std::vector<Code> countries{{"BE", "Belgium"}, {"FR", "France"}, {"XX", "Old country", true}};
    std::vector<Code> entranceTypes{
        {"SHAFT", "Shaft"}, {"PORCH", "Porch"}, {"ABYSS", "Abyss"}, {"OLDTYPE", "Old type", true}};
    std::vector<Code> coordinateSystems{{"LAMBERT72", "Lambert 72"}, {"UTM31", "UTM 31"}};
    std::vector<Code> perspectives{{"GOOD", "Good"}, {"NONE", "None"}};
};

struct CaveFolder {
    std::vector<Cave> caves;
    bool links = true;  // CAVEIMAG, CAVETOPO and CAVEDOCS too
    std::optional<CodeTables> codes;  // countries, TypeEntr, CorSys and Perspect too
    // Caves after `caves`, made one at a time for folders too large to hold: make(position, cave)
    // fills one Cave that keeps what the previous position left in it (set every field you use).
    int made = 0;
    std::function<void(int position, Cave& cave)> make;
    // A link's name and description from its table's field prefix ("IM", "TP", "DC"), its cave's
    // key and its number for that cave (1, 2, ...); "link<n>.txt" and none when not given.
    std::function<std::pair<std::string, std::string>(std::string_view prefix, int key, int n)> link;
    std::string linkPath;  // every link's folder (xxPATH) as stored, "..\\" say; blank when empty
    bool caveTable = true;  // false: the code tables alone (no CAVEMAIN, no links)
    // false: no table is re-indexed (the caller builds what its figures need); deleted caves are
    // then marked as they are written.
    bool reindex = true;
};

// Creates the tables in the folder (the table layer's default folder, ending in '/'), writes the
// rows and re-indexes every table as the program does (unless told not to). Gives what went wrong,
// empty when nothing.
std::string writeCaveFolder(const QString& folder, const CaveFolder& what);

// A day (Julian day number) as Cave::dates takes it.
std::string dateText(int32_t julianDay);

// The cave grid's columns filled from the cave's position i, for the grid's benchmark and demo:
// number "F<i>", zones, systems, massifs, coordinates, dates and the like in cycles of their own,
// every seventh confidential. Name, status, place (CALOCAL), depth and links are the caller's.
void gridCave(int i, Cave& c);
// The grid's link of a cave: "cave<key>.jpg" (images) or ".pdf", "Link of cave <key>".
std::pair<std::string, std::string> gridLink(std::string_view prefix, int key, int n);

// Made-up words (Windows-1252, some accented), numbers and dates, the same for a seed on every run.
class Words {
public:
    explicit Words(unsigned seed) : rng_(seed) {}
    std::string word();
    std::string words(std::size_t width);  // at most width characters
    std::string number(int width, int decimals);  // as the field's text
    unsigned pick(unsigned n) { return unsigned(rng_() % n); }

private:
    std::mt19937 rng_;
};

// Appends count records to the table (an alias of the default folder) with every field filled:
// memo fields get a paragraph now and then, every 100th record is marked deleted. `path`, when
// given, gives the folder fields (xxPATH) their values, from the record number.
std::string fillTable(const char* table, int count, unsigned seed,
                      const std::function<std::string(Words&, int)>& path = {});

// Creates the eight tables (the table layer's default folder, ending in '/') and fills them: the
// caves, `links` in each link table, 250 countries, 60 entrance types, 40 perspectives and 120
// coordinate systems. Not re-indexed: the caller sets what its figures depend on first.
std::string writeMadeUpFolder(const QString& folder, int caves, int links);

// For benchmarks and tools: prints a builder's error and ends the program when there is one.
void orExit(const std::string& error);

}  // namespace kvtest
