// The cave table's re-index ends with the full-text rebuild, made beside its tags (or after them by
// a replacement); the old index stays until the new one is complete, and a run broken off anywhere leaves an index that
// answers as before or reports itself stale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/searchserver.h"
#include "common/txftsearch.h"
#include "definitions_fixture_test.h"
#include "fts/fts.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/support/qt_test.h"
#include "winlib/modal.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using deftest::TableFolder;

// `--kv-child kv-reindex-cavemain FOLDER`: the re-index as the program runs it, on that table folder.
int reindexChild(int argc, char** argv) {
    if (argc != 2) return 2;
    xb::settings().defaultFolder = std::string(argv[1]) + "/";
    std::cout << "go" << std::endl;
    return REINDEXCAVEMAIN() ? 0 : 1;
}
const kvtest::ChildCommand registeredChild("kv-reindex-cavemain", reindexChild);

// Names with words that some caves share; every fourth record is marked deleted.
void fillCaves(int count) {
    xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    for (int i = 1; i <= count; ++i) {
        ASSERT_TRUE(t.append());
        const std::string name =
            "Cueva " + std::to_string(i) + (i % 5 == 0 ? " Sima" : " Grotte") + (i % 7 == 0 ? " Pozo" : "");
        t.putText(std::string_view("CANAME"), name);
        t.putText(std::string_view("CANUMBER"), "N" + std::to_string(i));
        if (i % 4 == 0) t.deleteRecord();
    }
    t.commit();
}

// The index the program keeps, built by the cave server itself.
void buildIndex() {
    CAVEMAINSRV server;
    ASSERT_TRUE(server.USED());
    ASSERT_TRUE(server.S_BUILD());
    server.CLOSE();
}

enum class Answer { InStep, Stale, OutOfStep, Missing };

const char* nameOf(Answer a) {
    switch (a) {
        case Answer::InStep: return "in step";
        case Answer::Stale: return "stale";
        case Answer::OutOfStep: return "out of step";
        case Answer::Missing: return "missing";
    }
    return "?";
}

// What the index file answers, checked against the table as it is now: every record that holds
// the word (and is not deleted) must be among the index's candidates.
Answer indexAnswers(const QString& folder) {
    const QString ia = folder + QStringLiteral("CAVEMAIN.IA");
    if (!QFile::exists(ia)) return Answer::Missing;
    TXFTSEARCH index(folder + QStringLiteral("CAVEMAIN"));
    if (!index.OPEN()) return Answer::OutOfStep;
    if (index.STALE()) {
        index.CLOSE();
        return Answer::Stale;
    }
    const bool sound = FtsVerify(index.HANDLE()) == 1;
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    Answer answer = sound && t.used() ? Answer::InStep : Answer::OutOfStep;
    for (const char* word : {"SIMA", "POZO", "GROTTE"}) {
        std::set<int> expected, offered;
        std::string image;
        for (uint32_t n = 1; n <= t.recCount(); ++n) {
            if (!t.readRecord(n, image) || image[0] == '*') continue;
            std::string upper = image;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (upper.find(word) != std::string::npos) expected.insert(int(n));
        }
        index.setTARGET(QString::fromLatin1(word));
        if (index.SETUP())
            for (int n = index.NEXTREC(); n > 0; n = index.NEXTREC()) offered.insert(n);
        for (int n : expected)
            if (!offered.count(n)) answer = Answer::OutOfStep;
    }
    index.CLOSE();
    return answer;
}

bool leftoversBeside(const QString& folder) {
    return !QDir(folder).entryList({QStringLiteral("CAVEMAIN.IA.~*")}, QDir::Files | QDir::Hidden).isEmpty();
}

class FullTextRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
        fillCaves(40);  // 30 remain after the pack
        buildIndex();
        ASSERT_EQ(indexAnswers(folder.path()), Answer::InStep);
    }
    void TearDown() override { kv::setFullTextRebuild({}); }

    int tagCount() {
        xb::Table t("CAVEMAIN");
        return t.setIndex("CAVEMAIN") ? t.orderCount() : 0;
    }
    bool stale() {
        TXFTSEARCH index(folder.path() + QStringLiteral("CAVEMAIN"));
        const bool s = index.OPEN() && index.STALE();
        index.CLOSE();
        return s;
    }

    TableFolder folder;
    winlib::ModalScript boxes;
    QString ia = folder.path() + QStringLiteral("CAVEMAIN.IA");
};

// Nothing to install: the re-index makes its own rebuild of the packed table.
TEST_F(FullTextRebuild, TheCaveServerOfTheReindexRebuildsIt) {
    EXPECT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    EXPECT_TRUE(kv::lastDefinitionError().empty());
    EXPECT_EQ(tagCount(), 24);
    EXPECT_EQ(indexAnswers(folder.path()), Answer::InStep);
    TXFTSEARCH index(folder.path() + QStringLiteral("CAVEMAIN"));
    ASSERT_TRUE(index.OPEN());
    EXPECT_EQ(FtsNumRecs(index.HANDLE()), 30);
    index.CLOSE();
    EXPECT_FALSE(leftoversBeside(folder.path()));
}

TEST_F(FullTextRebuild, ItsResultIsTheResult) {
    struct Case {
        const char* what;
        std::function<bool()> rebuild;
        bool result;
        Answer after;
    };
    const Case cases[] = {
        {"rebuilds", [] { return kv::caveServerFullTextRebuild(); }, true, Answer::InStep},
        {"fails", [] { return false; }, false, Answer::Stale},
        // Broken off: the tags stand and the result is true; the index left is not trusted.
        {"breaks off", []() -> bool { throw std::runtime_error("key expression failed"); }, true, Answer::Stale},
        {"breaks off oddly", []() -> bool { throw 42; }, true, Answer::Stale},
        // The cave server cannot open the table: true, and no index of the old numbers stays.
        {"server refused",
         [] {
             xb::Table holder("CAVEMAIN", {xb::OpenMode::Exclusive});
             return holder.used() && kv::caveServerFullTextRebuild();
         },
         true, Answer::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::setFullTextRebuild({});
        ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
        fillCaves(40);
        buildIndex();
        kv::setFullTextRebuild(c.rebuild);
        EXPECT_EQ(REINDEXCAVEMAIN(), c.result);
        EXPECT_EQ(kv::lastDefinitionError().empty(), c.result) << kv::lastDefinitionError();
        EXPECT_EQ(tagCount(), 24);
        EXPECT_STREQ(nameOf(indexAnswers(folder.path())), nameOf(c.after));
    }
}

// The rebuild runs on the packed, closed table with the caller's settings, while the old index is
// still there, marked stale because the pack renumbered the records.
TEST_F(FullTextRebuild, TheOldIndexStaysMarkedStaleUntilTheNewOneIsComplete) {
    xb::SettingGuard<bool> guard(xb::settings().autoOpenStructural, true);
    int calls = 0;
    kv::setFullTextRebuild([&] {
        ++calls;
        EXPECT_TRUE(QFile::exists(ia));
        EXPECT_TRUE(stale());
        EXPECT_TRUE(xb::settings().autoOpenStructural);
        {
            xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared});
            EXPECT_TRUE(cave.used()) << "the re-index no longer holds the table";
            EXPECT_EQ(cave.recCount(), 30u);
        }
        return kv::caveServerFullTextRebuild();
    });
    EXPECT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(indexAnswers(folder.path()), Answer::InStep);
    // Without deleted records the pack renumbers nothing: the old index is not marked.
    calls = 0;
    kv::setFullTextRebuild([&] {
        ++calls;
        EXPECT_FALSE(stale());
        return false;
    });
    EXPECT_FALSE(REINDEXCAVEMAIN());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(indexAnswers(folder.path()), Answer::InStep);
}

TEST_F(FullTextRebuild, NotRunWhenTheTagsFailedNorForOtherTables) {
    int calls = 0;
    kv::setFullTextRebuild([&] { return ++calls > 0; });
    {
        xb::Table grid("CAVEMAIN", {xb::OpenMode::Shared});
        EXPECT_FALSE(REINDEXCAVEMAIN());
    }
    EXPECT_EQ(calls, 0);
    // The table open elsewhere: nothing changed, the index not marked either.
    EXPECT_EQ(indexAnswers(folder.path()), Answer::InStep);

    ASSERT_TRUE(CREATECAVEIMAG(folder.path() + QStringLiteral("CAVEIMAG.DBF")));
    EXPECT_TRUE(REINDEXCAVEIMAG());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(indexAnswers(folder.path()), Answer::InStep);
}

// A tag that cannot be built after the pack: the rebuild under way beside the tags is thrown away,
// the old index (marked stale before the pack) stays, and nothing of the new one is left beside it.
TEST_F(FullTextRebuild, ThrownAwayWhenATagFailsAfterThePack) {
    const QString blocker = folder.path() + QStringLiteral("CAVEMAIN.CDX.new");
    ASSERT_TRUE(QDir().mkdir(blocker));  // where the new tags would go
    EXPECT_FALSE(REINDEXCAVEMAIN());
    EXPECT_FALSE(kv::lastDefinitionError().empty());
    EXPECT_TRUE(QDir().rmdir(blocker));
    EXPECT_STREQ(nameOf(indexAnswers(folder.path())), nameOf(Answer::Stale));
    EXPECT_FALSE(leftoversBeside(folder.path()));
}

// The rebuild beside the tags cannot read one of the table's files through a descriptor of its own:
// it breaks off, whichever file it was, and leaves the old index as it was for the server's rebuild
// that follows; nothing of it stays beside.
TEST_F(FullTextRebuild, BesideTheTagsAFileItCannotReadBreaksItOff) {
    const auto bytes = [&] {
        QFile f(ia);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    for (const char* ext : {".FPT", ".DBF"}) {
        SCOPED_TRACE(ext);
        {
            xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            const QString file = folder.path() + QStringLiteral("CAVEMAIN") + QLatin1String(ext);
            const QString aside = file + QStringLiteral(".aside");
            ASSERT_TRUE(QFile::rename(file, aside));  // the handle keeps its own descriptor
            SEARCHSERVER::DetachedBuild beside(CAVEMAINSRV::keyFields(), CAVEMAINSRV::kKeySeparator);
            beside.start(t);
            ASSERT_TRUE(beside.started());
            EXPECT_THROW(beside.finish(), xb::Error);
            ASSERT_TRUE(QFile::rename(aside, file));
        }
        EXPECT_TRUE(bytes() == before);
        EXPECT_STREQ(nameOf(indexAnswers(folder.path())), nameOf(Answer::InStep));
        EXPECT_FALSE(leftoversBeside(folder.path()));
    }
}

// Every entry of the index as its searches show it: for each word, the entries offered, and the
// entries marked deleted.
struct Hits {
    int count = -1;
    std::set<int> deleted;
    std::map<std::string, std::set<int>> byWord;
    bool operator==(const Hits&) const = default;
};

Hits hitsOf(const QString& folder, const std::set<std::string>& words) {
    Hits h;
    TXFTSEARCH index(folder + QStringLiteral("CAVEMAIN"));
    if (!index.OPEN()) return h;
    h.count = FtsNumRecs(index.HANDLE());
    for (int n = 1; n <= h.count; ++n)
        if (index.ISDELETED(n)) h.deleted.insert(n);
    for (const std::string& w : words) {
        index.setTARGET(QString::fromLatin1(w.c_str()));
        std::set<int>& offered = h.byWord[w];
        if (index.SETUP())
            for (int n = index.NEXTREC(); n > 0; n = index.NEXTREC()) offered.insert(n);
    }
    index.CLOSE();
    return h;
}

// The rebuild made beside the tags reads the packed table's files itself, memos included, while
// the re-index's handle builds the tags (through a cache of a few small pages, then with a table
// large enough for readers in parallel): it must give the index the cave server's own rebuild
// gives after the tags, word for word.
TEST_F(FullTextRebuild, BuiltBesideTheTagsItIsTheIndexTheServerMakesAfterThem) {
    std::set<std::string> words = {"SIMA", "POZO", "GROTTE", "CUEVA", "~", "RIO", "LAGO", "AB"};
    for (int i = 1; i <= 330; ++i) words.insert("SISTEMA " + std::to_string(i) + "~");
    for (int i = 0; i < 17; ++i) words.insert("ACCESO " + std::to_string(i));
    for (const char* w : {"SIFON", "GALERIA", "ABISMO", "M29", "N12"}) words.insert(w);
    const QString folder = this->folder.path();
    std::mt19937 rng(31);
    const auto agree = [&](int first, int last, bool smallPages, int entries) {
        std::optional<xb::SettingGuard<std::size_t>> pageSize, pages;
        if (smallPages) {
            pageSize.emplace(xb::settings().cachePageSize, 512);
            pages.emplace(xb::settings().cachePages, 3);
        }
        {
            xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            const char* const memoWords[] = {"rio", "lago", "Sifon", "Galeria", "pozo", "abismo"};
            for (int i = first; i <= last; ++i) {
                ASSERT_TRUE(t.append());
                t.putText(std::string_view("CANAME"), "Sistema " + std::to_string(i));
                t.putText(std::string_view("CANUMBER"), "M" + std::to_string(i));
                // Memos of many blocks in some records, none in others.
                std::string text;
                for (int k = int(rng() % 400); k > 0; --k) text += std::string(memoWords[rng() % 6]) + " ";
                t.putText(std::string_view(i % 2 ? "CADESCRIP" : "CAHISTORY"), text);
                if (i % 3 == 0) t.putText(std::string_view("CAACCESS"), "Acceso " + std::to_string(i % 17));
                if (i % 6 == 0) t.deleteRecord();
            }
            t.commit();
        }
        QTemporaryDir before;
        const QStringList files = QDir(folder).entryList({QStringLiteral("CAVEMAIN.*")}, QDir::Files);
        for (const QString& f : files) ASSERT_TRUE(QFile::copy(folder + f, before.filePath(f)));

        kv::setFullTextRebuild({});
        ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
        const Hits beside = hitsOf(folder, words);
        EXPECT_STREQ(nameOf(indexAnswers(folder)), nameOf(Answer::InStep));
        EXPECT_FALSE(leftoversBeside(folder));

        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder + f);
        for (const QString& f : files) ASSERT_TRUE(QFile::copy(before.filePath(f), folder + f));
        kv::setFullTextRebuild(kv::caveServerFullTextRebuild);
        ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
        const Hits after = hitsOf(folder, words);

        EXPECT_EQ(beside.count, entries);
        EXPECT_TRUE(beside.byWord.at("ABISMO").size() > 10);
        EXPECT_TRUE(beside == after);
        for (const auto& [word, hits] : after.byWord) EXPECT_EQ(beside.byWord.at(word), hits) << word;
        EXPECT_EQ(beside.deleted, after.deleted);
    };
    {
        SCOPED_TRACE("small cache pages");
        agree(1, 300, true, 30 + 250);  // 40 and 300 records, a fourth and a sixth deleted
    }
    {
        SCOPED_TRACE("readers in parallel");
        agree(301, 10300, false, 280 + 10000 - 1666);
    }
}

// The re-index of another process killed at random points, over and over: afterwards the index
// answers for the table as it stands, or reports itself stale; it is never empty and sound, and
// the next open clears what the dead rebuild left beside it.
TEST(FullTextRebuildKilled, LeavesAnIndexThatAnswersOrReportsStale) {
    const QString program = QCoreApplication::applicationFilePath();
    TableFolder work;
    QTemporaryDir templ;
    const QString folder = work.path();
    ASSERT_TRUE(CREATECAVEMAIN(folder + QStringLiteral("CAVEMAIN.DBF")));
    fillCaves(2500);
    buildIndex();
    const QStringList files = QDir(folder).entryList({QStringLiteral("CAVEMAIN.*")}, QDir::Files);
    for (const QString& f : files) ASSERT_TRUE(QFile::copy(folder + f, templ.filePath(f)));
    const auto restore = [&] {
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder + f);
        for (const QString& f : files) ASSERT_TRUE(QFile::copy(templ.filePath(f), folder + f));
    };
    const auto start = [&](QProcess& p) {
        p.start(program,
                {QStringLiteral("--kv-child"), QStringLiteral("kv-reindex-cavemain"), QDir(folder).absolutePath()});
        return p.waitForReadyRead(30000) && p.readLine().trimmed() == "go";
    };

    // One run to its end: how long a re-index takes here.
    QProcess whole;
    ASSERT_TRUE(start(whole));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(whole.waitForFinished(120000));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(whole.exitCode(), 0);
    EXPECT_STREQ(nameOf(indexAnswers(folder)), nameOf(Answer::InStep));

    std::mt19937 rng(1105);
    std::uniform_int_distribution<long long> at(0, span.count() * 5 / 4);
    std::map<std::string, int> outcomes;
    for (int kill = 0; kill < 24; ++kill) {
        restore();
        QProcess p;
        ASSERT_TRUE(start(p));
        std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(30000));
        const bool finished = p.exitStatus() == QProcess::NormalExit;
        const Answer a = indexAnswers(folder);
        EXPECT_TRUE(a == Answer::InStep || a == Answer::Stale) << kill << ": " << nameOf(a);
        EXPECT_FALSE(leftoversBeside(folder)) << kill;
        ++outcomes[std::string(finished ? "finished, " : "killed, ") + nameOf(a)];
    }
    std::printf("re-index runs killed at random points (span %lld us):", static_cast<long long>(span.count()));
    for (const auto& [what, n] : outcomes) std::printf(" %s %d;", what.c_str(), n);
    std::printf("\n");
}

}  // namespace
