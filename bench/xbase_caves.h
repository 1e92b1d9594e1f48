/*
 * Fills a cave table with records computed from the record number and fixed values alone, so what
 * was written can be worked out again without storing it. The writer and the function giving the
 * expected bytes share the name, memo, system and day helpers but repeat the per-field formulas.
 * The check opens the table again, compares it field by field with the expected bytes, then has a
 * separate Python reader print the closed file and compares that line by line with canonical text
 * built from the same expected values.
 */
#pragma once
// The cave records of the table benchmarks: 100,000-record shape with a 1 KB memo each.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "xbase/codec.h"
#include "xbase/dbf.h"
#include "xbase/table.h"

namespace xbbench {

// A fresh scratch folder for one benchmark program, made once.
inline std::string benchFolder(const char* prefix) {
    // Only the first call runs the lambda, so its prefix names the folder; a later call with
    // another prefix gets that same folder. mkdtemp overwrites the X's in place, hence the
    // writable string.
    static const std::string dir = [prefix] {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        return std::string(::mkdtemp(tmpl.data()));
    }();
    return dir;
}

inline std::string caveName(uint32_t i) { return "Grotte n\xB0" + std::to_string(i); }

inline const std::string& caveHistory() {
    static const std::string memo = [] {
        std::string m;
        // The literal is split after each \xE9 because the next letters, e and a, are hex digits
        // and would be read as part of the escape. A round adds 43 bytes, so 24 rounds give 1032
        // and the resize cuts the last 8, ending the memo in "term".
        while (m.size() < 1024)
            m += "Puits d'entr\xE9"
                 "e, m\xE9"
                 "andre, salle terminale.\r\n";
        m.resize(1024);
        return m;
    }();
    return memo;
}

inline const char* const kCaveSystem = "R\xE9seau de la Dent de Crolles";
inline xb::JulianDay caveDay() { return xb::julianFromYmd(2015, 2, 17); }

// Appends records 1..count to an open (exclusive) cave table, then commits once.
// caveRecord() below says what each record then holds: keep the two in step.
inline void appendCaves(xb::Table& t, uint32_t count) {
    const std::string& memo = caveHistory();
    // The positions are looked up once, before the loop, so the timed appends don't search for
    // fields by name.
    const std::size_t key = t.fieldPos("CAINTKEY"), name = t.fieldPos("CANAME"), number = t.fieldPos("CANUMBER"),
                      system = t.fieldPos("CASYSTEM"), country = t.fieldPos("CACYCODE"), x = t.fieldPos("CAXCOORD"),
                      y = t.fieldPos("CAYCOORD"), z = t.fieldPos("CAZCOORD"), depth = t.fieldPos("CADEPTH"),
                      dev = t.fieldPos("CADEV"), entered = t.fieldPos("CAENTDATE"), confid = t.fieldPos("CACONFID"),
                      history = t.fieldPos("CAHISTORY");
    const xb::JulianDay day = caveDay();
    for (uint32_t i = 1; i <= count; ++i) {
        t.append();
        t.putNumber(key, i);
        t.putString(name, caveName(i));
        // Numbers repeat: records 1 and 978 both hold "1", and record 977 holds "0".
        t.putString(number, std::to_string(i % 977));
        t.putString(system, kCaveSystem);
        t.putString(country, "FR");
        t.putNumber(x, 912345.1234 + i);
        t.putNumber(y, 2034567.5 - i);
        t.putNumber(z, 1234.5);
        t.putNumber(depth, -i % 1000 * 0.5);
        t.putNumber(dev, i % 70000);
        // The dates cycle through 3000 days: record 1 gets 18 February 2015, record 3000 gets the
        // 17th again.
        t.putDate(entered, day + static_cast<xb::JulianDay>(i % 3000));
        t.putLogical(confid, i % 7 == 0);
        t.putString(history, memo);
    }
    t.commit();
}

// What record i of appendCaves holds, field by field: the stored bytes, for memo fields the text.
inline std::vector<std::string> caveRecord(const xb::RecordLayout& layout, uint32_t i) {
    std::vector<std::string> v;
    for (const xb::FieldDesc& f : layout.fields()) {
        // Pads with blanks to the field's width, or cuts a longer text there, to match a character
        // field's stored form.
        auto text = [&](std::string s) {
            s.resize(f.width, ' ');
            return s;
        };
        auto number = [&](double x) { return *xb::formatNumber(x, f.width, f.decimals); };
        const std::string& n = f.name;
        // A field not named below is expected to be blank, or empty for a memo. The blanks also
        // give encodeDate a buffer of the field's width to write into.
        std::string raw = f.type == 'M' ? std::string() : std::string(f.width, ' ');
        if (n == "CAINTKEY") raw = number(i);
        else if (n == "CANAME") raw = text(caveName(i));
        else if (n == "CANUMBER") raw = text(std::to_string(i % 977));
        else if (n == "CASYSTEM") raw = text(kCaveSystem);
        else if (n == "CACYCODE") raw = text("FR");
        else if (n == "CAXCOORD") raw = number(912345.1234 + i);
        else if (n == "CAYCOORD") raw = number(2034567.5 - i);
        else if (n == "CAZCOORD") raw = number(1234.5);
        else if (n == "CADEPTH") raw = number(-i % 1000 * 0.5);
        else if (n == "CADEV") raw = number(i % 70000);
        else if (n == "CAENTDATE") xb::encodeDate(raw.data(), caveDay() + static_cast<xb::JulianDay>(i % 3000));
        else if (n == "CACONFID") raw = i % 7 == 0 ? "T" : "F";
        else if (n == "CAHISTORY") raw = caveHistory();
        v.push_back(std::move(raw));
    }
    return v;
}

// A record in the canonical text form of tests/platform/xbase/peers/canon.py.
inline std::string canonicalLine(const xb::RecordLayout& layout, bool deleted, const std::vector<std::string>& v) {
    std::string line = deleted ? "*" : " ";
    for (std::size_t k = 0; k < layout.fieldCount(); ++k) {
        line += '\t';
        switch (layout.field(k).type) {
            // Character fields lose only their trailing padding, while memo text keeps its blanks.
            // Escaping matters because the memo contains CR LF and the comparison reads one record
            // per line.
            case 'C': line += xb::escapeText(xb::cp1252ToUtf8(xb::trimRight(v[k]))); break;
            case 'L': line += v[k] == "T" ? "T" : "F"; break;
            case 'M': line += xb::escapeText(xb::cp1252ToUtf8(v[k])); break;
            default: line += std::string(xb::trimBoth(v[k])); break;
        }
    }
    return line;
}

// Compares a cave table with what appendCaves wrote, for the records kept(i) lets through, in
// order and undeleted: through the engine, then through python3-dbfread. Prints "verified" or
// every difference (the first few in full); false on any.
inline bool verifyCaves(const std::string& path, uint32_t written, const std::function<bool(uint32_t)>& kept,
                        const char* when) {
    // Maps table position to original cave number: with 5 written and the even ones dropped it
    // holds 1, 3, 5, so record 2 is compared with cave 3.
    std::vector<uint32_t> want;
    for (uint32_t i = 1; i <= written; ++i)
        if (kept(i)) want.push_back(i);
    std::size_t bad = 0;
    auto report = [&](const std::string& what) {
        // Every difference counts towards the result, but only the first five are printed.
        if (++bad <= 5) std::fprintf(stderr, "  %s: %s\n", when, what.c_str());
    };
    xb::Table t(path, {xb::OpenMode::Exclusive, true});
    if (!t.used()) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", when, path.c_str(), t.errorMessage().c_str());
        return false;
    }
    const xb::RecordLayout layout = t.layout();
    std::vector<std::string> lines;
    lines.reserve(want.size());
    if (t.recCount() != want.size())
        report("the engine counts " + std::to_string(t.recCount()) + " records, " + std::to_string(want.size()) +
               " written");
    // Bounded by both counts, so a short table is not read past its end and surplus records show
    // up only in the count difference above.
    for (uint32_t r = 1; r <= want.size() && r <= t.recCount(); ++r) {
        t.goTo(r);
        std::vector<std::string> v = caveRecord(layout, want[r - 1]);
        if (t.deleted()) report("record " + std::to_string(r) + " is deleted");
        for (std::size_t k = 0; k < layout.fieldCount(); ++k) {
            const xb::FieldDesc& f = layout.field(k);
            std::string got;
            try {
                // Layout indexes start at 0, the table's field positions at 1.
                got = f.type == 'M' ? t.getMemo(k + 1) : std::string(t.getRaw(k + 1));
            } catch (const std::exception& e) {
                // A field that throws becomes a differing text, so it is reported and the
                // remaining fields are still checked.
                got = std::string("(") + e.what() + ")";
            }
            if (got != v[k])
                report("engine, record " + std::to_string(r) + " (cave " + std::to_string(want[r - 1]) + "), " +
                       f.name + ": \"" + got.substr(0, 40) + "\"");
        }
        // The expected values go in, not those just read, so the second pass does not depend on
        // the engine's reading.
        lines.push_back(canonicalLine(layout, false, v));
    }
    // The table was opened exclusively, so it is closed before another process reads the file.
    t.close();
    const std::size_t engineBad = bad;
    // dbfread streams its rows into a file beside the table: too many to hold in one process.
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "dbfread_rows.py").string();
    const std::string out = path + ".dbfread";
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) {
        report("python3-dbfread failed: " + cmd);
    } else {
        std::ifstream in(out);
        std::size_t r = 0;
        for (std::string l; std::getline(in, l); ++r) {
            if (r >= lines.size()) {
                report("python3-dbfread reads more records than written");
                // Leaves r equal to lines.size(), so the check for too few records after the loop
                // stays quiet.
                break;
            }
            if (l != lines[r])
                report("python3-dbfread, record " + std::to_string(r + 1) + ": \"" + l.substr(0, 60) + "\"");
        }
        if (r < lines.size())
            report("python3-dbfread reads " + std::to_string(r) + " records of " + std::to_string(lines.size()));
    }
    std::filesystem::remove(out);
    if (bad == 0) {
        std::printf("%s: verified, %zu records through the engine and python3-dbfread\n", when, want.size());
        return true;
    }
    std::fprintf(stderr,
                 "%s: VERIFICATION FAILED: %zu differences (%zu through the engine, %zu through python3-dbfread)\n",
                 when, bad, engineBad, bad - engineBad);
    return false;
}

}  // namespace xbbench
