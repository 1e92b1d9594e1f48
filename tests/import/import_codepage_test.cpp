// Sets in another code page than Windows-1252, written by python3-dbf: their character fields, memos
// and links converted on the way in (the duplicate rule comparing the converted text); a character
// Windows-1252 lacks, or a code page mark without a converter, refused before anything is written.
#include <QDateTime>

#include "../../import/src/codepage.h"
#include "import_fixture.h"

namespace importtest {
namespace {

using kv::import::Result;
using kv::import::Rule;

using Row = PeerRow;

class ImportCodePageTest : public ImportTest {
protected:
    QStringList temporaryCopies() const {
        return QDir(folder.path() + QStringLiteral("/Temp")).entryList({QStringLiteral("CP_*")}, QDir::Files);
    }
};

QByteArray escaped(const QString& s) {
    return s.toUtf8().replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n");
}

// Every code page mark against python3-dbfread's table: the same page (by the C library's name), the
// Windows-1252 marks read as they are, and a mark it does not know unknown here too.
TEST(ImportCodePageMarks, AgreeWithPythonDbfread) {
    const std::optional<QByteArray> peer =
        python({QStringLiteral("-c"), QStringLiteral("from dbfread.codepages import codepages\n"
                                                     "for k, (name, _) in sorted(codepages.items()): print(k, name)")});
    ASSERT_TRUE(peer);
    std::map<int, QString> theirs;
    for (const QByteArray& line : peer->trimmed().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        theirs[parts[0].toInt()] = QString::fromLatin1(parts[1]);
    }
    ASSERT_GE(theirs.size(), 60u);
    const std::map<QString, QString> macs{
        {"mac_roman", "MACINTOSH"}, {"mac_cyrillic", "MAC-CYRILLIC"}, {"mac_latin2", "MAC-CENTRALEUROPE"}};
    for (int mark = 0; mark < 256; ++mark) {
        SCOPED_TRACE(mark);
        const std::optional<const char*> ours = kv::import::charsetOfMark(uint8_t(mark));
        const auto it = theirs.find(mark);
        if (it == theirs.end()) {
            EXPECT_FALSE(ours) << *ours;
        } else if (it->second == QLatin1String("cp1252") || it->second == QLatin1String("ascii")) {
            ASSERT_TRUE(ours);
            EXPECT_STREQ(*ours, "");
        } else if (it->second == QLatin1String("mac_greek")) {
            EXPECT_FALSE(ours);  // the C library has no converter for it
        } else {
            ASSERT_TRUE(ours) << it->second.toStdString();
            const auto mac = macs.find(it->second);
            EXPECT_EQ(QString::fromLatin1(*ours), mac != macs.end() ? mac->second : it->second.toUpper());
        }
    }
}

// Converted: the live tables hold the text in Windows-1252, as our engine and python3-dbfread read
// it, and the log line shows it.
TEST_F(ImportCodePageTest, ACodePageWindows1252CanHoldIsConverted) {
    struct Case {
        const char* what;
        const char* codepage;
        uint8_t mark;  // what python3-dbf writes for it
        Row row;
    };
    const Case cases[] = {
        {"CP437 (0x01)", "cp437", 0x01, {"Gouffre \u00e9t\u00e9", "m\u00e9mo \u00e9\r\nline 2", "..\\Images \u00e9\\"}},
        {"CP850 (0x02)", "cp850", 0x02, {"\u00c7a \u00fe \u00ff", "\u00d0\u00f0", "C:\\\u00c6\\"}},
        {"CP1251 (0xC9) with what Windows-1252 holds too",
         "cp1251",
         0xC9,
         {"\u20ac \u00ab\u00bb \u2030", "\u2122 \u00a9", "\u201e\u201c\\"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dbfFolder).removeRecursively();
        QDir().mkpath(dbfFolder);
        makeLive({.caves = kvtest::numberedCaves(1), .codes = kvtest::CodeTables{}});
        const QString set = writePeerSet(QStringLiteral("ok%1").arg(++n), c.codepage, {c.row, {"Trou", "", "x\\"}});
        {
            QFile f(set);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ASSERT_EQ(uint8_t(f.readAll().at(29)), c.mark);
        }
        Sink sink;
        const Result r = run(set, {1, 2}, Rule::Add, sink);
        ASSERT_EQ(r.outcome, Result::Finished) << r.error.toStdString() << boxes().join(u'\n').toStdString();
        EXPECT_EQ(r.added, 2);
        EXPECT_TRUE(sink.lines[0].endsWith(c.row.name + QStringLiteral("/Han"))) << sink.lines[0].toStdString();
        {
            xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
            ASSERT_EQ(t.recCount(), 3u);
            t.goTo(2);
            EXPECT_EQ(xb::cp1252ToUtf8(t.getText("CANAME")), c.row.name.toStdString());
            EXPECT_EQ(xb::cp1252ToUtf8(t.getMemo("CAHISTORY")), c.row.history.toStdString());
            xb::Table img("CAVEIMAG", {xb::OpenMode::Shared, true});
            ASSERT_EQ(img.recCount(), 2u);
            img.goTo(1);
            EXPECT_EQ(xb::cp1252ToUtf8(img.getText("IMPATH")), c.row.imagePath.toStdString());
        }
        const std::optional<QByteArray> peer = python(
            {QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py"), dbfFolder + "CAVEMAIN.DBF"});
        ASSERT_TRUE(peer);
        EXPECT_TRUE(peer->contains("\t" + escaped(c.row.name) + "\t")) << peer->toStdString();
        EXPECT_TRUE(peer->contains("\t" + escaped(c.row.history))) << peer->toStdString();
        // The set itself is untouched and its converted copies are gone.
        EXPECT_TRUE(temporaryCopies().isEmpty()) << temporaryCopies().join(u' ').toStdString();
        QFile f(set);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(uint8_t(f.readAll().at(29)), c.mark);
    }
}

// The duplicate rule compares the converted text: a CP437 cave matches the live cave spelt in
// Windows-1252.
TEST_F(ImportCodePageTest, TheDuplicateRuleFindsTheConvertedCave) {
    makeLive(
        {.caves =
             {{.number = "P70", .name = "Gouffre \xC3\xA9t\xC3\xA9", .status = "O", .texts = {{"CALOCAL", "Han"}}}},
         .codes = kvtest::CodeTables{}});
    const QString set = writePeerSet(QStringLiteral("dup"), "cp437", {{"GOUFFRE \u00c9T\u00c9", "", ""}});
    Sink sink;
    const Result r = run(set, {1}, Rule::Skip, sink);
    ASSERT_EQ(r.outcome, Result::Finished) << r.error.toStdString();
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(rowsOf("CAVEMAIN", true).size(), 1u);
}

// Refused with one box naming the file, the record and the reason; no line, no byte of the live
// tables changed, no copy left in Temp.
TEST_F(ImportCodePageTest, WhatCannotBeConvertedIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        const char* codepage;
        int mark;  // poked over python3-dbf's
        std::vector<Row> rows;
        QStringList boxSays;
    };
    const std::vector<Case> cases{
        {"Cyrillic in a character field (CP1251)",
         "cp1251",
         -1,
         {{"\u041f\u0435\u0449\u0435\u0440\u0430", "", ""}},
         {"KVCaveMain.DBF", "record 1, field CANAME", "\u041f\u0435\u0449\u0435\u0440\u0430", "CP1251",
          "Windows-1252"}},
        {"Cyrillic in the second record's memo (CP1251)",
         "cp1251",
         -1,
         {{"Trou", "", ""}, {"Trou 2", "\u00ab\u043f\u0435\u0449\u0435\u0440\u0430\u00bb", ""}},
         {"KVCaveMain.DBF", "record 2, field CAHISTORY"}},
        {"a letter Windows-1252 lacks in a link (CP852)",
         "cp852",
         -1,
         {{"\u00e9", "", "\\\u010cesk\u00fd kras\\"}},
         {"KVCaveImag.DBF", "record 1, field IMPATH", "CP852"}},
        {"an unknown mark (0xFE)", "cp437", 0xFE, {{"\u00e9", "", ""}}, {"KVCaveMain.DBF", "code page 0xfe"}},
        {"Kamenicky (0x68), which has no converter",
         "cp437",
         0x68,
         {{"\u00e9", "", ""}},
         {"KVCaveMain.DBF", "code page 0x68"}},
    };
    makeLive({.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
    const auto before = liveBytes();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString set = writePeerSet(QStringLiteral("bad%1").arg(++n), c.codepage, c.rows, c.mark);
        std::vector<uint32_t> selection = all(uint32_t(c.rows.size()));
        Sink sink;
        bool prepared = true;
        const Result r = run(set, selection, Rule::Add, sink, winlib::BoxYes, &prepared);
        EXPECT_FALSE(prepared);
        EXPECT_EQ(r.outcome, Result::LeftEarly);
        const QStringList errors = errorBoxes();
        ASSERT_EQ(errors.size(), 1) << boxes().join(u'\n').toStdString();
        for (const QString& part : c.boxSays) EXPECT_TRUE(errors[0].contains(part)) << errors[0].toStdString();
        EXPECT_TRUE(sink.lines.isEmpty());
        EXPECT_EQ(liveBytes(), before);
        EXPECT_TRUE(temporaryCopies().isEmpty()) << temporaryCopies().join(u' ').toStdString();
    }
}

// Copies a killed run left in Temp go at the next import; what is not provably such a copy (another
// mark, a link, a copy a living run still reads) stays.
TEST_F(ImportCodePageTest, LeftOverCopiesGoAtTheNextImport) {
    const QString temp = KELAPPOBJ()->GLOCTEMPDIR;
    const QString left = writePeerSet(QStringLiteral("left"), "cp850", {{"\u00e9", "m\u00e9mo", ""}});
    const QString live = writePeerSet(QStringLiteral("Live"), "cp850", {{"\u00fc", "", ""}});
    QDir(folder.path()).mkpath(QStringLiteral("aside"));
    QString why;
    {
        // A run's copy, set aside while it exists and put back after it went: as a kill leaves it.
        kv::import::ConvertedCopies dead;
        const std::optional<QString> copy = dead.readable(left, 0x02, nullptr, temp, &why);
        ASSERT_TRUE(copy) << why.toStdString();
        ASSERT_EQ(*copy, temp + "CP_KVCaveMain.DBF");
        for (const char* f : {"CP_KVCaveMain.DBF", "CP_KVCaveMain.FPT"})
            ASSERT_TRUE(QFile::copy(temp + f, folder.path() + "/aside/" + f));
    }
    // A living run's copy.
    QFile::rename(live, folder.path() + "/Live/Other.DBF");
    QFile::rename(folder.path() + "/Live/KVCaveMain.FPT", folder.path() + "/Live/Other.FPT");
    kv::import::ConvertedCopies living;
    ASSERT_TRUE(living.readable(folder.path() + "/Live/Other.DBF", 0x02, nullptr, temp, &why)) << why.toStdString();
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    for (const char* f : {"CP_KVCaveMain.DBF", "CP_KVCaveMain.FPT"}) {
        ASSERT_TRUE(QFile::rename(folder.path() + "/aside/" + f, temp + f));
        QFile back(temp + f);
        ASSERT_TRUE(back.open(QIODevice::ReadWrite) && back.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Not ours: a table of another mark under a copy's name, and a link.
    ASSERT_TRUE(QFile::copy(left, temp + "CP_Theirs.DBF"));
    ASSERT_TRUE(QFile::link(temp + "CP_Other.DBF", temp + "CP_Link.DBF"));
    for (const char* f : {"CP_Other.DBF", "CP_Theirs.DBF"}) {
        QFile aged(temp + f);
        ASSERT_TRUE(aged.open(QIODevice::ReadWrite) && aged.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // A copy just made and not yet locked (as between its copying and its conversion).
    ASSERT_TRUE(QFile::copy(temp + "CP_KVCaveMain.DBF", temp + "CP_Young.DBF"));

    kv::import::ConvertedCopies next;
    ASSERT_EQ(next.readable(dbfFolder + "CAVEMAIN.DBF", 0x03, nullptr, temp, &why), dbfFolder + "CAVEMAIN.DBF");
    QStringList expected{"CP_Link.DBF", "CP_Other.DBF", "CP_Other.FPT", "CP_Theirs.DBF", "CP_Young.DBF"};
    QStringList got = temporaryCopies();
    got.sort();
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace importtest
