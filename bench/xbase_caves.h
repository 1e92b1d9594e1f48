#pragma once
// The cave records of the table benchmarks: 100,000-record shape with a 1 KB memo each.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "xbase/table.h"

namespace xbbench {

// A fresh scratch folder for one benchmark program, made once.
inline std::string benchFolder(const char* prefix) {
    static const std::string dir = [prefix] {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        return std::string(::mkdtemp(tmpl.data()));
    }();
    return dir;
}

inline std::string caveName(uint32_t i) { return "Grotte n\xB0" + std::to_string(i); }

// Appends records 1..count to an open (exclusive) cave table, then commits once.
inline void appendCaves(xb::Table& t, uint32_t count) {
    std::string memo;
    while (memo.size() < 1024) memo += "Puits d'entr\xE9" "e, m\xE9" "andre, salle terminale.\r\n";
    memo.resize(1024);
    const std::size_t key = t.fieldPos("CAINTKEY"), name = t.fieldPos("CANAME"), number = t.fieldPos("CANUMBER"),
                      system = t.fieldPos("CASYSTEM"), country = t.fieldPos("CACYCODE"), x = t.fieldPos("CAXCOORD"),
                      y = t.fieldPos("CAYCOORD"), z = t.fieldPos("CAZCOORD"), depth = t.fieldPos("CADEPTH"),
                      dev = t.fieldPos("CADEV"), entered = t.fieldPos("CAENTDATE"), confid = t.fieldPos("CACONFID"),
                      history = t.fieldPos("CAHISTORY");
    const xb::JulianDay day = xb::julianFromYmd(2015, 2, 17);
    for (uint32_t i = 1; i <= count; ++i) {
        t.append();
        t.putNumber(key, i);
        t.putString(name, caveName(i));
        t.putString(number, std::to_string(i % 977));
        t.putString(system, "R\xE9seau de la Dent de Crolles");
        t.putString(country, "FR");
        t.putNumber(x, 912345.1234 + i);
        t.putNumber(y, 2034567.5 - i);
        t.putNumber(z, 1234.5);
        t.putNumber(depth, -i % 1000 * 0.5);
        t.putNumber(dev, i % 70000);
        t.putDate(entered, day + static_cast<xb::JulianDay>(i % 3000));
        t.putLogical(confid, i % 7 == 0);
        t.putString(history, memo);
    }
    t.commit();
}

}  // namespace xbbench
