/*
 * Builds cave table folders by creating the tables, appending rows through exclusive handles,
 * committing once per table and, in writeCaveFolder, re-indexing last. Two builders share these
 * steps: writeCaveFolder stores rows the caller chose or makes one at a time, while
 * writeMadeUpFolder fills eight tables from seeded random values and builds no index. Tables are
 * created under the given folder but opened by bare name, so that folder has to be the table
 * layer's default one. Errors travel as strings, empty meaning success, and the first one met is
 * returned; what was written before it stays on disk.
 */
#include "tables/tool/cavefolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tables/definitions.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/dbf.h"
#include "xbase/table.h"

namespace kvtest {

namespace {

// Ties a link table to the prefix of its field names and, through a member pointer, to the count
// in Cave that says how many rows it gets. One loop in writeCaves can so serve images, topos and
// documents alike.
struct LinkTable {
    const char* table;
    const char* prefix;
    int Cave::*count;
};
// The order counts: writeCaves opens the tables in this order and later pairs links[l] with
// kLinkTables[l] by index.
constexpr LinkTable kLinkTables[] = {
    {"CAVEIMAG", "IM", &Cave::imageLinks}, {"CAVETOPO", "TP", &Cave::topoLinks}, {"CAVEDOCS", "DC", &Cave::docLinks}};

// The positions of a row's other fields (Cave::texts and the like), looked up by name only when a
// row's n-th name differs from the previous row's: the rows of a folder mostly name the same fields.
class FieldPositions {
public:
    // Holds a reference, so the table must outlive this object.
    explicit FieldPositions(const xb::Table& t) : table_(t) {}
    // 0 for a name the table lacks.
    std::size_t operator()(std::size_t n, const std::string& name) {
        // A new slot starts with an empty name and position 0, so its first real name is looked
        // up.
        if (n >= names_.size()) names_.resize(n + 1);
        auto& [known, pos] = names_[n];
        // If rows keep naming CAAREA and CAMAP, slots 0 and 1 match and no lookup is made. A row
        // without CAAREA moves CAMAP to slot 0, which is then looked up again. A miss is
        // remembered too, as position 0.
        if (known != name) {
            known = name;
            pos = table_.fieldPos(name);
        }
        return pos;
    }

private:
    const xb::Table& table_;
    std::vector<std::pair<std::string, std::size_t>> names_;
};

// UTF-8 as stored; plain ASCII, the most of a large folder's text, as it is.
void putUtf8(xb::Table& t, auto field, std::string_view utf8) {
    // ASCII has the same bytes in both encodings, so the conversion can be skipped. The mask tests
    // the top bit whether char is signed or not.
    if (std::all_of(utf8.begin(), utf8.end(), [](char b) { return (b & 0x80) == 0; })) t.putString(field, utf8);
    else t.putString(field, xb::utf8ToCp1252(utf8));
}

// Puts a row's other fields by position; a name the table lacks is put by name, which says so.
template <typename Value, typename Put>
void putFields(FieldPositions& positions, const std::map<std::string, Value>& fields, Put put) {
    // The map runs in name order, so rows with the same set of fields give a name the same n and
    // hit the cached slot.
    std::size_t n = 0;
    for (const auto& [field, value] : fields)
        if (const std::size_t pos = positions(n++, field)) put(pos, value);
        else put(std::string_view(field), value);
}

// The caves and their links in one pass, one exclusive handle per table and one commit each; the
// positions of the caves to delete once indexed are added to `deleted`.
std::string writeCaves(const CaveFolder& what, std::vector<uint32_t>& deleted) {
    xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
    if (!t.used()) return "CAVEMAIN: " + t.errorMessage();
    // One open link table with the positions of the four fields written for a link, looked up once
    // instead of per row.
    struct Links {
        std::unique_ptr<xb::Table> table;
        std::size_t key, name, descr, path;
    };
    // Stays empty when links are not wanted, which makes the link loop in write a no-op whatever
    // counts the caves carry.
    std::vector<Links> links;
    if (what.links)
        for (const LinkTable& l : kLinkTables) {
            auto table = std::make_unique<xb::Table>(l.table, xb::OpenOptions{xb::OpenMode::Exclusive});
            // Returning here leaves the tables without rows: the link tables are opened before the
            // first cave is appended.
            if (!table->used()) return std::string(l.table) + ": " + table->errorMessage();
            const std::string p = l.prefix;
            // Looked up before the push below, which moves the table out of this pointer.
            const std::size_t key = table->fieldPos(p + "INTKEY"), name = table->fieldPos(p + "NAME"),
                              descr = table->fieldPos(p + "DESCR"), path = table->fieldPos(p + "PATH");
            links.push_back({std::move(table), key, name, descr, path});
        }
    const std::size_t key = t.fieldPos("CAINTKEY"), number = t.fieldPos("CANUMBER"), name = t.fieldPos("CANAME"),
                      status = t.fieldPos("CASTATUS"), country = t.fieldPos("CACYCODE"),
                      typeEntr = t.fieldPos("CATYPEENTR"), corsys = t.fieldPos("CACORSYS"), x = t.fieldPos("CAXCOORD"),
                      y = t.fieldPos("CAYCOORD"), z = t.fieldPos("CAZCOORD"), confidential = t.fieldPos("CACONFID");
    // One cache per map, because slots are numbered from 0 in each map and a shared cache would
    // keep replacing its own names.
    FieldPositions texts(t), numbers(t), dates(t);
    const std::string linkPath = xb::utf8ToCp1252(what.linkPath);
    // Counts the caves appended so far. The table was just created empty, so this is also the
    // record number of the current cave.
    int position = 0;
    auto write = [&](const Cave& c) {
        t.append();
        ++position;
        // The same key goes into the cave's link rows below. With no key given, the fifth cave
        // gets 5; a given key is not checked against the others.
        const int k = c.key ? c.key : position;
        t.putNumber(key, k);
        putUtf8(t, number, c.number);
        putUtf8(t, name, c.name);
        t.putString(status, c.status);
        t.putString(country, c.country);
        putUtf8(t, typeEntr, c.typeEntr);
        t.putString(corsys, c.corsys);
        if (c.x) t.putNumber(x, *c.x);
        if (c.y) t.putNumber(y, *c.y);
        if (c.z) t.putNumber(z, *c.z);
        if (c.confidential) t.putLogical(confidential, *c.confidential);
        putFields(texts, c.texts, [&](auto f, const std::string& s) { putUtf8(t, f, s); });
        putFields(numbers, c.numbers, [&](auto f, double v) { t.putNumber(f, v); });
        putFields(dates, c.dates, [&](auto f, const std::string& s) { t.putText(f, s); });
        if (c.deleted) {
            // The re-index packs, which would remove a record already marked, so the mark waits
            // for markDeleted. Without a re-index nothing packs and the record is marked at once.
            if (what.reindex) deleted.push_back(uint32_t(position));
            else t.deleteRecord();
        }
        for (std::size_t l = 0; l < links.size(); ++l)
            for (int n = 1; n <= c.*kLinkTables[l].count; ++n) {
                xb::Table& lt = *links[l].table;
                lt.append();
                lt.putNumber(links[l].key, k);
                if (!linkPath.empty()) lt.putString(links[l].path, linkPath);
                if (what.link) {
                    const auto [file, description] = what.link(kLinkTables[l].prefix, k, n);
                    putUtf8(lt, links[l].name, file);
                    putUtf8(lt, links[l].descr, description);
                } else {
                    // Without a link function the names restart for each cave and table: a count
                    // of 2 gives link1.txt and link2.txt. The description is left unset.
                    lt.putString(links[l].name, "link" + std::to_string(n) + ".txt");
                }
            }
    };
    for (const Cave& c : what.caves) write(c);
    if (what.make) {
        // One Cave serves the whole run, so its strings and map entries are reused instead of
        // built anew for each row.
        Cave c;
        for (int i = 1; i <= what.made; ++i) {
            // write raises position only afterwards, hence the 1 added here: after three listed
            // caves the first made one is asked for as 4.
            what.make(position + 1, c);
            write(c);
        }
    }
    t.commit();
    for (Links& l : links) l.table->commit();
    return {};
}

// Appends the rows to one code table, whose field names the caller passes because they differ from
// table to table. With no rows the table is not even opened and stays as created.
std::string writeCodes(const char* table, const char* code, const char* description, const char* deactivated,
                       const std::vector<Code>& rows) {
    if (rows.empty()) return {};
    xb::Table t(table, {xb::OpenMode::Exclusive});
    if (!t.used()) return std::string(table) + ": " + t.errorMessage();
    for (const Code& r : rows) {
        t.append();
        t.putString(code, r.code);
        t.putString(description, xb::utf8ToCp1252(r.description));
        t.putLogical(deactivated, r.deactivated);
        for (const auto& [field, text] : r.texts) t.putString(field, xb::utf8ToCp1252(text));
        for (const auto& [field, value] : r.numbers) t.putNumber(field, value);
    }
    t.commit();
    return {};
}

using Create = bool (*)(const QString&);

// Creates the tables in the order given and stops at the first failure, leaving the earlier ones
// in place. Folder and file name are simply joined, so the folder must end in a slash. The error
// drops the extension: CAVEMAIN.DBF is reported as CAVEMAIN.
std::string create(const QString& folder, std::initializer_list<std::pair<Create, const char*>> tables) {
    for (const auto& [make, file] : tables)
        if (!make(folder + QLatin1String(file)))
            return std::string(file, std::strcspn(file, ".")) + ": " + kv::lastDefinitionError();
    return {};
}

// Marks the records after the re-index. The positions noted while writing are still right then, as
// no record was marked when the table was packed and so none was renumbered. An empty list returns
// before the table is opened.
std::string markDeleted(const std::vector<uint32_t>& positions) {
    if (positions.empty()) return {};
    xb::Table t("CAVEMAIN");
    if (!t.used() || !t.setIndex("CAVEMAIN")) return "CAVEMAIN: " + t.errorMessage();
    for (uint32_t r : positions) {
        if (!t.goTo(r)) return "CAVEMAIN: no record " + std::to_string(r);
        t.deleteRecord();
    }
    t.commit();
    return {};
}

}  // namespace

// Sets only number, name and status; the key stays 0, so writeCaves gives the cave its position,
// which here equals its number.
std::vector<Cave> numberedCaves(int count) {
    std::vector<Cave> caves;
    for (int i = 1; i <= count; ++i)
        caves.push_back({.number = std::to_string(i), .name = "Cave " + std::to_string(i), .status = "O"});
    return caves;
}

// Runs in a fixed order: create, write, re-index, then mark deletions. Each stage relies on the
// one before, and the exclusive handles of the writers are local to them, so they are gone before
// the re-index starts.
std::string writeCaveFolder(const QString& folder, const CaveFolder& what) {
    auto failed = [](const char* table) { return std::string(table) + ": " + kv::lastDefinitionError(); };
    // Link rows are written along with the caves, so without a cave table they are dropped even
    // when asked for.
    const bool links = what.caveTable && what.links;
    if (what.caveTable)
        if (std::string e = create(folder, {{CREATECAVEMAIN, "CAVEMAIN.DBF"}}); !e.empty()) return e;
    if (links)
        if (std::string e = create(
                folder,
                {{CREATECAVEIMAG, "CAVEIMAG.DBF"}, {CREATECAVETOPO, "CAVETOPO.DBF"}, {CREATECAVEDOCS, "CAVEDOCS.DBF"}});
            !e.empty())
            return e;
    std::vector<uint32_t> deleted;
    if (what.caveTable)
        if (std::string e = writeCaves(what, deleted); !e.empty()) return e;
    if (what.codes) {
        const CodeTables& codes = *what.codes;
        if (std::string e = create(folder, {{CREATECOUNTRIES, "countries.dbf"},
                                            {CREATETYPEENTR, "TypeEntr.dbf"},
                                            {CREATECORSYS, "CorSys.dbf"},
                                            {CREATEPERSPECT, "Perspect.dbf"}});
            !e.empty())
            return e;
        // The list is built in full before the loop looks at it, so all four tables are written
        // even if the first fails; the first error in list order is returned.
        for (std::string e : {writeCodes("countries", "CYCODE", "CYDESCR", "CYDEACT", codes.countries),
                              writeCodes("TypeEntr", "TECODE", "TEDESCFR", "TEDEACT", codes.entranceTypes),
                              writeCodes("CorSys", "CSCODE", "CSDESCFR", "CSDEACT", codes.coordinateSystems),
                              writeCodes("Perspect", "PPCODE", "PPDESCFR", "PPDEACT", codes.perspectives)})
            if (!e.empty()) return e;
    }
    // No deletion is pending here: without a re-index writeCaves has marked the records itself.
    if (!what.reindex) return {};
    if (what.caveTable && !REINDEXCAVEMAIN()) return failed("CAVEMAIN re-index");
    // The chain stops at the first re-index that fails, before a later one runs, and the message
    // is then read from the last definition error.
    if (links && !(REINDEXCAVEIMAG() && REINDEXCAVETOPO() && REINDEXCAVEDOCS())) return failed("link re-index");
    if (what.codes && !(REINDEXCOUNTRIES() && REINDEXTYPEENTR() && REINDEXCORSYS() && REINDEXPERSPECT()))
        return failed("code re-index");
    return markDeleted(deleted);
}

// The string is made eight characters long first because encodeDate writes into its buffer in
// place.
std::string dateText(int32_t julianDay) {
    std::string ymd(8, ' ');
    xb::encodeDate(ymd.data(), julianDay);
    return ymd;
}

// Safe to call again on the same Cave, as CaveFolder::make does: each field it handles is
// overwritten, so nothing of the previous position remains in them. The remainders give the
// columns different cycle lengths; i = 10 gives ES, Porche and zone Z10.
void gridCave(int i, Cave& c) {
    static const int32_t day = xb::julianFromYmd(2015, 2, 17);
    c.number = "F" + std::to_string(i);
    c.country = i % 5 ? "FR" : "ES";
    c.typeEntr = i % 2 ? "Puits" : "Porche";
    c.corsys = "LAMBERT III";
    c.x = 850000 + i % 9973 + 0.5;
    c.y = 3300000 + i % 7919 + 0.25;
    c.z = 200 + i % 2800;
    c.confidential = i % 7 == 0;
    c.texts["CAZONE"] = "Z" + std::to_string(i % 40);
    c.texts["CASYSTEM"] = "Système " + std::to_string(i % 300);
    c.texts["CAPROVDEP"] = i % 5 ? "Isère" : "Navarra";
    c.texts["CAMASSIF"] = "Massif " + std::to_string(i % 60);
    c.texts["CAAREA"] = "Région " + std::to_string(i % 12);
    c.texts["CAPERSPECT"] = i % 3 ? "A" : "B";
    c.texts["CAEXPLNAME"] = "Club " + std::to_string(i % 90);
    c.texts["CAOLDNR1"] = "P" + std::to_string(i % 5000);
    c.texts["CAAUTHOR"] = i % 4 ? "Dupont" : "Martel";
    c.texts["CAMAP"] = "IGN " + std::to_string(2000 + i % 800);
    // Multiplied first, then reduced, so the values spread over 0 to 8999.9 in tenths: i = 2000
    // gives 106000, reduced to 16000, stored as 1600.0.
    c.numbers["CADEV"] = (i * 53 % 90000) / 10.0;
    c.dates["CAENTDATE"] = dateText(day + i % 3000);
    // The entry date lies at most 2999 days after the base day and this one at least 3000, so a
    // cave is never modified before it was entered.
    c.dates["CAMODDATE"] = dateText(day + 3000 + i % 500);
}

// The link's own number is ignored, so several links of a cave in one table share a name: prefix
// TP and key 12 give cave12.pdf.
std::pair<std::string, std::string> gridLink(std::string_view prefix, int key, int) {
    return {"cave" + std::to_string(key) + (prefix == "IM" ? ".jpg" : ".pdf"), "Link of cave " + std::to_string(key)};
}

// Joins two to four syllables. They are UTF-8 here and converted at the end, so an accented letter
// counts as one byte in the result.
std::string Words::word() {
    static const char* const syllables[] = {"ca", "ve",  "gou", "ffre", "si", "ma", "ro", "che", "pe",  "ña",
                                            "ab", "îme", "tr",  "ou",   "sa", "la", "pu", "its", "Ber", "ger"};
    std::string w;
    for (unsigned n = 2 + pick(3); n > 0; --n) w += syllables[pick(std::size(syllables))];
    return xb::utf8ToCp1252(w);
}

// Adds words while more than eight characters are free and a two-in-three draw succeeds. The last
// word may still overrun, so the text is cut; with one byte per character the cut cannot split a
// letter.
std::string Words::words(std::size_t width) {
    std::string s = word();
    while (s.size() + 8 < width && pick(3)) s += " " + word();
    if (s.size() > width) s.resize(width);
    return s;
}

// Leaves room for a sign and, with decimals, a point. Width 8 with 2 decimals leaves 4 digits, so
// 0 to 9999, and a result such as -1234.77 just fits. The whole part has at most 6 digits, the
// decimals repeat one digit, and one draw in four is negative.
std::string Words::number(int width, int decimals) {
    long limit = 1;
    for (int i = 0; i < std::min(width - decimals - (decimals ? 2 : 1), 6); ++i) limit *= 10;
    std::string s = std::to_string(pick(unsigned(limit)));
    if (decimals) s += "." + std::string(std::size_t(decimals), char('0' + pick(10)));
    return pick(4) ? s : "-" + s;
}

std::string fillTable(const char* table, int count, unsigned seed,
                      const std::function<std::string(Words&, int)>& path) {
    xb::Table t(table, {xb::OpenMode::Exclusive});
    if (!t.used()) return std::string(table) + ": " + t.errorMessage();
    // The fields' kinds and widths once, not per record.
    struct Field {
        std::size_t pos;
        char type;
        int width, decimals;
        bool path;
    };
    std::vector<Field> fields;
    for (std::size_t i = 1; i <= t.fieldCount(); ++i) {
        const std::string& name = t.fieldName(i);
        // The size is tested first, which also keeps substr from throwing on a shorter name. A
        // name such as IMPATH matches.
        fields.push_back({i, t.fieldType(i), t.fieldWidth(i), t.fieldDecimals(i),
                          path && name.size() == 6 && name.substr(2) == "PATH"});
    }
    // One generator feeds the whole table, so a value depends on the draws before it: an added
    // field or an extra draw changes what follows.
    Words w(seed);
    char date[9];
    for (int r = 1; r <= count; ++r) {
        t.append();
        for (const Field& f : fields) {
            if (f.path) {
                t.putString(f.pos, path(w, r));
                continue;
            }
            switch (f.type) {
                case 'C': t.putString(f.pos, w.words(std::size_t(f.width))); break;
                case 'N': t.putText(f.pos, w.number(f.width, f.decimals)); break;
                case 'D':
                    // Days stop at 28 so that the date exists in any month; the years run from
                    // 1980 to 2019.
                    std::snprintf(date, sizeof date, "%04u%02u%02u", 1980 + w.pick(40), 1 + w.pick(12), 1 + w.pick(28));
                    t.putText(f.pos, date);
                    break;
                case 'L': t.putLogical(f.pos, w.pick(2)); break;
                case 'M':
                    // About one record in four gets a memo, two lines of at most 120 and 200
                    // characters; the others stay without.
                    if (w.pick(4) == 0) t.putString(f.pos, w.words(120) + "\r\n" + w.words(200));
                    break;
            }
        }
        if (r % 100 == 0) t.deleteRecord();
    }
    t.commit();
    return {};
}

std::string writeMadeUpFolder(const QString& folder, int caves, int links) {
    // create joins folder and file name directly, so a missing slash is added here.
    const QString f = folder.endsWith(u'/') ? folder : folder + u'/';
    if (std::string e = create(f, {{CREATECAVEMAIN, "CAVEMAIN.DBF"},
                                   {CREATECAVEIMAG, "CAVEIMAG.DBF"},
                                   {CREATECAVETOPO, "CAVETOPO.DBF"},
                                   {CREATECAVEDOCS, "CAVEDOCS.DBF"},
                                   {CREATECOUNTRIES, "COUNTRIES.DBF"},
                                   {CREATETYPEENTR, "TYPEENTR.DBF"},
                                   {CREATEPERSPECT, "PERSPECT.DBF"},
                                   {CREATECORSYS, "CORSYS.DBF"}});
        !e.empty())
        return e;
    const std::pair<const char*, int> rows[] = {{"CAVEMAIN", caves}, {"CAVEIMAG", links}, {"CAVETOPO", links},
                                                {"CAVEDOCS", links}, {"COUNTRIES", 250},  {"TYPEENTR", 60},
                                                {"PERSPECT", 40},    {"CORSYS", 120}};
    // Seeds follow the order of the rows above, from 1 for CAVEMAIN to 8 for CORSYS, so moving a
    // table in the list changes its contents.
    unsigned seed = 0;
    for (const auto& [table, count] : rows)
        if (std::string e = fillTable(table, count, ++seed); !e.empty()) return e;
    return {};
}

// Returns on an empty string, so it can be wrapped around a builder's call. On an error std::exit
// ends the program without destroying the callers' local objects.
void orExit(const std::string& error) {
    if (error.empty()) return;
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
}

}  // namespace kvtest
