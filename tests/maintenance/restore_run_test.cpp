// The restore of a backup generation: the chosen generation back whole (records, tags, full text),
// also the oldest of fourteen; every check that stops it changes nothing and makes no safety
// generation; a failure while staging leaves the live files byte for byte; an older structure
// comes back in the current one without a box.
#include <sys/stat.h>

#include <QProcess>

#include "common/restoreswitch.h"
#include "common/txftsearch.h"
#include "restore_support.h"
#include "tables/definitions.h"
#include "xbase/dbf.h"

namespace {

using namespace restoretest;

// Takes backup generations back through kv::restoreGeneration and compares the program folder
// before and after. The tests write labelled caves as the live tables, back them up with
// generation(), put other caves in their place and restore, so a row's label tells which set it
// came from. Where the restore should succeed they compare records, tags or full text; where it
// should stop they compare file bytes, the sequence number and leftover files. Message boxes are
// collected by a ModalScript, which must be alive before the restore starts.
class RestoreRun : public RestoreTest {};

// The words in CAVEMAIN.IA that find something.
int fullTextHits(const QString& tables, const QString& word) {
    TXFTSEARCH index(tables + QStringLiteral("CAVEMAIN"));
    // -1 keeps an index that can't be opened apart from a word without hits; with 0 here, a check
    // that expects no hits would pass on a missing index.
    if (!index.OPEN()) return -1;
    index.setTARGET(word);
    int hits = 0;
    if (index.SETUP())
        while (index.NEXTREC() > 0) ++hits;
    index.CLOSE();
    return hits;
}

TEST_F(RestoreRun, TheChosenGenerationComesBackWholeAndIndexed) {
    const QString first = generation("Alpha", 4);
    // Read straight after the backup, while the live tables still hold the rows that went into the
    // generation.
    const auto alpha = liveRows();
    generation("Bravo", 6);
    // These rows are in neither generation, so if they turn up in 03 afterwards, the restore's own
    // backup put them there.
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Charlie", 3)), "");
    winlib::ModalScript script;
    ASSERT_EQ(restore(first), kv::RestoreResult::Restored);
    // The text after << is evaluated only when the check fails, so boxes()[0] isn't touched while
    // the list is empty.
    EXPECT_TRUE(script.boxes().empty()) << script.boxes()[0].request.text.toStdString();
    EXPECT_EQ(liveRows(), alpha);
    // The files are the generation's, byte for byte.
    for (const char* f : {"CaveMain.DBF", "CaveMain.FPT", "CaveImag.DBF", "Countries.DBF"}) {
        // The live folder may spell the name in another case, CAVEMAIN.DBF for CaveMain.DBF, so
        // the loop looks up the spelling on disk before the bytes are read.
        QString live = tables + QLatin1String(f);
        for (const QString& e : QDir(tables).entryList(QDir::Files))
            if (e.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) live = tables + e;
        EXPECT_EQ(bytes(live), bytes(save + first + QLatin1String(f))) << f;
    }
    // Each tag seeks, and the full text finds the generation's words only.
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    // The fixture turns autoOpenStructural off, so the index has to be opened by name before an
    // order can be set.
    ASSERT_TRUE(t.setIndex("CAVEMAIN")) << t.errorMessage();
    EXPECT_EQ(t.orderCount(), 24);
    ASSERT_TRUE(t.setOrder("CAVEMAINX1"));
    // The caves were numbered Alpha1 to Alpha4 and the tag is sought in capitals. The seek after
    // it proves the tag was not left over from the replaced rows.
    EXPECT_TRUE(t.seek(xb::Value::character("ALPHA3")));
    EXPECT_FALSE(t.seek(xb::Value::character("CHARLIE1")));
    t.close();
    // Each of the four caves has the word in its name and in its history, yet 4 is expected and
    // not 8: hits are counted by record.
    EXPECT_EQ(fullTextHits(tables, QStringLiteral("Alpha")), 4);
    EXPECT_EQ(fullTextHits(tables, QStringLiteral("Charlie")), 0);
    // No staged file and no intent stay behind; the live spellings are kept.
    const QStringList files = tableFolderFiles();
    for (const QString& f : files)
        EXPECT_FALSE(f.endsWith(QStringLiteral(".restore")) || f.contains(u".back")) << f.toStdString();
    EXPECT_FALSE(files.contains(kv::RestoreSwitch::intentName()));
    // The generation spells it Countries.DBF. Where case matters, copying under that name would
    // leave two country tables side by side.
    EXPECT_TRUE(files.contains(QStringLiteral("countries.dbf")));
    EXPECT_FALSE(files.contains(QStringLiteral("Countries.DBF")));
    EXPECT_FALSE(files.contains(QStringLiteral("CaveMain.DBF")));
    // The safety generation holds the tables from before.
    EXPECT_EQ(seqNr(), QStringLiteral("03"));
    EXPECT_EQ(rows(save + QStringLiteral("03CaveMain.DBF")).find("Charlie") != std::string::npos, true);
}

TEST_F(RestoreRun, TheOldestOfFourteenIsReadBeforeTheSafetyGenerationTakesItsNumber) {
    std::map<QString, std::map<std::string, std::string>> made;
    for (int i = 1; i <= 14; ++i) {
        const QString nn = generation("Gen" + std::to_string(i), 2);
        made[nn] = liveRows();
    }
    // The numbers run to 14 and then start again at 01, so the next backup overwrites the very
    // generation that is restored below.
    ASSERT_EQ(seqNr(), QStringLiteral("14"));
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Now", 2)), "");
    const auto now = liveRows();
    winlib::ModalScript script;
    ASSERT_EQ(restore(QStringLiteral("01")), kv::RestoreResult::Restored);
    // This fails if the safety backup runs before 01 is read: 01 would then hold the "Now" rows,
    // and those would come back.
    EXPECT_EQ(liveRows(), made[QStringLiteral("01")]);
    // The safety generation took 01, with what was live before the restore.
    EXPECT_EQ(seqNr(), QStringLiteral("01"));
    EXPECT_EQ(rows(save + QStringLiteral("01CaveMain.DBF")), now.at("CAVEMAIN.DBF"));
}

// Nothing changes and no safety generation is made.
class StoppedRestore : public RestoreTest {
protected:
    // Takes the liveFiles() and the sequence number from before the attempt. Only DBF and FPT
    // bytes are compared; an unchanged number shows that no generation was added, and the loop
    // looks for staged files and the intent.
    void expectNothingChanged(const std::map<QString, QByteArray>& before, const QString& seq) {
        EXPECT_EQ(liveFiles(), before);
        EXPECT_EQ(seqNr(), seq);
        for (const QString& f : tableFolderFiles())
            EXPECT_FALSE(f.endsWith(QStringLiteral(".restore")) || f == kv::RestoreSwitch::intentName())
                << f.toStdString();
    }
};

TEST_F(StoppedRestore, AnyTableHeldOpenGives4184) {
    const QString nn = generation("Alpha");
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 3)), "");
    const auto before = liveFiles();
    std::vector<QString> held;
    // Twelve paths in all, the eight live tables and four of the generation's: a table held open
    // on either side must stop the restore.
    for (const char* t : kLiveTables) held.push_back(tables + QLatin1String(t));
    for (const char* t : {"CaveMain.DBF", "CaveImag.DBF", "Corsys.DBF", "TypeEntr.DBF"})
        held.push_back(save + nn + QLatin1String(t));
    for (const QString& path : held) {
        SCOPED_TRACE(path.toStdString());
        // Even a shared handle has to be enough. It lives for one turn of the loop, so the message
        // is checked for one held table at a time.
        xb::Table open(QFile::encodeName(path).toStdString(), {xb::OpenMode::Shared});
        ASSERT_TRUE(open.used()) << open.errorMessage();
        winlib::ModalScript script;
        EXPECT_EQ(restore(nn), kv::RestoreResult::Stopped);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4184));
        expectNothingChanged(before, nn);
    }
}

TEST_F(StoppedRestore, AnInvalidOrDamagedCopyStopsAtItsOwnMessage) {
    const QString nn = generation("Alpha");
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 3)), "");
    const auto before = liveFiles();
    struct Case {
        const char* what;
        const char* file;
        // Gets the full path of the generation's file and damages it in place.
        std::function<void(const QString&)> spoil;
        const char* says;
    };
    // The text in the last column is searched for inside the box text, so it need not be the whole
    // message. For the two damaged headers it is just the file name.
    const Case cases[] = {
        {"first byte", "CaveImag.DBF",
         [](const QString& p) {
             QFile f(p);
             // ReadWrite keeps the rest of the file; WriteOnly alone would empty it, and the case
             // would no longer be about the first byte.
             f.open(QIODevice::ReadWrite);
             f.write("\x30");
         },
         "This is no real DBF file!"},
        {"missing", "CaveDocs.DBF", [](const QString& p) { QFile::remove(p); }, "Can't find or open file!"},
        {"memo file missing", "CaveMain.FPT", [](const QString& p) { QFile::remove(p); }, "This memofile is missing!"},
        {"header cut", "CaveTopo.DBF", [](const QString& p) { QFile(p).resize(40); }, "CaveTopo.DBF"},
        {"code table header", "Corsys.DBF",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::ReadWrite);
             // A DBF header keeps its own length in bytes 8 and 9, low byte first, so 01 00 reads
             // as 1. The count of 2 is needed because a plain string would end at the zero byte.
             f.seek(8);
             f.write("\x01\x00", 2);  // a header length shorter than its fields
         },
         "Corsys.DBF"},
        {"a FIFO as a table", "CaveTopo.DBF",
         [](const QString& p) {
             // mkfifo fails on a name that exists, so the table goes first. Opening a FIFO to read
             // waits for a writer, so the restore must look at the kind of file before it opens
             // it, or this test would hang.
             QFile::remove(p);
             ::mkfifo(QFile::encodeName(p).constData(), 0644);
         },
         "This is not a plain file"},
        {"a FIFO as the memo file", "CaveMain.FPT",
         [](const QString& p) {
             QFile::remove(p);
             ::mkfifo(QFile::encodeName(p).constData(), 0644);
         },
         "This is not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = save + nn + QLatin1String(c.file);
        // Kept so that each case starts from a whole generation and shows only its own damage.
        const QByteArray kept = bytes(path);
        c.spoil(path);
        winlib::ModalScript script;
        EXPECT_EQ(restore(nn), kv::RestoreResult::Stopped);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_TRUE(script.boxes()[0].request.text.contains(QLatin1String(c.says)))
            << script.boxes()[0].request.text.toStdString();
        expectNothingChanged(before, nn);
        // Removed before it is written back: the path may be a FIFO by now, and opening that for
        // writing would wait for a reader.
        QFile::remove(path);
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::WriteOnly));
        back.write(kept);
    }
}

TEST_F(StoppedRestore, AFifoNamedAsAGenerationIsNeverOpened) {
    generation("Alpha");
    const auto before = liveFiles();
    ASSERT_EQ(::mkfifo(QFile::encodeName(save + QStringLiteral("03CaveMain.DBF")).constData(), 0644), 0);
    // A symbolic link to a good generation. It is refused like the FIFO, although the file behind
    // it would pass.
    ASSERT_TRUE(QFile::link(save + QStringLiteral("01CaveMain.DBF"), save + QStringLiteral("04CaveMain.DBF")));
    EXPECT_FALSE(kv::isGenerationFile(save, QStringLiteral("03CaveMain.DBF")));
    EXPECT_FALSE(kv::isGenerationFile(save, QStringLiteral("04CaveMain.DBF")));
    EXPECT_TRUE(kv::isGenerationFile(save, QStringLiteral("01CaveMain.DBF")));
    // A name needs exactly two digits and then CaveMain.DBF to its end: one digit, three digits, a
    // letter, a further suffix or another table are all refused.
    for (const char* name :
         {"1CaveMain.DBF", "001CaveMain.DBF", "x1CaveMain.DBF", "01CaveMain.DBF.bak", "01CaveImag.DBF"})
        EXPECT_FALSE(kv::isGenerationName(QLatin1String(name))) << name;
    EXPECT_TRUE(kv::isGenerationName(QStringLiteral("07cAvEmAiN.dBf")));
    // restoreGeneration is called directly, since restore() would add CaveMain.DBF to the name.
    // The last name carries a folder part, which must not lead out of the save folder.
    for (const char* name : {"03CaveMain.DBF", "04CaveMain.DBF", "../01CaveMain.DBF"}) {
        winlib::ModalScript script;
        EXPECT_EQ(kv::restoreGeneration(save, tables, QLatin1String(name), services()), kv::RestoreResult::Stopped);
        EXPECT_EQ(script.boxes().size(), 1u);
        expectNothingChanged(before, QStringLiteral("01"));
    }
}

TEST_F(StoppedRestore, AFailedSafetyBackupOrCopyLeavesTheLiveFilesAsTheyWere) {
    const QString nn = generation("Alpha");
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 3)), "");
    const auto before = liveFiles();
    {
        winlib::ModalScript script;
        kv::RestoreServices s = services();
        // Only the backup is replaced, so the stop can be put down to it alone.
        s.backup = [] { return false; };
        EXPECT_EQ(kv::restoreGeneration(save, tables, nn + QStringLiteral("CaveMain.DBF"), s),
                  kv::RestoreResult::Stopped);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_TRUE(script.boxes()[0].request.text.startsWith(KELTXT(1246)));
        expectNothingChanged(before, nn);
    }
    // Each staged copy in turn fails, the ones before it written already.
    for (const char* failing : {"CAVEMAIN.DBF", "CAVEMAIN.FPT", "CAVETOPO.DBF", "CorSys.dbf"}) {
        SCOPED_TRACE(failing);
        // The hook is asked with the live file's name, and false makes that copy fail. The
        // comparison minds case, so the names must be spelled as in kLiveTables; a wrong one would
        // fail nothing and the restore would go through. TearDown clears the hook.
        kv::setRestoreFault([failing](const QString& live) { return live != QLatin1String(failing); });
        winlib::ModalScript script;
        EXPECT_EQ(restore(nn), kv::RestoreResult::Stopped);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_TRUE(script.boxes()[0].request.text.startsWith(KELTXT(1246)));
        // The backup service works here, so an unchanged number means that staging has to fail
        // before the safety generation is made.
        expectNothingChanged(before, nn);
    }
}

TEST_F(RestoreRun, AGenerationOfAnOlderStructureComesBackInTheCurrentOneSilently) {
    const QString nn = generation("Alpha", 3);
    const std::string alpha = rows(save + nn + QStringLiteral("CaveMain.DBF"));
    // The generation's cave table as an older version wrote it: without CAAUTHOR.
    {
        xb::Table cur(QFile::encodeName(save + nn + QStringLiteral("CaveMain.DBF")).toStdString(),
                      {xb::OpenMode::Exclusive});
        ASSERT_TRUE(cur.used());
        std::vector<xb::FieldDesc> fields;
        for (std::size_t i = 1; i <= cur.fieldCount(); ++i)
            if (cur.fieldName(i) != "CAAUTHOR")
                fields.push_back(
                    {cur.fieldName(i), cur.fieldType(i), uint16_t(cur.fieldWidth(i)), uint8_t(cur.fieldDecimals(i))});
        // Built in Temp under another name, because the generation's own table stays open as the
        // source of the rows.
        const std::string old = QFile::encodeName(program + QStringLiteral("Temp/OLDCAVE.DBF")).toStdString();
        xb::Table::create(old, fields);
        xb::Table o(old, {xb::OpenMode::Exclusive});
        for (uint32_t r = 1; r <= cur.recCount(); ++r) {
            cur.goTo(r);
            ASSERT_TRUE(o.append());
            for (std::size_t i = 1; i <= o.fieldCount(); ++i) {
                // Looked up by name, since the positions after the dropped field have moved: were
                // CAAUTHOR field 5, the old field 6 would be the new 5.
                const std::size_t from = cur.fieldPos(o.fieldName(i));
                if (o.fieldType(i) == 'M') o.putString(i, cur.getMemo(from));
                else if (const std::string text = cur.getText(from); !xb::trimBoth(text).empty()) o.putText(i, text);
            }
        }
        // Both tables must be written out and closed before the files change places, because
        // QFile::copy reads what is on disk.
        o.commit();
        o.close();
        cur.close();
        for (const char* ext : {".DBF", ".FPT"}) {
            // QFile::copy doesn't overwrite, so the old file goes first. DBF and FPT are exchanged
            // as a pair, since the memo fields of the one point into the other.
            QFile::remove(save + nn + QStringLiteral("CaveMain") + QLatin1String(ext));
            ASSERT_TRUE(QFile::copy(program + QStringLiteral("Temp/OLDCAVE") + QLatin1String(ext),
                                    save + nn + QStringLiteral("CaveMain") + QLatin1String(ext)));
        }
    }
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 2)), "");
    winlib::ModalScript script;
    EXPECT_EQ(restore(nn), kv::RestoreResult::Restored);
    EXPECT_TRUE(script.boxes().empty()) << script.boxes()[0].request.text.toStdString();
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    // fieldPos gives 0 for a field that isn't there, so this shows that CAAUTHOR is back although
    // the generation lacked it.
    EXPECT_NE(t.fieldPos("CAAUTHOR"), 0u);
    ASSERT_TRUE(t.setIndex("CAVEMAIN")) << t.errorMessage();
    EXPECT_EQ(t.orderCount(), 24);
    ASSERT_TRUE(t.setOrder("CAVEMAINX1"));
    EXPECT_TRUE(t.seek(xb::Value::character("ALPHA2")));
    EXPECT_EQ(t.recCount(), 3u);
}

}  // namespace

namespace {

using namespace restoretest;

// The table folder on a small tmpfs of its own (mounted as root), with room for the live tables
// but not for the staged copies of a larger generation.
class RestoreOnAFullDisk : public RestoreTest {
protected:
    void TearDown() override {
        // Done before the base teardown, as a folder can't be removed while something is mounted
        // on it. The flag is set only after a successful mount, so a failed one is not unmounted.
        if (mounted) QProcess::execute(QStringLiteral("umount"), {tables});
        RestoreTest::TearDown();
    }
    bool mounted = false;
};

TEST_F(RestoreOnAFullDisk, StagingThatRunsOutOfSpaceLeavesTheLiveFilesAsTheyWere) {
    const QString nn = generation("Big", 1200, 0);
    // The cave table alone is over 1 MiB (1 << 20 bytes), far more than the 256 KiB left free
    // below, so its staged copy can't fit.
    ASSERT_GT(QFileInfo(save + nn + QStringLiteral("CaveMain.DBF")).size(), 1 << 20);
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 3)), "");
    const QString holding = program + QStringLiteral("Temp/live/");
    ASSERT_TRUE(QDir().mkpath(holding));
    qint64 total = 0;
    // A mount hides what the folder held, so the live tables wait in Temp and are copied in again
    // afterwards.
    for (const QString& f : tableFolderFiles()) {
        ASSERT_TRUE(QFile::copy(tables + f, holding + f));
        total += QFileInfo(tables + f).size();
        QFile::remove(tables + f);
    }
    // For 512000 bytes of live files this gives 500 + 256 = 756k: room for them and a little more.
    const QString size = QStringLiteral("size=%1k").arg(total / 1024 + 256);
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                          QStringLiteral("-o"), size, QStringLiteral("tmpfs"), tables}),
              0)
        << "a small tmpfs needs root";
    mounted = true;
    for (const QString& f : QDir(holding).entryList(QDir::Files)) ASSERT_TRUE(QFile::copy(holding + f, tables + f));
    const auto before = liveFiles();
    // The whole folder is listed as well, because a half-written staged copy would not show among
    // the DBF and FPT bytes.
    const QStringList files = tableFolderFiles();
    winlib::ModalScript script;
    EXPECT_EQ(restore(nn), kv::RestoreResult::Stopped);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_TRUE(script.boxes()[0].request.text.startsWith(KELTXT(1246)));
    EXPECT_EQ(liveFiles(), before);
    EXPECT_EQ(tableFolderFiles(), files);
    EXPECT_EQ(seqNr(), nn);
}

}  // namespace
