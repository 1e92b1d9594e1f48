// Keeping the full-text index in step: rebuilds (empty table, deleted records, after pack and zap),
// the index object as the server drives it, and table writes while the index file is missing,
// damaged, out of step or cannot be written.
#include "searchserver_fixture_test.h"

#include <QFileInfo>

#include "fts/fts.h"

namespace searchtest {
namespace {

class Upkeep : public SearchServerTest {
protected:
    // Appends a note through the server as the detail window saves one: lock by append, write,
    // commit, unlock. Gives the table operations' results.
    static std::pair<bool, bool> save(NOTESRV& srv, const char* name, const char* note = "") {
        srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
        const bool appended = srv.APPEND();
        srv.setNAME(QString::fromUtf8(name));
        srv.setNOTE(QString::fromUtf8(note));
        const bool committed = srv.COMMIT();
        srv.UNLOCK();
        return {appended, committed};
    }
    // What another server reads of record n.
    static QString nameOf(int n) {
        NOTESRV reader;
        reader.GOTO(n);
        return reader.NAME().toString().trimmed();
    }
};

TEST_F(Upkeep, RebuildOfAnEmptyTableAndOfOneWithDeletedRecords) {
    makeNotes({}, false);
    {
        NOTESRV srv;
        EXPECT_TRUE(srv.S_BUILD());
        EXPECT_TRUE(QFileInfo::exists(iaPath()));
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({}));  // an index without entries
    }
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    makeNotes(sixNotes(), false);
    for (bool hidden : {false, true}) {
        xb::SettingGuard<bool> deleted(xb::settings().deletedHidden, hidden);
        NOTESRV srv;
        ASSERT_TRUE(srv.SETINDEX(QStringLiteral("NOTES.CDX")) && srv.SETORDER(1));
        ASSERT_TRUE(srv.S_BUILD());
        EXPECT_EQ(xb::settings().deletedHidden, hidden);  // restored
        EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_NUMBER).toInt(), 0);  // left in record order, at the end
        EXPECT_TRUE(srv.ATEOF());
        TXFTSEARCH& ix = srv.indexObject();
        ASSERT_TRUE(ix.OPEN());
        EXPECT_EQ(FtsNumRecs(ix.HANDLE()), 6);  // an entry for every record
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(ix.ISDELETED(n), n == 4) << n;
        ix.CLOSE();
        EXPECT_EQ(srv.S_FIND(QStringLiteral("PERDIDA")), found({}));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Upkeep, TheIndexObjectAsTheServerDrivesIt) {
    makeNotes({}, true);
    NOTESRV srv;
    TXFTSEARCH& ix = srv.indexObject();
    EXPECT_EQ(ix.FILENAME(), dir.path() + QStringLiteral("/NOTES.IA"));
    EXPECT_EQ(ix.HANDLE(), -99);
    EXPECT_EQ(ix.BUFFERSIZE(), 100);
    EXPECT_EQ(ix.HASHKEYSIZE(), 2);
    EXPECT_TRUE(ix.CASESENSITIVE());
    EXPECT_FALSE(srv.S_CLOSE());  // nothing open: the engine is not asked
    EXPECT_EQ(ix.ERRORNO(), 0);
    // Three appends with the file kept open by the caller (an operation closes only what it
    // opened): entries 1, 2 and 3.
    srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    ASSERT_TRUE(srv.S_OPEN());
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(srv.APPEND());
        EXPECT_EQ(ix.ERRORNO(), n);
        EXPECT_TRUE(srv.LOPENED);
    }
    EXPECT_EQ(FtsNumRecs(ix.HANDLE()), 3);
    srv.S_CLOSE();
    srv.COMMIT();
    srv.UNLOCK();
    // Deleting twice: the second finds the mark and asks nothing more, and still succeeds.
    srv.GOTO(2);
    ASSERT_TRUE(srv.RLOCK());
    ASSERT_TRUE(srv.DELETE());
    EXPECT_TRUE(srv.S_DELETEKEY());
    EXPECT_EQ(ix.ERRORNO(), 1);
    // Not marked and a failure both answer false; only ERRORNO tells them apart.
    ASSERT_TRUE(srv.S_OPEN());
    EXPECT_FALSE(ix.ISDELETED(1));
    EXPECT_EQ(ix.ERRORNO(), 0);
    EXPECT_FALSE(ix.ISDELETED(99));
    EXPECT_LT(ix.ERRORNO(), 0);
    EXPECT_FALSE(ix.UNDELETE(1));
    EXPECT_LT(ix.ERRORNO(), 0);
    srv.S_CLOSE();
    EXPECT_FALSE(srv.LOPENED);
}

TEST_F(Upkeep, PackAndZapRebuildWithTheNewRecordNumbers) {
    makeNotes(sixNotes());
    {
        NOTESRV srv(false);  // exclusive, as pack and zap need
        ASSERT_TRUE(srv.USED());
        srv.GOTO(1);
        ASSERT_TRUE(srv.DELETE());
        EXPECT_EQ(srv.S_FIND(QStringLiteral("GRANDE")), found({5}));
        ASSERT_TRUE(srv.PACK());  // records 1 and 4 go; 5 becomes 3
        EXPECT_EQ(srv.RECCOUNT(), 4);
        EXPECT_EQ(srv.S_FIND(QStringLiteral("GRANDE")), found({3}));
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 2}));
        EXPECT_EQ(srv.S_FIND(QStringLiteral("CAÑÓN")), found({4}));
        ASSERT_TRUE(srv.ZAP());
        EXPECT_EQ(srv.RECCOUNT(), 0);
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({}));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// The table write happens and reports its own result whatever state the index file is in; the
// index is rebuilt on the way and answers for every record afterwards.
TEST_F(Upkeep, WritesSucceedWhenTheIndexIsMissingOrDamagedBehindTheProgramsBack) {
    for (const bool damaged : {false, true}) {
        const char* what = damaged ? "damaged" : "missing";
        const auto spoil = [&] {
            if (damaged) damageIndex();
            else ASSERT_TRUE(QFile::remove(iaPath()));
        };
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        makeNotes(sixNotes());
        NOTESRV srv;
        spoil();
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), std::nullopt) << what;  // as with no index
        // A new cave.
        const auto [appended, committed] = save(srv, "Sumidero Nuevo", "bloques");
        EXPECT_TRUE(appended) << what;
        EXPECT_TRUE(committed) << what;
        EXPECT_EQ(nameOf(7), QStringLiteral("Sumidero Nuevo")) << what;
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SUMIDERO BLOQUES")), found({7})) << what;
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 2, 3})) << what;
        // An existing cave, changed and committed.
        spoil();
        srv.GOTO(2);
        ASSERT_TRUE(srv.RLOCK());
        srv.setNAME(QStringLiteral("Sima Renombrada"));
        EXPECT_TRUE(srv.COMMIT()) << what;
        srv.UNLOCK();
        EXPECT_EQ(nameOf(2), QStringLiteral("Sima Renombrada")) << what;
        EXPECT_EQ(srv.S_FIND(QStringLiteral("RENOMBRADA")), found({2})) << what;
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 3})) << what;
        // A delete.
        spoil();
        srv.GOTO(1);
        ASSERT_TRUE(srv.RLOCK());
        EXPECT_TRUE(srv.DELETE()) << what;
        srv.COMMIT();
        srv.UNLOCK();
        EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({3})) << what;
    }
    EXPECT_TRUE(boxes.boxes().empty());  // none of this bothers the user
}

// The index cannot be written at all (a folder stands where its file belongs): the writes still
// happen, searches give no array, and the first write after the obstacle is gone rebuilds it.
TEST_F(Upkeep, AnIndexThatCannotBeKeptInStepIsMarkedAndRebuiltLater) {
    makeNotes(sixNotes());
    NOTESRV srv;
    ASSERT_TRUE(QFile::remove(iaPath()));
    ASSERT_TRUE(QDir().mkdir(iaPath()));
    const auto [appended, committed] = save(srv, "Sumidero Nuevo");
    EXPECT_TRUE(appended);
    EXPECT_TRUE(committed);
    EXPECT_EQ(nameOf(7), QStringLiteral("Sumidero Nuevo"));
    EXPECT_TRUE(srv.indexOutOfStep());
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), std::nullopt);
    NOTESRV other;  // every server of the process knows
    EXPECT_EQ(other.S_FIND(QStringLiteral("SALA")), std::nullopt);
    // The explicit rebuild says so.
    EXPECT_FALSE(other.S_BUILD());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].request.text, QStringLiteral("Can't create SEARCH file - Abandoning"));
    EXPECT_EQ(boxes.boxes()[0].request.caption, QStringLiteral("ERROR"));
    ASSERT_TRUE(QDir().rmdir(iaPath()));
    srv.GOTO(3);
    ASSERT_TRUE(srv.RLOCK());
    srv.setPLACE(QStringLiteral("Riba"));
    EXPECT_TRUE(srv.COMMIT());
    srv.UNLOCK();
    EXPECT_FALSE(srv.indexOutOfStep());
    EXPECT_EQ(other.S_FIND(QStringLiteral("SALA")), found({1, 2, 3}));
    EXPECT_EQ(other.S_FIND(QStringLiteral("SUMIDERO")), found({7}));
    EXPECT_EQ(other.S_FIND(QStringLiteral("RIBA")), found({3}));
}

// An index that lost entries behind the program's back (an older copy put back): the next
// addition keeps its entry bound to its record by placeholders, the index counts as out of step,
// and the next change rebuilds it.
TEST_F(Upkeep, EntriesStayBoundToTheirRecordsAfterAnAdditionWasLost) {
    makeNotes(sixNotes());
    const QString copy = path(QStringLiteral("old.IA"));
    ASSERT_TRUE(QFile::copy(iaPath(), copy));
    NOTESRV srv;
    save(srv, "Sumidero Siete");  // entry 7
    ASSERT_TRUE(QFile::remove(iaPath()));
    ASSERT_TRUE(QFile::copy(copy, iaPath()));  // back to six entries
    srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    EXPECT_TRUE(srv.APPEND());  // record 8: entry 7 is a placeholder, entry 8 this record's
    EXPECT_EQ(srv.RECNO(), 8);
    srv.setNAME(QStringLiteral("Sumidero Ocho"));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SUMIDERO")), std::nullopt);  // out of step until rebuilt
    EXPECT_TRUE(srv.COMMIT());  // the next change rebuilds
    srv.UNLOCK();
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SUMIDERO")), found({7, 8}));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("OCHO")), found({8}));
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 2, 3}));
}

TEST_F(Upkeep, AServerWhoseTableIsMissing) {
    NOTESRV srv;  // no NOTES.DBF
    EXPECT_FALSE(srv.USED());
    EXPECT_EQ(srv.indexObject().FILENAME(), dir.path() + QStringLiteral("/NOTES.IA"));
    EXPECT_FALSE(srv.S_BUILD());
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), std::nullopt);
    EXPECT_FALSE(srv.APPEND());
    EXPECT_FALSE(srv.COMMIT());
    EXPECT_FALSE(QFileInfo::exists(iaPath()));
    EXPECT_TRUE(boxes.boxes().empty());
}

// A server class that forgot its key expression tells the developer once, and works otherwise.
class NOKEYSRV : public SEARCHSERVER {
public:
    NOKEYSRV() {
        CNAME = QStringLiteral("NOTES.DBF");
        INIT(::HYPERLABEL(QStringLiteral("NOKEYSRV")), {}, {}, {}, {});
    }
};

TEST_F(Upkeep, AMissingKeyExpressionIsShownToTheDeveloper) {
    makeNotes(sixNotes());
    NOKEYSRV srv;
    EXPECT_TRUE(srv.USED());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].request.text.contains(QStringLiteral("S_BLOCK")));
    EXPECT_TRUE(srv.APPEND());
    EXPECT_FALSE(srv.S_BUILD());
}

}  // namespace
}  // namespace searchtest

namespace searchtest {
namespace {

// A table large enough for the rebuild to share the key texts out to workers: every search
// answers what a scan of every record answers, entries stay bound to their numbers across a
// record whose memo cannot be read, and deleted records are marked.
TEST_F(Upkeep, ALargeRebuildAgreesWithAScanOfEveryRecord) {
    std::vector<Note> notes;
    std::vector<std::string> names, memos;
    const char* words[] = {"SALA", "POZO", "LAGO", "RIO", "BOCA", "SIMA", "TORCA", "CUEVA"};
    for (int i = 0; i < 9500; ++i) {
        names.push_back(std::string(words[i % 8]) + " " + std::to_string(i));
        memos.push_back(i % 3 ? std::string(words[(i / 3) % 8]) + " nota " + std::to_string(i * 7) : std::string());
    }
    for (int i = 0; i < 9500; ++i)
        notes.push_back({names[std::size_t(i)].c_str(), "", "A", memos[std::size_t(i)].c_str(), i % 97 == 5});
    makeNotes(notes, false);
    {
        // Record 4000's memo pointer names a block past the end of the memo file.
        xb::Table t("NOTES");
        const std::size_t header = 32 + 32 * t.fieldCount() + 1;
        const uint32_t offset = t.layout().field(std::size_t(t.fieldPos("NOTE")) - 1).offset;
        t.close();
        QFile f(path(QStringLiteral("NOTES.DBF")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(header + 3999 * (1 + 40 + 30 + 4 + 10) + offset)));
        f.write("  99999999");
    }
    NOTESRV srv;
    ASSERT_TRUE(srv.S_BUILD());
    ASSERT_TRUE(srv.indexObject().OPEN());
    EXPECT_EQ(FtsNumRecs(srv.indexObject().HANDLE()), 9500);
    for (int n : {1, 6, 5 + 97, 4000, 9500}) EXPECT_EQ(srv.indexObject().ISDELETED(n), (n - 1) % 97 == 5) << n;
    srv.indexObject().CLOSE();
    const auto scan = [&](const std::string& word) {
        std::vector<int> out;
        NOTESRV reader;
        for (int n = 1; n <= reader.RECCOUNT(); ++n) {
            reader.GOTO(n);
            if (reader.DELETED()) continue;
            const QByteArray text =
                (reader.NAME().toString().trimmed() + u'~' + u'~' + (n == 4000 ? QString() : reader.NOTE().toString()))
                    .toUpper()
                    .toLatin1();
            if (text.contains(word.c_str())) out.push_back(n);
        }
        return out;
    };
    // What a scan gives for words searched each on its own.
    const auto want = [&](const QString& text) {
        std::vector<int> all;
        bool first = true;
        for (const QString& w : text.split(u' ', Qt::SkipEmptyParts)) {
            const std::vector<int> one = scan(w.toStdString());
            if (first) all = one;
            std::vector<int> both;
            std::set_intersection(all.begin(), all.end(), one.begin(), one.end(), std::back_inserter(both));
            all = both;
            first = false;
        }
        return all;
    };
    for (const char* w : {"SALA", "NOTA 2", "TORCA 39", "LAGO NOTA", "CUEVA 3999"}) {
        const auto hits = srv.S_FIND(QString::fromLatin1(w));
        ASSERT_TRUE(hits.has_value()) << w;
        EXPECT_EQ(*hits, want(QString::fromLatin1(w))) << w;
        EXPECT_FALSE(hits->empty()) << w;
    }
    // The record with the unreadable memo is found by its other fields, under its own number.
    const auto cave = srv.S_FIND(QStringLiteral("CUEVA 3999"));
    EXPECT_NE(std::find(cave->begin(), cave->end(), 4000), cave->end());
}

}  // namespace
}  // namespace searchtest
