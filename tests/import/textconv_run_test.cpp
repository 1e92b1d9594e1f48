// The text conversion run over a small installation: the zone rules as a table of lines, the
// checks before anything is written, the encodings, and a failed or killed run leaving the earlier
// ImportTmp.DBF whole. The table written is read back by python3-dbfread.
#include <QDateTime>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "import/textconversion.h"
#include "import_fixture.h"
#include "xbase/settings.h"

namespace {

using kv::import::TextConversion;
using kv::import::TextConversionOptions;
using kv::import::TextConversionResult;
using kv::import::TextField;

const std::map<std::string, TextField>& caveFields() {
    static const std::map<std::string, TextField> all{
        {"CANUMBER", {"CANUMBER", 'C', 10, 0}}, {"CANAME", {"CANAME", 'C', 50, 0}},
        {"CASTATUS", {"CASTATUS", 'C', 1, 0}},  {"CACYCODE", {"CACYCODE", 'C', 2, 0}},
        {"CADEPTH", {"CADEPTH", 'N', 7, 1}},    {"CAXCOORD", {"CAXCOORD", 'N', 12, 4}},
        {"CACONFID", {"CACONFID", 'L', 1, 0}},  {"CADESCRIP", {"CADESCRIP", 'M', 10, 0}},
        {"CAZONE", {"CAZONE", 'C', 10, 0}}};
    return all;
}

// The conversions of one test share one target, ImportTmp.DBF in temp. It outlives convert(),
// which is what lets a test compare an earlier table with what a refused, failed or killed run
// leaves behind.
class TextConvRunTest : public importtest::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        makeLive({.caves = {}, .codes = kvtest::CodeTables{}});
        // File names are appended to this directly, so it has to end in a separator.
        temp = KELAPPOBJ()->GLOCTEMPDIR;
    }
    void TearDown() override {
        // The separator is process-wide: a comma left behind by one test would reach the tests run
        // after it.
        xb::settings().decimalSeparator = '.';
        ImportTest::TearDown();
    }
    // With the default name a second call overwrites the first text, so options made earlier then
    // point to the new contents. The file is closed, and so flushed, when f goes out of scope on
    // return.
    QString writeText(const QByteArray& bytes, const QString& name = QStringLiteral("caves.txt")) {
        const QString path = folder.path() + u'/' + name;
        QFile f(path);
        // ASSERT_TRUE cannot stand here, because it returns without a value and this function
        // returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    TextConversionOptions options(const QByteArray& bytes, const std::vector<std::string>& names, char decimal = '.') {
        TextConversionOptions o;
        o.textFile = writeText(bytes);
        o.tempFolder = temp;
        o.decimal = decimal;
        // A fixed clock makes the time in the closing log line a constant the test can compare.
        o.now = [] { return QDateTime(QDate(2026, 12, 27), QTime(14, 5, 9)); };
        // The order of names is the order of the zones in a line. A name missing from the map
        // makes at() throw, which fails the test.
        for (const std::string& n : names) o.fields.push_back(caveFields().at(n));
        return o;
    }
    // The whole run as the wizard makes it; the boxes shown land in boxes.
    TextConversionResult convert(TextConversionOptions o, importtest::Sink& sink) {
        winlib::ModalScript script;
        TextConversion run(std::move(o));
        // A refused check must not reach execute(); its outcome is then taken from result().
        TextConversionResult r = run.check() ? run.execute(sink) : run.result();
        // Boxes are appended, not replaced, so a test that converts more than once clears the list
        // before it counts.
        for (const winlib::AskedBox& b : script.boxes()) boxes << b.request.text;
        return r;
    }
    // Gives one string per record, which in the rows expected here starts with a blank and a tab
    // before the first field. If the script gives no output value the list is empty, so a caller
    // expecting rows fails.
    QStringList peerRows(const QString& table) {
        const std::optional<QByteArray> out =
            importtest::python({QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py"), table});
        if (!out) return {};
        QStringList rows = QString::fromUtf8(*out).split(u'\n');
        // The newline after the last row leaves one empty string behind the split; without this
        // every count would be one too high.
        if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
        return rows;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString temp;
    QStringList boxes;
};

// Builds the text as the log shows it: a blank, the field name and the message. Several remarks on
// one line are simply joined, in field order.
QString remark(const char* field, int text) { return QStringLiteral(" ") + QLatin1String(field) + KELTXT(text); }

// Each line one case: the value stored in every field as the peer reads it, and the remarks.
TEST_F(TextConvRunTest, TheZoneRulesLineByLine) {
    struct Case {
        const char* line;
        const char* stored;  // the peer's row, fields joined by tabs
        QString remarks;  // empty: "O.K."
    };
    // CADEPTH is seven wide with one decimal: -9999 becomes "-9999.0", exactly seven characters,
    // while -10000 would need eight and is stored as zero with remark 4135. CAXCOORD is twelve
    // wide with four decimals, so 9999999.5 just fits and -1000000 does not. A number is read up
    // to the first character that does not belong to it: "1e5" gives 1.0, "12,5" gives 12, and
    // "abc" gives zero without a remark. Of the logical values tried, Y, 1, TRUE and .T. count as
    // true; y, T, 0 and yes do not.
    const std::vector<Case> cases{
        {"1|X|BE|12.5|100.25|Y|First$$Second|Z1", "1\tX\tBE\t12.5\t100.2500\tT\tFirst\\r\\nSecond\tZ1", {}},
        {"2|XY|BEL|123456|abc|y|\"  two \"|", "2\t?\tBE\t0.0\t0.0000\tF\t  two \t",
         remark("CASTATUS", 4132) + remark("CASTATUS", 4134) + remark("CACYCODE", 4132) + remark("CADEPTH", 4135)},
        {"3|x|be|-9999|9999999.5|1|a|", "3\t?\tbe\t-9999.0\t9999999.5000\tT\ta\t",
         remark("CASTATUS", 4134) + remark("CACYCODE", 4133)},
        {"4||  |-10000|-1000000|TRUE|$$|ABCDEFGHIJK", "4\t?\t\t0.0\t0.0000\tT\t\\r\\n\tABCDEFGHIJ",
         remark("CASTATUS", 4134) + remark("CACYCODE", 4133) + remark("CADEPTH", 4135) + remark("CAXCOORD", 4135) +
             remark("CAZONE", 4132)},
        // 99999.96 keeps five digits before the point but is stored as 100000.0: no room.
        {"5|*|FR|99999.96|12,5|.T.|x|Z", "5\t*\tFR\t0.0\t12.0000\tT\tx\tZ", remark("CADEPTH", 4135)},
        {"6|/|XX|0.05|  7  |T|m|Z", "6\t/\tXX\t0.1\t7.0000\tF\tm\tZ", {}},
        {"7|O|FR|1e5|+3|0|m|Z", "7\tO\tFR\t1.0\t3.0000\tF\tm\tZ", {}},
        // A cut that would fall inside the line break drops all of it.
        {"  8|?|FR|.5|-0.5|yes|m|ABCDEFGHI$$", "8\t?\tFR\t0.5\t-0.5000\tF\tm\tABCDEFGHI", remark("CAZONE", 4132)},
        {"9|X|FR|abc||TRUE |m|\"a|b\"", nullptr, {}},  // one zone too many: refused below
    };
    const std::vector<std::string> names{"CANUMBER", "CASTATUS", "CACYCODE",  "CADEPTH",
                                         "CAXCOORD", "CACONFID", "CADESCRIP", "CAZONE"};
    QByteArray text;
    // The last case is left out here and in the loop below: it has no stored row, and one bad zone
    // count refuses the whole file.
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) text += QByteArray(cases[i].line) + "\r\n";
    importtest::Sink sink;
    const TextConversionResult r = convert(options(text, names), sink);
    ASSERT_EQ(r.outcome, TextConversionResult::Finished) << r.error.toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    const QStringList rows = peerRows(temp + QStringLiteral("ImportTmp.DBF"));
    // The loop below indexes rows, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), qsizetype(cases.size() - 1));
    int errors = 0;
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(rows[qsizetype(i)], QStringLiteral(" \t") + QString::fromUtf8(cases[i].stored));
        // Log numbers start at 1 and are padded to six digits, so the first line begins with
        // "000001: ".
        const QString number = QStringLiteral("%1: ").arg(i + 1, 6, 10, QLatin1Char('0'));
        EXPECT_EQ(sink.lines[qsizetype(i)],
                  number + (cases[i].remarks.isEmpty() ? QStringLiteral("O.K.") : cases[i].remarks));
        EXPECT_EQ(sink.errors[qsizetype(i)], !cases[i].remarks.isEmpty());
        errors += int(cases[i].remarks.count(QStringLiteral("!")));
    }
    EXPECT_EQ(r.errors, errors);
    // Eight converted lines and two summary entries make ten, which is the nine cases plus one.
    ASSERT_EQ(sink.lines.size(), qsizetype(cases.size() + 1));
    EXPECT_TRUE(sink.lines[sink.lines.size() - 2].startsWith(KELTXT(4136) + QString::number(errors) + "\r\n"));
    EXPECT_EQ(sink.lines.last(),
              KELTXT(4113) + QStringLiteral("  ") + KELTXT(4112) + QStringLiteral("14:05:09 20261227"));

    // A double-quoted delimiter still separates: the zone count differs on that line.
    importtest::Sink again;
    // The first conversion must have shown no box; clearing keeps the comparison below to the
    // second one.
    boxes.clear();
    convert(options(text + cases.back().line + "\r\n", names), again);
    EXPECT_EQ(boxes, QStringList{KELTXT(4130) + QString::number(cases.size())});
}

// The decimal comma, with the comma in force process-wide: the file still holds points.
TEST_F(TextConvRunTest, TheDecimalCommaNeverReachesTheFile) {
    xb::settings().decimalSeparator = ',';
    importtest::Sink sink;
    // "12345,6" fills the seven characters of CADEPTH exactly and "123456" does not fit. With the
    // comma as decimal sign the point in "12.5" ends the number, so 12.0 is stored.
    TextConversionOptions o = options("a;12345,6\nb;123456\nc;12.5\nd;-9999\n", {"CANUMBER", "CADEPTH"}, ',');
    o.delimiter = ';';
    const auto r = convert(o, sink);
    ASSERT_EQ(r.outcome, TextConversionResult::Finished);
    EXPECT_EQ(peerRows(temp + QStringLiteral("ImportTmp.DBF")),
              (QStringList{" \ta\t12345.6", " \tb\t0.0", " \tc\t12.0", " \td\t-9999.0"}));
    EXPECT_EQ(sink.lines[1], QStringLiteral("000002: ") + remark("CADEPTH", 4135));
    EXPECT_TRUE(sink.lines[4].startsWith(KELTXT(4136) + QStringLiteral("1\r\n")));
}

// Every check refuses with one box before anything is written: an earlier table stays byte for byte.
TEST_F(TextConvRunTest, BadFilesAreRefusedAndTheEarlierTableStays) {
    importtest::Sink first;
    ASSERT_EQ(convert(options("old|1\r\n", {"CANUMBER", "CANAME"}), first).outcome, TextConversionResult::Finished);
    const QByteArray earlier = bytesOf(temp + QStringLiteral("ImportTmp.DBF"));
    // bytesOf() also gives an empty array for a missing file, and the comparisons below would then
    // prove nothing.
    ASSERT_FALSE(earlier.isEmpty());
    const QString zones3 = KELTXT(4127) + u'3' + KELTXT(4128) + u'2' + KELTXT(4129);
    const QString longLine = KELTXT(4130) + u'2';
    QByteArray utf16("\xFF\xFE", 2);
    // A zero byte after each ASCII character makes this little-endian UTF-16. The case without the
    // mark cuts off the first two bytes.
    for (char c : QByteArray("a|b\r\n")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    struct Case {
        const char* name;
        QByteArray text;
        bool header;
        QString box;  // the start of the box's text
    };
    const std::vector<Case> cases{
        {"empty file", "", false, KELTXT(4126)},
        {"a header alone", "NUMBER|NAME\r\n", true, KELTXT(4126)},
        {"no delimiter in the first data line", "a;b\r\n", false, KELTXT(4126)},
        {"three zones for two fields", "a|b|c\r\n", false, zones3},
        {"the header's zones are not counted", "N|A|B\r\na|b\r\nc|d|e\r\n", true, KELTXT(4130) + u'3'},
        {"an empty line after the last", "a|b\r\nc|d\r\n\r\n", false, KELTXT(4130) + u'3'},
        {"LF-only lines count the same", "a|b\nc|d\ne\n", false, KELTXT(4130) + u'3'},
        {"a line of 60,000 characters", "a|b\r\n" + QByteArray(60000, 'x') + "|y\r\n", false, longLine},
        {"UTF-16", utf16, false, QStringLiteral("The text file is in UTF-16")},
        {"UTF-16 without its mark", utf16.mid(2), false, QStringLiteral("The text file holds zero bytes")},
        {"a character Windows-1252 lacks", "a|b\r\nc|\xCE\xA9\r\n", false, QStringLiteral("Line 2 of the text file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        importtest::Sink sink;
        TextConversionOptions o = options(c.text, {"CANUMBER", "CANAME"});
        o.skipHeader = c.header;
        EXPECT_EQ(convert(o, sink).outcome, TextConversionResult::Refused);
        // Must stop the test on a mismatch, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(c.box)) << boxes[0].toStdString();
        // A refusal comes before the first line is converted, so the log stays empty too.
        EXPECT_TRUE(sink.lines.isEmpty());
        EXPECT_EQ(bytesOf(temp + QStringLiteral("ImportTmp.DBF")), earlier);
    }
    // No file named, a file that is not there.
    TextConversionOptions o = options("", {"CANUMBER", "CANAME"});
    for (const auto& [file, text] : {std::pair{QString(), 4124}, {folder.path() + QStringLiteral("/none.txt"), 4125}}) {
        boxes.clear();
        // Replaces the path options() filled in; the empty file it wrote plays no part here.
        o.textFile = file;
        importtest::Sink sink;
        EXPECT_EQ(convert(o, sink).outcome, TextConversionResult::Refused);
        EXPECT_EQ(boxes, QStringList{KELTXT(text)});
    }
}

// UTF-8, with or without its mark, is converted to Windows-1252 first; "€" too.
TEST_F(TextConvRunTest, UtfEightIsConverted) {
    for (const QByteArray& mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        importtest::Sink sink;
        const auto r =
            convert(options(mark + "1|Grotte \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\r\n", {"CANUMBER", "CANAME"}), sink);
        ASSERT_EQ(r.outcome, TextConversionResult::Finished);
        EXPECT_EQ(peerRows(temp + QStringLiteral("ImportTmp.DBF")), QStringList{QStringLiteral(" \t1\tGrotte été €")});
        // The table is opened once more to see the stored bytes, since the peer returns decoded
        // text: "é" must be the single byte E9 and "€" the byte 80. The table closes at the end of
        // each pass, before the next conversion has to replace it.
        xb::Table t(QFile::encodeName(temp + QStringLiteral("ImportTmp.DBF")).toStdString(),
                    {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.used());
        t.goTo(1);
        EXPECT_EQ(t.getText("CANAME"), std::string("Grotte \xE9t\xE9 \x80"));
    }
    // Windows-1252 bytes stay as they are.
    importtest::Sink sink;
    // E9 followed by a carriage return is not valid UTF-8, so this text can only be taken as
    // Windows-1252.
    ASSERT_EQ(convert(options("1|caf\xE9\r\n", {"CANUMBER", "CANAME"}), sink).outcome, TextConversionResult::Finished);
    EXPECT_EQ(peerRows(temp + QStringLiteral("ImportTmp.DBF")), QStringList{QStringLiteral(" \t1\tcafé")});
}

// A stop keeps the lines converted so far and writes no summary; a memo table replaces one without.
TEST_F(TextConvRunTest, AStopKeepsTheLinesConvertedSoFar) {
    QByteArray text;
    for (int i = 1; i <= 30; ++i) text += QByteArray::number(i) + "|memo " + QByteArray::number(i) + "\r\n";
    importtest::Sink sink;
    sink.stopAfterCaves = 10;
    const auto r = convert(options(text, {"CANUMBER", "CADESCRIP"}), sink);
    EXPECT_EQ(r.outcome, TextConversionResult::Stopped);
    // Exactly ten: a summary would add two more entries.
    EXPECT_EQ(sink.lines.size(), 10);
    const QStringList rows = peerRows(temp + QStringLiteral("ImportTmp.DBF"));
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[9], QStringLiteral(" \t10\tmemo 10"));
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("ImportTmp.FPT")));
    importtest::Sink plain;
    ASSERT_EQ(convert(options("a|b\r\n", {"CANUMBER", "CANAME"}), plain).outcome, TextConversionResult::Finished);
    // The new table has no memo field, so the memo file of the stopped run must be gone as well.
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("ImportTmp.FPT")));
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("ImportTmp.DBF.new")));
}

// A table someone holds open is never replaced; a run killed half-way leaves the earlier one whole.
TEST_F(TextConvRunTest, AHeldOrKilledRunLeavesTheEarlierTableWhole) {
    importtest::Sink first;
    ASSERT_EQ(convert(options("old|memo\r\n", {"CANUMBER", "CADESCRIP"}), first).outcome,
              TextConversionResult::Finished);
    const QByteArray dbf = bytesOf(temp + QStringLiteral("ImportTmp.DBF"));
    const QByteArray fpt = bytesOf(temp + QStringLiteral("ImportTmp.FPT"));
    {
        // The inner block closes this table again; while it is open the replacement has to fail,
        // and the later runs need it free.
        xb::Table held(QFile::encodeName(temp + QStringLiteral("ImportTmp.DBF")).toStdString(),
                       {xb::OpenMode::Shared, true});
        ASSERT_TRUE(held.used());
        importtest::Sink sink;
        boxes.clear();
        EXPECT_EQ(convert(options("new|memo\r\n", {"CANUMBER", "CADESCRIP"}), sink).outcome,
                  TextConversionResult::Failed);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(KELTXT(4023))) << boxes[0].toStdString();
    }
    EXPECT_EQ(bytesOf(temp + QStringLiteral("ImportTmp.DBF")), dbf);

    QByteArray text;
    for (int i = 1; i <= 5000; ++i) text += QByteArray::number(i) + "|" + QByteArray(300, 'm') + "\r\n";
    // options() writes caves.txt, so it is called once, before the forks: every child and the last
    // run read the same 5000 lines.
    const TextConversionOptions o = options(text, {"CANUMBER", "CADESCRIP"});
    // One kill at the first line, one well inside the run and one close to its end.
    for (int killAt : {1, 700, 4999}) {
        SCOPED_TRACE(killAt);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            importtest::Sink sink;
            sink.onLine = [&sink, killAt](const QString&) {
                // SIGKILL cannot be caught, so no destructor or cleanup runs in the child and the
                // files stay as they were at that moment. With killAt 1 the test holds on the
                // first call, as 0 + 1 >= 1.
                if (sink.lines.size() + 1 >= killAt) ::raise(SIGKILL);
            };
            // A child that gets through the run leaves by _exit(3), so it never returns into the
            // test runner, and the signal check in the parent then fails.
            TextConversion run(o);
            if (run.check()) run.execute(sink);
            ::_exit(3);
        }
        int status = 0;
        // The child must have ended before its files are looked at.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(bytesOf(temp + QStringLiteral("ImportTmp.DBF")), dbf);
        EXPECT_EQ(bytesOf(temp + QStringLiteral("ImportTmp.FPT")), fpt);
        // Matching bytes are not the whole proof: the old table and its memo must also still be
        // readable together.
        EXPECT_EQ(peerRows(temp + QStringLiteral("ImportTmp.DBF")), QStringList{QStringLiteral(" \told\tmemo")});
    }
    // The next run replaces what the killed one left.
    importtest::Sink sink;
    // Leftovers of the three killed runs must neither block this run nor survive it.
    ASSERT_EQ(convert(o, sink).outcome, TextConversionResult::Finished);
    EXPECT_EQ(peerRows(temp + QStringLiteral("ImportTmp.DBF")).size(), 5000);
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("ImportTmp.DBF.new")));
}

}  // namespace
