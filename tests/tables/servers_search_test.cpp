// The cave server's full-text search as its users drive it: the re-index rebuild, the search window
// and the filtered grid, and saving caves while CAVEMAIN.IA is missing or damaged.
#include <gtest/gtest.h>

#include <QFile>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "winlib/modal.h"

namespace {

struct Cave {
    const char* name;
    const char* number;
    const char* zone;
    const char* description;  // memo
};

class CaveSearch : public ::testing::Test {
protected:
    deftest::TableFolder folder;
    winlib::ModalScript boxes;
    QString ia = folder.path() + QStringLiteral("CAVEMAIN.IA");

    void SetUp() override {
        kv::setFullTextRebuild(kv::caveServerFullTextRebuild);
        ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    }
    void TearDown() override { kv::setFullTextRebuild({}); }

    // Saves a new cave as the detail window does: highest key plus one, lock by append, write,
    // commit, unlock. Gives the results of append and commit.
    static std::pair<bool, bool> save(const Cave& c) {
        CAVEMAINSRV srv;
        srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
        int key = 1;
        if (srv.SETINDEX(QStringLiteral("CAVEMAIN")) && srv.SETORDER(QStringLiteral("CaveMainX2")) && srv.GOBOTTOM())
            key = srv.CAINTKEY().toInt() + 1;
        const bool appended = srv.APPEND();
        srv.setCAINTKEY(key);
        srv.setCANAME(QString::fromUtf8(c.name));
        srv.setCANUMBER(QString::fromLatin1(c.number));
        srv.setCAZONE(QString::fromLatin1(c.zone));
        srv.setCADESCRIP(QString::fromUtf8(c.description));
        const bool committed = srv.COMMIT();
        srv.UNLOCK();
        return {appended, committed};
    }
    void saveAll(const std::vector<Cave>& caves) {
        for (const Cave& c : caves) {
            const auto [a, m] = save(c);
            ASSERT_TRUE(a && m) << c.name;
        }
    }
    static const std::vector<Cave>& caves() {
        static const std::vector<Cave> all = {
            {"Cueva de la Sala Grande", "E-1", "Z1", "Gran sala con bloques."},
            {"Sima de las Salas", "E-2", "Z2", ""},
            {"Torca del Hoyo", "E-3", "Z1", "Pozo de 40 m y galería."},
            {"Pozo Negro", "E-4", "Z2", "Llega a la sala del lago."},
        };
        return all;
    }
    static std::optional<std::vector<int>> found(std::initializer_list<int> r) { return std::vector<int>(r); }
};

TEST_F(CaveSearch, TheReindexRebuildsWithTheNewRecordNumbers) {
    saveAll(caves());
    {
        CAVEMAINSRV srv;
        srv.GOTO(1);
        ASSERT_TRUE(srv.DELETE());
        ASSERT_TRUE(srv.COMMIT());
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({2, 4}));
    }
    ASSERT_TRUE(REINDEXCAVEMAIN());
    EXPECT_TRUE(QFile::exists(ia));
    CAVEMAINSRV srv;
    EXPECT_EQ(srv.RECCOUNT(), 3);
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 3}));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("POZO")), found({2, 3}));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("E-3 GALERÍA")), found({2}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CaveSearch, SearchWindowAndFilteredGrid) {
    saveAll(caves());
    ASSERT_TRUE(REINDEXCAVEMAIN());
    CAVEMAINSRV grid;
    ASSERT_TRUE(grid.SETINDEX(QStringLiteral("CAVEMAIN")) && grid.SETORDER(QStringLiteral("CaveMainX1")));
    // The search window: record filter off, the words trimmed and upper-cased, the result as the
    // grid's record filter.
    grid.setRECORDFILTER(std::nullopt);
    grid.AFOUNDRECS = std::vector<int>{};
    grid.AFOUNDRECS = grid.S_FIND(QStringLiteral("  la sala ").trimmed().toUpper());
    ASSERT_TRUE(grid.AFOUNDRECS.has_value());
    EXPECT_EQ(*grid.AFOUNDRECS, (std::vector<int>{1, 2, 4}));
    grid.setRECORDFILTER(grid.AFOUNDRECS);
    std::vector<QString> shown;
    for (grid.GOTOP(); !grid.ATEOF(); grid.SKIP()) shown.push_back(grid.CANUMBER().toString().trimmed());
    EXPECT_EQ(shown, (std::vector<QString>{"E-1", "E-2", "E-4"}));
    // The cave table window's filter with a search in force: the words as entered.
    grid.setRECORDFILTER(std::nullopt);
    ASSERT_TRUE(grid.SETFILTER(QStringLiteral("CAZONE = 'Z2'")));
    grid.AFOUNDRECS = grid.S_FIND(QStringLiteral("la sala"));
    EXPECT_EQ(grid.AFOUNDRECS, found({2, 4}));
    // Nothing found: an empty array; no words: no array, which also clears a record filter.
    EXPECT_EQ(grid.S_FIND(QStringLiteral("CHIMENEA")), found({}));
    EXPECT_EQ(grid.S_FIND(QString()), std::nullopt);
}

TEST_F(CaveSearch, SavingWorksAndSearchesAnswerWhenTheIndexWasLostOrDamaged) {
    saveAll(caves());
    ASSERT_TRUE(REINDEXCAVEMAIN());
    for (const bool damaged : {false, true}) {
        if (damaged) {
            QFile f(ia);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.resize(f.size() / 2);  // cut off, as by a crash
            f.close();
            TXFTSEARCH probe(folder.path() + QStringLiteral("CAVEMAIN"));
            ASSERT_FALSE(probe.OPEN());
        } else {
            ASSERT_TRUE(QFile::remove(ia));
        }
        const Cave extra =
            damaged ? Cave{"Cueva Rota", "E-9", "Z3", "sala rota"} : Cave{"Sima Perdida", "E-8", "Z3", "sala perdida"};
        const auto [appended, committed] = save(extra);
        EXPECT_TRUE(appended) << damaged;
        EXPECT_TRUE(committed) << damaged;
        CAVEMAINSRV reader;
        reader.GOTO(reader.RECCOUNT());
        EXPECT_EQ(reader.CANAME().toString().trimmed(), QString::fromUtf8(extra.name)) << damaged;
        const int last = reader.RECCOUNT();
        const auto hits = reader.S_FIND(QStringLiteral("SALA"));
        ASSERT_TRUE(hits.has_value()) << damaged;
        EXPECT_EQ(hits->back(), last) << damaged;
        EXPECT_EQ(reader.S_FIND(QString::fromUtf8(extra.name).toUpper()), found({last})) << damaged;
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
