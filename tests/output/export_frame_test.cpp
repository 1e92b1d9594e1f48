// The run frame that every writer shares, and the exchange set: start failures, stops, failed
// writes, the old file kept, and the set as dbfread, Perl XBase and cmp read it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/files.h"
#include "export_caves.h"

namespace exporttest {
namespace {

using kv::output::ExportOptions;

// Each test starts with the awkward caves, their links and a converter that knows three X values;
// the servers are already open, so a test that touches the files must close them first.
class FrameTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        std::vector<Cave> c = awkwardCaves();
        // Gives the topo and document tables records too; the first cave gets one topo link, the
        // second two document links.
        c[0].topoLinks = 1;
        c[1].docLinks = 2;
        makeTables(c, kImages);
        // The answers cover both signs, and a longitude whose whole degrees are 0, where the minus
        // sign hangs on the fraction alone.
        fakeConverter({{QStringLiteral("207480"), 0, QStringLiteral("50.4669123"), QStringLiteral("4.8677345")},
                       {QStringLiteral("300000"), 0, QStringLiteral("-33.5000000"), QStringLiteral("-70.2500000")},
                       {QStringLiteral("400000"), 0, QStringLiteral("0.0000000"), QStringLiteral("-0.1234567")}});
    }
    QString out(const QString& name) const { return temp + name; }
};

// The kinds that write a single file. Exchange is missing because its destination is a folder.
constexpr ExportKind kFileKinds[] = {ExportKind::Karto, ExportKind::Pcx5, ExportKind::Csv, ExportKind::Kml,
                                     ExportKind::Gpx};

// A destination of two blanks counts as empty. The check has to come before the log is opened and
// walking is switched on.
TEST_F(FrameTest, AnEmptyDestinationGivesTextFourThousandOneHundredSixtyFourAndNothingElse) {
    for (const ExportKind k : {ExportKind::Karto, ExportKind::Pcx5, ExportKind::Exchange, ExportKind::Csv,
                               ExportKind::Kml, ExportKind::Gpx}) {
        // Boxes pile up over the runs; without this the second kind would find two texts where one
        // is expected.
        script.clear();
        EXPECT_EQ(run(k, QStringLiteral("  ")), ExportEnd::NotStarted);
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4164)});
        EXPECT_TRUE(log.empty());
        // The counter is not reset between runs, so 0 here also covers the kinds before this one.
        EXPECT_EQ(walking, 0);
    }
    // After a stop the answer depends on the kind, so both answers are pinned here.
    EXPECT_TRUE(kv::output::emptiesDestination(ExportKind::Karto, ExportEnd::Stopped));
    EXPECT_TRUE(kv::output::emptiesDestination(ExportKind::Exchange, ExportEnd::Stopped));
    EXPECT_FALSE(kv::output::emptiesDestination(ExportKind::Kml, ExportEnd::Stopped));
    EXPECT_FALSE(kv::output::emptiesDestination(ExportKind::Gpx, ExportEnd::Stopped));
    EXPECT_TRUE(kv::output::emptiesDestination(ExportKind::Gpx, ExportEnd::Complete));
    EXPECT_FALSE(kv::output::emptiesDestination(ExportKind::Csv, ExportEnd::Failed));
    EXPECT_FALSE(kv::output::emptiesDestination(ExportKind::Csv, ExportEnd::NotStarted));
}

TEST_F(FrameTest, AMissingCoordinateSystemTableEndsTheRunBeforeTheFile) {
    closeServers();
    QFile::remove(dbf + QStringLiteral("CorSys.dbf"));
    // The four servers open without CorSys, so the failure below comes from the run itself.
    openServers();
    for (const ExportKind k : {ExportKind::Karto, ExportKind::Pcx5, ExportKind::Kml, ExportKind::Gpx}) {
        script.clear();
        EXPECT_EQ(run(k, out(QStringLiteral("x.out"))), ExportEnd::NotStarted);
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Error description: \r\nCan't open a file!CORSYSSRV.DBF")});
        EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("x.out"))));
        EXPECT_TRUE(log.empty());
    }
    script.clear();
    // The CSV export does not need the coordinate system table and runs to its end, which is why
    // it is not in the loop above.
    EXPECT_EQ(run(ExportKind::Csv, out(QStringLiteral("x.CSV"))), ExportEnd::Complete);
}

TEST_F(FrameTest, AFileThatCannotBeMadeGivesTheSystemsTextAndNoLog) {
    // A folder that is not there (the tests run as root, for whom no folder is read-only).
    for (const ExportKind k : kFileKinds) {
        script.clear();
        // Stands for a user's own setting, which must still be there after a run that fails at its
        // start. The setting is shared by the process, hence the point put back after the loop.
        xb::settings().decimalSeparator = ',';
        EXPECT_EQ(run(k, temp + QStringLiteral("no/such/x.out")), ExportEnd::NotStarted);
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_TRUE(boxTexts()[0].startsWith(KELTXT(4165))) << boxTexts()[0].toStdString();
        // The box must hold more than text 4165 alone, because the system's reason follows it.
        EXPECT_GT(boxTexts()[0].size(), KELTXT(4165).size());
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(xb::settings().decimalSeparator, ',');
    }
    xb::settings().decimalSeparator = '.';
}

TEST_F(FrameTest, AStopAfterSomeCavesLeavesACompleteFileOfThoseCaves) {
    struct Case {
        ExportKind kind;
        const char* name;
        // The bytes the file must end with. For KML and GPX that is the closing tag, which shows
        // that a stop still writes the end of the file.
        QByteArray tail;
    };
    for (const Case& c : {Case{ExportKind::Karto, "s.TAB", "PTTOPO\r\n"}, Case{ExportKind::Csv, "s.CSV", "\"\"\r\n"},
                          Case{ExportKind::Pcx5, "s.WPT", "00179\r\n"}, Case{ExportKind::Kml, "s.KML", "</kml>\r\n"},
                          Case{ExportKind::Gpx, "s.GPX", "</gpx>\r\n"}}) {
        SCOPED_TRACE(c.name);
        // Lets the first cave through and stops before the second. Each run opens a new log, so
        // the count starts afresh for each kind.
        stopBefore = 2;
        // Neither a point nor a comma, so a run that put back a fixed separator instead of the
        // earlier one would be noticed.
        xb::settings().decimalSeparator = ';';
        EXPECT_EQ(run(c.kind, out(QLatin1String(c.name))), ExportEnd::Stopped);
        EXPECT_EQ(xb::settings().decimalSeparator, ';');
        EXPECT_EQ(log.size(), 1u);  // the first cave only: no summary, no end line
        EXPECT_FALSE(finished);
        EXPECT_FALSE(walkingNow);
        const QByteArray file = bytes(out(QLatin1String(c.name)));
        EXPECT_TRUE(file.endsWith(c.tail)) << file.right(40).toStdString();
        if (c.kind == ExportKind::Kml || c.kind == ExportKind::Gpx) {
            // xmllint fails on a file that is not well formed, so a missing closing tag anywhere
            // shows up here.
            EXPECT_TRUE(peer(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out(QLatin1String(c.name))}));
        }
        if (c.kind == ExportKind::Karto) {
            // One cave is one line and there is no heading line, so the whole file has a single
            // line end.
            EXPECT_EQ(file.count("\r\n"), 1);
        }
    }
    xb::settings().decimalSeparator = '.';
}

// A full disk: the small file system of a private mount namespace.
TEST_F(FrameTest, AFullDiskGivesTheErrorLineAndBoxAndKeepsTheOldFile) {
    const QString small = folder.path() + QStringLiteral("/small");
    QDir().mkpath(small);
    // Caves with long memos, so the CSV outgrows the file system.
    for (int i = 0; i < 5; ++i) {
        caves->GOTO(i + 1);
        // Five memos of 60,000 characters make about 300,000 bytes, more than twice the 131,072
        // bytes of the 128k file system below.
        caves->FIELDPUT(QStringLiteral("CAREMARK"), QString(60000, u'r'));
        caves->COMMIT();
    }
    const QByteArray old = "the old file\r\n";
    // The mount lives only as long as the shell's namespace, so the file and the folder listing
    // are copied out beside the mount point before the shell ends. The child's exit code is saved
    // at once, because cat and ls would overwrite it. The 3 is the export kind as a number. This
    // local script hides the fixture member of the same name.
    const QString script =
        QStringLiteral(
            "mount -t tmpfs -o size=128k tmpfs '%1' && printf 'the old file\\r\\n' > '%1/full.CSV' && "
            "'%2' --kv-child export-run '%3' 3 '%1/full.CSV'; rc=$?; cat '%1/full.CSV' > '%1.copy'; "
            "ls -a '%1' > '%1.list'; exit $rc")
            .arg(small, QCoreApplication::applicationFilePath(), folder.path());
    // The child process opens the same tables, so this process lets go of them first, with the
    // long memos already committed.
    closeServers();
    const auto result =
        peer(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    ASSERT_TRUE(result);
    const QStringList lines = QString::fromUtf8(*result).split(u'\n', Qt::SkipEmptyParts);
    // The child prints one line each for the end, the box and the last error.
    ASSERT_EQ(lines.size(), 3) << result->toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("end 3"));  // Failed
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("box ") + KELTXT(4165))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("No space left on device"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("last error ") + KELTXT(4165))) << lines[2].toStdString();
    EXPECT_EQ(bytes(small + QStringLiteral(".copy")), old);
    // The old file is the only entry, so the failed run has removed whatever it had written beside
    // it.
    EXPECT_EQ(bytes(small + QStringLiteral(".list")), QByteArray(".\n..\nfull.CSV\n"));
}

// ---- the exchange set
const QStringList kSetFiles{
    QStringLiteral("KVCaveMain.DBF"),  QStringLiteral("KVCaveMain.FPT"), QStringLiteral("KVCaveImag.DBF"),
    QStringLiteral("KVCaveTopo.DBF"),  QStringLiteral("KVCaveDocs.DBF"), QStringLiteral("KVPerspect.DBF"),
    QStringLiteral("KVCOUNTRIES.DBF"), QStringLiteral("KVCORSYS.DBF"),   QStringLiteral("KVTypeEntr.DBF")};

// Every table of the set against its live table, as dbfread reads both: the definitions, and every
// record (the cave table's selected ones, the link tables' records of those caves) field by field.
const char* kCompareScript = R"(
import sys, dbfread
live, out, keys = sys.argv[1], sys.argv[2], [int(k) for k in sys.argv[3].split(',')]
def read(path, **kw):
    t = dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict', **kw)
    return [(f.name, f.type, f.length, f.decimal_count) for f in t.fields], list(t)
pairs = [('CAVEMAIN', 'KVCaveMain', 'CAINTKEY'), ('CAVEIMAG', 'KVCaveImag', 'IMINTKEY'),
         ('CAVETOPO', 'KVCaveTopo', 'TPINTKEY'), ('CAVEDOCS', 'KVCaveDocs', 'DCINTKEY')]
for l, o, key in pairs:
    lf, lr = read(live + '/' + l + '.DBF')
    of, orr = read(out + '/' + o + '.DBF')
    assert lf == of, (l, lf, of)
    want = [r for k in keys for r in lr if r[key] == k]
    assert [dict(r) for r in want] == [dict(r) for r in orr], (l, want, orr)
    print(o, len(orr))
)";

TEST_F(FrameTest, TheExchangeSetHoldsTheSelectedCavesTheirLinksAndTheCodeTables) {
    // The selection runs against the record order, and both set and log must follow the selection.
    // The log numbers the caves by their place in the walk, so its cave 1 is record 2.
    rows = {2, 1};
    const QString set = temp + QStringLiteral("Set/");
    ASSERT_EQ(run(ExportKind::Exchange, set), ExportEnd::Complete);
    // Hidden entries and folders are listed too, as the staging folder's name starts with a dot
    // and would otherwise be missed.
    QStringList files = QDir(set).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList want = kSetFiles;
    files.sort();
    want.sort();
    EXPECT_EQ(files, want);  // no index file, no staging folder
    EXPECT_EQ(logCaption, KELTXT(4160));
    EXPECT_EQ(logName, QStringLiteral("KVExport.log"));
    EXPECT_EQ(logTexts(),
              (QStringList{KELTXT(4161), QStringLiteral("CAVE: 1  /Sans num\u00e9ro/"),
                           QStringLiteral("   :....Docslink: link1.txt"), QStringLiteral("   :....Docslink: link2.txt"),
                           QStringLiteral("   "), QStringLiteral("CAVE: 2  A.12/Grotte \"du\" Loup; <&|>/Namur"),
                           QStringLiteral("   :....Imagelink: ..\\Images\\Pic1.JPG"),
                           QStringLiteral("   :....Imagelink: C:\\Photos\\X.jpg"),
                           QStringLiteral("   :....Topolink: link1.txt"), QStringLiteral("   "),
                           KELTXT(4162) + QStringLiteral("2"), KELTXT(4163),
                           QStringLiteral("Logging finished!  Time: 14:05:09 20261227")}));
    EXPECT_TRUE(finished);
    closeServers();
    // The keys are given in the order of rows, because the script collects the expected records
    // key by key and compares the lists in order.
    const auto dbfread =
        peer(python3(), {QStringLiteral("-c"), QLatin1String(kCompareScript), dbf, set, QStringLiteral("2,1")});
    ASSERT_TRUE(dbfread);
    // Both image links and the topo link belong to record 1, both document links to record 2.
    EXPECT_EQ(*dbfread, QByteArray("KVCaveMain 2\nKVCaveImag 2\nKVCaveTopo 1\nKVCaveDocs 2\n"));
    // A second reader with its own code checks the header. XBase counts records from 0, so
    // last_record is 1 for two records and 1 is added before printing.
    const auto perl = peer(QStringLiteral("/usr/bin/perl"),
                           {QStringLiteral("-MXBase"), QStringLiteral("-e"),
                            QStringLiteral("for (@ARGV) { my $t = XBase->new($_) or die XBase->errstr; "
                                           "print $t->last_record + 1, ' ', join(',', $t->field_names), \"\\n\"; "
                                           "my @r = $t->get_record(0); print scalar(@r), \"\\n\"; }"),
                            set + QStringLiteral("KVCaveMain.DBF")});
    ASSERT_TRUE(perl);
    EXPECT_TRUE(perl->startsWith("2 CAINTKEY,CANAME,CANAMESYN,CANUMBER,")) << perl->toStdString();
    EXPECT_TRUE(perl->endsWith("\n55\n")) << perl->toStdString();  // the deleted flag and 54 fields
    // The code tables do not depend on the selection and must match their live tables byte for
    // byte, header included.
    for (const auto& [live, copy] : {std::pair{"PERSPECT.DBF", "KVPerspect.DBF"},
                                     {"COUNTRIES.DBF", "KVCOUNTRIES.DBF"},
                                     {"CORSYS.DBF", "KVCORSYS.DBF"},
                                     {"TYPEENTR.DBF", "KVTypeEntr.DBF"}}) {
        // cmp takes a name literally, while CORSYS.DBF was created as CorSys.dbf, so the spelling
        // on disk has to be found first.
        QString l = kv::nativePath(dbf + QLatin1String(live));
        EXPECT_TRUE(peer(QStringLiteral("cmp"), {l, set + QLatin1String(copy)})) << live;
    }
}

// Numbers and logicals as another writer may store them reach the set as a put stores them, a
// deleted cave's copy is not deleted, every other byte of a record is copied as stored.
TEST_F(FrameTest, TheExchangeSetStoresValuesAsAPutStoresThem) {
    closeServers();
    const QString live = kv::nativePath(dbf + QStringLiteral("CAVEMAIN.DBF"));
    std::vector<xb::FieldDesc> fields;
    {
        xb::Table t(QFile::encodeName(live).toStdString());
        ASSERT_TRUE(t.used());
        fields = t.layout().fields();
    }
    // Gives a field's place within a record, where byte 0 is the deleted flag. An unknown name
    // fails the test and gives 0.
    const auto offset = [&](const char* name) {
        for (const xb::FieldDesc& f : fields)
            if (f.name == name) return int(f.offset);
        ADD_FAILURE() << name;
        return 0;
    };
    QFile f(live);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    // A DBF header holds its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
    // low byte first: 1 and 2 would mean 1 + 2 * 256 = 513. The uchar casts keep bytes above 127
    // from turning negative.
    const int header = uchar(b[8]) | uchar(b[9]) << 8, length = uchar(b[10]) | uchar(b[11]) << 8;
    // Each new text is exactly as wide as the piece it replaces, 8 or 12 bytes, so nothing after
    // it moves.
    b.replace(header + offset("CADEV"), 8, "1250.5  ");  // left-aligned
    b[header + offset("CACONFID")] = 'Y';
    b.replace(header + offset("CAXCOORD"), 12, "0207.4800000");  // a leading zero
    // Record 2 starts one record length after the header, and a star in its first byte marks it as
    // deleted.
    b[header + length] = '*';  // cave 2
    ASSERT_TRUE(f.seek(0) && f.write(b) == b.size());
    f.close();
    // Opened only after the file is rewritten, so that the export reads the changed bytes.
    openServers();
    rows = {1, 2};
    const QString set = temp + QStringLiteral("Set/");
    ASSERT_EQ(run(ExportKind::Exchange, set), ExportEnd::Complete);
    closeServers();
    xb::Table source(QFile::encodeName(live).toStdString());
    xb::Table copy(QFile::encodeName(set + QStringLiteral("KVCaveMain.DBF")).toStdString());
    ASSERT_TRUE(source.used() && copy.used());
    ASSERT_EQ(copy.recCount(), 2u);
    std::string from, to;
    for (const uint32_t r : {1u, 2u}) {
        ASSERT_TRUE(source.readRecord(r, from) && copy.readRecord(r, to));
        // Record 2 is deleted in the live table, yet its copy must carry the blank flag of a live
        // record.
        EXPECT_EQ(to[0], ' ') << r;
        for (const xb::FieldDesc& d : fields) {
            // A memo field holds a block number in its own table's memo file, so it may differ
            // between the two tables.
            if (d.type == 'M') continue;
            std::string want = from.substr(d.offset, d.width);
            // A put aligns numbers to the right and writes them with the field's decimals: "1250.5
            // " becomes "  1250.5", and "0207.4800000" loses its leading zero and three decimals
            // and is filled up to 12 places. A logical Y is stored as T.
            if (r == 1 && d.name == "CADEV") want = "  1250.5";
            if (r == 1 && d.name == "CACONFID") want = "T";
            if (r == 1 && d.name == "CAXCOORD") want = "    207.4800";
            EXPECT_EQ(to.substr(d.offset, d.width), want) << r << ' ' << d.name;
        }
    }
}

TEST_F(FrameTest, AnExchangeSetReplacesTheOldSetAndAKilledRunsStagingFolder) {
    const QString set = temp + QStringLiteral("Set/");
    ASSERT_EQ(run(ExportKind::Exchange, set), ExportEnd::Complete);
    // What a killed run leaves: an incomplete staging folder, and an index file of an older set.
    folder.write(QStringLiteral("Temp/Set/.KVExchange-part/KVCaveMain.DBF"), "half");
    folder.write(QStringLiteral("Temp/Set/KVCAVEMAIN.CDX"), "old index");
    // Not a name of the set, so the export must leave it alone, while the old index above has to
    // go because it would not fit the new table.
    folder.write(QStringLiteral("Temp/Set/other.txt"), "stays");
    // One cave where the first set held them all, so a record count of 1 shows that the table was
    // replaced and not added to.
    rows = {3};
    ASSERT_EQ(run(ExportKind::Exchange, set), ExportEnd::Complete);
    QStringList files = QDir(set).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList want = kSetFiles + QStringList{QStringLiteral("other.txt")};
    files.sort();
    want.sort();
    EXPECT_EQ(files, want);
    xb::Table t(QFile::encodeName(set + QStringLiteral("KVCaveMain.DBF")).toStdString());
    ASSERT_TRUE(t.used());
    EXPECT_EQ(t.recCount(), 1u);
    t.goTop();
    EXPECT_EQ(t.getText("CANUMBER"), "1234567890");
}

TEST_F(FrameTest, ADeletedLinkStaysOutOfTheExchangeSetWithSetDeletedOnAndOff) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        // Set before the servers are opened, so that they work under it from the start.
        const xb::SettingGuard deleted(xb::settings().deletedHidden, hidden);
        // The first pass replaces the servers that SetUp opened; the second needs new ones because
        // the first closed them.
        openServers();
        xb::Table& t = images->table();
        // Goes by record number, which must still reach the record in the second pass, when it is
        // already deleted and deleted records are hidden.
        ASSERT_TRUE(t.goTo(2));  // cave 2's second image link
        t.deleteRecord();
        t.commit();
        const QString set = temp + QStringLiteral("Set/");
        ASSERT_EQ(run(ExportKind::Exchange, set), ExportEnd::Complete);
        EXPECT_FALSE(logTexts().contains(QStringLiteral("   :....Imagelink: C:\\Photos\\X.jpg")));
        EXPECT_TRUE(logTexts().contains(QStringLiteral("   :....Imagelink: ..\\Images\\Pic1.JPG")));
        closeServers();
        xb::Table out(QFile::encodeName(set + QStringLiteral("KVCaveImag.DBF")).toStdString());
        ASSERT_TRUE(out.used());
        // One of the two image links is left. The count takes in deleted records too, so the link
        // must be absent and not just flagged.
        EXPECT_EQ(out.recCount(), 1u);
    }
}

TEST_F(FrameTest, AStoppedExchangeSetHoldsTheCavesBeforeTheStopWithTheirLinks) {
    stopBefore = 2;
    const QString set = temp + QStringLiteral("Set/");
    ASSERT_EQ(run(ExportKind::Exchange, set), ExportEnd::Stopped);
    EXPECT_FALSE(finished);
    xb::Table t(QFile::encodeName(set + QStringLiteral("KVCaveImag.DBF")).toStdString());
    ASSERT_TRUE(t.used());
    // Both image links belong to the first cave, the only one walked before the stop.
    EXPECT_EQ(t.recCount(), 2u);
    // A stop still moves the set into place and clears the staging folder away.
    EXPECT_FALSE(QFileInfo::exists(kv::output::exchangeStagingFolder(set)));
}

TEST_F(FrameTest, AnExchangeSetThatCannotBeMadeGivesFourThousandOneHundredFiftyNine) {
    // The name is compared without regard to case, since its spelling on disk may differ from the
    // one given here.
    for (const QString& e : QDir(dbf).entryList({QStringLiteral("*")}, QDir::Files))
        if (e.compare(QStringLiteral("PERSPECT.DBF"), Qt::CaseInsensitive) == 0) QFile::remove(dbf + e);
    const QString set = temp + QStringLiteral("Set/");
    EXPECT_EQ(run(ExportKind::Exchange, set), ExportEnd::NotStarted);
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4159)});
    EXPECT_TRUE(log.empty());
    // Also holds when the folder was never made, as the listing of a missing folder is empty.
    EXPECT_TRUE(QDir(set).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace exporttest
