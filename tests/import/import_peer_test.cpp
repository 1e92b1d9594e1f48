// Exchange sets written by another program: python3-dbf writes the cave and image-link tables
// (without the end mark) and the import brings them in as it brings in its own.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "import_fixture.h"
#include "tables/definitions.h"

namespace importtest {
namespace {

// python3-dbf's field list of a table of ours.
QString specOf(const QString& path) {
    // Columns are read from the table itself, so the list follows its definition. Field numbers
    // start at 1, hence the inclusive upper bound.
    xb::Table t(QFile::encodeName(path).toStdString(), {xb::OpenMode::Shared, true});
    QStringList parts;
    for (std::size_t i = 1; i <= t.fieldCount(); ++i) {
        const QString name = QString::fromStdString(t.fieldName(i));
        const char type = t.fieldType(i);
        // Character fields carry a width and numeric ones a width and decimals, as in IMPATH
        // C(254) or IMINTKEY N(9,0). Other types are given by their letter alone.
        if (type == 'C') parts << QStringLiteral("%1 C(%2)").arg(name).arg(t.fieldWidth(i));
        else if (type == 'N')
            parts << QStringLiteral("%1 N(%2,%3)").arg(name).arg(t.fieldWidth(i)).arg(t.fieldDecimals(i));
        else parts << name + u' ' + QLatin1Char(type);
    }
    return parts.join(QStringLiteral("; "));
}

class ImportPeerTest : public ImportTest {};

// The tables are first created here only to learn the cave field list, then deleted and written
// again by the peer. The rows cover accents, a memo, a lower-case status and a cave with neither
// name nor number.
TEST_F(ImportPeerTest, ASetWrittenByPythonDbfWithoutTheEndMarkImports) {
    makeLive({.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
    const QString dir = folder.path() + QStringLiteral("/peer/");
    QDir().mkpath(dir);
    ASSERT_TRUE(CREATECAVEMAIN(dir + "model.dbf"));
    ASSERT_TRUE(CREATECAVEIMAG(dir + "modelimg.dbf"));
    xb::Table model(QFile::encodeName(dir + "model.dbf").toStdString(), {xb::OpenMode::Shared, true});
    QJsonArray caves, images;
    // The accents and the euro sign lie outside ASCII, so a wrong code page conversion shows up.
    // The empty third name goes with an empty number below.
    const QStringList names{QStringLiteral("Gouffre \u00e9t\u00e9 \u20ac"), QStringLiteral("Trou"), QString()};
    for (int i = 0; i < 3; ++i) {
        QJsonArray row;
        // Values are matched to columns by position, so this loop must visit the fields in the
        // same order as specOf.
        for (std::size_t f = 1; f <= model.fieldCount(); ++f) {
            const std::string n = model.fieldName(f);
            if (n == "CAINTKEY") row.append(50 + i);
            else if (n == "CANUMBER") row.append(i == 2 ? QString() : QStringLiteral("P%1").arg(i));
            else if (n == "CANAME") row.append(names[i]);
            else if (n == "CASTATUS") row.append(i == 1 ? QStringLiteral("x") : QStringLiteral("O"));
            else if (n == "CAHISTORY") row.append(QStringLiteral("line 1\r\nline 2 \u00e9"));
            else if (n == "CADEPTH") row.append(12.5 * (i + 1));
            else if (n == "CAMODDATE") row.append(QStringLiteral("20240115"));
            else if (n == "CACONFID") row.append(i == 0);
            else row.append(QJsonValue::Null);
        }
        caves.append(row);
        // The link carries its cave's source key, 50 + i, which ties the two tables together
        // before the import renumbers them.
        images.append(QJsonArray{50 + i, QStringLiteral("..\\IMG\\"), QStringLiteral("p%1.jpg").arg(i)});
    }
    // The table is closed before its file is removed below.
    model.close();
    const QJsonObject in{
        {"caves", QJsonObject{{"spec", specOf(dir + "model.dbf")}, {"rows", caves}}},
        {"images",
         QJsonObject{{"spec", QStringLiteral("IMINTKEY N(9,0); IMPATH C(254); IMNAME C(100)")}, {"rows", images}}}};
    QFile::remove(dir + "model.dbf");
    QFile::remove(dir + "model.FPT");
    QFile::remove(dir + "modelimg.dbf");
    ASSERT_TRUE(writeSetWithPythonDbf(dir, QJsonDocument(in).toJson()));
    Sink sink;
    const kv::import::Result r = run(dir + "KVCaveMain.DBF", {1, 2, 3}, kv::import::Rule::Add, sink);
    ASSERT_EQ(r.outcome, kv::import::Result::Finished) << r.error.toStdString() << boxes().join(u'\n').toStdString();
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    // Two live caves plus three imported ones; the new ones are records 3 to 5, in source order.
    ASSERT_EQ(t.recCount(), 5u);
    t.goTo(3);
    EXPECT_EQ(xb::cp1252ToUtf8(t.getText("CANAME")), "Gouffre \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(xb::cp1252ToUtf8(t.getText("CAHISTORY")), "line 1\r\nline 2 \xC3\xA9");
    EXPECT_EQ(t.getText("CADEPTH"), "12.5");
    EXPECT_EQ(t.getText("CAMODDATE"), "20240115");
    EXPECT_EQ(t.getText("CACONFID"), "T");
    // Source key 50 is replaced by the next one after the live caves.
    EXPECT_EQ(t.getNumber("CAINTKEY"), 3);
    t.goTo(4);
    // The second source cave had a lower-case x, which is not an accepted status and becomes a
    // question mark.
    EXPECT_EQ(t.getText("CASTATUS"), "?");
    t.goTo(5);
    // The third had neither name nor number, so it gets the placeholder name.
    EXPECT_EQ(t.getText("CANAME"), "UNKNOWN");
    xb::Table img("CAVEIMAG", {xb::OpenMode::Shared, true});
    ASSERT_EQ(img.recCount(), 3u);
    img.goTo(1);
    // The link follows its cave from source key 50 to new key 3.
    EXPECT_EQ(img.getText("IMINTKEY"), "3");
    EXPECT_EQ(img.getText("IMPATH"), "..\\IMG\\");
    EXPECT_EQ(sink.lines.filter(QStringLiteral(":....Imagelink: ..\\IMG\\p0.jpg")).size(), 1);
}

}  // namespace
}  // namespace importtest
