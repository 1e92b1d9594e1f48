// links: kv_shell kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets kv_test_caves
// The structure upgrade and the one-time conversions on a full table folder:
//   - the upgrade of 100,000 caves (with memo texts, 1% marked deleted) of a structure that lacks
//     CAMODDATE, the re-index with the full-text rebuild included (goal: under 10 s);
//   - CORRECTUPPERCASES over those caves (goal: under 3 s);
//   - CONVERTLINKS over 3 x 100,000 links whose folders lie in the program folder (goal: under 3 s).
// Afterwards what they wrote is read back: the upgraded table holds the old live records with
// their values and memos (a digest over the shared fields), in the current structure with every
// tag sound; every code upper case; every folder relative, the web links as they were.
//   build/benchmarks/bench_convert [--caves=N] [--links=N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "common/appobject.h"
#include "common/files.h"
#include "shell/upkeep_convert.h"
#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using kvtest::Words;

// Defaults that main overwrites from the command line. The text after the equals sign goes through
// atoi, so a value without digits becomes 0.
int caves = 100000;
int links = 100000;

// For failures while the tables are being made or opened, after which nothing can be measured.
// Wrong results go through fault in main instead, which counts them and lets the run go on.
void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// A digest of the live records over the named fields (memo texts included), in record order.
std::uint64_t digest(const char* table, const std::vector<std::string>& fields, std::uint32_t* live) {
    xb::Table t(table, {xb::OpenMode::Shared, true});
    if (!t.used()) die(t.errorMessage());
    // An exclusive-or and multiply hash over the bytes. The start value only has to be the same
    // for both calls, since a digest is compared with nothing but another digest of the same run.
    std::uint64_t h = 1469598103934665603ull;
    *live = 0;
    // Records marked deleted are skipped because the upgrade drops them. Counting them would make
    // the digests before and after differ even when every live record came through.
    for (t.goTop(); !t.eof(); t.skip()) {
        if (t.deleted()) continue;
        ++*live;
        // The separator byte after each text keeps field borders in the hash: "ab" followed by "c"
        // gives other bytes than "a" followed by "bc".
        for (const std::string& f : fields)
            for (char c : t.getText(f) + '\x1F') h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    }
    return h;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Both option names are 8 characters long with their equals sign, so the number starts at
        // offset 8. Other arguments are passed over.
        if (std::strncmp(argv[i], "--caves=", 8) == 0) caves = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--links=", 8) == 0) links = std::atoi(argv[i] + 8);
    }
    // This has to come before QApplication, whose constructor picks the platform plugin. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvbench::ProgramFolder folder;
    const QString& program = folder.program;
    const QString& tables = folder.tables;
    int faults = 0;
    // Counts and goes on, so one run reports all the checks that fail. The count decides the exit
    // status at the end.
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "FAULT: %s\n", what.c_str());
        ++faults;
    };

    // ---- the folder: an old cave table (the current structure less CAMODDATE), current others
    QElapsedTimer made;
    made.start();
    // Made in the current structure first, just to read its field list. The table of that name is
    // then created again from the shortened list.
    if (!CREATECAVEMAIN(tables + QStringLiteral("CAVEMAIN.DBF"))) die("CREATECAVEMAIN");
    std::vector<xb::FieldDesc> oldFields;
    std::vector<std::string> shared;
    {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
        for (const xb::FieldDesc& f : t.layout().fields())
            if (f.name != "CAMODDATE") {
                // The descriptions build the old table and the names drive digest. As CAMODDATE is
                // in neither list, the same digest can be taken before and after the upgrade.
                oldFields.push_back(f);
                shared.push_back(f.name);
            }
    }
    xb::Table::create("CAVEMAIN", oldFields);
    // The first entry spells out the pair type, from which the compiler deduces the type of the
    // list. The bare braces after it depend on that.
    for (auto [create, name] : {std::pair<bool (*)(const QString&), const char*>{CREATECAVEIMAG, "CAVEIMAG"},
                                {CREATECAVETOPO, "CAVETOPO"},
                                {CREATECAVEDOCS, "CAVEDOCS"},
                                {CREATECOUNTRIES, "COUNTRIES"},
                                {CREATETYPEENTR, "TYPEENTR"},
                                {CREATEPERSPECT, "PERSPECT"},
                                {CREATECORSYS, "CORSYS"}})
        if (!create(tables + QLatin1String(name) + QStringLiteral(".DBF"))) die(name);
    kvtest::orExit(kvtest::fillTable("CAVEMAIN", caves, 1));
    // Kept in lower case on purpose: a converted folder starts with upper-case text, so the
    // read-back can tell it from one that was left alone.
    const std::string prog = kv::storedPath(program).toLower().toStdString();
    // Every tenth link points outside the program folder, the other nine below its images folder.
    // Out of 100,000 links, 10,000 must therefore stay absolute.
    auto linkPath = [&](Words& w, int r) {
        return r % 10 == 0 ? "d:\\photos\\" + w.word() + "\\" : prog + "images\\" + w.word() + "\\";
    };
    kvtest::orExit(kvtest::fillTable("CAVEIMAG", links, 2, linkPath));
    kvtest::orExit(kvtest::fillTable("CAVETOPO", links, 3, linkPath));
    kvtest::orExit(kvtest::fillTable("CAVEDOCS", links, 4, linkPath));
    // CAVEMAIN is not in this list, because its re-index is part of the work that the upgrade is
    // timed on.
    for (auto [reindex, name] : {std::pair<bool (*)(), const char*>{REINDEXCAVEIMAG, "CAVEIMAG"},
                                 {REINDEXCAVETOPO, "CAVETOPO"},
                                 {REINDEXCAVEDOCS, "CAVEDOCS"},
                                 {REINDEXCOUNTRIES, "COUNTRIES"},
                                 {REINDEXTYPEENTR, "TYPEENTR"},
                                 {REINDEXPERSPECT, "PERSPECT"},
                                 {REINDEXCORSYS, "CORSYS"}})
        if (!reindex()) die(std::string(name) + ": " + kv::lastDefinitionError());
    std::printf("tables of %d caves (without CAMODDATE) and 3 x %d links made in %.1f s\n", caves, links,
                double(made.elapsed()) / 1000);

    // ---- the upgrade, silent (no box)
    std::uint32_t liveBefore = 0, liveAfter = 0;
    // Taken before the upgrade, which replaces the table, and outside its timer.
    const std::uint64_t before = digest("CAVEMAIN", shared, &liveBefore);
    {
        winlib::ModalScript boxes;
        QElapsedTimer t;
        t.start();
        if (!kv::upkeep::convertDbf(nullptr, true)) fault("the upgrade returned FALSE");
        std::printf(
            "upgrade of %d caves lacking CAMODDATE, re-index and full-text rebuild included: %.2f s (goal < 10 s)\n",
            caves, seconds(t));
        if (!boxes.boxes().empty()) fault("the silent upgrade showed a box");
    }
    // The digest call stands first because it also sets liveAfter, which the second comparison and
    // the message read.
    if (digest("CAVEMAIN", shared, &liveAfter) != before || liveAfter != liveBefore)
        fault("the upgraded caves differ from the old live ones (" + std::to_string(liveAfter) + " of " +
              std::to_string(liveBefore) + ")");
    {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
        if (t.fieldPos("CAMODDATE") == 0) fault("CAMODDATE is still missing");
        // recCount includes records marked deleted, while liveBefore does not. With 1,000 of
        // 100,000 caves marked, the new table must hold exactly 99,000 records; 100,000 would mean
        // the marked ones were copied.
        if (t.recCount() != liveBefore) fault("deleted records were carried over");
        // The index file has to be open before checkIndexes can test it. Each text that
        // checkIndexes returns is one fault, and an empty list means the tags are sound.
        if (!t.setIndex("CAVEMAIN") || t.orderCount() != 24) fault("CAVEMAIN.CDX does not hold the 24 tags");
        for (const std::string& f : t.checkIndexes()) fault(f);
        if (!QFile::exists(tables + QStringLiteral("CAVEMAIN.IA"))) fault("no full-text index");
    }

    // ---- CORRECTUPPERCASES
    {
        winlib::ModalScript boxes;
        QElapsedTimer t;
        t.start();
        if (!kv::upkeep::correctUppercases(nullptr)) fault("CORRECTUPPERCASES returned FALSE");
        // The time is read before the table is opened for checking, so the scan below does not
        // count towards the goal.
        std::printf("CORRECTUPPERCASES over %u caves: %.2f s (goal < 3 s)\n", liveAfter, seconds(t));
        xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
        // Counts the bytes a to z only. Other bytes, accented letters among them, are not looked
        // at.
        std::uint32_t lower = 0;
        for (c.goTop(); !c.eof(); c.skip())
            for (const char* f : {"CACORSYS", "CAPERSPECT", "CATYPEENTR", "CAWORKCODE"})
                for (char ch : c.getText(f))
                    if (ch >= 'a' && ch <= 'z') ++lower;
        if (lower) fault(std::to_string(lower) + " lower-case letters left in the cave codes");
    }

    // ---- CONVERTLINKS
    {
        winlib::ModalScript boxes;
        // The answer has to be in place before convertLinks runs, since the conversion asks for
        // confirmation and nobody is there to click.
        boxes.answer(winlib::BoxYes);
        QElapsedTimer t;
        t.start();
        if (!kv::upkeep::convertLinks(nullptr)) fault("CONVERTLINKS returned FALSE");
        std::printf("CONVERTLINKS over 3 x %d links: %.2f s (goal < 3 s)\n", links, seconds(t));
        std::uint32_t relative = 0, outside = 0, web = 0;
        for (auto [table, field] : {std::pair<const char*, const char*>{"CAVEIMAG", "IMPATH"},
                                    {"CAVETOPO", "TPPATH"},
                                    {"CAVEDOCS", "DCPATH"}}) {
            xb::Table l(table, {xb::OpenMode::Shared, true});
            const bool docs = std::string(table) == "CAVEDOCS";
            if (!l.setIndex(table) || l.orderCount() != 3) fault(std::string(table) + ": its index file lacks tags");
            for (const std::string& f : l.checkIndexes()) fault(f);
            // The tags have been checked by now. With the index closed, the walk goes through the
            // table in record order.
            l.closeIndexes();
            for (l.goTop(); !l.eof(); l.skip()) {
                if (l.deleted()) continue;
                const std::string p = l.getText(field);
                // Web links have to be sorted out first: they keep their lower-case path and would
                // otherwise end in the last branch as not converted. The docs test comes before
                // getLogical because the field is asked for in CAVEDOCS alone.
                if (docs && l.getLogical("DCWEBLINK")) {
                    ++web;
                    // An untouched web link still starts with one of the two lower-case beginnings
                    // that linkPath gave it.
                    if (p.rfind(prog, 0) != 0 && p.rfind("d:\\", 0) != 0)
                        fault(std::string(table) + ": a web link changed: " + p);
                } else if (p.rfind("..\\IMAGES\\", 0) == 0) {
                    ++relative;
                } else if (p.rfind("D:\\PHOTOS\\", 0) == 0) {
                    ++outside;
                } else {
                    fault(std::string(table) + ": not converted: " + p);
                    // Leaves the record loop only, so a table that was not converted gives one
                    // message instead of thousands, and the next table is still checked.
                    break;
                }
            }
        }
        std::printf("read back: %u folders relative, %u outside the program folder upper-cased, %u web links kept\n",
                    relative, outside, web);
    }
    if (faults == 0)
        std::printf("verified: upgraded records, memos and tags; codes upper case; link folders and their tags\n");
    // A missed time goal does not change the exit status; only faults in the data do.
    return faults == 0 ? 0 : 1;
}
