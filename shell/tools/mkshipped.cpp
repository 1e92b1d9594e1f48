// mkshipped DATA PROGRAM: the tables that ship beside the program, made from the text in DATA by
// our own engine, so that no binary table is kept in the repository.
//
//   PROGRAM/Demo/        demomain.dbf + .fpt (memo blocks of 64 bytes), demoimag.dbf, demotopo.dbf,
//                        the linked files of data/demo and the pictures drawn here
//   PROGRAM/Templates/   E/, F/, S/COUNTRIES.DBF and CORSYS.DBF with the names in that language
//
// Every text goes in as Windows-1252; a text that does not fit its field, or with a character that
// Windows-1252 lacks, stops the build with the file and line, so nothing is cut or changed silently.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tables/definitions.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

// Carries the finished message, mostly with its file and line in front. Nothing below main()
// swallows it, so the first one ends the build.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string where(const QString& file, int line) {
    return QFileInfo(file).fileName().toStdString() + ":" + std::to_string(line) + ": ";
}

// Reads a whole UTF-8 text. Carriage returns are dropped first, so files with either kind of line
// end give the same lines, and blank lines are kept because callers derive line numbers from the
// index.
std::vector<QString> readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Failure("cannot read " + path.toStdString());
    QString text = QString::fromUtf8(f.readAll());
    text.remove(u'\r');
    std::vector<QString> lines;
    for (const QString& l : text.split(u'\n')) lines.push_back(l);
    // A closing line feed leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". Only
    // that one goes; an empty file thus gives no lines at all.
    if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// The result has one byte for each character, which is what lets callers compare its size with a
// field width. The caller passes the file and line as a ready prefix in at.
std::string ansi(const QString& text, const std::string& at) {
    bool lossy = false;
    std::string bytes = xb::utf8ToCp1252(text.toStdString(), &lossy);
    if (lossy) throw Failure(at + "a character has no Windows-1252 form: " + text.toStdString());
    return bytes;
}

// One record: field name -> value (memo lines already joined with CR LF), with the line it came from.
struct Value {
    QString text;
    std::string at;  // file and line, for the messages
};
using Record = std::map<QString, Value>;

// Parses blocks of "FIELD = value" lines, or "FIELD <<" followed by memo lines up to ">>", with
// "---" between records. Names are put in capitals, so a field given twice is found whatever its
// spelling in the text.
std::vector<Record> readRecords(const QString& path) {
    // One empty record stands ready from the start, so records.back() is valid before the first
    // separator.
    std::vector<Record> records(1);
    const std::vector<QString> lines = readLines(path);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Taken before the memo loop moves i, so a memo is reported at its opening line, not at
        // its end.
        const int number = static_cast<int>(i) + 1;
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // Each separator opens a new record, even straight after another one; the empty record
        // between two of them stays and fill() appends it as a row without values.
        if (line == u"---") {
            records.emplace_back();
            continue;
        }
        QString name, value;
        // Tested before the search for "=", so a line that ends in "<<" opens a memo even when it
        // also holds an equals sign.
        if (line.endsWith(u"<<")) {
            name = line.chopped(2).trimmed().toUpper();
            QStringList memo;
            // Memo lines are taken as they stand: indents, blank lines and lines starting with "#"
            // belong to the text. The closing ">>" must be alone on its line without spaces around
            // it. The loop stops on that line, and the outer ++i then steps past it.
            for (++i; i < lines.size() && lines[i] != u">>"; ++i) memo << lines[i];
            if (i == lines.size()) throw Failure(where(path, number) + "memo without its closing >>");
            value = memo.join(QStringLiteral("\r\n"));
        } else {
            // Splits at the first "=" only, so "FIELD = a=b" gives the value "a=b".
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0) throw Failure(where(path, number) + "neither FIELD = value nor FIELD <<");
            name = line.left(eq).trimmed().toUpper();
            value = line.mid(eq + 1).trimmed();
        }
        // Without this test the assignment below would silently replace the earlier value.
        if (records.back().count(name)) throw Failure(where(path, number) + "field given twice: " + name.toStdString());
        records.back()[name] = {value, where(path, number)};
    }
    // A separator at the end of the file, or a file without fields, leaves an empty last record
    // that must not become a row.
    if (records.back().empty()) records.pop_back();
    return records;
}

// Appends the records to the table (created before), checking every value against its field.
void fill(const std::string& tablePath, const std::vector<Record>& records) {
    // The table must exist already; this opens it and adds to what it holds, so callers create it
    // afresh first.
    xb::Table table(tablePath, {xb::OpenMode::Exclusive});
    if (!table.used()) throw Failure(table.errorMessage());
    for (const Record& record : records) {
        if (!table.append()) throw Failure(table.errorMessage());
        for (const auto& [name, value] : record) {
            const std::string& at = value.at;
            // Positions count from 1, and 0 means that the table has no such field.
            const std::size_t pos = table.fieldPos(name.toStdString());
            if (pos == 0) throw Failure(at + "no field " + name.toStdString() + " in " + tablePath);
            const std::string bytes = ansi(value.text, at);
            const char type = table.fieldType(pos);
            // Compared after the conversion, so an accented letter counts as one byte and not as
            // its two in UTF-8. Only character fields are tested here: a memo has no such limit,
            // and other types are left to putText().
            if (type == 'C' && bytes.size() > static_cast<std::size_t>(table.fieldWidth(pos)))
                throw Failure(at + name.toStdString() + " is wider than " + std::to_string(table.fieldWidth(pos)));
            try {
                if (type == 'C' || type == 'M') table.putString(pos, bytes);
                else table.putText(pos, bytes);
            } catch (const std::exception& e) {
                // The table layer knows nothing of the text file, so its message is wrapped with
                // the line and field that caused it.
                throw Failure(at + name.toStdString() + ": " + e.what());
            }
        }
        table.commit();
    }
    table.close();
}

// The table layer takes paths as byte strings in the file system's own encoding.
std::string fs(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Turns the false of a CREATE function into a Failure. The reason is read at once, as it is the
// last error of the definitions layer.
void create(bool (*make)(const QString&), const QString& path) {
    if (!make(path)) throw Failure("cannot create " + path.toStdString() + ": " + kv::lastDefinitionError());
}

// ---- the demonstration pictures: small and our own, drawn rather than kept as binaries

void save(const QImage& image, const QString& path) {
    // QImage chooses the format from the file's suffix, so the names given by makeDemo() decide
    // between JPEG and PNG.
    if (!image.save(path)) throw Failure("cannot write " + path.toStdString());
}

// Paints from back to front, each shape covering part of those before it, so the order of the
// calls is part of the picture.
QImage entrancePhoto() {
    QImage img(320, 240, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(140, 150, 120));
    sky.setColorAt(1, QColor(70, 80, 55));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 140, 125));  // the small cliff
    p.drawRect(0, 40, 320, 150);
    // The radius of 90 reaches beyond the porch, whose edge is at most about 75 pixels from the
    // gradient's centre, so the lighter end colour is never fully reached inside it.
    QRadialGradient dark(160, 150, 90);
    dark.setColorAt(0, QColor(5, 5, 5));
    dark.setColorAt(1, QColor(60, 55, 50));
    p.setBrush(dark);
    p.drawEllipse(QRectF(85, 105, 150, 80));  // the porch
    p.setBrush(QColor(80, 110, 60));  // the moss-covered block
    p.drawEllipse(QRectF(200, 160, 90, 60));
    return img;
}

// Draws the plan or, for false, the side view on the same sheet; the branches only build the path,
// which is stroked once after them.
QImage survey(bool plan) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 3));
    QPainterPath path;
    if (plan) {
        path.moveTo(40, 60);
        path.lineTo(90, 110);
        path.lineTo(200, 120);
        path.lineTo(330, 150);
        // Goes back to the third point of the main passage, so the side branch starts on it
        // without a connecting line.
        path.moveTo(200, 120);
        path.cubicTo(230, 60, 280, 50, 360, 40);  // the perched meander
    } else {
        path.moveTo(30, 40);
        path.lineTo(120, 90);
        path.lineTo(250, 100);
        path.lineTo(300, 200);
        path.lineTo(370, 220);
        // The pen changes for this one line and is set back below, since the passage itself is
        // drawn later. The passage crosses y = 190 at x = 295, so its last stretch down to (370,
        // 220) lies under the water.
        p.setPen(QPen(QColor(40, 90, 200), 2));
        p.drawLine(280, 190, 390, 190);  // the water level at the sump
        p.setPen(QPen(QColor(30, 30, 30), 3));
    }
    p.drawPath(path);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(20, 280, 120, 280);  // the scale bar
    return img;
}

// Works in a fixed order: create the tables, fill them, bring in the linked files, and only then
// check the links, because the check looks in the finished output folder.
void makeDemo(const QString& data, const QString& out) {
    const QString src = data + QStringLiteral("/demo/");
    const QString dst = out + QStringLiteral("/Demo/");
    if (!QDir().mkpath(dst)) throw Failure("cannot make " + dst.toStdString());
    const QStringList records = {QStringLiteral("demomain.txt"), QStringLiteral("demoimag.txt"),
                                 QStringLiteral("demotopo.txt")};
    {
        // The program makes its memo files with 33-byte blocks; another size proves the import.
        xb::SettingGuard<std::uint16_t> blocks(xb::settings().memoBlockSize, 64);
        // The braces confine the changed block size to this one table.
        create(CREATECAVEMAIN, dst + QStringLiteral("demomain.dbf"));
    }
    create(CREATECAVEIMAG, dst + QStringLiteral("demoimag.dbf"));
    create(CREATECAVETOPO, dst + QStringLiteral("demotopo.dbf"));
    fill(fs(dst + QStringLiteral("demomain.dbf")), readRecords(src + records[0]));
    // These two sets are kept, unlike the main records, because their links are checked at the
    // end.
    const auto images = readRecords(src + records[1]);
    const auto surveys = readRecords(src + records[2]);
    fill(fs(dst + QStringLiteral("demoimag.dbf")), images);
    fill(fs(dst + QStringLiteral("demotopo.dbf")), surveys);

    // The linked files: those kept as text are copied, the pictures drawn.
    for (const QFileInfo& f : QDir(src).entryInfoList(QDir::Files)) {
        // The record texts are the source of the tables and do not ship themselves.
        if (records.contains(f.fileName())) continue;
        // QFile::copy() never overwrites, so a second build into the same folder would fail
        // without this.
        QFile::remove(dst + f.fileName());
        if (!QFile::copy(f.filePath(), dst + f.fileName())) throw Failure("cannot copy " + f.fileName().toStdString());
    }
    save(entrancePhoto(), dst + QStringLiteral("korvelle_entree.jpg"));
    save(survey(true), dst + QStringLiteral("korvelle_plan.png"));
    save(survey(false), dst + QStringLiteral("korvelle_coupe.png"));

    // A link whose file does not ship would greet the user with a broken link.
    auto linked = [&](const std::vector<Record>& rows, const QString& field, const QString& source) {
        for (const Record& r : rows) {
            auto it = r.find(field);
            if (it == r.end()) throw Failure(where(source, 0) + "a link without " + field.toStdString());
            // The link is read relative to the Demo folder, and on a file system that minds case
            // its spelling must match the file's exactly.
            if (!QFileInfo::exists(dst + it->second.text))
                throw Failure(it->second.at + "the linked file does not ship: " + it->second.text.toStdString());
        }
    };
    linked(images, QStringLiteral("IMNAME"), src + records[1]);
    linked(surveys, QStringLiteral("TPNAME"), src + records[2]);
}

// "a | b | c" -> the trimmed fields; the count must match.
QStringList splitRow(const QString& line, int count, const std::string& at) {
    // Empty parts are kept, so "a||c" counts as three fields with an empty middle one. There is no
    // escape: a text cannot itself contain a bar.
    QStringList parts = line.split(u'|');
    if (parts.size() != count) throw Failure(at + "expected " + std::to_string(count) + " fields");
    for (QString& p : parts) p = p.trimmed();
    return parts;
}

// Calls row(fields, at) for each line that is neither blank nor a comment. Skipped lines still
// count, so the number in at is the one an editor shows.
template <class Row>
void forEachRow(const QString& path, int count, Row row) {
    const std::vector<QString> lines = readLines(path);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const std::string at = where(path, static_cast<int>(i) + 1);
        row(splitRow(line, count, at), at);
    }
}

// Reads and checks the whole list before it creates a table, so a bad row stops the build with no
// country table begun. The same rows then go into three tables that differ only in the name column
// used.
void makeCountries(const QString& data, const QString& out) {
    const QString source = data + QStringLiteral("/countries_template.txt");
    struct Country {
        std::string code, names[3];
    };
    std::vector<Country> rows;
    std::set<std::string> codes;
    forEachRow(source, 4, [&](const QStringList& f, const std::string& at) {
        Country c;
        c.code = ansi(f[0], at);
        // The cast matters: std::isupper() is undefined for a negative char, which a byte above
        // 127 can be.
        if (c.code.size() != 2 || !std::isupper(static_cast<unsigned char>(c.code[0])) ||
            !std::isupper(static_cast<unsigned char>(c.code[1])))
            throw Failure(at + "a code is two capital letters");
        // insert() reports false in second when the code is already in the set.
        if (!codes.insert(c.code).second) throw Failure(at + "code given twice: " + c.code);
        for (int i = 0; i < 3; ++i) {
            // Column 0 is the code, so name i comes from column i + 1.
            c.names[i] = ansi(f[i + 1], at);
            if (c.names[i].empty() || c.names[i].size() > 60) throw Failure(at + "a name has 1 to 60 characters");
        }
        rows.push_back(c);
    });
    // The order must match the name columns of the text: E takes the first, F the second and S the
    // third.
    const char* letters[] = {"E", "F", "S"};
    for (int i = 0; i < 3; ++i) {
        const QString folder = out + QStringLiteral("/Templates/") + QLatin1String(letters[i]) + u'/';
        if (!QDir().mkpath(folder)) throw Failure("cannot make " + folder.toStdString());
        const QString path = folder + QStringLiteral("COUNTRIES.DBF");
        create(CREATECOUNTRIES, path);
        xb::Table table(fs(path), {xb::OpenMode::Exclusive});
        if (!table.used()) throw Failure(table.errorMessage());
        for (const Country& c : rows) {
            if (!table.append()) throw Failure(table.errorMessage());
            // These rows were checked while they were read, so they go in directly and not through
            // fill().
            table.putString("CYCODE", c.code);
            table.putString("CYDESCR", c.names[i]);
            table.putLogical("CYDEACT", false);
        }
        table.close();
    }
}

// Keeps each cell as a Value with its line, so that fill() can still name the source line when a
// text proves too wide for its field.
void makeCorsys(const QString& data, const QString& out) {
    const QString source = data + QStringLiteral("/corsys_template.txt");
    struct System {
        Value code, french, english, deactivated, converter, zone;
    };
    std::vector<System> rows;
    std::set<QString> codes;
    forEachRow(source, 6, [&](const QStringList& f, const std::string& at) {
        // The empty test comes first, so an empty code is refused without entering the set. Codes
        // are compared exactly, case included.
        if (f[0].isEmpty() || !codes.insert(f[0]).second)
            throw Failure(at + "a code is given once: " + f[0].toStdString());
        // Only the capitals pass; the letter is later handed to the table as text.
        if (f[3] != u"T" && f[3] != u"F") throw Failure(at + "CSDEACT is T or F");
        rows.push_back({{f[0], at}, {f[1], at}, {f[2], at}, {f[3], at}, {f[4], at}, {f[5], at}});
    });
    // The choice lists show CSDESCFR: each language's table holds its own description there.
    QFile::remove(out + QStringLiteral("/Templates/CORSYS.DBF"));  // the one table of earlier builds
    const char* letters[] = {"E", "F", "S"};
    for (const char* letter : letters) {
        // The std::string makes this a comparison of text and not of two pointers. Only F takes
        // the French column; E and S both get the English one, as the source has no third
        // description.
        const bool french = letter == std::string("F");
        std::vector<Record> records;
        for (const System& s : rows)
            records.push_back({{QStringLiteral("CSCODE"), s.code},
                               {QStringLiteral("CSDESCFR"), french ? s.french : s.english},
                               {QStringLiteral("CSDEACT"), s.deactivated},
                               {QStringLiteral("CSCONVCDE"), s.converter},
                               {QStringLiteral("CSINDEX"), s.zone}});
        const QString folder = out + QStringLiteral("/Templates/") + QLatin1String(letter) + u'/';
        if (!QDir().mkpath(folder)) throw Failure("cannot make " + folder.toStdString());
        // Made anew for each language, since fill() only appends.
        create(CREATECORSYS, folder + QStringLiteral("CORSYS.DBF"));
        fill(fs(folder + QStringLiteral("CORSYS.DBF")), records);
    }
}

}  // namespace

// Returns 0 when everything was made, 1 when a step failed and 2 for a wrong call, so a build
// script can tell them apart.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the image writers are plug-ins
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkshipped DATA-FOLDER PROGRAM-FOLDER\n");
        return 2;
    }
    const QString data = QFile::decodeName(argv[1]), out = QFile::decodeName(argv[2]);
    // The first failure ends the run and skips the later steps; what was already written stays in
    // the program folder.
    try {
        makeDemo(data, out);
        makeCountries(data, out);
        makeCorsys(data, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshipped: %s\n", e.what());
        return 1;
    }
    return 0;
}
