// The re-index's own cave server rebuilds the full-text index: searches find the records by their
// numbers after the pack.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "xbase/table.h"

namespace {

// Four caves, the first two deleted: the re-index packs them to two.
void fourCavesTwoDeleted() {
    xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
    const char* const names[] = {"Sima perdida", "Gouffre ancien", "Cueva de la Sala Grande", "Aven neuf"};
    for (const char* name : names) {
        ASSERT_TRUE(t.append());
        t.putText(std::string_view("CANAME"), name);
    }
    ASSERT_TRUE(t.goTo(1));
    t.deleteRecord();
    ASSERT_TRUE(t.goTo(2));
    t.deleteRecord();
    t.commit();
}

// Names other than the given ones in a folder: what a re-index left behind.
QStringList othersIn(const QString& folder, const QStringList& expected) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!expected.contains(name)) out << name;
    return out;
}

TEST(ReindexCaveServer, SearchesFindTheRecordsByTheirNewNumbers) {
    deftest::TableFolder folder;
    ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    fourCavesTwoDeleted();
    EXPECT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("CAVEMAIN.IA")));

    CAVEMAINSRV caves;
    ASSERT_TRUE(caves.USED());
    auto found = caves.S_FIND(QStringLiteral("LA SALA GRANDE"));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(*found, std::vector<int>{1});
    auto neuf = caves.S_FIND(QStringLiteral("NEUF"));
    ASSERT_TRUE(neuf.has_value());
    EXPECT_EQ(*neuf, std::vector<int>{2});
    EXPECT_EQ(caves.S_FIND(QStringLiteral("ANCIEN")), std::optional<std::vector<int>>(std::vector<int>{}));
}

// Index files that are links to files elsewhere stay links; their targets get the new index.
TEST(ReindexCaveServer, LinkedIndexFilesStayLinksAndTheirTargetsHoldTheNewIndex) {
    deftest::TableFolder folder;
    ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    const QString elsewhere = folder.path() + QStringLiteral("elsewhere/");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const QString& name : {QStringLiteral("CAVEMAIN.CDX"), QStringLiteral("CAVEMAIN.IA")}) {
        ASSERT_TRUE(QFile::rename(folder.path() + name, elsewhere + name));
        ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere/") + name, folder.path() + name)) << name.toStdString();
    }
    fourCavesTwoDeleted();
    ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    for (const QString& name : {QStringLiteral("CAVEMAIN.CDX"), QStringLiteral("CAVEMAIN.IA")}) {
        EXPECT_TRUE(QFileInfo(folder.path() + name).isSymLink()) << name.toStdString();
        EXPECT_EQ(QFileInfo(folder.path() + name).symLinkTarget(), QFileInfo(elsewhere + name).absoluteFilePath());
    }
    EXPECT_EQ(othersIn(folder.path(), {QStringLiteral("CAVEMAIN.DBF"), QStringLiteral("CAVEMAIN.FPT"),
                                       QStringLiteral("CAVEMAIN.CDX"), QStringLiteral("CAVEMAIN.IA")}),
              QStringList());
    EXPECT_EQ(othersIn(elsewhere, {QStringLiteral("CAVEMAIN.CDX"), QStringLiteral("CAVEMAIN.IA")}), QStringList());

    // The targets are the index of the packed table: its order and its full-text hits.
    {
        xb::Table t(QFile::encodeName(elsewhere + QStringLiteral("../CAVEMAIN.DBF")).toStdString(),
                    {xb::OpenMode::Shared});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        ASSERT_TRUE(t.setIndex(QFile::encodeName(elsewhere + QStringLiteral("CAVEMAIN.CDX")).toStdString()))
            << t.errorMessage();
        ASSERT_TRUE(t.setOrder("CAVEMAINX4"));
        t.goTop();
        EXPECT_EQ(t.recno(), 2u) << "Aven neuf first by name";
    }
    CAVEMAINSRV caves;
    ASSERT_TRUE(caves.USED());
    auto found = caves.S_FIND(QStringLiteral("LA SALA GRANDE"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::vector<int>{1});
}

// Whether the cave table's index file attaches, as every cave server attaches it.
bool caveIndexAttaches(const QString& folder) {
    xb::Table t(QFile::encodeName(folder + QStringLiteral("CAVEMAIN.DBF")).toStdString(), {xb::OpenMode::Shared});
    return t.used() && t.setIndex(QFile::encodeName(folder + QStringLiteral("CAVEMAIN.CDX")).toStdString());
}

// A damaged index file (its header overwritten) is refused by every open; the next re-index, or
// the check at start, rebuilds it, and says so once.
TEST(ReindexCaveServer, ADamagedCaveIndexIsRebuiltAndSaidOnce) {
    struct Case {
        const char* what;
        bool byStartCheck;  // else by the plain re-index
    };
    for (const Case c : {Case{"the check at start", true}, Case{"the re-index", false}}) {
        SCOPED_TRACE(c.what);
        deftest::TableFolder folder;
        ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
        fourCavesTwoDeleted();
        ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
        EXPECT_EQ(kv::rebuildRefusedCaveIndex(), std::string()) << "a sound index is left alone";
        {
            QFile cdx(folder.path() + QStringLiteral("CAVEMAIN.CDX"));
            ASSERT_TRUE(cdx.open(QIODevice::ReadWrite));
            cdx.write(QByteArray(512, '\xEE'));
        }
        ASSERT_FALSE(caveIndexAttaches(folder.path()));
        if (c.byStartCheck) {
            const std::string said = kv::rebuildRefusedCaveIndex();
            EXPECT_NE(said.find("CAVEMAIN.CDX"), std::string::npos) << said;
            EXPECT_NE(said.find("has been rebuilt"), std::string::npos) << said;
            EXPECT_EQ(kv::rebuildRefusedCaveIndex(), std::string()) << "said once";
        } else {
            ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
        }
        EXPECT_TRUE(caveIndexAttaches(folder.path()));
        CAVEMAINSRV caves;
        ASSERT_TRUE(caves.USED());
        EXPECT_TRUE(caves.SETORDER(QStringLiteral("CAVEMAINX4")));
        caves.GOTOP();
        EXPECT_EQ(caves.CANAME().toString().trimmed(), QStringLiteral("Aven neuf"));
    }
}

// Open elsewhere: nothing is rebuilt under it, and the line says so.
TEST(ReindexCaveServer, ADamagedCaveIndexOfATableOpenElsewhereIsLeftAndSaid) {
    deftest::TableFolder folder;
    ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    {
        QFile cdx(folder.path() + QStringLiteral("CAVEMAIN.CDX"));
        ASSERT_TRUE(cdx.open(QIODevice::ReadWrite));
        cdx.write(QByteArray(512, '\xEE'));
    }
    xb::Table other("CAVEMAIN", {xb::OpenMode::Shared});
    ASSERT_TRUE(other.used());
    const std::string said = kv::rebuildRefusedCaveIndex();
    EXPECT_NE(said.find("could not be rebuilt now"), std::string::npos) << said;
    EXPECT_FALSE(caveIndexAttaches(folder.path()));
}

}  // namespace
