// Every created and filled table as three outside readers see it: python3-dbfread, Perl XBase and
// pgdbf give the structure of the definition and the values written.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "xbase/table.h"

namespace {

using deftest::Field;
using deftest::Structure;

// A value of each field for row r, as bytes (Windows-1252) and in the canonical form the peer
// dumpers print (UTF-8, numbers with the field's decimals, \n escaped).
struct Cell {
    QByteArray bytes;
    QString canonical;
};

Cell cell(const Field& f, int r) {
    switch (f.type) {
        case 'C': {
            // Field name and row number go into the text so that a swapped column or row shows up
            // in the comparison.
            QString text = QStringLiteral("%1 é%2 grotte").arg(QString::fromLatin1(f.name).toLower()).arg(r);
            // Cut to the field, then stripped of end blanks, since padding cannot be told from
            // them. PPCODE with width 10 keeps "ppcode é0 " and ends as "ppcode é0". The canonical
            // form is made from the cut bytes, so both sides agree.
            QByteArray b = text.toLatin1().left(f.width);
            while (b.endsWith(' ')) b.chop(1);
            return {b, QString::fromLatin1(b)};
        }
        case 'N': {
            QString text = QString::number((r + 1) * 7);
            if (f.decimals > 0) text += QLatin1Char('.') + QString(f.decimals, QLatin1Char('5'));
            // Only row 1 turns negative, and only where "-14" and a possible point have room.
            // CAXCOORD (12, 4) gets -14.5555, while CSINDEX with width 3 keeps 14.
            if (r == 1 && f.width - f.decimals >= 4) text.prepend(QLatin1Char('-'));
            return {text.toLatin1(), text};
        }
        case 'D': {
            // Row 2 leaves dates and memos empty. It is a live row, so every reader has to show
            // the empty values.
            if (r == 2) return {QByteArray(), QString()};
            QString text = QStringLiteral("202401%1").arg(10 + r);
            return {text.toLatin1(), text};
        }
        case 'L': {
            QString text = r % 2 ? QStringLiteral("T") : QStringLiteral("F");
            return {text.toLatin1(), text};
        }
        case 'M': {
            if (r == 2) return {QByteArray(), QString()};
            QString text = QStringLiteral("Mémo %1 of row %2\nsecond line, long enough to need two blocks")
                               .arg(QString::fromLatin1(f.name))
                               .arg(r);
            QString canonical = text;
            // The dumps print one line per row, so a raw line break inside a memo would split the
            // row.
            canonical.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            return {text.toLatin1(), canonical};
        }
    }
    return {};
}

constexpr int kRows = 3;
// Exactly one row is deleted; the last comparison of the test relies on this when it takes the
// first kRows - 1 lines as the live ones.
constexpr int kDeletedRow = 1;

// Fills the table with kRows rows, row kDeletedRow marked deleted; returns the canonical lines of
// the live rows and of the deleted ones, in that order.
QStringList fill(const Structure& s) {
    // Closed when the function returns, so the outside readers find a finished file that nobody
    // holds.
    xb::Table t(std::string(s.table), {xb::OpenMode::Exclusive});
    if (!t.used()) {
        ADD_FAILURE() << t.errorMessage();
        return {};
    }
    QStringList live, deleted;
    for (int r = 0; r < kRows; ++r) {
        EXPECT_TRUE(t.append());
        QStringList values;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            Cell c = cell(s.fields[i], r);
            // The fields of the structure count from 0, those of the table from 1. The length is
            // passed along because the value is raw bytes.
            t.putText(i + 1, std::string_view(c.bytes.constData(), c.bytes.size()));
            values << c.canonical;
        }
        if (r == kDeletedRow) t.deleteRecord();
        QString line =
            (r == kDeletedRow ? QStringLiteral("*\t") : QStringLiteral(" \t")) + values.join(QLatin1Char('\t'));
        (r == kDeletedRow ? deleted : live) << line;
    }
    t.commit();
    // With three rows the order is 0, 2, 1, not the order in the file.
    return live + deleted;
}

// As standard strings, so that a difference prints readably.
std::vector<std::string> lines(const QStringList& l) {
    std::vector<std::string> v;
    for (const QString& s : l) v.push_back(s.toStdString());
    return v;
}
std::vector<std::string> lines(const QByteArray& out) {
    QStringList l = QString::fromUtf8(out).split(QLatin1Char('\n'));
    // The output ends in a line break, which leaves one empty piece after the split. Only that one
    // is dropped, so further empty lines still show as a difference.
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return lines(l);
}

QStringList expectedStructure(const Structure& s, bool memo) {
    const int header = 32 + 32 * int(s.fields.size()) + 1;
    // The type byte appears in decimal, so the first line for COUNTRIES is 3, 129 and 64,
    // separated by tabs; with a memo the 3 becomes 245.
    QStringList l{QStringLiteral("%1\t%2\t%3").arg(memo ? 0xF5 : 0x03).arg(header).arg(s.recordLength)};
    for (const Field& f : s.fields)
        l << QStringLiteral("%1\t%2\t%3\t%4")
                 .arg(QString::fromLatin1(f.name))
                 .arg(QLatin1Char(f.type))
                 .arg(f.width)
                 .arg(f.decimals);
    return l;
}

// The column pgdbf makes of each field type.
QString sqlType(const Field& f) {
    switch (f.type) {
        case 'C': return QStringLiteral("VARCHAR(%1)").arg(f.width);
        case 'N':
            // CAXCOORD becomes NUMERIC(12, 4), CAINTKEY without decimals NUMERIC(9).
            return f.decimals ? QStringLiteral("NUMERIC(%1, %2)").arg(f.width).arg(f.decimals)
                              : QStringLiteral("NUMERIC(%1)").arg(f.width);
        case 'D': return QStringLiteral("DATE");
        case 'L': return QStringLiteral("BOOLEAN");
        case 'M': return QStringLiteral("TEXT");
    }
    return {};
}

TEST(TablePeers, OutsideReadersSeeTheStructureAndTheRows) {
    deftest::TableFolder folder;
    for (const Structure& s : deftest::structures()) {
        SCOPED_TRACE(s.table);
        ASSERT_TRUE(s.create(folder.path())) << kv::lastDefinitionError();
        // Filled before any reader runs, so the structure is also checked on a table that holds
        // rows.
        const QStringList rows = fill(s);
        const bool memo = std::string(s.table) == "CAVEMAIN";
        const QString dbf = QString::fromStdString(folder.file(std::string(s.table) + ".DBF"));
        const QString fpt = QString::fromStdString(folder.file(std::string(s.table) + ".FPT"));

        // An empty result means runPeer has already recorded the failure; the other readers still
        // get their turn.
        if (auto out = deftest::python(deftest::peerDir() + QStringLiteral("structure_dbfread.py"), {dbf})) {
            EXPECT_EQ(lines(*out), lines(expectedStructure(s, memo))) << "dbfread";
        }
        if (auto out = deftest::perl(deftest::peerDir() + QStringLiteral("structure_xbase.pl"), {dbf})) {
            EXPECT_EQ(lines(*out), lines(expectedStructure(s, memo))) << "XBase";
        }
        QStringList pgArgs{dbf};
        // This reader is given the memo file as an argument of its own; the other scripts get only
        // the path of the table.
        if (memo) pgArgs << fpt;
        if (auto out = deftest::python(deftest::peerDir() + QStringLiteral("structure_pgdbf.py"), pgArgs)) {
            QStringList want;
            for (const Field& f : s.fields)
                want << QString::fromLatin1(f.name).toLower() + QLatin1Char('\t') + sqlType(f);
            EXPECT_EQ(lines(*out), lines(want)) << "pgdbf";
        }

        if (auto out = deftest::python(deftest::enginePeerDir() + QStringLiteral("dump_dbfread.py"), {dbf})) {
            EXPECT_EQ(lines(*out), lines(rows)) << "dbfread";
        }
        if (auto out = deftest::perl(deftest::enginePeerDir() + QStringLiteral("dump_xbase.pl"), {dbf})) {
            EXPECT_EQ(lines(*out), lines(rows)) << "XBase";
        }
        if (auto out = deftest::python(deftest::enginePeerDir() + QStringLiteral("dump_pgdbf.py"), pgArgs)) {
            // fill() puts the live rows first, so the first two lines are all that is expected
            // here.
            EXPECT_EQ(lines(*out), lines(rows.mid(0, kRows - 1))) << "pgdbf (live rows only)";
        }
    }
}

}  // namespace
