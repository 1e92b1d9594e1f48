#pragma once
// The program's cave tables with chosen rows, made and indexed by the program's own definitions in a
// table folder, for the tests, the benchmarks and their fixtures. Only what a row gives is written:
// a number, a logical or a date left out stays blank.
#include <QString>

#include <map>
#include <optional>
#include <string>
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
};

// Creates the tables in the folder (the table layer's default folder, ending in '/'), writes the
// rows and re-indexes every table as the program does. Gives what went wrong, empty when nothing.
std::string writeCaveFolder(const QString& folder, const CaveFolder& what);

}  // namespace kvtest
