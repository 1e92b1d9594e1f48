// TXFTSEARCH over the full-text engine: fields and defaults, result rules, searches, and the index
// failures it keeps apart (stale state, placeholders).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <vector>

#include "common/txftsearch.h"
#include "fts/fts.h"

namespace {

using Failure = TXFTSEARCH::Failure;

std::vector<int> allHits(TXFTSEARCH& ix) {
    std::vector<int> out;
    for (int e; (e = ix.NEXTREC()) > 0;) out.push_back(e);
    return out;
}

std::vector<int> find(TXFTSEARCH& ix, const QString& words) {
    ix.setTARGET(words);
    if (!ix.SETUP()) return {-1};
    return allHits(ix);
}

class TxFtSearch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString base(const QString& name = QStringLiteral("CAVEMAIN")) const {
        return dir_.path() + QLatin1Char('/') + name;
    }

    // A rebuilt index of the texts, closed.
    void build(const std::vector<QString>& texts) {
        TXFTSEARCH ix(base());
        ix.CREATE();
        ASSERT_GE(ix.HANDLE(), 0);
        for (const QString& t : texts) ASSERT_TRUE(ix.ADD(t));
        ASSERT_TRUE(ix.CLOSE());
    }

    QTemporaryDir dir_;
};

TEST_F(TxFtSearch, FieldsAndDefaults) {
    TXFTSEARCH ix(base());
    EXPECT_EQ(ix.FILENAME(), base() + ".IA");
    EXPECT_EQ(ix.HANDLE(), -99);
    EXPECT_EQ(ix.ERRORNO(), 0);
    EXPECT_EQ(ix.BUFFERSIZE(), 100);
    EXPECT_EQ(ix.HASHKEYSIZE(), 2);
    EXPECT_TRUE(ix.CASESENSITIVE());
    EXPECT_EQ(ix.FILTER(), 1);
    EXPECT_FALSE(ix.TARGET().has_value());

    TXFTSEARCH given(base("OTHER") + ".X", 7, 3, false, 0, base());
    EXPECT_EQ(given.FILENAME(), base("OTHER") + ".X");
    EXPECT_EQ(given.BUFFERSIZE(), 7);
    EXPECT_EQ(given.HASHKEYSIZE(), 3);
    EXPECT_FALSE(given.CASESENSITIVE());
    EXPECT_EQ(given.FILTER(), 0);
}

TEST_F(TxFtSearch, ResultRules) {
    TXFTSEARCH ix(base());
    // Closing without a file calls nothing.
    EXPECT_FALSE(ix.CLOSE());
    EXPECT_EQ(ix.ERRORNO(), 0);

    ix.CREATE();
    ASSERT_GE(ix.HANDLE(), 0);
    const int created = ix.HANDLE();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(ix.ADD(QStringLiteral("CUEVA %1").arg(n)));
        EXPECT_EQ(ix.ERRORNO(), n);
    }
    EXPECT_TRUE(ix.CLOSE());
    EXPECT_EQ(ix.ERRORNO(), 1);
    EXPECT_EQ(ix.HANDLE(), created);  // kept after the close
    EXPECT_FALSE(ix.CLOSE());  // the engine refuses the old handle
    EXPECT_LT(ix.ERRORNO(), 0);

    ASSERT_TRUE(ix.OPEN());
    EXPECT_NE(ix.HANDLE(), created);
    EXPECT_TRUE(ix.DELETE(2));
    EXPECT_EQ(ix.ERRORNO(), 1);
    EXPECT_FALSE(ix.DELETE(2));  // already marked
    EXPECT_LT(ix.ERRORNO(), 0);
    EXPECT_EQ(ix.LASTFAILURE(), Failure::Refused);
    EXPECT_FALSE(ix.UNDELETE(1));  // not marked
    EXPECT_LT(ix.ERRORNO(), 0);
    // ISDELETED is FALSE for an unmarked entry and for a failure alike; ERRORNO tells them apart.
    EXPECT_FALSE(ix.ISDELETED(1));
    EXPECT_EQ(ix.ERRORNO(), 0);
    EXPECT_FALSE(ix.ISDELETED(99));
    EXPECT_LT(ix.ERRORNO(), 0);
    EXPECT_TRUE(ix.ISDELETED(2));
    EXPECT_TRUE(ix.UNDELETE(2));
    EXPECT_TRUE(ix.REPLACE(QStringLiteral("SIMA"), 3));
    EXPECT_EQ(ix.ERRORNO(), 1);
    EXPECT_TRUE(ix.CLOSE());
    EXPECT_FALSE(ix.STALE());  // refusals do not put the index out of step
}

TEST_F(TxFtSearch, TargetAndSearch) {
    build({QStringLiteral("Cueva de la Sala Grande~E-1"), QStringLiteral("Sima de las Salas~S-2"),
           QStringLiteral("Grotte de l'Église~F-3"), QStringLiteral("Torca del Agua~T-4")});
    TXFTSEARCH ix(base());
    ASSERT_TRUE(ix.OPEN());
    EXPECT_EQ(find(ix, QStringLiteral("LA SALA GRANDE")), (std::vector<int>{1}));
    EXPECT_EQ(find(ix, QStringLiteral("SALA")), (std::vector<int>{1, 2}));
    EXPECT_EQ(find(ix, QStringLiteral("église")), (std::vector<int>{3}));  // to Windows-1252, upper-cased
    EXPECT_EQ(find(ix, QStringLiteral("ÉGLISE")), (std::vector<int>{3}));
    EXPECT_EQ(find(ix, QStringLiteral("DE")), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(find(ix, QStringLiteral("POZO")), (std::vector<int>{}));
    ix.setTARGET(QByteArray("AGUA"));
    EXPECT_TRUE(ix.SETUP());
    EXPECT_EQ(allHits(ix), (std::vector<int>{4}));

    // An empty text or a value that is not a text leaves no search text: SETUP hands the engine none.
    for (const QVariant& none : {QVariant(QString()), QVariant(QStringLiteral("")), QVariant(42), QVariant()}) {
        ix.setTARGET(QStringLiteral("SALA"));
        ix.setTARGET(none);
        EXPECT_FALSE(ix.TARGET().has_value());
        EXPECT_FALSE(ix.SETUP());
        EXPECT_EQ(ix.ERRORNO(), fts::kErrNoWords);
        EXPECT_LE(ix.NEXTREC(), 0);
    }
    EXPECT_TRUE(ix.CLOSE());
}

TEST_F(TxFtSearch, MissingOrDamagedIndexIsUnavailable) {
    TXFTSEARCH ix(base());
    EXPECT_FALSE(ix.OPEN());
    EXPECT_LT(ix.HANDLE(), 0);
    EXPECT_EQ(ix.LASTFAILURE(), Failure::Unavailable);
    EXPECT_FALSE(ix.SETUP());
    EXPECT_EQ(ix.LASTFAILURE(), Failure::Unavailable);
    EXPECT_FALSE(ix.ADD(QStringLiteral("X")));  // the engine's failure code, nothing else
    EXPECT_LT(ix.ERRORNO(), 0);
    EXPECT_FALSE(ix.CLOSE());

    QFile junk(ix.FILENAME());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an index at all");
    junk.close();
    EXPECT_FALSE(ix.OPEN());
    EXPECT_EQ(ix.LASTFAILURE(), Failure::Unavailable);
}

TEST_F(TxFtSearch, AnIndexOutOfStepIsStaleUntilRebuilt) {
    build({QStringLiteral("UNO"), QStringLiteral("DOS")});
    {
        TXFTSEARCH ix(base());
        ASSERT_TRUE(ix.OPEN());
        EXPECT_FALSE(ix.STALE());
        // Entry 9 should be there for record 9: the index has lost step with its table.
        EXPECT_FALSE(ix.DELETE(9));
        EXPECT_EQ(ix.LASTFAILURE(), Failure::OutOfStep);
        EXPECT_TRUE(ix.STALE());
        ix.setTARGET(QStringLiteral("UNO"));
        EXPECT_FALSE(ix.SETUP());
        EXPECT_EQ(ix.ERRORNO(), TXFTSEARCH::kErrStale);
        EXPECT_EQ(ix.LASTFAILURE(), Failure::Stale);
        EXPECT_LE(ix.NEXTREC(), 0);
        EXPECT_TRUE(ix.CLOSE());
    }
    {
        TXFTSEARCH other(base());  // another object, as after a restart: the mark is in the file
        ASSERT_TRUE(other.OPEN());
        EXPECT_TRUE(other.STALE());
        EXPECT_EQ(find(other, QStringLiteral("UNO")), (std::vector<int>{-1}));
        EXPECT_TRUE(other.CLOSE());
    }
    build({QStringLiteral("UNO"), QStringLiteral("DOS")});
    TXFTSEARCH rebuilt(base());
    ASSERT_TRUE(rebuilt.OPEN());
    EXPECT_FALSE(rebuilt.STALE());
    EXPECT_EQ(find(rebuilt, QStringLiteral("UNO")), (std::vector<int>{1}));
    EXPECT_TRUE(rebuilt.CLOSE());
}

// A search on a stale index says stale, whatever else the index would answer: also when it holds no
// entries (the engine's "no entries" alone is a refusal of an index in step).
TEST_F(TxFtSearch, AStaleIndexReadsAsStaleEvenWhenEmpty) {
    struct Case {
        const char* what;
        std::vector<QString> texts;
        bool stale;
        Failure failure;
    };
    const Case cases[] = {
        {"empty, in step", {}, false, Failure::Refused},
        {"empty, stale", {}, true, Failure::Stale},
        {"filled, stale", {QStringLiteral("UNO")}, true, Failure::Stale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.texts);
        TXFTSEARCH ix(base());
        ASSERT_TRUE(ix.OPEN());
        if (c.stale) {
            ASSERT_TRUE(ix.MARKSTALE());
        }
        EXPECT_EQ(find(ix, QStringLiteral("UNO")), (std::vector<int>{-1}));
        EXPECT_EQ(ix.LASTFAILURE(), c.failure);
        EXPECT_EQ(ix.ERRORNO(), c.stale ? TXFTSEARCH::kErrStale : int(fts::kErrEmpty));
        EXPECT_TRUE(ix.CLOSE());
    }
}

TEST_F(TxFtSearch, StaleEvenWhenTheMarkCannotBeWritten) {
    build({QStringLiteral("UNO")});
    TXFTSEARCH writer(base());
    ASSERT_TRUE(writer.OPEN());
    TXFTSEARCH builder(base());
    builder.CREATE();  // holds the file's lock until it closes
    ASSERT_GE(builder.HANDLE(), 0);
    EXPECT_TRUE(builder.ADD(QStringLiteral("UNO")));

    EXPECT_FALSE(writer.ADD(QStringLiteral("DOS")));
    EXPECT_EQ(writer.ERRORNO(), fts::kErrLocked);
    EXPECT_EQ(writer.LASTFAILURE(), Failure::OutOfStep);
    EXPECT_TRUE(writer.STALE());
    EXPECT_TRUE(builder.CLOSE());
    // The addition never reached the index the build wrote: still stale, for every object here.
    EXPECT_TRUE(writer.STALE());
    TXFTSEARCH reader(base());
    ASSERT_TRUE(reader.OPEN());
    EXPECT_TRUE(reader.STALE());
    EXPECT_TRUE(reader.CLOSE());
    EXPECT_TRUE(writer.CLOSE());
    // A new build ends it.
    build({QStringLiteral("UNO"), QStringLiteral("DOS")});
    ASSERT_TRUE(reader.OPEN());
    EXPECT_FALSE(reader.STALE());
    EXPECT_EQ(find(reader, QStringLiteral("DOS")), (std::vector<int>{2}));
    EXPECT_TRUE(reader.CLOSE());
}

TEST_F(TxFtSearch, EntriesStayBoundToTheirRecords) {
    build({QStringLiteral("UNO"), QStringLiteral("DOS")});
    TXFTSEARCH ix(base());
    ASSERT_TRUE(ix.OPEN());
    // Records 3 and 4 were appended while the index could not be written; record 5 now.
    EXPECT_TRUE(ix.ADD(QStringLiteral("CINCO"), 5));
    EXPECT_EQ(ix.ERRORNO(), 5);
    EXPECT_TRUE(ix.STALE());  // 3 and 4 have no text in the index
    // Their later commits land on their own entries; so does a commit past the end.
    EXPECT_TRUE(ix.REPLACE(QStringLiteral("TRES"), 3));
    EXPECT_TRUE(ix.REPLACE(QStringLiteral("SIETE"), 7));
    EXPECT_EQ(ix.ERRORNO(), 1);
    // In step: a plain addition, and an addition of an entry that is there.
    EXPECT_TRUE(ix.ADD(QStringLiteral("OCHO"), 8));
    EXPECT_EQ(ix.ERRORNO(), 8);
    EXPECT_TRUE(ix.ADD(QStringLiteral("CUATRO"), 4));
    EXPECT_EQ(ix.ERRORNO(), 4);
    EXPECT_TRUE(ix.CLOSE());

    // What the entries hold, read past the stale mark straight from the engine.
    const QByteArray name = QFile::encodeName(ix.FILENAME());
    int32_t h = FtsOpen(name.constData(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 8);
    const std::vector<std::pair<const char*, int>> expected = {{"UNO", 1},   {"DOS", 2},   {"TRES", 3}, {"CUATRO", 4},
                                                               {"CINCO", 5}, {"SIETE", 7}, {"OCHO", 8}};
    for (const auto& [word, entry] : expected) {
        ASSERT_EQ(FtsSet(h, word), 1);
        EXPECT_EQ(FtsNextRec(h), entry) << word;
        EXPECT_EQ(FtsNextRec(h), 0) << word;
    }
    EXPECT_EQ(FtsClose(h), 1);
}

TEST_F(TxFtSearch, ASkippedChangeCanBeMarked) {
    build({QStringLiteral("UNO")});
    TXFTSEARCH ix(base());
    EXPECT_FALSE(ix.MARKSTALE());  // nothing open
    ASSERT_TRUE(ix.OPEN());
    EXPECT_TRUE(ix.MARKSTALE());
    EXPECT_TRUE(ix.STALE());
    EXPECT_TRUE(ix.CLOSE());
}

}  // namespace
