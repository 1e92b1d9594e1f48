// Backup generations in KVSave: fourteen in turn, byte-for-byte copies, none mixing two runs.
#include <QDateTime>
#include <QDir>
#include <QProcess>

#include "common/files.h"
#include "common/settings.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "upkeep_support.h"
#include "winlib/modal.h"
#include "winlib/system.h"
#include "xbase/table.h"

namespace {

// Runs the backup on a small set of real tables and judges it by the stored sequence number, the
// file names in the backup folder and the bytes in them. The ini value kFileBackUpSeqNr holds the
// number of the last generation; a run takes the next one, and after 14 comes 01, so a test writes
// that value first to choose the generation it gets. createKvFileBackup always makes a run here,
// while createBackupOnExit first compares the stamp of CAVEMAIN.DBF with GLOCCOLDTIMESTAMP, which
// must therefore be set before it is called.
struct Def {
    const char* live;  // as the definitions create it
    const char* saved;  // the stem in the backup folder
    // Takes the full path of the .DBF to make and gives false on failure.
    bool (*create)(const QString&);
};
// A copy is named by the generation number and the saved stem: CAVEMAIN.DBF becomes
// 01CaveMain.DBF. The case of the stems matters where file names are case-sensitive.
const Def kTables[] = {{"CAVEMAIN", "CaveMain", CREATECAVEMAIN},    {"CAVEIMAG", "CaveImag", CREATECAVEIMAG},
                       {"CAVETOPO", "CaveTopo", CREATECAVETOPO},    {"CAVEDOCS", "CaveDocs", CREATECAVEDOCS},
                       {"COUNTRIES", "Countries", CREATECOUNTRIES}, {"PERSPECT", "Perspect", CREATEPERSPECT},
                       {"TYPEENTR", "TypeEntr", CREATETYPEENTR},    {"CORSYS", "Corsys", CREATECORSYS}};

class UpkeepBackup : public upkeeptest::UpkeepTest {
protected:
    void SetUp() override {
        UpkeepTest::SetUp();
        for (const Def& d : kTables) {
            ASSERT_TRUE(d.create(tables + QLatin1String(d.live) + QStringLiteral(".DBF")));
            xb::Table t(d.live, {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used());
            // One record for each table; the test of the close goes to record 1 of CAVEMAIN and
            // writes its memo.
            t.append();
            t.close();
            // Something to copy as the index files.
            QFile cdx(tables + QLatin1String(d.live) + QStringLiteral(".CDX"));
            ASSERT_TRUE(cdx.open(QIODevice::WriteOnly));
            // The text holds the table's name, so an index copied under another table's name would
            // fail the byte comparison.
            cdx.write(QByteArray(d.live) + " index");
        }
        QFile ia(tables + QStringLiteral("CAVEMAIN.IA"));
        ASSERT_TRUE(ia.open(QIODevice::WriteOnly));
        ia.write("full text");
    }
    // Ends in a slash so that a file name can be added directly; the test that blocks the folder
    // cuts it off again.
    QString saveFolder() const { return folder.path() + QStringLiteral("/KVSave/"); }
    QString seqNr() { return ini().readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr); }
    // The files of generation nn in the backup folder, upper-cased.
    QStringList generation(const QString& nn) const {
        QStringList out;
        for (const QString& f : QDir(saveFolder()).entryList(QDir::Files, QDir::Name))
            if (f.startsWith(nn)) out << f.toUpper();
        // Upper case lets tests ask for a name without knowing its case. A test that cares about
        // the case must list the folder itself.
        return out;
    }
    static bool same(const QString& a, const QString& b) {
        // cmp -s prints nothing and exits with 0 only for equal files. A missing file, or a cmp
        // that cannot start, gives another value and so counts as different.
        return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
    }
};

TEST_F(UpkeepBackup, FifteenGenerationsLeaveFourteenCopiesOfTheLiveFiles) {
    for (int i = 1; i <= 15; ++i) {
        winlib::ModalScript script;
        ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
        EXPECT_TRUE(script.boxes().empty());
        // The number is padded to two digits, so run 7 gives 07. Runs 1 to 14 give 01 to 14, and
        // run 15 is back at 01.
        EXPECT_EQ(seqNr(), QStringLiteral("%1").arg(i == 15 ? 1 : i, 2, 10, QLatin1Char('0')));
    }
    QSet<QString> numbers;
    for (const QString& f : QDir(saveFolder()).entryList(QDir::Files)) numbers.insert(f.left(2));
    EXPECT_EQ(numbers.size(), 14);
    const QStringList files = generation(QStringLiteral("01"));
    // Eight tables, eight indexes, and the .FPT and .IA of CAVEMAIN: 18 files. More would mean
    // that the second run on 01 left something of the first.
    EXPECT_EQ(files.size(), 8 + 8 + 2) << files.join(u',').toStdString();
    for (const Def& d : kTables)
        for (const char* ext : {".DBF", ".CDX", ".FPT", ".IA"}) {
            const QString live = tables + QLatin1String(d.live) + QLatin1String(ext);
            const QString saved = saveFolder() + QStringLiteral("01") + QLatin1String(d.saved) + QLatin1String(ext);
            // Only CAVEMAIN has an .IA, for one, so combinations with no live file are passed
            // over.
            if (!QFile::exists(live)) continue;
            EXPECT_TRUE(same(live, saved)) << saved.toStdString();
        }
}

TEST_F(UpkeepBackup, AGenerationHoldsNoFileOfAnOlderRun) {
    // With 13 stored, the next run makes generation 14.
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QStringLiteral("13"));
    ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
    // Shows that the index was there after the first run; without this its absence later would
    // prove nothing.
    ASSERT_TRUE(generation(QStringLiteral("14")).contains(QStringLiteral("14CORSYS.CDX")));
    // A file of another letter case from an older installation, and an index gone since.
    QFile old(saveFolder() + QStringLiteral("01CAVEDOCS.DBF"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFile::remove(tables + QStringLiteral("CORSYS.CDX"));
    // Back to 13, so that the second run lands on generation 14 again and meets the files of the
    // first.
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QStringLiteral("13"));
    ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
    const QStringList files = generation(QStringLiteral("14"));
    EXPECT_FALSE(files.contains(QStringLiteral("14CORSYS.CDX"))) << "no index of the earlier run";
    EXPECT_TRUE(files.contains(QStringLiteral("14CORSYS.DBF")));
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QStringLiteral("14"));
    ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
    // Lists the folder directly because generation() upper-cases the names, which would make the
    // old file and the new one look alike.
    const QStringList first = QDir(saveFolder()).entryList({QStringLiteral("01*")}, QDir::Files);
    EXPECT_TRUE(first.contains(QStringLiteral("01CaveDocs.DBF")));
    EXPECT_FALSE(first.contains(QStringLiteral("01CAVEDOCS.DBF"))) << "names are matched without regard to case";
}

TEST_F(UpkeepBackup, TheCloseMakesAGenerationOnlyWhenTheCaveTableWasWritten) {
    const QString caves = tables + QStringLiteral("CAVEMAIN.DBF");
    // The stamp taken at start, a minute ago.
    ASSERT_TRUE(winlib::setFileModified(caves, QDateTime::currentDateTime().addSecs(-60)));
    // Taken after the file's time was set back, so stamp and file agree and the close sees no
    // change.
    KELAPPOBJ()->GLOCCOLDTIMESTAMP = KELGETTIMESTAMP(caves);
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QStringLiteral("07"));
    kv::upkeep::createBackupOnExit(nullptr);
    EXPECT_EQ(seqNr(), QStringLiteral("07")) << "nothing written: no generation";
    EXPECT_FALSE(QDir(saveFolder()).exists() && !QDir(saveFolder()).isEmpty());

    {  // One memo changed for another of the same length: only the memo's blocks change.
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared});
        ASSERT_TRUE(t.used());
        t.goTo(1);
        // Fields count from 1, so 0 can mean that no memo field was found. If there are several,
        // the loop keeps the last.
        std::size_t memo = 0;
        for (std::size_t i = 1; i <= t.fieldCount(); ++i)
            if (t.fieldType(i) == 'M') memo = i;
        ASSERT_NE(memo, 0u);
        t.putString(memo, "abcd");
        t.commit();
    }
    // The stamp counts whole seconds, so a write straight after the first could leave it equal.
    // Setting the time back a minute makes the next write show.
    ASSERT_TRUE(winlib::setFileModified(caves, QDateTime::currentDateTime().addSecs(-60)));
    KELAPPOBJ()->GLOCCOLDTIMESTAMP = KELGETTIMESTAMP(caves);
    {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared});
        t.goTo(1);
        std::size_t memo = 0;
        for (std::size_t i = 1; i <= t.fieldCount(); ++i)
            if (t.fieldType(i) == 'M') memo = i;
        t.putString(memo, "wxyz");
        t.commit();
    }
    EXPECT_NE(KELGETTIMESTAMP(caves), KELAPPOBJ()->GLOCCOLDTIMESTAMP) << "the table file's stamp changed too";
    kv::upkeep::createBackupOnExit(nullptr);
    EXPECT_EQ(seqNr(), QStringLiteral("08"));
    EXPECT_TRUE(same(caves, saveFolder() + QStringLiteral("08CaveMain.DBF")));
    EXPECT_TRUE(same(tables + QStringLiteral("CAVEMAIN.FPT"), saveFolder() + QStringLiteral("08CaveMain.FPT")));
}

}  // namespace

namespace {

TEST_F(UpkeepBackup, AFailedCopyGivesFalseAndTheNumberIsTaken) {
    // The folder's path without its slash. A plain file of that name keeps the folder from being
    // made, so no copy can succeed.
    QFile blocker(saveFolder().chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the backup folder should be
    blocker.close();
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QStringLiteral("05"));
    winlib::ModalScript script;
    EXPECT_FALSE(kv::upkeep::createKvFileBackup(nullptr));
    // No box is expected: called directly, the backup reports failure by its result alone. A box
    // that does appear is printed with its caption and text.
    for (const auto& b : script.boxes())
        ADD_FAILURE() << b.request.caption.toStdString() << ": " << b.request.text.toStdString();
    EXPECT_EQ(seqNr(), QStringLiteral("06"));
}

TEST_F(UpkeepBackup, AnIncompleteGenerationAtTheCloseIsRemovedAndSaidOnce) {
    const QString caves = tables + QStringLiteral("CAVEMAIN.DBF");
    ASSERT_TRUE(winlib::setFileModified(caves, QDateTime::currentDateTime().addSecs(-60)));
    // A stamp far older than the file, so the close takes the table as written and starts a
    // backup.
    KELAPPOBJ()->GLOCCOLDTIMESTAMP = QStringLiteral("19990101_00:00:00");
    ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));  // generation 01, whole
    // The memo file cannot be copied this time: its reads fail, as a copy fails on a full disk.
    ASSERT_TRUE(QFile::remove(tables + QStringLiteral("CAVEMAIN.FPT")));
    // Opening this file works, but a read at its start fails, as nothing is mapped at address 0.
    // The copy thus breaks off midway instead of finding the file missing, which would be no
    // failure.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), tables + QStringLiteral("CAVEMAIN.FPT")));
    winlib::ModalScript script;
    kv::upkeep::createBackupOnExit(nullptr);
    // The number stays taken although its files are removed, so the next run would go on to 03.
    EXPECT_EQ(seqNr(), QStringLiteral("02"));
    EXPECT_TRUE(generation(QStringLiteral("02")).isEmpty())
        << generation(QStringLiteral("02")).join(u' ').toStdString();
    EXPECT_EQ(generation(QStringLiteral("01")).size(), 18) << "the earlier generation stays";
    // Stops here unless there is exactly one box, as the lines below read the first.
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Error);
    EXPECT_TRUE(script.boxes()[0].request.text.contains(QStringLiteral("The backup copy 02 ")))
        << script.boxes()[0].request.text.toStdString();
    EXPECT_TRUE(script.boxes()[0].request.text.contains(saveFolder()));
}

TEST_F(UpkeepBackup, AMissingTableIsNoFailure) {
    // Only the .DBF goes; the index of the same table stays in place, and the run must still give
    // true.
    QFile::remove(tables + QStringLiteral("PERSPECT.DBF"));
    ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
    const QStringList files = generation(QStringLiteral("01"));
    EXPECT_FALSE(files.contains(QStringLiteral("01PERSPECT.DBF")));
    EXPECT_TRUE(files.contains(QStringLiteral("01CORSYS.DBF")));
}

}  // namespace
