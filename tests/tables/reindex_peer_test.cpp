// After a re-index, outside readers agree: python3-dbfread sees the packed, renumbered rows, and
// Perl XBase::Index finds every tag with its texts and the keys of an evaluation of its own.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "xbase/table.h"

namespace {

std::vector<std::string> lines(const std::optional<QByteArray>& out) {
    std::vector<std::string> v;
    if (!out) return v;
    for (const QByteArray& l : out->split('\n'))
        if (!l.isEmpty()) v.push_back(l.toStdString());
    return v;
}

std::string hex(const char* s) { return QByteArray(s).toHex().toStdString(); }

struct FullTextStub {
    FullTextStub() {
        kv::setFullTextRebuild([] { return true; });
    }
    ~FullTextStub() { kv::setFullTextRebuild({}); }
};

// Enough rows for trees of several levels on the long keys, cut down for the wide cave table.
int rowsOf(const std::string& table) {
    if (table == "CAVEMAIN") return 1500;
    if (table == "EDITSTR") return 2500;
    if (table.rfind("CAVE", 0) == 0) return 2500;
    return 300;
}

TEST(ReindexPeers, OutsideReadersSeeThePackAndEveryTagsKeys) {
    deftest::TableFolder folder;
    FullTextStub fullText;
    unsigned seed = 100;
    for (const deftest::Tags& list : deftest::tagLists()) {
        SCOPED_TRACE(list.table);
        const std::string table = list.table;
        const QString dbf = QString::fromStdString(folder.file(table + ".DBF"));
        const QString cdx = QString::fromStdString(folder.file(table + ".CDX"));
        ASSERT_TRUE(deftest::structure(table).create(folder.path()));
        deftest::fillTable(list.table, rowsOf(table), 7, ++seed);

        // The live rows before, as dbfread reads them, are all the rows after, in the same order.
        const auto before = lines(deftest::python(deftest::enginePeerDir() + QStringLiteral("dump_dbfread.py"), {dbf}));
        std::vector<std::string> live;
        for (const std::string& l : before)
            if (l[0] == ' ') live.push_back(l);
        ASSERT_LT(live.size(), before.size());
        ASSERT_TRUE(list.reindex()) << kv::lastDefinitionError();
        EXPECT_EQ(lines(deftest::python(deftest::enginePeerDir() + QStringLiteral("dump_dbfread.py"), {dbf})), live);

        // Records deleted after the re-index leave every order through the stored condition.
        {
            xb::Table t(list.table, {xb::OpenMode::Shared});
            ASSERT_TRUE(t.setIndex(list.table));
            for (uint32_t r : {1u, 5u, t.recCount()}) {
                ASSERT_TRUE(t.goTo(r));
                t.deleteRecord();
            }
            t.commit();
        }

        std::vector<std::string> wantTags;
        for (const deftest::Tag& tag : list.tags)
            wantTags.push_back(std::string(tag.name) + "\t" + hex(tag.key) + "\t" + hex("!DELETED()") + "\t" +
                               (tag.descending ? "1" : "0") + "\t" + std::to_string(tag.keyLen));
        EXPECT_EQ(lines(deftest::perl(deftest::peerDir() + QStringLiteral("cdx_tags.pl"), {cdx})), wantTags);

        for (const deftest::Tag& tag : list.tags) {
            SCOPED_TRACE(tag.name);
            const QString type(QLatin1Char(tag.type));
            auto stored = lines(deftest::perl(deftest::enginePeerDir() + QStringLiteral("cdx_dump.pl"),
                                              {cdx, QString::fromLatin1(tag.name), type}));
            auto own = lines(deftest::python(deftest::peerDir() + QStringLiteral("tag_keys.py"),
                                             {dbf, QString::fromLatin1(tag.key)}));
            EXPECT_EQ(stored.size(), std::size_t(rowsOf(table) - rowsOf(table) / 7 - 3));
            auto diff = std::mismatch(stored.begin(), stored.end(), own.begin(), own.end());
            EXPECT_TRUE(stored == own) << "first difference at entry " << (diff.first - stored.begin()) << ":\n  "
                                       << (diff.first != stored.end() ? *diff.first : "(end)") << "\n  "
                                       << (diff.second != own.end() ? *diff.second : "(end)");
        }
    }
}

}  // namespace
