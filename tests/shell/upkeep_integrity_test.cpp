// The integrity test on damaged tables written by python3-dbf and damaged byte by byte, each case
// read back by our engine, python3-dbfread and Perl XBase.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>
#include <map>
#include <set>
#include <string>

#include "common/settings.h"
#include "shell/upkeep_integrity.h"
#include "ui/logwindow.h"
#include "upkeep_support.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace {

using kv::upkeep::TestResult;

// `--kv-child kv-hold-table PATH`: holds the table open (shared) until its input ends.
int holdTable(int argc, char** argv) {
    // The exit codes tell the two failures apart: 2 for a wrong argument count, 1 for a table that
    // would not open. In both cases "go" is never printed, so the parent's check for that word
    // fails.
    if (argc != 2) return 2;
    xb::Table t(argv[1], {xb::OpenMode::Shared});
    if (!t.used()) return 1;
    // std::endl flushes. Without that, "go" could stay in the buffer of the pipe while this
    // process blocks below, and the parent would wait out its 30 seconds.
    std::cout << "go" << std::endl;
    std::string line;
    // Blocks until the parent closes its write channel. The table stays open exactly that long,
    // since it is a local of this function.
    std::getline(std::cin, line);
    return 0;
}
// An object at namespace scope, so it is constructed at program start, also in the child process
// that the "locked" case starts from this same executable.
const kvtest::ChildCommand kHoldChild("kv-hold-table", holdTable);

// The fixtures, made once for the whole program.
QString fixtures() {
    // Static, so the folder outlives the single test and is removed when the program ends.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(KV_FIXTURES_DIR "/upkeep/make_damaged.py"), dir.path()});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Set even after a failed expectation, because EXPECT does not leave the function. The
        // script therefore runs once at most, and ASSERT is no choice here, as it needs a function
        // that returns void.
        made = true;
    }
    return dir.path() + u'/';
}

// Reads an unsigned little-endian number, starting with its highest byte: the bytes 0C 00 00 00
// give 12, and 61 01 give 0x0161 = 353. The cast keeps bytes from 80 up from being sign-extended.
// The caller must make sure that at + width lies within the array.
quint32 le(const QByteArray& b, int at, int width) {
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

QString escaped(QString s) {
    // The backslash has to come first. Done last, it would double the backslashes that the other
    // two replacements put in, and a line feed would no longer read as a single \n.
    return s.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
}

// The canonical lines of the fixture table as its records were written: record 3 deleted, the
// listed memo fields blank.
QString expectedRows(int records, const std::set<std::pair<int, QString>>& blank) {
    // Deleted records are collected apart and appended at the end, so the line of record 3 comes
    // after that of the last live record.
    QString live, deleted;
    for (int r = 1; r <= records; ++r) {
        const QString a =
            blank.count({r, QStringLiteral("TEXT1")}) ? QString() : QStringLiteral("memo %1 a, café").arg(r);
        const QString b =
            blank.count({r, QStringLiteral("TEXT2")}) ? QString() : QStringLiteral("memo %1 b\r\nsecond line").arg(r);
        // The two texts go in through one arg call, so a percent sign with a digit in the first
        // could not be taken for a place marker. Record 5 gives r5, 5, "memo 5 a, café" and "memo
        // 5 b\r\nsecond line", with tabs between them and the line break written as escapes.
        const QString line = QStringLiteral("r%1\t%1\t%2\t%3\n").arg(r).arg(escaped(a), escaped(b));
        if (r == 3) deleted += QStringLiteral("*\t") + line;
        else live += QStringLiteral(" \t") + line;
    }
    return live + deleted;
}

class UpkeepIntegrity : public upkeeptest::UpkeepTest {
protected:
    QString table() const { return tables + QStringLiteral("T.DBF"); }
    // Both old files go first: QFile::copy does not overwrite, and a fixture that lacks one of the
    // files must not inherit it from the case before. A failed ASSERT leaves only this helper, not
    // the calling test.
    void install(const QString& fixture) {
        for (const QString& ext : {QStringLiteral("DBF"), QStringLiteral("FPT")}) {
            QFile::remove(tables + QStringLiteral("T.") + ext);
            const QString from = fixtures() + fixture + QStringLiteral("/T.") + ext;
            if (QFile::exists(from)) {
                ASSERT_TRUE(QFile::copy(from, tables + QStringLiteral("T.") + ext));
            }
        }
    }
    QString seqNr() { return ini().readString(kv::ini::kDefault, kv::ini::kFileTempBackUpSeqNr); }
};

// Each case runs through the same loop body and leaves it at one of three points. NotTested stops
// after checking that nothing was changed, Sound stops after the layout and peer checks, and
// Repaired goes on to the safety copy and the closing message.
TEST_F(UpkeepIntegrity, DamagedTablesAreRepairedAndReadByThePeers) {
    // 13 fields TEXT1 and 12 fields TEXT2 make 25 spots. Of the 14 records in that case, record 13
    // keeps its TEXT2 and record 14 keeps both memos, so the repair must not blank more than it
    // has to.
    const auto spots25 = [] {
        std::set<std::pair<int, QString>> s;
        for (int r = 1; r <= 13; ++r) s.insert({r, QStringLiteral("TEXT1")});
        for (int r = 1; r <= 12; ++r) s.insert({r, QStringLiteral("TEXT2")});
        return s;
    }();
    struct Case {
        const char* fixture;
        TestResult result;
        int records;  // whole records afterwards (the fixture's first ones, byte for byte)
        // The memo fields expected to be blanked, as record number and field name. The size of the
        // set also gives the expected number of warnings and the figure in the closing message.
        std::set<std::pair<int, QString>> blank;
        int errorBoxes;
    } cases[] = {
        {"sound", TestResult::Sound, 12, {}, 0},
        {"count_low", TestResult::Repaired, 12, {}, 0},
        {"count_high", TestResult::Repaired, 10, {}, 0},
        {"no_eof", TestResult::Sound, 12, {}, 0},
        {"half_record", TestResult::Repaired, 12, {}, 0},
        {"bad_fpt", TestResult::Repaired, 12, {}, 0},
        {"two_bad_memos", TestResult::Repaired, 12, {{5, QStringLiteral("TEXT1")}, {5, QStringLiteral("TEXT2")}}, 0},
        {"bad_memos_25", TestResult::Repaired, 14, spots25, 0},
        {"reclen0", TestResult::NotTested, 0, {}, 1},
        {"short_file", TestResult::NotTested, 0, {}, 1},
        {"overflow", TestResult::NotTested, 0, {}, 1},
        {"bad_version", TestResult::NotTested, 0, {}, 1},
        {"no_fpt", TestResult::NotTested, 0, {}, 1},
        {"locked", TestResult::NotTested, 0, {}, 1},
        {"missing", TestResult::NotTested, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        install(QString::fromLatin1(c.fixture));
        // An unreadable file gives an empty array, so for an absent file the later comparison with
        // the state before means that none was created.
        const QByteArray beforeDbf = bytes(table()), beforeFpt = bytes(tables + QStringLiteral("T.FPT"));
        // Written anew for each case, because a run that makes a safety copy moves the number on.
        // From 04 the next is 05, which the name of the copy below relies on.
        ini().writeString(kv::ini::kDefault, kv::ini::kFileTempBackUpSeqNr, QStringLiteral("04"));
        QProcess holder;
        // Wrapped in QByteArray to compare the characters; two plain char pointers would be
        // compared as addresses.
        if (QByteArray(c.fixture) == "locked") {
            holder.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--kv-child"), QStringLiteral("kv-hold-table"), table()});
            // The test must not begin before the child reports that it has the table open, or the
            // table could still be free.
            ASSERT_TRUE(holder.waitForReadyRead(30000));
            ASSERT_EQ(holder.readLine().trimmed(), "go");
        }
        winlib::ModalScript script;
        const TestResult result = kv::upkeep::testTable(nullptr, table());
        // Only the "locked" case has started a process. It is ended here, before the table is read
        // again and before the next case replaces the files.
        if (holder.state() != QProcess::NotRunning) {
            holder.closeWriteChannel();
            holder.waitForFinished(30000);
        }
        EXPECT_EQ(int(result), int(c.result));
        int errors = 0, warnings = 0;
        for (const auto& b : script.boxes()) {
            errors += b.request.icon == winlib::BoxIcon::Error;
            warnings += b.request.icon == winlib::BoxIcon::Warning;
        }
        EXPECT_EQ(errors, c.errorBoxes);
        // One warning for each unreadable memo, but ten at most: 2 spots give 2, 25 give 10. The
        // closing message of a repair is counted neither here nor among the errors.
        EXPECT_EQ(warnings, std::min<int>(int(c.blank.size()), 10));

        const QString copy = temp + QStringLiteral("05T.DBF");
        if (c.result == TestResult::NotTested) {
            EXPECT_EQ(bytes(table()), beforeDbf) << "nothing changed";
            EXPECT_EQ(bytes(tables + QStringLiteral("T.FPT")), beforeFpt);
            EXPECT_EQ(seqNr(), QStringLiteral("04")) << "no number taken";
            EXPECT_FALSE(QFile::exists(copy));
            if (QByteArray(c.fixture) == "locked" || QByteArray(c.fixture) == "missing") {
                EXPECT_TRUE(script.boxes().front().request.text.contains(KELTXT(4094)))
                    << qPrintable(script.boxes().front().request.text);
            }
            continue;
        }
        EXPECT_EQ(seqNr(), QStringLiteral("05"));
        const QByteArray after = bytes(table());
        const quint32 count = le(after, 4, 4), hdr = le(after, 8, 2), rec = le(after, 10, 2);
        EXPECT_EQ(count, quint32(c.records));
        // Header, whole records and one end mark, with nothing after it. This is checked for Sound
        // as well as Repaired tables, so "no_eof" has to satisfy it too.
        EXPECT_EQ(quint32(after.size()), hdr + rec * count + 1);
        EXPECT_EQ(after.back(), '\x1A');
        EXPECT_EQ(after.left(4), beforeDbf.left(4)) << "version and update date kept";
        // Together with the line above, this leaves bytes 4 to 7, the record count, as the only
        // part of the header that may differ.
        EXPECT_EQ(after.mid(8, hdr - 8), beforeDbf.mid(8, hdr - 8)) << "the rest of the header kept";
        // Kept records byte for byte, but for the blanked memo pointers.
        const QString expected = expectedRows(c.records, c.blank);
        for (int r = 1; r <= c.records; ++r) {
            QByteArray was = beforeDbf.mid(int(hdr + (r - 1) * rec), int(rec)),
                       now = after.mid(int(hdr + (r - 1) * rec), int(rec));
            // Offsets count from the deletion flag at byte 0, so TEXT1 takes bytes 15 to 24 and
            // TEXT2 bytes 25 to 34. Blanking both sides takes the pointer out of the comparison;
            // that the memo really is empty is shown by the rows of the peers below.
            if (c.blank.count({r, QStringLiteral("TEXT1")}))
                was.replace(15, 10, QByteArray(10, ' ')), now.replace(15, 10, QByteArray(10, ' '));
            if (c.blank.count({r, QStringLiteral("TEXT2")}))
                was.replace(25, 10, QByteArray(10, ' ')), now.replace(25, 10, QByteArray(10, ' '));
            EXPECT_EQ(now, was) << "record " << r;
        }
        EXPECT_EQ(dbfread(table()), expected);
        EXPECT_EQ(perlXBase(table()), expected);
        if (c.result == TestResult::Sound) {
            EXPECT_TRUE(script.boxes().empty());
            EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty()) << "the safety copy is erased";
            continue;
        }
        // Equal to the bytes before the test, damage included, so the copy must be taken before
        // the first repair is written.
        EXPECT_EQ(bytes(copy), beforeDbf) << "the safety copy is the table as found";
        EXPECT_EQ(bytes(temp + QStringLiteral("05T.FPT")), beforeFpt);
        ASSERT_FALSE(script.boxes().empty());
        const auto& last = script.boxes().back().request;
        EXPECT_EQ(last.caption, KELTXT(3546));
        // With "two_bad_memos" the figure between the two texts is 2, and the path of the copy
        // ends the message.
        if (c.blank.empty()) EXPECT_EQ(last.text, KELTXT(3551) + copy);
        else
            EXPECT_EQ(last.text,
                      KELTXT(3552) + QStringLiteral("\r\n") + QString::number(c.blank.size()) + KELTXT(3553) + copy);
        // Each case takes number 05 again, so a copy left behind would break the check for an
        // empty folder in a Sound case and the check for no copy in a NotTested one.
        for (const QString& f : QDir(temp).entryList(QDir::Files)) QFile::remove(temp + f);
    }
}

TEST_F(UpkeepIntegrity, UnreadableMemosPastTenGoToTheLogWindow) {
    install(QStringLiteral("bad_memos_25"));
    winlib::ModalScript script;
    EXPECT_EQ(kv::upkeep::testTable(nullptr, table()), TestResult::Repaired);
    // Ten warnings and the closing message; the other 15 of the 25 unreadable memos go to the log.
    ASSERT_EQ(script.boxes().size(), 11u);
    EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(3549));
    EXPECT_EQ(script.boxes()[0].request.text,
              QStringLiteral(" RecordNo: 1 - ") + KELTXT(3550) + QStringLiteral("TEXT1"));
    LOGWINDOW* log = kv::upkeep::lastMemoLog();
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isClosed()) << "it stays for the user to read and save";
    EXPECT_FALSE(log->LCONFIRM);
    EXPECT_EQ(log->lineCount(), 1 + 15 + 1) << "the table, fifteen error lines, the count";
    EXPECT_EQ(log->CMESSAGE(), KELTXT(4113));
    // A later sound table, the log still open: no line of it, no copy named that is not there.
    const QString sound = tables + QStringLiteral("SOUND.DBF");
    ASSERT_TRUE(QFile::copy(fixtures() + QStringLiteral("sound/T.DBF"), sound));
    ASSERT_TRUE(QFile::copy(fixtures() + QStringLiteral("sound/T.FPT"), tables + QStringLiteral("SOUND.FPT")));
    EXPECT_EQ(kv::upkeep::testTable(nullptr, sound), TestResult::Sound);
    EXPECT_EQ(log->lineCount(), 1 + 15 + 1) << "the log of the first table only";
    log->close();
}

TEST_F(UpkeepIntegrity, AFailedSafetyCopyChangesNothing) {
    install(QStringLiteral("count_low"));
    const QByteArray before = bytes(table());
    QDir(temp).removeRecursively();
    // The trailing slash is cut off, so the file takes the very name of the folder just removed
    // and no copy can be created beneath it.
    QFile blocker(temp.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the temporary folder should be
    blocker.close();
    winlib::ModalScript script;
    EXPECT_EQ(kv::upkeep::testTable(nullptr, table()), TestResult::NotTested);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Error);
    EXPECT_EQ(bytes(table()), before);
    EXPECT_EQ(seqNr(), QStringLiteral("01")) << "the number was taken all the same";
}

// The cases fit one rule: the trimmed text must be a whole number, and its successor is used if it
// lies between 1 and wrap - 1, padded to two digits. Otherwise counting restarts at 01, so with
// wrap 15 the number 13 gives 14, but 14 and 99 give 01.
TEST_F(UpkeepIntegrity, SequenceNumbersAreParsedStrictly) {
    struct Case {
        const char* stored;
        int wrap;
        const char* next;
    } cases[] = {{"", 10, "01"},   {"09", 10, "01"},  {"abc", 10, "01"},  {"3x", 10, "01"}, {"03", 10, "04"},
                 {"8", 10, "09"},  {"-2", 10, "01"},  {"13", 15, "14"},   {"14", 15, "01"}, {"07", 15, "08"},
                 {"99", 15, "01"}, {"abc", 15, "01"}, {" 05 ", 15, "06"}, {"00", 15, "01"}};
    for (const Case& c : cases)
        EXPECT_EQ(kv::upkeep::nextSequenceNumber(QString::fromLatin1(c.stored), c.wrap), QString::fromLatin1(c.next))
            << c.stored << " wrap " << c.wrap;
}

TEST_F(UpkeepIntegrity, AllEightTablesAreTestedAndOnlyAllSoundIsSound) {
    const char* names[] = {"CAVEMAIN",  "CAVETOPO", "CAVEIMAG", "CAVEDOCS",
                           "COUNTRIES", "PERSPECT", "TYPEENTR", "CORSYS"};
    for (const char* n : names)
        for (const QString& ext : {QStringLiteral(".DBF"), QStringLiteral(".FPT")}) {
            const QString from = fixtures() + QStringLiteral("sound/T") + ext;
            ASSERT_TRUE(QFile::copy(from, tables + QLatin1String(n) + ext));
        }
    ini().writeString(kv::ini::kDefault, kv::ini::kFileTempBackUpSeqNr, QStringLiteral("05"));
    {
        winlib::ModalScript script;
        // Preset to the opposite of the expected value, here and below, so the check fails if the
        // function does not write it.
        bool allSound = false;
        EXPECT_FALSE(kv::upkeep::testAllFilesCorruption(nullptr, &allSound));
        EXPECT_TRUE(allSound);
        EXPECT_TRUE(script.boxes().empty());
        // From 05 the eight tables take 06, 07, 08, 09, 01, 02, 03 and 04.
        EXPECT_EQ(seqNr(), QStringLiteral("04")) << "eight numbers, 09 followed by 01";
    }
    QFile::remove(tables + QStringLiteral("COUNTRIES.DBF"));
    ASSERT_TRUE(QFile::copy(fixtures() + QStringLiteral("count_low/T.DBF"), tables + QStringLiteral("COUNTRIES.DBF")));
    {
        winlib::ModalScript script;
        bool allSound = true;
        EXPECT_TRUE(kv::upkeep::testAllFilesCorruption(nullptr, &allSound));
        EXPECT_FALSE(allSound);
        ASSERT_EQ(script.boxes().size(), 1u);
        // The run before ended at 04, so the five tables up to COUNTRIES take 05 to 09.
        EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3551) + temp + QStringLiteral("09COUNTRIES.DBF"));
    }
    QFile::remove(tables + QStringLiteral("PERSPECT.DBF"));
    {
        winlib::ModalScript script;
        bool allSound = true;
        // False as in the run where all were sound: the return value reports a repair, and only
        // allSound shows that a table could not be tested. COUNTRIES counts as sound now, having
        // been repaired in the run before.
        EXPECT_FALSE(kv::upkeep::testAllFilesCorruption(nullptr, &allSound));
        EXPECT_FALSE(allSound) << "a missing table was not tested";
        EXPECT_EQ(script.boxes().size(), 1u);
    }
}

}  // namespace
