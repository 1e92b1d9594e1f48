// The structure upgrade of the five tables from older structures: one case per trigger, the tables
// written by python3-dbf (or as raw bytes where a field is 256 wide) and read back by dbfread.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <string>
#include <vector>

#include "shell/upkeep_convert.h"
#include "tables/definitions.h"
#include "upkeep_support.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace {

// One column of a table structure, whether read from a current table or altered into an older one.
// The type is the one-letter column type; decimals count only for numeric columns, and the text
// spec leaves out the width of the others, such as dates and memos.
struct Field {
    std::string name;
    char type;
    int width, decimals;
};

// The name serves as file stem, as index name and as the key of test messages, so it must match
// the files on disk. The tables are compared by address (rowsFor, expectUpgraded), so pass the
// constants below and never a copy. The tag count is what the upgraded index must hold exactly:
// adding a tag to a definition means raising it here.
struct TableDef {
    const char* name;  // file stem in the table folder
    bool (*create)(const QString&);
    const char* tempName;
    const char* warnName;
    int tags;
};
const TableDef kCave{"CAVEMAIN", CREATECAVEMAIN, "CaveMainN", "Cavemain.DBF", 24};
const TableDef kImag{"CAVEIMAG", CREATECAVEIMAG, "CaveImagN", "CaveImag.DBF", 3};
const TableDef kTopo{"CAVETOPO", CREATECAVETOPO, "CaveTopoN", "CaveTopo.DBF", 3};
const TableDef kDocs{"CAVEDOCS", CREATECAVEDOCS, "CaveDocsN", "CaveDocs.DBF", 3};
const TableDef kCountries{"COUNTRIES", CREATECOUNTRIES, "COUNTRIESN", "Countries.DBF", 1};
const TableDef* const kAll[] = {&kCave, &kImag, &kTopo, &kDocs, &kCountries};

// Writes a FoxPro table with python3-dbf: path, field spec, rows as JSON ({"deleted", "values"}).
const char* const kWriter = R"(
import sys, json, datetime, dbf
path, spec, rows = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
parts = [p.split() for p in spec.split(';')]
# python3-dbf writes FoxPro tables without a memo field with a version byte of 0
memo = any(kind[0] == 'M' for name, kind in parts)
t = dbf.Table(path, spec, dbf_type='fp' if memo else 'db3', codepage='cp1252', **({'memo_size': 64} if memo else {}))
t.open(dbf.READ_WRITE)
for r in rows:
    vals = []
    for name, kind in parts:
        v = r['values'].get(name.upper())
        if v is not None and kind[0] == 'D':
            v = datetime.date(int(v[:4]), int(v[4:6]), int(v[6:]))
        vals.append(v)
    t.append(tuple(vals))
    if r.get('deleted'):
        dbf.delete(t[-1])
t.close()
)";

// Reads a table with dbfread: its fields, its live records by name and the number of deleted ones.
const char* const kReader = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict', load=True)
print(json.dumps({'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
                  'records': [dict(r) for r in t.records], 'deleted': len(t.deleted)}, default=str))
)";

// A JSON document holds only an array or an object, so the single value is wrapped in an array:
// the text x becomes ["x"]. Type and value then both show in the compared text, and null differs
// from an empty string.
std::string json(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// A column without an entry in values is written blank, and an entry for a column the table lacks
// is ignored, so the same rows serve each variant of a structure.
struct Row {
    bool deleted;
    QJsonObject values;
};

QJsonObject values(std::initializer_list<std::pair<const char*, QJsonValue>> v) {
    QJsonObject o;
    for (const auto& [k, x] : v) o.insert(QLatin1String(k), x);
    return o;
}

// The fixed start is 10 characters long, so longPath(256) adds 246 letters. As the alphabet runs
// on, a cut shows at the end: 256 characters end in L, the first 254 of them in J. An n below 10
// returns the start alone.
QString longPath(int n) {
    QString s = QStringLiteral("..\\IMAGES\\");
    for (int i = 0; s.size() < n; ++i) s += QChar(u'A' + i % 26);
    return s;
}

// At 2500 characters or more, one byte each in code page 1252, the text needs at least 40 of the
// 64-byte memo blocks the writer asks for. A copy that stops after one block, changes a line end
// or loses an accent therefore shows up.
QString memoText() {
    QString s = QStringLiteral("Entrée étroite,\r\npuis un puits de 12 m.\r\n");
    while (s.size() < 2500) s += QStringLiteral("Galerie concrétionnée. ");
    return s;
}

// The deleted record sits between two live ones, so carrying it over or stopping at it changes the
// count or the order. The third row leaves most columns out, memos included, to cover blank
// values, and has a negative depth.
const std::vector<Row> kCaveRows = {
    {false, values({{"CAINTKEY", 1},
                    {"CANAME", "Gouffre Berger"},
                    {"CANUMBER", "38-001"},
                    {"CAXCOORD", 912.5},
                    {"CAYCOORD", 3345.25},
                    {"CADEPTH", 1122.5},
                    {"CACONFID", true},
                    {"CAENTDATE", "19560524"},
                    {"CAMODDATE", "20010203"},
                    {"CADESCRIP", memoText()},
                    {"CAHISTORY", "Découvert en 1953."},
                    {"CAMAP", "3235 OT"},
                    {"CAREMARK", "rem"},
                    {"CANAMESYN", "Berger"},
                    {"CAMASSIF", "Vercors"}})},
    {true, values({{"CAINTKEY", 2}, {"CANAME", "Supprimée"}, {"CADESCRIP", "gone"}})},
    {false, values({{"CAINTKEY", 3}, {"CANAME", "Grotte sèche"}, {"CADEPTH", -4.5}, {"CATODO", "à voir"}})},
};

class UpkeepUpgrade : public upkeeptest::UpkeepTest {
protected:
    // Each test starts with all five tables in their current structure and then replaces the one
    // it wants old, so whatever the conversion reports comes from that one table.
    void SetUp() override {
        UpkeepTest::SetUp();
        for (const TableDef* t : kAll) ASSERT_TRUE(t->create(path(*t))) << t->name;
    }
    // The fault hook outlives a test, and one of the hooks refers to a local variable. Clearing it
    // here also covers a test that ends early on a failed assertion or leaves its hook set.
    void TearDown() override {
        kv::upkeep::setUpgradeFault({});
        UpkeepTest::TearDown();
    }
    QString path(const TableDef& t, const char* ext = "DBF") const {
        return tables + QLatin1String(t.name) + u'.' + QLatin1String(ext);
    }

    // The current structure, as the creation function makes it.
    std::vector<Field> current(const TableDef& t) {
        // The structure comes from a scratch table in the temporary folder, so the answer stays
        // right while the table under test is missing or has an old structure. Callers can change
        // the returned list freely.
        const QString p = temp + QStringLiteral("CURRENT.DBF");
        EXPECT_TRUE(t.create(p));
        xb::Table c(QFile::encodeName(p).toStdString(), {xb::OpenMode::Shared, true});
        std::vector<Field> out;
        // Columns are numbered from 1 up to and including fieldCount().
        for (std::size_t i = 1; i <= c.fieldCount(); ++i)
            out.push_back({c.fieldName(i), c.fieldType(i), c.fieldWidth(i), c.fieldDecimals(i)});
        // The table is closed before its files are removed. The memo file exists only for
        // structures with a memo column; for the others its removal simply does nothing.
        c.close();
        QFile::remove(p);
        QFile::remove(temp + QStringLiteral("CURRENT.FPT"));
        return out;
    }

    // Gives the column list in the writer's syntax: a numeric column 6 wide with 2 decimals
    // becomes "NAME N(6,2)". The script splits each part at white space into exactly a name and a
    // kind, so no space may appear inside the brackets.
    static QString spec(const std::vector<Field>& fields) {
        QStringList parts;
        for (const Field& f : fields) {
            QString p = QString::fromStdString(f.name) + u' ' + QChar(f.type);
            if (f.type == 'C') p += QStringLiteral("(%1)").arg(f.width);
            if (f.type == 'N') p += QStringLiteral("(%1,%2)").arg(f.width).arg(f.decimals);
            parts << p;
        }
        return parts.join(QStringLiteral("; "));
    }

    void pythonTable(const TableDef& t, const std::vector<Field>& fields, const std::vector<Row>& rows) {
        // The index and memo files go too, so nothing of the current table is left beside the old
        // one.
        removeTable(t);
        QJsonArray a;
        for (const Row& r : rows) {
            // The old table holds what its widths hold.
            QJsonObject v = r.values;
            // Only character columns are clipped; memo text goes in whole. What expectUpgraded
            // later takes as the old values is read back from the written file, so this clipping
            // never counts as a loss in the upgrade.
            for (const Field& f : fields) {
                const QString n = QString::fromStdString(f.name);
                if (f.type == 'C' && v.value(n).isString()) v[n] = v.value(n).toString().left(f.width);
            }
            a.append(QJsonObject{{"deleted", r.deleted}, {"values", v}});
        }
        QProcess p;
        // The script, the column list and the rows are separate arguments with no shell between,
        // so quotes, semicolons and line ends in them need no escaping.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QLatin1String(kWriter), path(t), spec(fields),
                 QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact))});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << "python3-dbf must write the table: " << p.readAllStandardError().toStdString();
    }

    // The bytes of a FoxPro table without memo fields, character widths past 255 as the older
    // versions stored them (the high byte in the decimals byte).
    void rawTable(const TableDef& t, const std::vector<Field>& fields, const std::vector<Row>& rows) {
        removeTable(t);
        QByteArray h(32, '\0');
        // Each record begins with one byte for the deletion mark, hence the 1 before the column
        // widths are added.
        int recordLength = 1;
        for (const Field& f : fields) recordLength += f.width;
        // The header is a 32-byte block, 32 bytes for each column and one end byte: two columns
        // give 32 + 64 + 1 = 97.
        const int headerLength = 32 + 32 * int(fields.size()) + 1;
        h[0] = 0x03;
        h[1] = 101;
        h[2] = 1;
        h[3] = 1;
        // The record count is a four-byte number, low byte first, of which only the lowest byte is
        // filled, so this helper can write 255 rows at most.
        h[4] = char(rows.size());
        h[8] = char(headerLength & 0xFF);
        h[9] = char(headerLength >> 8);
        h[10] = char(recordLength & 0xFF);
        h[11] = char(recordLength >> 8);
        for (const Field& f : fields) {
            QByteArray d(32, '\0');
            // The name replaces as many zero bytes as it has letters, so the block stays 32 bytes
            // long and the name ends in a zero. A column name may have 10 letters at most, or it
            // would run into the type byte at 11.
            d.replace(0, int(f.name.size()), f.name.c_str());
            d[11] = f.type;
            d[16] = char(f.width & 0xFF);
            // For a character column this byte is the high part of the width: 256 is stored as 0
            // and 1, 255 as 255 and 0. For other types it holds the decimals.
            d[17] = char(f.type == 'C' ? f.width >> 8 : f.decimals);
            h += d;
        }
        h += '\r';
        for (const Row& r : rows) {
            h += r.deleted ? '*' : ' ';
            for (const Field& f : fields) {
                // A missing value comes back undefined, which the branches below turn into blanks
                // of the column's width. A memo column matches no branch and would add no bytes,
                // shifting the columns after it, so such tables must go through pythonTable.
                const QJsonValue v = r.values.value(QString::fromStdString(f.name));
                QByteArray text;
                // The padding fills up short text but does not cut long text. A value wider than
                // its column would push every later byte out of place, so the rows may hold at
                // most 256 characters for a path of 256.
                if (f.type == 'C') text = v.toString().toLatin1().leftJustified(f.width, ' ');
                else if (f.type == 'N')
                    text = v.isDouble() ? QByteArray::number(v.toDouble(), 'f', f.decimals).rightJustified(f.width, ' ')
                                        : QByteArray(f.width, ' ');
                else if (f.type == 'L') text = v.isBool() ? QByteArray(v.toBool() ? "T" : "F") : QByteArray(" ");
                else if (f.type == 'D') text = v.toString().toLatin1().leftJustified(8, ' ');
                h += text;
            }
        }
        h += '\x1A';
        QFile out(path(t));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(h);
    }

    void removeTable(const TableDef& t) {
        for (const char* ext : {"DBF", "FPT", "CDX"}) QFile::remove(path(t, ext));
    }

    // Returns the column list, the live records in file order and the number of deleted ones.
    // Dates arrive as text such as 1956-05-24. Output that is not JSON gives an empty object, on
    // which the callers' counts then fail.
    static QJsonObject read(const QString& table) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kReader), table});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << "dbfread must read " << table.toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // The upgraded table: the current structure, the old table's live records with their values
    // (a character value cut to its new width), fields new to the structure blank, every tag.
    void expectUpgraded(const TableDef& t, const QJsonObject& before) {
        // before has to be read ahead of the conversion, since the old file is replaced by it.
        // Both sides come through the same reader, so its way of showing dates and blanks cancels
        // out.
        const QJsonObject after = read(path(t));
        QJsonArray want;
        for (const Field& f : current(t))
            want.append(QJsonArray{QString::fromStdString(f.name), QString(QChar(f.type)), f.width, f.decimals});
        EXPECT_EQ(after.value("fields").toArray(), want) << t.name << ": the current structure";
        EXPECT_EQ(after.value("deleted").toInt(), 0) << t.name << ": no deleted record carried over";
        const QJsonArray old = before.value("records").toArray(), now = after.value("records").toArray();
        // This must stop the helper on a difference, because the loop below pairs old and new
        // records by position.
        ASSERT_EQ(now.size(), old.size()) << t.name << ": the live records";
        for (qsizetype i = 0; i < old.size(); ++i) {
            const QJsonObject o = old[i].toObject(), n = now[i].toObject();
            for (const QJsonValue& fv : want) {
                const QString name = fv.toArray()[0].toString();
                const int width = fv.toArray()[2].toInt();
                QJsonValue got = n.value(name);
                // The reader may give null for a memo without text; it is made an empty string
                // here, as the expected value is further down, so the two forms compare equal.
                if (fv.toArray()[1].toString() == u"M" && got.isNull()) got = QString();
                if (!o.contains(name)) {
                    // What counts as blank depends on the column type: null for a date or number,
                    // an empty string for text, and null or false for a logical column.
                    EXPECT_TRUE(got.isNull() || got == QJsonValue(QString()) || got == QJsonValue(false))
                        << t.name << " record " << i + 1 << ": the new field " << name.toStdString() << " is blank";
                    continue;
                }
                QJsonValue expected = o.value(name);
                const QString type = fv.toArray()[1].toString();
                // The cut can leave a space at the end, which the reader strips from the new
                // value, so the expected text is trimmed after cutting. With a current width of
                // 254, a path of 256 characters is expected to lose its last two.
                if (expected.isString() && type == u"C") expected = expected.toString().left(width).trimmed();
                // An empty memo is empty whether it has a block of length 0 or none.
                if (type == u"M" && expected.isNull()) expected = QString();
                // Numbers are compared by value, since the new column may write the same number
                // with another width.
                if (expected.isDouble())
                    EXPECT_DOUBLE_EQ(got.toDouble(), expected.toDouble()) << t.name << " " << name.toStdString();
                else
                    EXPECT_EQ(json(got), json(expected)) << t.name << " record " << i + 1 << ", " << name.toStdString();
            }
        }
        // Values read from the table alone say nothing of its index, so the table is opened once
        // more with it: the tag count must match exactly and the index check must find nothing.
        xb::Table live(QFile::encodeName(path(t)).toStdString(), {xb::OpenMode::Shared, true});
        ASSERT_TRUE(live.setIndex(t.name)) << live.errorMessage();
        EXPECT_EQ(live.orderCount(), t.tags) << t.name;
        EXPECT_TRUE(live.checkIndexes().empty()) << t.name;
        if (&t == &kCave) {
            EXPECT_TRUE(QFile::exists(tables + QStringLiteral("CAVEMAIN.IA"))) << "the full-text index is rebuilt";
        }
        EXPECT_FALSE(QFile::exists(temp + QLatin1String(t.tempName) + QStringLiteral(".DBF")));
        EXPECT_FALSE(QFile::exists(temp + QLatin1String(t.tempName) + QStringLiteral(".FPT")))
            << "the temporary memo file goes too";
        // Working copies with these endings must not stay in the table folder after a successful
        // run.
        EXPECT_EQ(QDir(tables).entryList({QStringLiteral("*.new"), QStringLiteral("*.old")}, QDir::Files),
                  QStringList());
    }

    // Joins caption and text of each box in the order shown, so comparing the whole list checks
    // the wording, the order and that no further box appeared.
    static QStringList texts(const winlib::ModalScript& s) {
        QStringList out;
        for (const auto& b : s.boxes()) out << b.request.caption + QStringLiteral(" | ") + b.request.text;
        return out;
    }
    QString warning(const TableDef& t) const {
        return KELTXT(3520) + QStringLiteral(" | ") + KELTXT(3521).trimmed() + u' ' + QLatin1String(t.warnName);
    }
    QString closing() const { return KELTXT(3520) + QStringLiteral(" | ") + KELTXT(3524); }

    // Every table's files and their bytes.
    std::map<QString, QByteArray> snapshot() const {
        // Two equal maps mean the same file names with the same bytes, so a file added, lost or
        // changed makes them differ. Take it while no table is open for writing, or pending
        // changes may be missed.
        std::map<QString, QByteArray> out;
        for (const QString& n : QDir(tables).entryList(QDir::Files)) out[n] = bytes(tables + n);
        return out;
    }
};

// What makes an old structure, as the fields of the current one change.
struct Trigger {
    const char* what;
    const TableDef* table;
    // Works in place on a fresh copy of the current columns, so a case names only its difference
    // and follows later changes of the definition.
    std::function<void(std::vector<Field>&)> change;
    bool raw;  // written as bytes (a field 256 wide), else by python3-dbf
};

// A name that is not in the list leaves it as it is, without an error; the same holds for widen.
void drop(std::vector<Field>& f, const char* name) {
    std::erase_if(f, [&](const Field& x) { return x.name == name; });
}
// Sets the width outright, so it serves to make a column narrower as well.
void widen(std::vector<Field>& f, const char* name, int width) {
    for (Field& x : f)
        if (x.name == name) x.width = width;
}

// The prefix completes the column names, so IM gives IMINTKEY and IMPATH. The byte arrays behind
// the names live until the return statement ends, and values() has copied each name by then. One
// path is 256 long and the other 254, so a cut to 254 changes the first and leaves the second
// whole.
const std::vector<Row> kLinkRows(const char* prefix) {
    const QString p = QLatin1String(prefix);
    return {{false, values({{(p + "INTKEY").toLatin1().constData(), 1},
                            {(p + "NAME").toLatin1().constData(), "berger.jpg"},
                            {(p + "PATH").toLatin1().constData(), longPath(256)},
                            {(p + "DATE").toLatin1().constData(), "20200101"}})},
            {true,
             values({{(p + "INTKEY").toLatin1().constData(), 2}, {(p + "PATH").toLatin1().constData(), "..\\GONE\\"}})},
            {false, values({{(p + "INTKEY").toLatin1().constData(), 3},
                            {(p + "PATH").toLatin1().constData(), longPath(254)},
                            {(p + "WEBLINK").toLatin1().constData(), true}})}};
}

// Each set has two live records with a deleted one between them; EachTriggerUpgradesItsTable
// relies on the count of two.
std::vector<Row> rowsFor(const TableDef* t) {
    if (t == &kCave) return kCaveRows;
    if (t == &kImag) return kLinkRows("IM");
    if (t == &kTopo) return kLinkRows("TP");
    if (t == &kDocs) return kLinkRows("DC");
    return {{false, values({{"CYCODE", "FR"}, {"CYDESCR", "France"}})},
            {true, values({{"CYCODE", "XX"}, {"CYDESCR", "Gone"}})},
            {false, values({{"CYCODE", "BE"}, {"CYDESCR", "Belgique"}})}};
}

TEST_F(UpkeepUpgrade, EachTriggerUpgradesItsTable) {
    const Trigger cases[] = {
        {"cave table lacking CAMODDATE", &kCave, [](auto& f) { drop(f, "CAMODDATE"); }, false},
        {"cave table lacking CAMAP, CAMASSIF and CACONFID", &kCave,
         [](auto& f) {
             // Three columns go missing at once, yet one warning is expected: the upgrade must add
             // them all in a single pass.
             drop(f, "CAMAP");
             drop(f, "CAMASSIF");
             drop(f, "CACONFID");
         },
         false},
        {"cave table lacking the memo CAREMARK", &kCave, [](auto& f) { drop(f, "CAREMARK"); }, false},
        {"cave table with CADEPTH 6 wide", &kCave, [](auto& f) { widen(f, "CADEPTH", 6); }, false},
        {"cave table with CADEPTH2 6 wide", &kCave, [](auto& f) { widen(f, "CADEPTH2", 6); }, false},
        {"cave table with CAXCOORD 11 wide", &kCave, [](auto& f) { widen(f, "CAXCOORD", 11); }, false},
        {"cave table with CAYCOORD 11 wide", &kCave, [](auto& f) { widen(f, "CAYCOORD", 11); }, false},
        {"cave table with CANAMESYN 80 wide", &kCave, [](auto& f) { widen(f, "CANAMESYN", 80); }, false},
        {"image links with IMPATH 256 wide", &kImag, [](auto& f) { widen(f, "IMPATH", 256); }, true},
        {"survey-data links with TPPATH 256 wide", &kTopo, [](auto& f) { widen(f, "TPPATH", 256); }, true},
        {"document links with DCPATH 256 wide", &kDocs, [](auto& f) { widen(f, "DCPATH", 256); }, true},
        {"document links lacking DCWEBURL", &kDocs, [](auto& f) { drop(f, "DCWEBURL"); }, false},
        {"document links lacking DCWEBLINK", &kDocs, [](auto& f) { drop(f, "DCWEBLINK"); }, false},
        {"countries lacking CYDEACT", &kCountries, [](auto& f) { drop(f, "CYDEACT"); }, false},
    };
    for (const Trigger& c : cases) {
        SCOPED_TRACE(c.what);
        // All five tables are made anew for each case, so an index or a structure left by the case
        // before cannot decide this one.
        for (const TableDef* t : kAll) {
            removeTable(*t);
            ASSERT_TRUE(t->create(path(*t)));
        }
        // With the full-text index gone beforehand, finding it in expectUpgraded proves that this
        // run wrote it.
        QFile::remove(tables + QStringLiteral("CAVEMAIN.IA"));
        std::vector<Field> fields = current(*c.table);
        c.change(fields);
        if (c.raw) rawTable(*c.table, fields, rowsFor(c.table));
        else pythonTable(*c.table, fields, rowsFor(c.table));
        // Confirms that the altered structure is recognised at all; without it, a failure below
        // could not be told from a missed trigger.
        ASSERT_TRUE(kv::upkeep::structureUpgradeNeeded());
        const QJsonObject before = read(path(*c.table));
        ASSERT_EQ(before.value("records").toArray().size(), 2);
        const auto others = snapshot();
        winlib::ModalScript script;
        EXPECT_TRUE(kv::upkeep::convertDbf(nullptr, false));
        // The whole list is compared, so a warning for one of the four current tables fails the
        // case too.
        EXPECT_EQ(texts(script), (QStringList{warning(*c.table), closing()}));
        expectUpgraded(*c.table, before);
        EXPECT_FALSE(kv::upkeep::structureUpgradeNeeded());
        // The other tables are not touched.
        const auto now = snapshot();
        // The upgraded table's own files are left out by their name's start, which covers memo and
        // index as well. The full-text index is left out in every case. A file that vanished makes
        // at() throw, which fails the test.
        for (const auto& [name, content] : others)
            if (!name.startsWith(QLatin1String(c.table->name)) && !name.startsWith(u"CAVEMAIN.IA")) {
                EXPECT_EQ(now.at(name), content) << name.toStdString();
            }
    }
}

TEST_F(UpkeepUpgrade, WidthsThatAreNoTriggerLeaveTheTableAlone) {
    struct Case {
        const char* what;
        const TableDef* table;
        const char* field;
        int width;
    };
    const Case cases[] = {
        {"IMPATH 200 wide", &kImag, "IMPATH", 200},
        {"TPPATH 255 wide", &kTopo, "TPPATH", 255},
        {"CAZCOORD 7 wide", &kCave, "CAZCOORD", 7},
        {"CAXCOORD 14 wide", &kCave, "CAXCOORD", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Field> fields = current(*c.table);
        widen(fields, c.field, c.width);
        // Character columns above 254 are written as bytes, so only the 255 case takes this way.
        // The tables stay empty, as only their structure matters here.
        if (c.width > 254) rawTable(*c.table, fields, {});
        else pythonTable(*c.table, fields, {});
        // Any content will do for these two files, since it is their names that get them erased; a
        // copy of the countries table is at hand.
        QFile::copy(path(kCountries, "DBF"), tables + QStringLiteral("LOGFILE.DBF"));
        QFile::copy(path(kCountries, "DBF"), tables + QStringLiteral("cavemainx.cdx"));
        const auto before = snapshot();
        winlib::ModalScript script;
        EXPECT_TRUE(kv::upkeep::convertDbf(nullptr, false));
        EXPECT_EQ(texts(script), QStringList{closing()}) << "only the closing box";
        auto after = snapshot();
        for (const char* gone : {"LOGFILE.DBF", "cavemainx.cdx"}) {
            EXPECT_EQ(after.count(QLatin1String(gone)), 0u) << gone << ": older versions' files are erased";
            EXPECT_EQ(before.count(QLatin1String(gone)), 1u);
        }
        // Each file still there must have existed before with the same bytes; a new one makes at()
        // throw.
        for (const auto& [name, content] : after) EXPECT_EQ(before.at(name), content) << name.toStdString();
        // Puts the current structure back, so the next case differs in its own column only.
        removeTable(*c.table);
        ASSERT_TRUE(c.table->create(path(*c.table)));
    }
}

TEST_F(UpkeepUpgrade, AFailedCopyBackLeavesTheOldFilesAsTheyWere) {
    std::vector<Field> fields = current(kCave);
    drop(fields, "CAMODDATE");
    // The names are those the conversion passes to the fault hook at each step of putting the new
    // files in place. Failing them in turn covers a stop before anything is replaced as well as
    // one halfway through.
    for (const char* step : {"copy table", "copy memo", "rename memo", "rename table"}) {
        SCOPED_TRACE(step);
        pythonTable(kCave, fields, kCaveRows);
        // An old index file beside it: it stays as well.
        {
            // The index gets one tag instead of the current 24, so a rebuilt index could not pass
            // for it. The table closes at the end of this block, before the snapshot and before
            // the conversion needs the file.
            xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            t.createTags("CAVEMAIN.CDX", {{"CAVEMAINX1", "upper(canumber)+Upper(caname)", "!DELETED()"}});
        }
        const auto before = snapshot();
        // Without a memo file the two memo steps would have nothing to work on.
        ASSERT_EQ(before.count(QStringLiteral("CAVEMAIN.FPT")), 1u);
        // The hook returns false to make a step fail and true to let it go ahead. It refers to the
        // loop variable, so it is cleared before the next round.
        kv::upkeep::setUpgradeFault([&](const QString& s) { return s != QLatin1String(step); });
        winlib::ModalScript script;
        EXPECT_FALSE(kv::upkeep::convertDbf(nullptr, false));
        kv::upkeep::setUpgradeFault({});
        // The error box takes the place of the closing box; the two must not both appear.
        EXPECT_EQ(texts(script), (QStringList{warning(kCave), QStringLiteral("ERROR | ") + KELTXT(3525)}));
        EXPECT_EQ(snapshot(), before) << "every file of the table folder byte for byte";
        // The converted records stay in the temporary table.
        const QJsonObject kept = read(temp + QStringLiteral("CaveMainN.DBF"));
        EXPECT_EQ(kept.value("records").toArray().size(), 2);
        EXPECT_TRUE(kv::upkeep::structureUpgradeNeeded());
    }
    // The next run does it.
    winlib::ModalScript script;
    // The table from the last failed round is still the old one, and its temporary copy still lies
    // in the temporary folder. The run must cope with that copy and, as expectUpgraded checks,
    // remove it.
    const QJsonObject before = read(path(kCave));
    EXPECT_TRUE(kv::upkeep::convertDbf(nullptr, false));
    expectUpgraded(kCave, before);
}

TEST_F(UpkeepUpgrade, SilentModeShowsNoBox) {
    std::vector<Field> fields = current(kCave);
    drop(fields, "CAMODDATE");
    pythonTable(kCave, fields, kCaveRows);
    {
        // An unopenable first table: false at once, nothing touched.
        QFile::copy(path(kCountries), tables + QStringLiteral("CAVEMAINSAV.DBF"));
        // The copy just made has a name that a successful run erases, so finding it in the second
        // snapshot shows that the run stopped before any clearing up.
        const auto before = snapshot();
        // Holding the table exclusively keeps the conversion from opening it. The hold ends with
        // the block, so the next attempt starts free.
        xb::Table holder("CAVEMAIN", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(holder.used());
        winlib::ModalScript script;
        EXPECT_FALSE(kv::upkeep::convertDbf(nullptr, true));
        EXPECT_TRUE(script.boxes().empty());
        EXPECT_EQ(snapshot(), before);
    }
    {
        // The same in normal mode: the open failure's box and no other.
        xb::Table holder("CAVEMAIN", {xb::OpenMode::Exclusive});
        winlib::ModalScript script;
        EXPECT_FALSE(kv::upkeep::convertDbf(nullptr, false));
        EXPECT_EQ(texts(script), QStringList{QStringLiteral("ERROR | ") + KELTXT(4023) + QStringLiteral("\r\n") +
                                             KELTXT(4024) + QStringLiteral("CAVEMAIN.DBF")});
    }
    // Read only now, when both holders are closed and the two refused runs have left the table in
    // its old structure.
    const QJsonObject before = read(path(kCave));
    {
        winlib::ModalScript script;
        EXPECT_TRUE(kv::upkeep::convertDbf(nullptr, true));
        EXPECT_TRUE(script.boxes().empty()) << texts(script).join(u'\n').toStdString();
    }
    expectUpgraded(kCave, before);
    EXPECT_FALSE(QFile::exists(tables + QStringLiteral("CAVEMAINSAV.DBF")));
    // A failure in silent mode: no box either.
    pythonTable(
        kDocs,
        [&] {
            std::vector<Field> f = current(kDocs);
            drop(f, "DCWEBURL");
            return f;
        }(),
        rowsFor(&kDocs));
    // Only the last step fails, and only the documents table is old by now, since the cave table
    // was upgraded above. TearDown removes the hook.
    kv::upkeep::setUpgradeFault([](const QString& s) { return s != u"rename table"; });
    winlib::ModalScript script;
    EXPECT_FALSE(kv::upkeep::convertDbf(nullptr, true));
    EXPECT_TRUE(script.boxes().empty());
}

TEST_F(UpkeepUpgrade, AnOldCaveTableIsUpgradedAfterAReindexThatFailedOnIt) {
    // Start-up's re-index after a damage found meets the old structure first: a tag names CAMODDATE.
    std::vector<Field> fields = current(kCave);
    drop(fields, "CAMODDATE");
    pythonTable(kCave, fields, kCaveRows);
    // Has to come before the re-index, which changes the file although it fails. The reader leaves
    // deleted records out of the list, so the comparison holds even when they have been packed
    // away.
    const QJsonObject before = read(path(kCave));
    EXPECT_FALSE(REINDEXCAVEMAIN());
    EXPECT_TRUE(kv::upkeep::structureUpgradeNeeded());
    winlib::ModalScript script;
    EXPECT_TRUE(kv::upkeep::convertDbf(nullptr, false)) << texts(script).join(u'\n').toStdString();
    EXPECT_EQ(texts(script), (QStringList{warning(kCave), closing()}));
    // The re-index already packed the deleted record away; the live ones are all there.
    expectUpgraded(kCave, before);
}

}  // namespace
