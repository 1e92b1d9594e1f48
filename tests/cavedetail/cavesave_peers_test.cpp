// The saved records as two outside readers see them (python3-dbfread and Perl's XBase): texts at
// their full width with Windows-1252 characters, memos with CR LF, dates, logicals and numbers at
// the limits of their fields, for a new cave and for one updated afterwards.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <map>
#include <optional>

#include "cavesave_fixture_test.h"

namespace {

using cavesavetest::Form;
using Fields = std::map<QString, QString>;

// Waits for the program to end and hands back its standard output. A program that does not start,
// runs past two minutes, crashes or exits with a code other than 0 adds a test failure and gives
// nullopt, so callers only pass on an empty result.
std::optional<QByteArray> runPeer(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(20000)) {
        ADD_FAILURE() << program.toStdString() << " cannot be started (is its package installed?)";
        return std::nullopt;
    }
    // Ends the child's input at once, so a program that reads it gets end of file instead of
    // waiting for the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed:\n" << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// Every field of record n as text: C and M as read, N with at most four decimals and no trailing
// zeros, D as YYYYMMDD, L as T or F, nothing as "".
Fields byDbfread(const QString& table, int recno) {
    // With -c, sys.argv[1] is the table and sys.argv[2] the record number. dbfread lists undeleted
    // records only, so position n - 1 means record n just as long as no deleted record comes
    // before it. bool is tested before int because Python counts True as an int and would print 1
    // instead of T.
    const auto out = runPeer(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral(R"(import dbfread, json, sys, datetime
t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')
r = list(t)[int(sys.argv[2]) - 1]
def text(v):
    if v is None: return ''
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, (int, float)): return ('%.4f' % v).rstrip('0').rstrip('.')
    if isinstance(v, datetime.date): return v.strftime('%Y%m%d')
    return v
print(json.dumps({k: text(v) for k, v in r.items()}, ensure_ascii=True))
)"),
                              table, QString::number(recno)});
    Fields f;
    if (!out) return f;
    const QJsonObject o = QJsonDocument::fromJson(*out).object();
    for (auto it = o.begin(); it != o.end(); ++it) f[it.key()] = it.value().toString();
    return f;
}

// get_record_as_hash counts from 0, hence the - 1. Bytes outside printable ASCII are printed as
// \xNN, so the CR LF inside a memo cannot break the one-line-per-field output; the loop below
// turns them back into bytes.
Fields byPerlXBase(const QString& table, int recno) {
    const auto out =
        runPeer(QStringLiteral("/usr/bin/perl"), {QStringLiteral("-MXBase"), QStringLiteral("-e"), QStringLiteral(R"(
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my $h = $t->get_record_as_hash($ARGV[1] - 1) or die $t->errstr;
for my $k ($t->field_names) {
    my ($v, $type) = ($h->{$k}, $t->field_type($k));
    if (!defined $v || $v eq '') { $v = '' }
    elsif ($type eq 'N') { $v = sprintf('%.4f', $v); $v =~ s/0+$//; $v =~ s/\.$// }
    elsif ($type eq 'L') { $v = $v ? 'T' : 'F' }
    elsif ($type eq 'C') { $v =~ s/ +$// }
    $v =~ s/([^\x20-\x7e])/sprintf('\\x%02x', ord $1)/ge;
    print "$k=$v\n";
})"),
                                                  table, QString::number(recno)});
    Fields f;
    if (!out) return f;
    for (const QByteArray& line : out->split('\n')) {
        // The first = ends the field name, so a value may hold further ones. The empty piece after
        // the last line break has none and is skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        QByteArray bytes;
        const QByteArray v = line.mid(eq + 1);
        for (qsizetype i = 0; i < v.size(); ++i) {
            // An escape takes four characters, all of which must be there: \xe9 becomes the one
            // byte E9, and i += 3 with the loop's own step moves past it.
            if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x') {
                bytes += char(v.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
            } else {
                bytes += v[i];
            }
        }
        // These are the table's own Windows-1252 bytes, so they are decoded with the function the
        // fixture uses for stored texts.
        f[QString::fromLatin1(line.left(eq))] = winlib::fieldText(bytes.toStdString());
    }
    return f;
}

class CaveSavePeers : public cavesavetest::CaveSaveTest {};

TEST_F(CaveSavePeers, OutsideReadersSeeTheSavedRecordsAsWritten) {
    makeCaves(2);
    // 44 plus 6 characters. The last six take one byte each in Windows-1252, though œ, € and Ÿ are
    // not in Latin-1, so a wrong code page shows up here.
    const QString name = QString(44, u'x') + QStringLiteral("éœ€ŸÀß");  // 50 characters
    // 53 characters with the blanks around it; the name comes out whole only if it is trimmed
    // before it is stored.
    Form f = Form::valid(QStringLiteral("  ") + name + QStringLiteral(" "));
    f.text(QStringLiteral("SLECANAMESYN"), QString(99, u'y') + QStringLiteral("ù"));
    // Bare line feeds must be stored as CR LF, while the remark below already has CR LF and must
    // not get a second CR.
    f.text(QStringLiteral("MLECAHISTORY"), QStringLiteral("Première\nDeuxième ligne €\n\nfin"));
    f.text(QStringLiteral("MLECAREMARK"), QStringLiteral("Œuvre\r\nremarque"));
    f.number(QStringLiteral("SLECADEPTH"), 99999.9);
    f.number(QStringLiteral("SLECADEV"), 999999.9);
    f.number(QStringLiteral("SLECADEPTH2"), -9999.9);
    f.number(QStringLiteral("SLECADEV2"), 0.1);
    // Large negative coordinates pass the check, which has only upper limits; 99999 is the highest
    // Y it lets through.
    f.number(QStringLiteral("SLECAXCOORD"), -999999.9999);
    f.number(QStringLiteral("SLECAYCOORD"), 99999);
    f.number(QStringLiteral("SLECAZCOORD"), 9999.9999);
    f.number(QStringLiteral("SLECAZCARTO"), -999.9999);
    f.date(QStringLiteral("SLECAENTDATE"), QDate(1900, 1, 1));
    f.logical(QStringLiteral("CHBCACONFID"), true);
    f.code(QStringLiteral("CBCAPERSPECT"), QStringLiteral("àsuivre"), QStringLiteral("À suivre"));
    kv::cavesave::Context c;
    c.newRecord = true;
    ASSERT_EQ(kv::cavesave::save(f, c).outcome, kv::cavesave::Outcome::SavedNew);

    const Fields want = {
        {QStringLiteral("CAINTKEY"), QStringLiteral("3")},
        {QStringLiteral("CANAME"), name},
        {QStringLiteral("CANAMESYN"), QString(99, u'y') + QStringLiteral("ù")},
        {QStringLiteral("CANUMBER"), QStringLiteral("A1")},
        {QStringLiteral("CAHISTORY"), QStringLiteral("Première\r\nDeuxième ligne €\r\n\r\nfin")},
        {QStringLiteral("CAREMARK"), QStringLiteral("Œuvre\r\nremarque")},
        {QStringLiteral("CADESCRIP"), QString()},
        {QStringLiteral("CADEPTH"), QStringLiteral("99999.9")},
        {QStringLiteral("CADEV"), QStringLiteral("999999.9")},
        {QStringLiteral("CADEPTH2"), QStringLiteral("-9999.9")},
        {QStringLiteral("CADEV2"), QStringLiteral("0.1")},
        {QStringLiteral("CAXCOORD"), QStringLiteral("-999999.9999")},
        {QStringLiteral("CAYCOORD"), QStringLiteral("99999")},
        {QStringLiteral("CAZCOORD"), QStringLiteral("9999.9999")},
        {QStringLiteral("CAZCARTO"), QStringLiteral("-999.9999")},
        {QStringLiteral("CAENTDATE"), QStringLiteral("19000101")},
        {QStringLiteral("CAMODDATE"), QDate::currentDate().toString(u"yyyyMMdd")},
        {QStringLiteral("CACONFID"), QStringLiteral("T")},
        {QStringLiteral("CAPERSPECT"), QStringLiteral("ÀSUIVRE")},
        {QStringLiteral("CACYCODE"), QStringLiteral("FR")},
        {QStringLiteral("CASTATUS"), QStringLiteral("X")},
    };
    const QString table = dbf + QStringLiteral("CAVEMAIN.DBF");
    for (const auto& [peer, read] :
         {std::pair{"dbfread", byDbfread(table, 3)}, std::pair{"XBase", byPerlXBase(table, 3)}}) {
        SCOPED_TRACE(peer);
        // The field count shows that the peer read the whole record structure; a peer that failed
        // gives 0 here.
        EXPECT_EQ(read.size(), 54u);
        for (const auto& [field, value] : want) {
            const auto it = read.find(field);
            ASSERT_NE(it, read.end()) << field.toStdString();
            EXPECT_EQ(it->second, value) << field.toStdString();
        }
    }

    // The same record updated: the memo shorter, another date, the logical off.
    f.text(QStringLiteral("MLECAHISTORY"), QStringLiteral("Court"));
    f.date(QStringLiteral("SLECAENTDATE"), QDate(2026, 2, 28));
    f.logical(QStringLiteral("CHBCACONFID"), false);
    // The first save left the new record's number in c, so clearing the flag is enough to make
    // this save update record 3.
    c.newRecord = false;
    ASSERT_EQ(kv::cavesave::save(f, c).outcome, kv::cavesave::Outcome::SavedExisting);
    for (const auto& [peer, read] :
         {std::pair{"dbfread", byDbfread(table, 3)}, std::pair{"XBase", byPerlXBase(table, 3)}}) {
        SCOPED_TRACE(peer);
        // at() throws when the field is missing, which ends the test as failed, so an empty map
        // from a failed peer cannot pass.
        EXPECT_EQ(read.at(QStringLiteral("CAHISTORY")), QStringLiteral("Court"));
        EXPECT_EQ(read.at(QStringLiteral("CAENTDATE")), QStringLiteral("20260228"));
        EXPECT_EQ(read.at(QStringLiteral("CACONFID")), QStringLiteral("F"));
        EXPECT_EQ(read.at(QStringLiteral("CAREMARK")), QStringLiteral("Œuvre\r\nremarque"));
        EXPECT_EQ(read.at(QStringLiteral("CANAME")), name);
    }
    // The neighbouring record must be untouched by the append and the update.
    EXPECT_EQ(byDbfread(table, 2).at(QStringLiteral("CANAME")), QStringLiteral("Cave 2"));
}

}  // namespace
