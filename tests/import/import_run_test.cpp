// The import run over small installations: an exchange set brought in under Add, the duplicate
// rule against live caves, bad sources refused with nothing written, and failed writes undone.
#include "import_fixture.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "tables/definitions.h"
#include "xbase/fileio.h"

namespace importtest {
namespace {

using kv::import::Result;
using kv::import::Rule;

std::string memoOf(int bytes, char fill) { return std::string(std::size_t(bytes), fill); }

// Caves with memos of every awkward size, statuses the rule normalises, links and codes.
std::vector<kvtest::Cave> setCaves() {
    std::vector<kvtest::Cave> caves;
    const std::vector<std::string> memos{"",
                                         "x",
                                         memoOf(33 - 8, 'a'),  // one block exactly
                                         memoOf(66 - 8, 'b'),  // two blocks exactly
                                         memoOf(70 * 1024, 'c'),
                                         "line 1\r\nline 2\r\n",
                                         "\xC3\xA9\xE2\x82\xAC"};
    const std::vector<std::string> statuses{"O", "X", "x", "", "/", "?", "*"};
    for (int i = 1; i <= 14; ++i) {
        kvtest::Cave c;
        c.key = 100 + i;  // the set's own keys: never used
        c.number = i == 5 ? "" : std::to_string(i) + "b";
        c.name = i == 5 ? "" : "Grotte " + std::to_string(i);
        c.status = statuses[std::size_t(i) % statuses.size()];
        c.country = i % 2 ? "BE" : "DE";
        c.texts["CALOCAL"] = "Sainte-Anne";
        c.texts["CAHISTORY"] = memos[std::size_t(i) % memos.size()];
        c.texts["CADESCRIP"] = memos[std::size_t(i + 3) % memos.size()];
        c.numbers["CADEPTH"] = 10.5 * i;
        c.dates["CAMODDATE"] = "20240115";
        c.imageLinks = i % 4;
        c.topoLinks = i % 3 == 0 ? 1 : 0;
        c.docLinks = i % 5 == 0 ? 2 : 0;
        caves.push_back(c);
    }
    return caves;
}

kvtest::CodeTables setCodes() {
    kvtest::CodeTables codes;
    codes.countries.push_back({"DE", "Germany"});
    return codes;
}

class ImportRunTest : public ImportTest {};

TEST_F(ImportRunTest, AnExchangeSetComesInWithItsMemosLinksAndMissingCodes) {
    makeLive({.caves = {{.number = "1", .name = "Live", .status = "O", .key = 7}}, .codes = kvtest::CodeTables{}});
    const std::vector<kvtest::Cave> caves = setCaves();
    const QString set = makeSet(QStringLiteral("KVExchange"), {.caves = caves, .codes = setCodes()});
    {
        // Link folders, one stored relative and one absolute; the second cave's second image link
        // deleted in the set, which leaves it behind.
        xb::Table t(QFile::encodeName(QFileInfo(set).path() + QStringLiteral("/KVCaveImag.DBF")).toStdString(),
                    {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        for (uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            t.putString("IMPATH", r % 2 ? "..\\IMAGES\\" : "/srv/caves/images/");
        }
        t.goTo(3);
        ASSERT_EQ(t.getNumber("IMINTKEY"), 102);
        t.deleteRecord();
        t.close();
    }
    const std::vector<std::string> sourceRows = rowsOf(QFile::encodeName(set).toStdString());
    Sink sink;
    const Result r = run(set, all(uint32_t(caves.size())), Rule::Add, sink);
    ASSERT_EQ(r.outcome, Result::Finished) << r.error.toStdString() << boxes().join(u'\n').toStdString();
    EXPECT_EQ(r.added, int(caves.size()));
    EXPECT_FALSE(QFile::exists(kv::import::journalPath(KELAPPOBJ()->GLOCTEMPDIR)));
    EXPECT_TRUE(QDir(KELAPPOBJ()->GLOCTEMPDIR).entryList({QStringLiteral("*.CDX")}, QDir::Files).isEmpty());

    // Every field as in the set but the key (consecutive above the highest), the entry date, the
    // status and name rules.
    const std::vector<std::string> live = rowsOf("CAVEMAIN");
    ASSERT_EQ(live.size(), caves.size() + 1);
    xb::Table src(QFile::encodeName(set).toStdString(), {xb::OpenMode::Shared, true});
    xb::Table dst("CAVEMAIN", {xb::OpenMode::Shared, true});
    for (uint32_t i = 1; i <= src.recCount(); ++i) {
        src.goTo(i);
        dst.goTo(i + 1);
        SCOPED_TRACE("cave " + std::to_string(i));
        EXPECT_EQ(dst.getNumber("CAINTKEY"), 7 + i);
        EXPECT_EQ(dst.getText("CAENTDATE"), "20261227");
        for (std::size_t f = 1; f <= src.fieldCount(); ++f) {
            const std::string name = src.fieldName(f);
            if (name == "CAINTKEY" || name == "CAENTDATE") continue;
            std::string want = src.getText(f);
            if (name == "CASTATUS" && !std::set<std::string>{"X", "/", "O", "?", "*"}.count(want)) want = "?";
            if (name == "CANAME" && want.empty() && src.getText("CANUMBER").empty()) want = "UNKNOWN";
            EXPECT_EQ(dst.getText(name), want) << name;
        }
    }
    // Links under the new keys, in the set's order, folders as stored.
    for (const auto& [table, key, count] : {std::tuple{"CAVEIMAG", "IMINTKEY", &kvtest::Cave::imageLinks},
                                            std::tuple{"CAVETOPO", "TPINTKEY", &kvtest::Cave::topoLinks},
                                            std::tuple{"CAVEDOCS", "DCINTKEY", &kvtest::Cave::docLinks}}) {
        xb::Table t(table, {xb::OpenMode::Shared, true});
        std::map<int, int> perKey;
        for (uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            perKey[int(t.getNumber(key))]++;
        }
        for (std::size_t i = 0; i < caves.size(); ++i) {
            const int left = std::string_view(table) == "CAVEIMAG" && i == 1 ? 1 : 0;
            EXPECT_EQ(perKey[8 + int(i)], caves[i].*count - left) << table << " cave " << i + 1;
        }
    }
    // The missing country once, its line once; BE was there already.
    const std::vector<std::string> countries = rowsOf("COUNTRIES");
    EXPECT_EQ(std::count_if(countries.begin(), countries.end(),
                            [](const std::string& r) { return r.rfind(" \tDE\t", 0) == 0; }),
              1);
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Code added: DE ( ")).size(), 1);
    // The log lines as the run builds them.
    ASSERT_GE(sink.lines.size(), 3);
    EXPECT_EQ(sink.lines[0], QStringLiteral("000001: ") + KELTXT(4102) + QStringLiteral("1B/Grotte 1/Sainte-Anne"));
    EXPECT_EQ(sink.lines[1], QStringLiteral("   :....Imagelink: ..\\IMAGES\\link1.txt"));
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("   ")));
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Re-indexation performed of file:")).size(), 4);
    EXPECT_EQ(sink.lines.last(), KELTXT(4112) + QStringLiteral("14:05:09    Date: 20261227"));
    EXPECT_FALSE(sink.errors.contains(true));

    // python3-dbfread reads what our engine reads.
    const std::optional<QByteArray> peer = python(
        {QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py"), dbfFolder + "CAVEMAIN.DBF"});
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->count('\n'), qsizetype(caves.size() + 1));
    EXPECT_TRUE(peer->contains(QByteArray(70 * 1024, 'c')));
}

// The duplicate rule: the action for each rule, found or not, with and without the key fields,
// on a source whose fields are narrower and wider than the cave table's.
TEST_F(ImportRunTest, TheDuplicateRuleMatrix) {
    struct Case {
        Rule rule;
        bool match;  // a live cave with the source's locality, name and number (other case, blanks)
        bool keyFields;  // the source has CALOCAL
        int text;  // the action's text on the line
        int caves;  // live caves afterwards (not deleted)
        int boxes;  // boxes shown before the run (4226, the question or 4101)
    };
    const Case cases[] = {
        {Rule::Add, true, true, 4102, 2, 1},      {Rule::Add, false, true, 4102, 2, 1},
        {Rule::Replace, true, true, 4212, 1, 2},  {Rule::Replace, false, true, 4102, 2, 2},
        {Rule::Replace, true, false, 4102, 2, 2}, {Rule::Skip, true, true, 4103, 1, 1},
        {Rule::Skip, false, true, 4102, 2, 1},    {Rule::Skip, true, false, 4102, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << int(c.rule) << " match " << c.match << " fields " << c.keyFields);
        QDir(dbfFolder).removeRecursively();
        QDir().mkpath(dbfFolder);
        makeLive({.caves = {{.number = "12b",
                             .name = "Grotte du Loup",
                             .status = "O",
                             .texts = {{"CALOCAL", c.match ? "Sainte-Anne" : "Ailleurs"}},
                             .imageLinks = 1}},
                  .codes = kvtest::CodeTables{}});
        const QString source = folder.path() + QStringLiteral("/other.dbf");
        std::vector<xb::FieldDesc> fields{{"CAINTKEY", 'N', 9, 0}, {"CANUMBER", 'C', 6, 0}, {"CANAME", 'C', 30, 0}};
        if (c.keyFields) fields.push_back({"CALOCAL", 'C', 70, 0});
        xb::Table::create(QFile::encodeName(source).toStdString(), fields);
        {
            xb::Table t(QFile::encodeName(source).toStdString(), {xb::OpenMode::Exclusive});
            t.append();
            t.putNumber("CAINTKEY", 1);  // clashes with the live key
            t.putString("CANUMBER", "12B ");
            t.putString("CANAME", "GROTTE du loup");
            if (c.keyFields) t.putString("CALOCAL", "sainte-anne");
            t.close();
        }
        Sink sink;
        const Result r = run(source, {1}, c.rule, sink);
        ASSERT_EQ(r.outcome, Result::Finished) << r.error.toStdString();
        EXPECT_EQ(int(script.boxes().size()), c.boxes) << boxes().join(u'\n').toStdString();
        ASSERT_FALSE(sink.lines.isEmpty());
        EXPECT_TRUE(sink.lines[0].startsWith(QStringLiteral("000001: ") + KELTXT(c.text)))
            << sink.lines[0].toStdString();
        EXPECT_EQ(int(rowsOf("CAVEMAIN", true).size()), c.caves);
        // A replaced cave's links stay under the old key: the source has no link tables.
        EXPECT_EQ(rowsOf("CAVEIMAG", true).size(), 1u);
        if (c.text != 4103) {
            EXPECT_EQ(r.newKeys, std::vector<uint32_t>{2});
        }
    }
}

TEST_F(ImportRunTest, TwoCavesWithOneKeyInOneRunUnderReplaceAndSkip) {
    for (Rule rule : {Rule::Replace, Rule::Skip}) {
        QDir(dbfFolder).removeRecursively();
        QDir().mkpath(dbfFolder);
        makeLive({.caves = {}, .codes = kvtest::CodeTables{}});
        const QString set =
            makeSet(QStringLiteral("twice"), {.caves = {{.number = "1", .name = "A", .status = "O", .key = 1},
                                                        {.number = "1", .name = "a", .status = "O", .key = 2}},
                                              .codes = kvtest::CodeTables{}});
        Sink sink;
        const Result r = run(set, {1, 2}, rule, sink);
        ASSERT_EQ(r.outcome, Result::Finished) << r.error.toStdString();
        // The second finds the cave the first added: replaced or skipped.
        EXPECT_EQ(rowsOf("CAVEMAIN", true).size(), 1u);
        EXPECT_EQ(rule == Rule::Replace ? r.replaced : r.skipped, 1);
    }
}

// The live records of a link table by the cave key they name.
std::map<int, int> linksByKey(const char* table, const char* keyField) {
    xb::SettingGuard<bool> all(xb::settings().deletedHidden, false);
    xb::Table t(table, {xb::OpenMode::Shared, true});
    std::map<int, int> out;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (!t.deleted()) ++out[int(t.getNumber(keyField))];
    }
    return out;
}

// Under Replace a replaced cave's links go with it: also when a second source cave replaces the
// cave the first has just added, and when the run is stopped part-way (the caves not reached keep
// theirs).
TEST_F(ImportRunTest, ReplacedCavesTakeTheirLinksAlongAlsoFoundTwiceOrStopped) {
    for (const int stopAfter : {-1, 2}) {
        SCOPED_TRACE(testing::Message() << "stopped after " << stopAfter);
        QDir(dbfFolder).removeRecursively();
        QDir().mkpath(dbfFolder);
        std::vector<kvtest::Cave> live = kvtest::numberedCaves(4);
        for (int i = 0; i < 4; ++i) {
            live[std::size_t(i)].imageLinks = i + 1;
            live[std::size_t(i)].docLinks = 1;
        }
        makeLive({.caves = live, .codes = kvtest::CodeTables{}});
        std::vector<kvtest::Cave> set = kvtest::numberedCaves(4);
        set.push_back(set[0]);  // found twice: the second time the cave the run added
        for (kvtest::Cave& c : set) {
            c.imageLinks = 2;
            c.topoLinks = 1;
        }
        const QString source = makeSet(QStringLiteral("twice"), {.caves = set, .codes = kvtest::CodeTables{}});
        Sink sink;
        sink.stopAfterCaves = stopAfter;
        const Result r = run(source, all(5), Rule::Replace, sink);
        ASSERT_EQ(r.outcome, stopAfter < 0 ? Result::Finished : Result::Stopped) << r.error.toStdString();
        const int handled = stopAfter < 0 ? 5 : stopAfter;
        EXPECT_EQ(r.replaced, handled);
        // Each live cave's links by its number: the source's for the replaced, the old ones else.
        std::map<std::string, std::array<int, 3>> got, want;
        const auto images = linksByKey("CAVEIMAG", "IMINTKEY"), topos = linksByKey("CAVETOPO", "TPINTKEY"),
                   docs = linksByKey("CAVEDOCS", "DCINTKEY");
        int named = 0;
        xb::SettingGuard<bool> all(xb::settings().deletedHidden, true);
        xb::Table caves("CAVEMAIN", {xb::OpenMode::Shared, true});
        for (caves.goTop(); !caves.eof(); caves.skip()) {
            const int key = int(caves.getNumber("CAINTKEY"));
            auto count = [&](const std::map<int, int>& m) { return m.count(key) ? m.at(key) : 0; };
            got[caves.getText("CANUMBER")] = {count(images), count(topos), count(docs)};
            named += count(images) + count(topos) + count(docs);
        }
        for (int i = 1; i <= 4; ++i) want[std::to_string(i)] = i <= handled ? std::array{2, 1, 0} : std::array{i, 0, 1};
        EXPECT_EQ(got, want);
        auto total = [](const std::map<int, int>& m) {
            int n = 0;
            for (const auto& [key, count] : m) n += count;
            return n;
        };
        EXPECT_EQ(total(images) + total(topos) + total(docs), named);  // no link left to a cave gone
    }
}

TEST_F(ImportRunTest, ARefusedReplaceQuestionLeavesWithoutALogAndWritesNothing) {
    makeLive({.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
    const QString set =
        makeSet(QStringLiteral("set"), {.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
    const auto before = liveBytes();
    Sink sink;
    bool prepared = true;
    const Result r = run(set, {1, 2}, Rule::Replace, sink, winlib::BoxNo, &prepared);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(r.outcome, Result::LeftEarly);
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(liveBytes(), before);
}

// Bad sources: one error box naming the file and the reason, no line, no byte of the live tables
// changed.
TEST_F(ImportRunTest, BadSourcesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(const QString& dir)> spoil;
        const char* boxSays;
    };
    auto resize = [](const QString& file, qint64 by) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + by));
    };
    auto poke = [](const QString& file, qint64 at, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    };
    auto memoBlock = [](const QString& dbf) {
        // The block the first record's CAHISTORY points at.
        xb::Table t(QFile::encodeName(dbf).toStdString(), {xb::OpenMode::Shared, true});
        t.goTo(1);
        return QByteArray(t.getRaw("CAHISTORY").data(), 10).trimmed().toLongLong();
    };
    const std::vector<Case> cases{
        {"a table cut inside a record", [&](const QString& d) { resize(d + "KVCaveMain.DBF", -40); }, "whole ones"},
        {"a count beyond the file",
         [&](const QString& d) { poke(d + "KVCaveMain.DBF", 4, QByteArray("\x09\0\0\0", 4)); },
         "the header counts 9 records"},
        {"a memo file cut inside a memo", [&](const QString& d) { resize(d + "KVCaveMain.FPT", -500); }, "record "},
        {"a zeroed memo block",
         [&](const QString& d) {
             poke(d + "KVCaveMain.FPT", memoBlock(d + "KVCaveMain.DBF") * 33, QByteArray(8, '\0'));
         },
         "record 1"},
        {"a cut companion", [&](const QString& d) { resize(d + "KVCaveImag.DBF", -30); }, "KVCaveImag.DBF"},
        {"an unknown code page", [&](const QString& d) { poke(d + "KVCaveMain.DBF", 29, QByteArray("\x7F", 1)); },
         "code page 0x7f"},
        {"one key on two caves",
         [&](const QString& d) {
             xb::Table t(QFile::encodeName(d + "KVCaveMain.DBF").toStdString(), {xb::OpenMode::Exclusive});
             t.goTo(2);
             t.putNumber("CAINTKEY", 1);
             t.close();
         },
         "the same CAINTKEY 1"},
    };
    makeLive({.caves = kvtest::numberedCaves(3), .codes = kvtest::CodeTables{}});
    const auto before = liveBytes();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(3);
        for (kvtest::Cave& cave : caves) {
            cave.texts["CAHISTORY"] = std::string(200, 'h');
            cave.imageLinks = 2;
        }
        const QString set = makeSet(QStringLiteral("bad%1").arg(++n), {.caves = caves, .codes = kvtest::CodeTables{}});
        c.spoil(QFileInfo(set).path() + u'/');
        Sink sink;
        bool prepared = true;
        const Result r = run(set, {1, 2, 3}, Rule::Add, sink, winlib::BoxYes, &prepared);
        EXPECT_FALSE(prepared);
        EXPECT_EQ(r.outcome, Result::LeftEarly);
        const QStringList errors = errorBoxes();
        ASSERT_EQ(errors.size(), 1) << boxes().join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.boxSays))) << errors[0].toStdString();
        EXPECT_TRUE(sink.lines.isEmpty());
        EXPECT_EQ(liveBytes(), before);
    }
}

TEST_F(ImportRunTest, TheProgramsOwnTableIsNeverASource) {
    makeLive({.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
    QFile::link(dbfFolder + "CAVEMAIN.DBF", folder.path() + "/link.dbf");
    const auto before = liveBytes();
    for (const QString& path :
         {folder.path() + "/link.dbf", dbfFolder + "../DBFFiles/CAVEMAIN.DBF", dbfFolder + "/cavemain.dbf"}) {
        SCOPED_TRACE(path.toStdString());
        Sink sink;
        bool prepared = true;
        run(path, {1}, Rule::Add, sink, winlib::BoxYes, &prepared);
        EXPECT_FALSE(prepared);
        EXPECT_EQ(errorBoxes().size(), 1);
    }
    EXPECT_EQ(liveBytes(), before);
}

// A write that fails (the disk full) at a cave, a link and a code row: the journal undoes every
// record the run wrote, and the tables read as before, by our engine and by python3-dbfread.
int g_writes = 0, g_failAt = 0;
bool g_inLoop = false;  // between the first line and the re-index
// A full disk: the failed write leaves half of what it adds to the file, and from then on no write
// may grow a file (the undo's marks are written in place; a pack has no room for its copy).
bool g_fullDisk = false, g_full = false;
void failNthWrite(xb::WritePoint kind, const char* path, uint64_t offset, std::size_t length) {
    if (kind != xb::WritePoint::Write || (g_failAt == 0 && !g_full) || !g_inLoop) return;
    const std::string p(path);
    if (p.find("/DBFFiles/") == std::string::npos || p.find(".CDX") != std::string::npos) return;
    QFile f(QString::fromStdString(p));
    const bool grows = !f.exists() || offset + length > uint64_t(f.size());
    if (g_full ? grows : ++g_writes == g_failAt) {
        g_failAt = 0;
        g_full = g_fullDisk;
        if (g_full && grows && f.open(QIODevice::ReadWrite)) {
            const qint64 from = std::max(qint64(offset), f.size());
            f.seek(from);
            f.write(QByteArray(qsizetype((qint64(offset + length) - from) / 2), ' '));
        }
        throw xb::Error(p + ": No space left on device");
    }
}

TEST_F(ImportRunTest, AFailedWriteIsUndoneUnderAddAndReplace) {
    std::vector<kvtest::Cave> liveCaves = kvtest::numberedCaves(4);
    for (kvtest::Cave& c : liveCaves) c.imageLinks = 1;
    std::vector<kvtest::Cave> caves = kvtest::numberedCaves(6);
    for (kvtest::Cave& c : caves) {
        c.imageLinks = 2;
        c.docLinks = 1;
        c.country = "DE";
        c.texts["CAHISTORY"] = "history of " + c.name;
    }
    auto watch = [](Sink& sink) {
        g_inLoop = true;
        sink.onLine = [](const QString& line) {
            if (line == KELTXT(4107)) g_inLoop = false;
        };
    };
    for (const auto& [rule, fullDisk] : {std::pair{Rule::Add, false}, std::pair{Rule::Replace, false},
                                         std::pair{Rule::Add, true}, std::pair{Rule::Replace, true}}) {
        g_fullDisk = fullDisk;
        // Count the writes of a whole run first.
        int total = 0;
        {
            QDir(dbfFolder).removeRecursively();
            QDir().mkpath(dbfFolder);
            makeLive({.caves = liveCaves, .codes = kvtest::CodeTables{}});
            const QString set = makeSet(QStringLiteral("count"), {.caves = caves, .codes = setCodes()});
            Sink sink;
            watch(sink);
            g_writes = 0;
            g_failAt = -1;
            xb::setWritePointKindHook(failNthWrite);
            run(set, all(6), rule, sink);
            total = g_writes;
            g_failAt = 0;
        }
        ASSERT_GT(total, 5);
        for (int at = 1; at <= total; at += std::max(1, total / 12)) {
            SCOPED_TRACE(testing::Message() << "rule " << int(rule) << (fullDisk ? ", full disk" : "")
                                            << ", failing write " << at << " of " << total);
            QDir(dbfFolder).removeRecursively();
            QDir().mkpath(dbfFolder);
            makeLive({.caves = liveCaves, .codes = kvtest::CodeTables{}});
            const auto before = liveRows();
            const QString set = makeSet(QStringLiteral("set"), {.caves = caves, .codes = setCodes()});
            Sink sink;
            watch(sink);
            g_writes = 0;
            g_full = false;
            g_failAt = at;
            const Result r = run(set, all(6), rule, sink);
            g_failAt = 0;
            g_full = false;
            EXPECT_EQ(r.outcome, Result::RolledBack) << r.error.toStdString();
            EXPECT_TRUE(r.error.contains(QStringLiteral("No space left on device")));
            EXPECT_EQ(liveRows(), before);
            ASSERT_FALSE(errorBoxes().isEmpty());
            EXPECT_TRUE(errorBoxes().last().contains(QStringLiteral("No space left")));
            EXPECT_TRUE(sink.errors.contains(true));
            EXPECT_FALSE(QFile::exists(kv::import::journalPath(KELAPPOBJ()->GLOCTEMPDIR)));
            const std::optional<QByteArray> peer =
                python({QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py"),
                        dbfFolder + "CAVEMAIN.DBF"});
            ASSERT_TRUE(peer);
            // Without room the re-index cannot pack: the run's records stay, marked deleted.
            if (!fullDisk) {
                EXPECT_EQ(peer->count('\n'), 4);
            }
            const auto undeleted = [](const QByteArray& dump) {
                return std::ranges::count_if(dump.split('\n'), [](const QByteArray& l) { return l.startsWith(' '); });
            };
            EXPECT_EQ(undeleted(*peer), 4) << peer->toStdString();
            const std::optional<QByteArray> links =
                python({QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py"),
                        dbfFolder + "CAVEIMAG.DBF"});
            ASSERT_TRUE(links);
            EXPECT_EQ(undeleted(*links), 4) << links->toStdString();
        }
    }
    g_fullDisk = g_full = false;
    xb::setWritePointKindHook(nullptr);
}

// Another writer appends a cave to the shared cave table in the middle of a run that then fails:
// the run's caves go, the other writer's stays.
TEST_F(ImportRunTest, AnotherWritersCaveStaysWhenARunIsUndone) {
    makeLive({.caves = kvtest::numberedCaves(3), .codes = kvtest::CodeTables{}});
    std::vector<kvtest::Cave> caves = kvtest::numberedCaves(6);
    for (kvtest::Cave& c : caves) c.imageLinks = 1;
    const QString set = makeSet(QStringLiteral("set"), {.caves = caves, .codes = kvtest::CodeTables{}});
    const auto before = liveRows();
    Sink sink;
    sink.onLine = [&](const QString& line) {
        if (!line.startsWith(QStringLiteral("000003:"))) return;
        g_inLoop = false;  // the other writer's own writes never fail
        xb::Table other("CAVEMAIN", {xb::OpenMode::Shared});
        ASSERT_TRUE(other.used() && other.setIndex("CAVEMAIN")) << other.errorMessage();
        ASSERT_TRUE(other.append(true)) << other.errorMessage();
        other.putNumber("CAINTKEY", 9999);
        other.putString("CANAME", "Another writer's cave");
        other.close();
        g_inLoop = true;
        g_writes = 0;
        g_failAt = 4;  // a write of the fourth cave or its link fails
    };
    g_inLoop = true;
    g_failAt = 0;
    xb::setWritePointKindHook(failNthWrite);
    const Result r = run(set, all(6), Rule::Add, sink);
    xb::setWritePointKindHook(nullptr);
    g_inLoop = false;
    EXPECT_EQ(r.outcome, Result::RolledBack) << r.error.toStdString();
    auto after = liveRows();
    ASSERT_EQ(after["CAVEMAIN"].size(), before.at("CAVEMAIN").size() + 1);
    EXPECT_NE(after["CAVEMAIN"].back().find("Another writer's cave"), std::string::npos);
    after["CAVEMAIN"].pop_back();
    EXPECT_EQ(after, before);
}

TEST_F(ImportRunTest, AStopAfterSomeCavesKeepsThemWhole) {
    makeLive({.caves = {}, .codes = kvtest::CodeTables{}});
    std::vector<kvtest::Cave> caves = kvtest::numberedCaves(5);
    for (kvtest::Cave& c : caves) c.imageLinks = 2;
    const QString set = makeSet(QStringLiteral("set"), {.caves = caves, .codes = kvtest::CodeTables{}});
    Sink sink;
    sink.stopAfterCaves = 3;
    const Result r = run(set, all(5), Rule::Add, sink);
    EXPECT_EQ(r.outcome, Result::Stopped);
    EXPECT_EQ(rowsOf("CAVEMAIN", true).size(), 3u);
    EXPECT_EQ(rowsOf("CAVEIMAG", true).size(), 6u);
    EXPECT_TRUE(sink.lines.filter(QStringLiteral("Re-indexation")).isEmpty());
}

}  // namespace
}  // namespace importtest
