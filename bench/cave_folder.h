#pragma once
// A full table folder for the benchmarks: the eight tables of the program, 100,000 caves (with
// memo texts) and 100,000 links in each link table by default, small code tables, 1% of every
// table marked deleted. Fields are filled with made-up words, numbers and dates, the same for a
// seed on every run.
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "tables/definitions.h"
#include "xbase/codec.h"
#include "xbase/table.h"

namespace kvbench {

class Words {
public:
    explicit Words(unsigned seed) : rng_(seed) {}
    std::string word() {
        static const char* const syllables[] = {"ca", "ve",  "gou", "ffre", "si", "ma", "ro", "che", "pe",  "ña",
                                                "ab", "îme", "tr",  "ou",   "sa", "la", "pu", "its", "Ber", "ger"};
        std::string w;
        for (unsigned n = 2 + pick(3); n > 0; --n) w += syllables[pick(std::size(syllables))];
        return xb::utf8ToCp1252(w);
    }
    std::string words(std::size_t width) {
        std::string s = word();
        while (s.size() + 8 < width && pick(3)) s += " " + word();
        if (s.size() > width) s.resize(width);
        return s;
    }
    std::string number(int width, int decimals) {
        long limit = 1;
        for (int i = 0; i < std::min(width - decimals - (decimals ? 2 : 1), 6); ++i) limit *= 10;
        std::string s = std::to_string(pick(unsigned(limit)));
        if (decimals) s += "." + std::string(std::size_t(decimals), char('0' + pick(10)));
        return pick(4) ? s : "-" + s;
    }
    unsigned pick(unsigned n) { return unsigned(rng_() % n); }

private:
    std::mt19937 rng_;
};

// Fills every field of every record; memo fields get a paragraph now and then. `path`, when given,
// gives the folder fields (xxPATH) their values, from the record number.
inline void fill(const char* table, int count, unsigned seed,
                 const std::function<std::string(Words&, int)>& path = {}) {
    xb::Table t(table, {xb::OpenMode::Exclusive});
    if (!t.used()) {
        std::fprintf(stderr, "%s\n", t.errorMessage().c_str());
        std::exit(1);
    }
    Words w(seed);
    char date[9];
    for (int r = 1; r <= count; ++r) {
        t.append();
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) {
            if (path && t.fieldName(i).size() == 6 && t.fieldName(i).substr(2) == "PATH") {
                t.putString(i, path(w, r));
                continue;
            }
            switch (t.fieldType(i)) {
                case 'C': t.putString(i, w.words(std::size_t(t.fieldWidth(i)))); break;
                case 'N': t.putText(i, w.number(t.fieldWidth(i), t.fieldDecimals(i))); break;
                case 'D':
                    std::snprintf(date, sizeof date, "%04u%02u%02u", 1980 + w.pick(40), 1 + w.pick(12), 1 + w.pick(28));
                    t.putText(i, date);
                    break;
                case 'L': t.putLogical(i, w.pick(2)); break;
                case 'M':
                    if (w.pick(4) == 0) t.putString(i, w.words(120) + "\r\n" + w.words(200));
                    break;
            }
        }
        if (r % 100 == 0) t.deleteRecord();
    }
    t.commit();
}

// Creates the eight tables in the folder (the table layer's default folder) and fills them.
inline void makeCaveFolder(const QString& folder, int caves, int links) {
    const QString f = folder.endsWith(u'/') ? folder : folder + u'/';
    CREATECAVEMAIN(f + "CAVEMAIN.DBF");
    CREATECAVEIMAG(f + "CAVEIMAG.DBF");
    CREATECAVETOPO(f + "CAVETOPO.DBF");
    CREATECAVEDOCS(f + "CAVEDOCS.DBF");
    CREATECOUNTRIES(f + "COUNTRIES.DBF");
    CREATETYPEENTR(f + "TYPEENTR.DBF");
    CREATEPERSPECT(f + "PERSPECT.DBF");
    CREATECORSYS(f + "CORSYS.DBF");
    fill("CAVEMAIN", caves, 1);
    fill("CAVEIMAG", links, 2);
    fill("CAVETOPO", links, 3);
    fill("CAVEDOCS", links, 4);
    fill("COUNTRIES", 250, 5);
    fill("TYPEENTR", 60, 6);
    fill("PERSPECT", 40, 7);
    fill("CORSYS", 120, 8);
}

}  // namespace kvbench
