// The one-time conversions: link folders made relative, codes upper-cased, code-table
// descriptions moved by language.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "shell/upkeep_convert.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "ui/kelprogwin.h"
#include "upkeep_support.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace {

// Fields by name, for one record; a field "*" marks it deleted.
using Values = std::vector<std::pair<std::string, std::string>>;

// Fixture for the conversion tests. SetUp makes empty tables, fill() loads and indexes them, a
// conversion then runs under a ModalScript that answers its boxes, and column() and texts() turn
// the stored fields and the boxes shown into plain lists that a test compares whole. Expected
// lists are therefore written in record order and box order.
class UpkeepConvert : public upkeeptest::UpkeepTest {
protected:
    void SetUp() override {
        UpkeepTest::SetUp();
        // The two arrays run in parallel: kCreate[i] makes the table named kNames[i], so a new
        // table needs an entry at the same place in both.
        static bool (*const kCreate[])(const QString&) = {CREATECAVEMAIN, CREATECAVEIMAG, CREATECAVETOPO,
                                                          CREATECAVEDOCS, CREATECORSYS,   CREATETYPEENTR,
                                                          CREATEPERSPECT};
        static const char* const kNames[] = {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS",
                                             "CORSYS",   "TYPEENTR", "PERSPECT"};
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            ASSERT_TRUE(kCreate[i](tables + QLatin1String(kNames[i]) + QStringLiteral(".DBF"))) << kNames[i];
    }

    // Appends the records and builds the tags, as the re-index leaves the tables; the records to be
    // deleted are marked afterwards, so they stay in the table and out of the tags.
    void fill(const char* table, const std::vector<Values>& records, bool (*reindex)()) {
        // Record numbers are kept rather than keys, because marking happens after the table has
        // been closed, re-indexed and opened again.
        std::vector<uint32_t> deleted;
        {
            // The inner block closes this exclusive handle before reindex() runs, as the re-index
            // has to open the same table.
            xb::Table t(table, {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            for (const Values& r : records) {
                ASSERT_TRUE(t.append());
                for (const auto& [name, value] : r) {
                    // The "*" entry must be tested first, since it is a mark and no field of the
                    // table. Logical fields take "T" as true and any other text as false.
                    if (name == "*") deleted.push_back(t.recno());
                    else if (t.fieldType(t.fieldPos(name)) == 'L') t.putLogical(name, value == "T");
                    else t.putText(name, value);
                }
            }
        }
        ASSERT_TRUE(reindex()) << table << ": " << kv::lastDefinitionError();
        xb::Table t(table, {xb::OpenMode::Exclusive});
        t.setIndex(table);  // the keys of the deleted records leave the tags
        // goTo() addresses a record by its number, so the index order that is now active does not
        // matter here.
        for (uint32_t r : deleted) {
            t.goTo(r);
            t.deleteRecord();
        }
    }
    // Reads one field of every record. No index is set, so the values come in record order, and
    // records marked deleted are included: the expected lists hold their unchanged values too.
    static std::vector<std::string> column(const char* table, const char* field) {
        xb::Table t(table, {xb::OpenMode::Shared, true});
        std::vector<std::string> out;
        for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.getText(field));
        return out;
    }
    static QStringList texts(const winlib::ModalScript& s) {
        QStringList out;
        for (const auto& b : s.boxes()) out << b.request.caption + QStringLiteral(" | ") + b.request.text;
        return out;
    }
    // The box expected when a table cannot be opened. The name is compared as written, so callers
    // pass the spelling the conversion shows, "CaveTopo" in one run and "PERSPECT" in another.
    static QString openError(const char* name) {
        return QStringLiteral("ERROR | ") + KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QLatin1String(name) +
               QStringLiteral(".DBF");
    }
    // The program folder as the tables store it, lower-cased as a user might have typed it.
    QString storedProgram() const { return kv::storedPath(KELAPPOBJ()->GLOCPROGRAMDIR).toLower(); }
};

TEST_F(UpkeepConvert, LinkFoldersBecomeRelativeAndWebLinksStay) {
    const std::string prog = storedProgram().toStdString();
    // One link before and after the conversion. `web` and `deleted` only steer how the record is
    // filled; `after` is the exact stored text expected.
    struct Case {
        const char* table;
        const char* field;
        std::string before;
        bool web;
        bool deleted;
        std::string after;
    };
    // A folder below the program folder becomes relative to a sibling of it: program folder plus
    // "images\caves\" gives "..\IMAGES\CAVES\". A folder elsewhere is only upper-cased,
    // surrounding blanks are dropped, and empty, already relative, deleted and web entries keep
    // their text. Within one table the order here is the record order.
    const std::vector<Case> cases = {
        {"CAVEIMAG", "IMPATH", prog + "images\\caves\\", false, false, "..\\IMAGES\\CAVES\\"},
        {"CAVEIMAG", "IMPATH", "d:\\photos\\", false, false, "D:\\PHOTOS\\"},
        {"CAVEIMAG", "IMPATH", "", false, false, ""},
        {"CAVEIMAG", "IMPATH", "..\\IMAGES\\", false, false, "..\\IMAGES\\"},
        {"CAVEIMAG", "IMPATH", prog + "deleted\\", false, true, prog + "deleted\\"},
        {"CAVEDOCS", "DCPATH", "https://example.org/cave", true, false, "https://example.org/cave"},
        {"CAVEDOCS", "DCPATH", prog + "docs\\", false, false, "..\\DOCS\\"},
        {"CAVETOPO", "TPPATH", "   " + prog + "topo\\  ", false, false, "..\\TOPO\\"},
    };
    // Counts on across the three tables, so the keys fall from 9 to 5 in CAVEIMAG, then 4 and 3 in
    // CAVEDOCS, and 2 in CAVETOPO.
    int key = 0;
    for (const char* table : {"CAVEIMAG", "CAVEDOCS", "CAVETOPO"}) {
        std::vector<Values> records;
        for (const Case& c : cases) {
            // The key field shares the first two letters of the path field: IMPATH gives IMINTKEY,
            // DCPATH gives DCINTKEY.
            if (std::string(c.table) != table) continue;
            // Keys falling, so that the order is not the record order.
            Values v = {{std::string(c.field, 2) + "INTKEY", std::to_string(10 - ++key)}, {c.field, c.before}};
            // Only CAVEDOCS cases set `web`, because DCWEBLINK is a field of that table.
            if (c.web) v.push_back({"DCWEBLINK", "T"});
            if (c.deleted) v.push_back({"*", ""});
            records.push_back(v);
        }
        const std::string t = table;
        fill(table, records, t == "CAVEIMAG" ? REINDEXCAVEIMAG : t == "CAVEDOCS" ? REINDEXCAVEDOCS : REINDEXCAVETOPO);
    }
    winlib::ModalScript script;
    // The Yes has to be queued before the call, since the question defaults to No and nothing
    // would be converted.
    script.answer(winlib::BoxYes);
    EXPECT_TRUE(kv::upkeep::convertLinks(nullptr));
    // Exactly two boxes: the question, joined from three texts, and the closing message. An open
    // error would add a third and fail the comparison.
    EXPECT_EQ(texts(script),
              (QStringList{KELTXT(3532) + QStringLiteral(" | ") + KELTXT(3533) + KELTXT(3534) + KELTXT(3535),
                           KELTXT(3532) + QStringLiteral(" | ") + KELTXT(3536)}));
    EXPECT_EQ(script.boxes().front().request.defaultButton, winlib::BoxNo);
    // Collects the expected values in the order in which the records were appended above, so both
    // lists line up without sorting.
    for (const char* table : {"CAVEIMAG", "CAVEDOCS", "CAVETOPO"}) {
        std::vector<std::string> want;
        std::string field;
        for (const Case& c : cases)
            if (std::string(c.table) == table) {
                want.push_back(c.after);
                field = c.field;
            }
        EXPECT_EQ(column(table, field.c_str()), want) << table;
    }
    // The index files fit the records again, with every tag.
    const std::pair<const char*, const char*> tags[] = {
        {"CAVEIMAG", "..\\IMAGES\\CAVES"}, {"CAVEDOCS", "..\\DOCS"}, {"CAVETOPO", "..\\TOPO"}};
    // Checks the index separately from the fields: a path rewritten without its key would pass the
    // column comparison but fail here. The folders are sought without the closing backslash that
    // the field holds.
    for (const auto& [table, folder] : tags) {
        xb::Table t(table, {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.setIndex(table)) << table;
        EXPECT_EQ(t.orderCount(), 3) << table;
        EXPECT_TRUE(t.checkIndexes().empty()) << table;
        ASSERT_TRUE(t.setOrder(3));
        EXPECT_TRUE(t.seek(xb::Value::character(folder))) << table << ": the path tag holds the new folders";
    }
    EXPECT_FALSE(QFile::exists(tables + QStringLiteral("CAVEIMAG.CDX~.CDX")));
    // What a peer reads.
    const QString peer = dbfread(tables + QStringLiteral("CAVEIMAG.DBF"));
    // The peer's listing shows each backslash doubled, and the C++ literal doubles it again, hence
    // four for one stored backslash.
    EXPECT_TRUE(peer.contains(QStringLiteral("..\\\\IMAGES\\\\CAVES\\\\"))) << peer.toStdString();
    EXPECT_TRUE(peer.contains(QStringLiteral("D:\\\\PHOTOS\\\\")));
    // A second run changes nothing.
    const QByteArray image = bytes(tables + QStringLiteral("CAVEIMAG.DBF"));
    winlib::ModalScript again;
    again.answer(winlib::BoxYes);
    EXPECT_TRUE(kv::upkeep::convertLinks(nullptr));
    // Compared byte for byte, so a relative or upper-cased path must come out of a second pass
    // exactly as it went in.
    EXPECT_EQ(bytes(tables + QStringLiteral("CAVEIMAG.DBF")), image);
}

// Covers the return value and the boxes for each answer. With No, a held table raises no error
// box, so the question comes before any table is opened. With Yes, the closing message appears
// even after a failed table, and the result follows CAVETOPO, not CAVEIMAG.
TEST_F(UpkeepConvert, LinkConversionAnswersAndLockedTables) {
    fill("CAVEIMAG", {{{"IMINTKEY", "1"}, {"IMPATH", "c:\\x\\"}}}, REINDEXCAVEIMAG);
    struct Case {
        const char* what;
        int answer;
        const char* held;  // a table another handle keeps open
        bool result;
        QStringList boxes;
        std::string imagePath;
    };
    const QString ask = KELTXT(3532) + QStringLiteral(" | ") + KELTXT(3533) + KELTXT(3534) + KELTXT(3535);
    const QString done = KELTXT(3532) + QStringLiteral(" | ") + KELTXT(3536);
    // The order matters, as the table is filled once for all cases. Both No cases must find
    // "c:\x\" untouched; the third converts it to "C:\X\", and the fourth, with CAVEIMAG held,
    // still finds that earlier result.
    const Case cases[] = {
        {"No", winlib::BoxNo, nullptr, false, {ask}, "c:\\x\\"},
        {"No, with a table held open", winlib::BoxNo, "CAVEIMAG", false, {ask}, "c:\\x\\"},
        {"survey-data links held: they decide",
         winlib::BoxYes,
         "CAVETOPO",
         false,
         {ask, openError("CaveTopo"), done},
         "C:\\X\\"},
        {"image links held: the others still converted",
         winlib::BoxYes,
         "CAVEIMAG",
         true,
         {ask, openError("CaveImag"), done},
         "C:\\X\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<xb::Table> holder;
        // A shared handle is enough to make the conversion's own open fail.
        if (c.held) holder = std::make_unique<xb::Table>(c.held, xb::OpenOptions{xb::OpenMode::Shared});
        winlib::ModalScript script;
        script.answer(c.answer);
        EXPECT_EQ(kv::upkeep::convertLinks(nullptr), c.result);
        EXPECT_EQ(texts(script), c.boxes);
        holder.reset();
        EXPECT_EQ(column("CAVEIMAG", "IMPATH"), std::vector<std::string>{c.imagePath});
    }
}

// Presses Abort on the progress window once the bar has reached `after` records.
void abortAfter(std::uint32_t after) {
    // A zero timer runs only when events are processed, so this call returns at once and the check
    // happens inside the conversion. Until the window is visible and the bar far enough, each
    // check queues the next; the click ends the chain. `after` is captured by value because the
    // function has returned by then.
    QTimer::singleShot(0, [after] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<KELPROGWIN*>(w); p && p->isVisible() && p->PROGBAR()->BARPOSN >= after) {
                QTest::mouseClick(p->abortButton(), Qt::LeftButton);
                return;
            }
        abortAfter(after);
    });
}

// Adds records with lower-case and mixed codes to the empty tables, for the runs that upper-case
// them.
class UpkeepUppercase : public UpkeepConvert {
protected:
    void SetUp() override {
        UpkeepConvert::SetUp();
        // Keys that move when upper-cased: lower case sorts after every capital.
        std::vector<Values> caves;
        const char* const numbers[] = {"e5", "B1", "c3", "D4", "a2", "F6"};
        for (int i = 0; i < 6; ++i)
            caves.push_back({{"CAINTKEY", std::to_string(i + 1)},
                             {"CANUMBER", numbers[i]},
                             {"CANAME", "cave"},
                             {"CACORSYS", "utm31"},
                             {"CAWORKCODE", "ab"},
                             {"CAPERSPECT", "p"},
                             {"CATYPEENTR", "puits"}});
        // Index 2 is the cave c3, third in record order, which is why the third value stays
        // lower-case in the expected lists.
        caves[2].push_back({"*", ""});  // one cave marked deleted keeps its codes
        fill("CAVEMAIN", caves, REINDEXCAVEMAIN);
        // Upper-casing changes the key order: "Lambert" sorts before "aa", but "LAMBERT" after
        // "AA". A run that follows the index while changing its keys could miss a code or meet it
        // twice.
        fill("CORSYS", {{{"CSCODE", "zz"}}, {{"CSCODE", "utm31"}}, {{"CSCODE", "Lambert"}}, {{"CSCODE", "aa"}}},
             REINDEXCORSYS);
        fill("TYPEENTR", {{{"TECODE", "puits"}}, {{"TECODE", "Porche"}}}, REINDEXTYPEENTR);
        fill("PERSPECT", {{{"PPCODE", "p"}}, {{"PPCODE", "q"}}}, REINDEXPERSPECT);
    }
    // The text is trimmed to match what the box shows.
    QString warning() const { return KELTXT(3543) + QStringLiteral(" | ") + KELTXT(3542).trimmed(); }
};

TEST_F(UpkeepUppercase, CodesAreUpperCasedAndDeletedCavesKeptAsTheyWere) {
    winlib::ModalScript script;
    EXPECT_TRUE(kv::upkeep::correctUppercases(nullptr));
    // The closing message in second place tells a complete run from the aborted one, which ends in
    // an error box.
    EXPECT_EQ(texts(script), (QStringList{warning(), KELTXT(3543) + QStringLiteral(" | ") + KELTXT(3545)}));
    std::vector<std::string> corsys = column("CAVEMAIN", "CACORSYS"), codes = column("CAVEMAIN", "CAWORKCODE");
    EXPECT_EQ(corsys, (std::vector<std::string>{"UTM31", "UTM31", "utm31", "UTM31", "UTM31", "UTM31"}));
    EXPECT_EQ(codes, (std::vector<std::string>{"AB", "AB", "ab", "AB", "AB", "AB"}));
    EXPECT_EQ(column("CAVEMAIN", "CATYPEENTR")[0], "PUITS");
    EXPECT_EQ(column("CORSYS", "CSCODE"), (std::vector<std::string>{"ZZ", "UTM31", "LAMBERT", "AA"}))
        << "every code, once";
    EXPECT_EQ(column("TYPEENTR", "TECODE"), (std::vector<std::string>{"PUITS", "PORCHE"}));
    EXPECT_EQ(column("PERSPECT", "PPCODE"), (std::vector<std::string>{"P", "Q"}));
    // Reads the file through another reader, so the new codes must be in the file itself and not
    // only in what xb::Table returns.
    const QString peer = dbfread(tables + QStringLiteral("CORSYS.DBF"));
    EXPECT_FALSE(peer.contains(QStringLiteral("zz"))) << peer.toStdString();
}

TEST_F(UpkeepUppercase, AbortStopsTheCavesAndStillConvertsTheCodeTables) {
    // Must be queued before the conversion starts, because that call does not return until the run
    // has ended.
    abortAfter(2);
    winlib::ModalScript script;
    EXPECT_FALSE(kv::upkeep::correctUppercases(nullptr)) << "so that the switch stays on for the next start";
    EXPECT_EQ(texts(script), (QStringList{warning(), QStringLiteral("ERROR | ") + KELTXT(3544)}));
    // The records of CAVEMAINX1 (c3 is deleted) in file order, e5 B1 D4 a2 F6: the first three are
    // done, two counted and the current one when Abort was seen.
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    // Keyed by cave number, which the conversion leaves as it was, so the result can be read per
    // cave whatever the order.
    std::map<std::string, std::string> byNumber;
    for (t.goTop(); !t.eof(); t.skip()) byNumber[t.getText("CANUMBER")] = t.getText("CACORSYS");
    EXPECT_EQ(
        byNumber,
        (std::map<std::string, std::string>{
            {"e5", "UTM31"}, {"B1", "UTM31"}, {"D4", "UTM31"}, {"a2", "utm31"}, {"F6", "utm31"}, {"c3", "utm31"}}));
    // The abort covers the caves only: the code tables are converted to their last record.
    EXPECT_EQ(column("CORSYS", "CSCODE"), (std::vector<std::string>{"ZZ", "UTM31", "LAMBERT", "AA"}));
    EXPECT_EQ(column("PERSPECT", "PPCODE"), (std::vector<std::string>{"P", "Q"}));
}

TEST_F(UpkeepUppercase, ATableHeldElsewhereFailsAloneForBothCodeRuns) {
    using Run = bool (*)(QWidget*);
    // Both runs work on the same tables in turn. The second finds CORSYS already upper-cased by
    // the first and must leave its codes so.
    const Run runs[] = {kv::upkeep::correctUppercases, kv::upkeep::convertLanguageInParmFiles};
    for (Run run : runs) {
        // Held anew in each round and released at its end, so column() can open CORSYS freely
        // while PERSPECT alone is blocked.
        xb::Table holder("PERSPECT", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(holder.used());
        winlib::ModalScript script;
        EXPECT_FALSE(run(nullptr));
        EXPECT_EQ(texts(script),
                  (QStringList{warning(), openError("PERSPECT"), QStringLiteral("ERROR | ") + KELTXT(3544)}));
        EXPECT_EQ(column("CORSYS", "CSCODE"), (std::vector<std::string>{"ZZ", "UTM31", "LAMBERT", "AA"}));
    }
}

// The text for the program's language ends up in the DESCFR field. With E, "english" replaces
// "francais" in record 1, while record 2 has no English text and keeps the French. With F the
// French stays. Both empty the DESCUK field; S leaves both fields alone.
TEST_F(UpkeepConvert, DescriptionsMoveByLanguage) {
    // `shown` is the expected content of the DESCFR field and `other` that of DESCUK, one value
    // per record.
    struct Case {
        const char* language;
        std::vector<std::string> shown, other;
    };
    // Record 1 has both descriptions, record 2 only the French one.
    const Case cases[] = {
        {"E", {"english", "francais"}, {"", ""}},
        {"F", {"francais", "francais"}, {"", ""}},
        {"S", {"francais", "francais"}, {"english", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language needs the original descriptions, which the round before has moved or
        // cleared, and fill() only appends. The tables are therefore made anew, without the index
        // files of their former records.
        for (const char* t : {"CORSYS", "TYPEENTR", "PERSPECT"})
            QFile::remove(tables + QLatin1String(t) + QStringLiteral(".CDX"));
        ASSERT_TRUE(CREATECORSYS(tables + QStringLiteral("CORSYS.DBF")));
        ASSERT_TRUE(CREATETYPEENTR(tables + QStringLiteral("TYPEENTR.DBF")));
        ASSERT_TRUE(CREATEPERSPECT(tables + QStringLiteral("PERSPECT.DBF")));
        fill("CORSYS",
             {{{"CSCODE", "utm"}, {"CSDESCFR", "francais"}, {"CSDESCUK", "english"}},
              {{"CSCODE", "ch"}, {"CSDESCFR", "francais"}}},
             REINDEXCORSYS);
        fill("TYPEENTR",
             {{{"TECODE", "p"}, {"TEDESCFR", "francais"}, {"TEDESCUK", "english"}},
              {{"TECODE", "q"}, {"TEDESCFR", "francais"}}},
             REINDEXTYPEENTR);
        fill("PERSPECT",
             {{{"PPCODE", "zz"}, {"PPDESCFR", "francais"}, {"PPDESCUK", "english"}},
              {{"PPCODE", "aa"}, {"PPDESCFR", "francais"}}},
             REINDEXPERSPECT);
        // Set before the call, as the conversion takes its direction from this setting.
        KELAPPOBJ()->GLOCLANGUAGE = QLatin1String(c.language);
        winlib::ModalScript script;
        EXPECT_TRUE(kv::upkeep::convertLanguageInParmFiles(nullptr));
        EXPECT_EQ(texts(script).size(), 2);
        EXPECT_EQ(column("CORSYS", "CSDESCFR"), c.shown);
        EXPECT_EQ(column("CORSYS", "CSDESCUK"), c.other);
        EXPECT_EQ(column("TYPEENTR", "TEDESCFR"), c.shown);
        EXPECT_EQ(column("PERSPECT", "PPDESCUK"), c.other);
        // This run upper-cases the PERSPECT codes as well, even for S, where no description moves.
        EXPECT_EQ(column("PERSPECT", "PPCODE"), (std::vector<std::string>{"ZZ", "AA"})) << "in every language";
        EXPECT_EQ(column("CORSYS", "CSCODE"), (std::vector<std::string>{"utm", "ch"})) << "other codes stay";
    }
}

}  // namespace
