/*
 * Turns cave records into the text of five export formats: tab-separated Karto lines, CSV, PCX5
 * waypoints, GPX and KML. The output is head(), then the bytes of cave() for the current record of
 * the table passed in, then tail(); cave() also hands back a log line. PCX5, GPX and KML first ask
 * the shared Wgs84 for a position, and a cave without one yields an error and no bytes. Karto, CSV
 * and PCX5 produce code page 1252, GPX and KML UTF-8. Between caves, CSV keeps the table structure
 * and KML a cache of folder listings.
 */
#include "exportwriters.h"

#include <QDate>
#include <QDir>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "common/coordconvert.h"
#include "common/files.h"
#include "common/strings.h"
#include "common/texts.h"
#include "winlib/codepage.h"
#include "winlib/dbserver.h"
#include "xbase/date.h"
#include "xbase/settings.h"

namespace kv::output::detail {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Blanks only: tabs and line breaks at the ends stay, as the table holds them.
QString trimBlanks(const QString& s) {
    // b and e bound the half-open range that is kept. "  A B " has six characters, so b stops at
    // 2, e at 5, and mid(2, 3) gives "A B". A string of blanks ends with b equal to e and comes
    // back empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

// Tab, CR and LF inside a field of a one-line-per-cave file would break the line.
QString oneLine(QString s) {
    // One blank replaces one character, so text already brought to a fixed width keeps that width.
    for (QChar& c : s)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return s;
}

// The result has exactly width characters: shorter text is padded on the right and longer text is
// cut, so at width 3 "A" becomes "A  " and "ABCDE" becomes "ABC".
QString fit(const QString& s, int width) { return s.leftJustified(width, u' ', true); }

// Halves away from zero.
long long rounded(double v) { return static_cast<long long>(std::round(v)); }

QString plainInteger(double v) { return QString::number(rounded(v)); }

// A converted degree's magnitude as the converter wrote it.
QString magnitude(const QString& degrees) {
    // Trimming comes first so that a sign, if there is one, stands at position 0. The sign goes
    // because PCX5 shows the hemisphere by a letter: "-4.35" becomes "4.35".
    QString t = degrees.trimmed();
    if (t.startsWith(u'-') || t.startsWith(u'+')) t.remove(0, 1);
    return t;
}

int fieldPos(const DBSERVER& s, const char* field) { return s.FIELDPOS(QLatin1String(field)); }

QString dateText(const QDate& date) {
    if (!date.isValid()) return {};
    // In xBase the century setting decides between two and four year digits, so it is switched on
    // before dtoc() formats the date.
    const xb::SettingGuard<bool> century(xb::settings().century, true);
    return QString::fromLatin1(xb::dtoc(xb::julianFromYmd(date.year(), date.month(), date.day())));
}

// Control characters but tab, CR and LF (which XML keeps) as blanks.
QString noControls(QString s) {
    // XML 1.0 does not allow these low control codes or U+FFFE and U+FFFF, and a parser would
    // reject a file holding one.
    for (QChar& c : s)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c.unicode() == 0x7f ||
            (c.unicode() >= 0xfffe))
            c = u' ';
    return s;
}

// Escapes in a single pass over the source, so the & of an inserted entity is not escaped again:
// "a<b" becomes "a&lt;b". With ampersand false, an & stays as it is, which the KML description
// uses.
QString xmlEscape(const QString& s, bool ampersand = true) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : noControls(s)) {
        if (c == u'<') out += QStringLiteral("&lt;");
        else if (c == u'>') out += QStringLiteral("&gt;");
        else if (c == u'&' && ampersand) out += QStringLiteral("&amp;");
        else out += c;
    }
    return out;
}

// Callers pass a line without its end. An empty string therefore gives a blank line, which the
// PCX5 header relies on.
QByteArray ansi(const QString& line) { return winlib::toCp1252(line + kCrLf); }

// The identifier of a waypoint: the number, or "K" + key, letters, digits and blanks only.
QString waypointIdentifier(const DBSERVER& caves) {
    QString id = trimBlanks(text(caves, "CANUMBER"));
    // A cave without a number still gets an identifier: key 42 gives "K42".
    if (id.isEmpty()) id = QStringLiteral("K") + plainInteger(number(caves, "CAINTKEY"));
    return KELSTRING2ALPHANUMONLY(id);
}

// One character comes back even for an empty status, which becomes a blank. Comparisons with
// one-character literals therefore work, and the bracketed status keeps its width.
QString statusOf(const DBSERVER& caves) { return fit(text(caves, "CASTATUS"), 1); }

}  // namespace

QString text(const DBSERVER& server, const char* field) { return server.FIELDGET(QLatin1String(field)).toString(); }

double number(const DBSERVER& server, const char* field) {
    const double v = server.FIELDGET(QLatin1String(field)).toDouble();
    // NaN and infinity read as 0, so formatting and rounding get a finite value and a coordinate
    // like that counts as not filled in.
    return std::isfinite(v) ? v : 0.0;
}

QString fixed(double value, int decimals, QChar separator) {
    if (value == 0) value = 0;  // no "-0.0"
    // QString::number writes a dot whatever the locale, so swapping that one character is enough:
    // 12.5 with one decimal and a comma gives "12,5".
    QString s = QString::number(value, 'f', decimals);
    if (separator != u'.') s.replace(u'.', separator);
    return s;
}

QString fixed(const DBSERVER& server, const char* field, QChar separator) {
    // The table structure sets the decimals: in a field with two decimals, 850 prints as "850.00".
    return fixed(number(server, field), server.fieldDecimals(fieldPos(server, field)), separator);
}

// Works on the current record of caves and moves the record pointer of the coordinate-system
// table, so code sharing that table can't count on its position afterwards.
Position Wgs84::convert(const DBSERVER& caves) {
    Position p;
    const double x = number(caves, "CAXCOORD"), y = number(caves, "CAYCOORD");
    // Both coordinates must be above zero. Otherwise -1 is returned before any lookup, and writers
    // report it with text 4252 instead of calling failureText().
    if (!(x > 0) || !(y > 0)) {
        p.result = -1;
        return p;
    }
    QString code;
    int zone = 0;
    // The search key is padded or cut to 15 characters, so its width doesn't depend on how the
    // field was filled.
    const QString system = fit(text(caves, "CACORSYS"), 15);
    if (corsys_.SEEK(system) && corsys_.FOUND()) {
        code = corsys_.FIELDGET(QStringLiteral("CSCONVCDE")).toString().trimmed();
        zone = int(corsys_.FIELDGET(QStringLiteral("CSINDEX")).toDouble());
    }
    // An unknown system arrives here with an empty code and zone 0. The converter's own result
    // then decides, and it is passed on unchanged.
    p.result = kv::caveToWgs84(code, zone, x, y, p.latitude, p.longitude);
    return p;
}

QString failureText(int result) {
    switch (result) {
        case 3: return KELTXT(4249);
        case 4: return KELTXT(4250);
        // Takes the remaining results, 90 among them. The writers deal with 0 and -1 before they
        // call this function.
        default: return KELTXT(4251);
    }
}

// ---- Karto: six TAB-separated fields
namespace {
// Writes the table's own coordinates without conversion, so no cave is passed over here. The
// inherited empty head() and tail() leave just the cave lines.
class Karto : public TextWriter {
public:
    CaveOutput cave(const DBSERVER& caves) override {
        // This local hides the function number(), which is why the key is read below through
        // detail::number.
        QString number = text(caves, "CANUMBER");
        // The blank test uses a trimmed copy, but a filled number goes out untrimmed at ten
        // characters. A blank one is replaced by "KV" and the key, unpadded: key 17 gives "KV17".
        const QString id = trimBlanks(number).isEmpty()
                               ? QStringLiteral("KV") + plainInteger(detail::number(caves, "CAINTKEY"))
                               : oneLine(fit(number, 10));
        // With fields of no decimals, a length of 1200 and a depth of 85 give "L: 1200m  D: 85m  "
        // followed by the name.
        const QString description = QStringLiteral("L: ") + fixed(caves, "CADEV") + QStringLiteral("m  D: ") +
                                    fixed(caves, "CADEPTH") + QStringLiteral("m  ") +
                                    oneLine(trimBlanks(text(caves, "CANAME")));
        const QString line =
            QStringList{id,          fixed(caves, "CAXCOORD"), fixed(caves, "CAYCOORD"), fixed(caves, "CAZCOORD"),
                        description, QStringLiteral("PTTOPO")}
                .join(u'\t');
        return {ansi(line), line, false, true};
    }
};

// ---- CSV: the header of the structure's names, then every field by its type
class Csv : public TextWriter {
public:
    // Reads the structure once. The three lists run in parallel, so entry i describes field i + 1
    // in each of them, and cave() must be given a table of the same structure.
    Csv(const DBSERVER& caves, bool decimalComma) : separator_(decimalComma ? u',' : u'.') {
        // xBase field positions count from 1 while the lists count from 0; cave() adds the 1 back
        // when it reads a field.
        for (int pos = 1; pos <= caves.FCOUNT(); ++pos) {
            names_ << caves.FIELDNAME(pos);
            types_.push_back(caves.fieldType(pos));
            decimals_.push_back(caves.fieldDecimals(pos));
        }
    }
    QByteArray head() override { return ansi(names_.join(u';')); }
    CaveOutput cave(const DBSERVER& caves) override {
        QStringList values;
        values.reserve(names_.size());
        for (int i = 0; i < names_.size(); ++i) {
            const QVariant v = caves.FIELDGET(i + 1);
            switch (types_[std::size_t(i)]) {
                case 'C':
                case 'M': {
                    QString s = trimBlanks(v.toString());
                    // Quotes and semicolons are swapped for look-alikes instead of being escaped,
                    // so neither can end a value or a column: a"b;c is written as "a'b,c".
                    s.replace(u'"', u'\'');
                    s.replace(u';', u',');
                    // A line break in a memo would split the record over several lines, so two
                    // lines A and B become "A - B".
                    if (types_[std::size_t(i)] == 'M') s.replace(kCrLf, QStringLiteral(" - "));
                    values << u'"' + s + u'"';
                    break;
                }
                case 'N': {
                    const double d = v.toDouble();
                    // Columns are parted by semicolons, so a decimal comma doesn't clash with
                    // them.
                    values << fixed(std::isfinite(d) ? d : 0.0, decimals_[std::size_t(i)], separator_);
                    break;
                }
                case 'L': values << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0")); break;
                case 'D': values << dateText(v.toDate()); break;
                // Field types not handled above go out as their plain text, without quotes.
                default: values << v.toString();
            }
        }
        const QString line = values.join(u';');
        return {ansi(line), line, false, true};
    }

private:
    QChar separator_;
    QStringList names_;
    std::vector<char> types_;
    std::vector<int> decimals_;
};

// ---- PCX5 waypoints
// A header line of words that begin at the given columns (counted from 1).
QString columns(std::initializer_list<std::pair<int, const char*>> words) {
    QString line;
    for (const auto& [col, word] : words) {
        // Pads up to the column before the word; a line that is already longer is not cut. For {1,
        // "H"} and {4, "R"} the line is filled to three characters and R lands in column 4, giving
        // "H  R".
        line = line.leftJustified(col - 1, u' ');
        line += QLatin1String(word);
    }
    return line;
}

// Writes one line per waypoint, its parts padded to fixed widths to follow the column headings
// that head() sets out.
class Pcx5 : public TextWriter {
public:
    Pcx5(Wgs84& wgs84, bool symbols) : wgs84_(wgs84), symbols_(symbols) {}
    QByteArray head() override {
        const QString e = QStringLiteral("+0.000000e+00");
        // columns() takes plain char pointers, so these bytes are kept in a local that outlives
        // the pointers taken from it.
        const QByteArray ee = e.toLatin1();
        const QStringList lines{
            QStringLiteral("H  SOFTWARE NAME & VERSION"),
            QStringLiteral("I  PCX5 2.09 Created by Korvella"),
            QString(),
            columns({{1, "H"},
                     {4, "R"},
                     {6, "DATUM"},
                     {27, "IDX"},
                     {31, "DA"},
                     {45, "DF"},
                     {59, "DX"},
                     {73, "DY"},
                     {87, "DZ"}}),
            columns({{1, "M"},
                     {4, "G"},
                     {6, "WGS"},
                     {10, "84"},
                     {27, "100"},
                     {31, ee.constData()},
                     {45, ee.constData()},
                     {59, ee.constData()},
                     {73, ee.constData()},
                     {87, ee.constData()}}),
            QString(),
            QStringLiteral("H  COORDINATE SYSTEM"),
            QStringLiteral("U  LAT LON DEG"),
            QString(),
            columns({{1, "H"},
                     {4, "IDNT"},
                     {15, "LATITUDE"},
                     {28, "LONGITUDE"},
                     {41, "DATE"},
                     {51, "TIME"},
                     {60, "ALT"},
                     {66, "DESCRIPTION"},
                     {117, "PROXIMITY"},
                     {129, "SYMBOL"},
                     {136, ";waypts"}}),
        };
        QByteArray out;
        for (const QString& l : lines) out += ansi(l);
        return out;
    }
    CaveOutput cave(const DBSERVER& caves) override {
        const QString id = waypointIdentifier(caves);
        const QString status = statusOf(caves);
        // The 50 characters fill columns 66 to 115 of the heading, which leaves a blank before
        // PROXIMITY at 117. A long cave name loses its end, not the status or the sizes in front
        // of it.
        const QString description =
            fit(u'[' + status + QStringLiteral("] L=") + fixed(caves, "CADEV") + QStringLiteral("m  D=") +
                    fixed(caves, "CADEPTH") + QStringLiteral("m  ") + oneLine(trimBlanks(text(caves, "CANAME"))),
                50);
        const Position p = wgs84_.convert(caves);
        // A cave passed over gives no bytes and a log line marked as an error. Identifier and
        // description are built before this point so that the log can name the cave.
        if (p.result == -1) return {{}, id + u' ' + description + KELTXT(4252), true, false};
        if (p.result != 0) return {{}, id + u' ' + description + failureText(p.result), true, false};
        // The numbers serve just to pick the hemisphere letter; the digits written are the
        // converter's own, so nothing is rounded again.
        const double lat = p.latitude.toDouble(), lon = p.longitude.toDouble();
        // Twelve characters and a blank make 13 columns, the distance between the headings at 15,
        // 28 and 41. A longitude of "-4.3512" becomes "4.3512W" and five blanks.
        const QString latitude = fit(magnitude(p.latitude) + (lat > 0 ? u'N' : u'S'), 12);
        const QString longitude = fit(magnitude(p.longitude) + (lon > 0 ? u'E' : u'W'), 12);
        const double z = number(caves, "CAZCOORD");
        QString altitude;
        // An altitude of exactly 0 is written as -9999. Others take five characters, sign
        // included: 850 gives "00850" and -35 gives "-0035". A value of -0.3 is not 0 but rounds
        // to it, giving "00000".
        if (z == 0) altitude = QStringLiteral("-9999");
        else if (const long long r = rounded(z); r < 0) altitude = u'-' + QString::number(-r).rightJustified(4, u'0');
        else altitude = QString::number(r).rightJustified(5, u'0');
        // The record supplies a date without a time, so a constant noon fills the time column.
        const QString line = QStringLiteral("W  ") + id + u' ' + latitude + u' ' + longitude + u' ' +
                             KELDATE2WORDSUK(caves.FIELDGET(QStringLiteral("CAENTDATE")).toDate()) +
                             QStringLiteral(" 12:00:00 ") + altitude + u' ' + description +
                             QStringLiteral(" 0.00000e+00 ") + symbol(status);
        return {ansi(line), line, false, true};
    }

private:
    // Statuses not listed, and every status when symbols are off, get the common code at the end.
    // The codes have five digits each, so the line length doesn't depend on the choice.
    QString symbol(const QString& status) const {
        if (symbols_) {
            if (status == u"O") return QStringLiteral("16390");
            if (status == u"?") return QStringLiteral("00157");
            if (status == u"X") return QStringLiteral("00179");
            if (status == u"*") return QStringLiteral("00024");
            if (status == u"/") return QStringLiteral("00169");
        }
        return QStringLiteral("08243");
    }
    Wgs84& wgs84_;
    bool symbols_;
};

// ---- GPX 1.1
class Gpx : public TextWriter {
public:
    // The language decides just the letter before the depth: P for "F" and "S", D for anything
    // else.
    Gpx(Wgs84& wgs84, const QString& language) : wgs84_(wgs84), english_(language != u"F" && language != u"S") {}
    QByteArray head() override {
        // The declaration promises UTF-8, so cave() must encode with toUtf8() and not with ansi().
        return QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Korvella\" version=\"1.1\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\"> \r\n");
    }
    CaveOutput cave(const DBSERVER& caves) override {
        const QString id = waypointIdentifier(caves);
        // The name is filtered first and cut afterwards, so the 30 characters are counted on what
        // is really written.
        QString comment = KELSTRING2ALPHANUMONLY(trimBlanks(text(caves, "CANAME"))).left(30);
        // Depth is written without its sign while length keeps one: depths of 85 and -85 both give
        // "D85m".
        comment += (english_ ? QStringLiteral(" D") : QStringLiteral(" P")) +
                   QString::number(std::llabs(rounded(number(caves, "CADEPTH")))) + QStringLiteral("m L") +
                   plainInteger(number(caves, "CADEV")) + u'm';
        if (statusOf(caves) == u"X") comment += QStringLiteral(" X");
        const QString label = id == comment ? id : trimBlanks(id + QStringLiteral("  ") + comment);
        const Position p = wgs84_.convert(caves);
        if (p.result == -1) return {{}, label + KELTXT(4252), true, false};
        if (p.result != 0) return {{}, id + u' ' + comment + failureText(p.result), true, false};
        // Cut to 12 characters but not padded, because the text goes into attributes; the log line
        // pads its own copies.
        const QString lat = p.latitude.trimmed().left(12), lon = p.longitude.trimmed().left(12);
        const QString lines = QStringLiteral("<wpt lon=\"") + xmlEscape(lon) + QStringLiteral("\" lat=\"") +
                              xmlEscape(lat) + QStringLiteral("\">\r\n<ele>") + fixed(caves, "CAZCOORD") +
                              QStringLiteral("</ele>\r\n<name>") + xmlEscape(id) + QStringLiteral("</name>\r\n<cmt>") +
                              xmlEscape(comment) + QStringLiteral("</cmt>\r\n</wpt>\r\n");
        return {lines.toUtf8(), label + u' ' + fit(lat, 12) + u' ' + fit(lon, 12), false, true};
    }
    QByteArray tail() override { return QByteArrayLiteral("</gpx>\r\n"); }

private:
    Wgs84& wgs84_;
    bool english_;
};

// ---- KML 2.2
class Kml : public TextWriter {
public:
    // The converter and the image server are borrowed, so both must outlive the writer. A null
    // image server is allowed and gives placemarks without pictures.
    Kml(Wgs84& wgs84, DBSERVER* images, const QString& programFolder)
        : wgs84_(wgs84), images_(images), programFolder_(programFolder) {}
    QByteArray head() override {
        return QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<kml xmlns=\"http://earth.google.com/kml/2.2\">\r\n"
            "<Folder>\r\n");
    }
    CaveOutput cave(const DBSERVER& caves) override {
        const QString number = KELCLEANUPANSISTRING(trimBlanks(text(caves, "CANUMBER")));
        const QString name = KELCLEANUPANSISTRING(trimBlanks(text(caves, "CANAME")));
        const QString label = number == name ? number : trimBlanks(number + QStringLiteral("  ") + name);
        const Position p = wgs84_.convert(caves);
        if (p.result == -1) return {{}, label + KELTXT(4252), true, false};
        if (p.result != 0) return {{}, number + u' ' + name + failureText(p.result), true, false};

        // Rows are fetched after the position check, so a cave passed over costs no image lookup,
        // and before the name is built, because the "# " mark depends on them.
        const std::vector<QString> images = imageRows(number, caves);
        QString placemark = label + QStringLiteral(" [") + statusOf(caves) + u']';
        if (!images.empty()) placemark = QStringLiteral("# ") + placemark;
        // Padded for the log; the coordinates element below trims the padding off again.
        const QString lat = fit(p.latitude.trimmed(), 12), lon = fit(p.longitude.trimmed(), 12);

        // The name is ordinary XML text and is fully escaped. The description sits in a CDATA
        // section, so its HTML tags can be written as they are.
        QString out = QStringLiteral("<Placemark>\r\n<name>") + xmlEscape(placemark) +
                      QStringLiteral("</name>\r\n<description>\r\n<![CDATA[\r\n") + description(caves) + kCrLf;
        if (!images.empty()) {
            out += QStringLiteral("<BR> <B>IMAGES: </B>\r\n") +
                   QStringLiteral(" <table border=\"0\" cellspacing=\"0\" cellpadding=\"2\" width=\"400\"> \r\n") +
                   QStringLiteral(" <tbody>  \r\n");
            for (const QString& row : images) out += row;
            out += QStringLiteral(" </tbody> </table>\t\r\n");
        }
        // KML wants longitude before latitude, the reverse of the log line.
        out += QStringLiteral("]]>\r\n</description>\r\n<Point>\r\n<altitudeMode>clampToGround</altitudeMode>\r\n") +
               QStringLiteral("<coordinates>") + lon.trimmed() + u',' + lat.trimmed() +
               QStringLiteral("</coordinates>\r\n</Point>\r\n</Placemark>\r\n");
        return {out.toUtf8(), placemark + u' ' + lat + u' ' + lon, false, true};
    }
    QByteArray tail() override { return QByteArrayLiteral("</Folder>\r\n</kml>\r\n"); }

private:
    // A cave text in the description: cleaned, then trimmed; markup of its own is shown, not read.
    static QString cleaned(const DBSERVER& caves, const char* field) {
        return trimBlanks(KELCLEANUPANSISTRING(text(caves, field)));
    }
    // An & stays, since XML decodes no entities inside CDATA and one in the text reaches the HTML
    // reader whole. Escaping > also keeps a "]]>" in a cave text from closing the section, as it
    // becomes "]]&gt;".
    static QString shown(const QString& s) { return xmlEscape(s, false); }

    static QString description(const DBSERVER& caves) {
        QString d = QStringLiteral("<B>LOCALITY: </B>") + shown(cleaned(caves, "CACYCODE")) + QStringLiteral("  ") +
                    shown(cleaned(caves, "CALOCAL")) + QStringLiteral("      ");
        const QString province = cleaned(caves, "CAPROVDEP");
        d += province.isEmpty() ? QStringLiteral(" <BR>")
                                : QStringLiteral("  [") + shown(province) + QStringLiteral("] <BR>");
        // Adds a labelled line to d, or nothing at all for an empty value, so blank fields leave
        // no bare label.
        const auto part = [&d](const char* label, const QString& value) {
            if (!value.isEmpty()) d += QLatin1String(label) + shown(value) + QStringLiteral(" <BR>");
        };
        part("<B>INVENTORY_NR: </B>", cleaned(caves, "CAINVNR"));
        if (const QString old1 = cleaned(caves, "CAOLDNR1"); !old1.isEmpty())
            d += QStringLiteral("<B>OLD_NRS: </B>") + shown(old1) + QStringLiteral("   ") +
                 shown(cleaned(caves, "CAOLDNR2")) + QStringLiteral(" <BR>");
        part("<B>SYNONYM: </B>", cleaned(caves, "CANAMESYN"));
        d += QStringLiteral("<B>X_COORD: </B>X=") + fixed(caves, "CAXCOORD") +
             QStringLiteral("    <B>Y_COORD: </B>Y=") + fixed(caves, "CAYCOORD") +
             QStringLiteral("    <B>Z_COORD: </B>Z=") + fixed(caves, "CAZCOORD") + QStringLiteral("m <BR>");
        part("<B>COORD_SYS: </B>", cleaned(caves, "CACORSYS"));
        d += QStringLiteral("<B>DEPTH: </B>") + fixed(caves, "CADEPTH") + QStringLiteral("m      <B>LENGTH: </B>") +
             fixed(caves, "CADEV") + QStringLiteral("m <BR>");
        part("<B>PERSPECT: </B>", cleaned(caves, "CAPERSPECT"));
        part("<B>AIRFLOW: </B>", cleaned(caves, "CAAIROBS"));
        const auto memo = [&](const char* label, const char* field, int limit) {
            // The limit counts characters of the cleaned text and is applied before part() escapes
            // it, so a cut can't fall inside an entity. Trimming follows because the cut may leave
            // a blank at the end.
            part(label, trimBlanks(KELCLEANUPANSISTRING(text(caves, field)).left(limit)));
        };
        memo("<B>HISTORY: </B>", "CAHISTORY", 1000);
        memo("<B>POSITION: </B>", "CADESCPOS", 750);
        memo("<B>DESCRIPTION: </B>", "CADESCRIP", 1000);
        memo("<B>REMARK: </B>", "CAREMARK", 750);
        memo("<B>ACCESS: </B>", "CAACCESS", 750);
        memo("<B>GEO_HYDRO: </B>", "CAHYDRO", 750);
        return d;
    }

    // The five lines of each image link of the cave, in the link server's order.
    std::vector<QString> imageRows(const QString&, const DBSERVER& caves) {
        std::vector<QString> rows;
        if (!images_ || !images_->USED()) return rows;
        const double key = number(caves, "CAINTKEY");
        // The seek must land on the cave's first link, and the server's order must keep links of
        // one key together, because the loop ends at the first other key.
        if (!images_->SEEK(QVariant(key)) || !images_->FOUND()) return rows;
        while (!images_->ATEOF() && number(*images_, "IMINTKEY") == key) {
            QString path = picturePath(trimBlanks(text(*images_, "IMPATH")), trimBlanks(text(*images_, "IMNAME")));
            // The path goes into a quoted attribute without passing through shown(), so a quote in
            // it has to be replaced here or it would end the attribute.
            path.replace(u'"', QStringLiteral("&quot;"));
            // A "]]>" in the path would end the CDATA section. It is divided between two sections:
            // the first closes after "]]" and the next opens with ">", so a reader gets the same
            // text back.
            path.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
            const QDate date = images_->FIELDGET(QStringLiteral("IMDATE")).toDate();
            // A link without a date gets the blank date that dtoc() makes of day 0, which keeps a
            // date's place in the caption.
            const QString when = date.isValid() ? dateText(date) : QString::fromLatin1(xb::dtoc(0));
            const QString caption = trimBlanks(fit(text(*images_, "IMDESCR"), 80) + QStringLiteral("   ") + when +
                                               QStringLiteral("    ") + text(*images_, "IMAUTHOR"));
            rows.push_back(QStringLiteral(" <tr>\t\r\n <td valign=\"top\" width=\"400\"> \r\n") +
                           QStringLiteral("<img src=\"") + path + QStringLiteral("\" width=400 > <br>\r\n") +
                           xmlEscape(caption) + QStringLiteral(" <BR>\r\n") + QStringLiteral(" </td> </tr>\t\r\n"));
            // A failed skip ends the loop, which would otherwise repeat the same record.
            if (!images_->SKIP(1)) break;
        }
        return rows;
    }

    // The file as this system names it (names resolved without regard to case, as kv::nativePath
    // does, with each folder read once per run); a path that names no place here keeps its stored
    // text.
    QString picturePath(const QString& folder, const QString& name) {
        // The two parts are joined without a separator, so the stored folder has to end with its
        // own.
        const QString stored = folder + name;
        // Either kind of slash counts. In "PICT\a.jpg" cut is 4, the folder is "PICT\" and the
        // file "a.jpg". Without a slash cut is -1, which makes the folder empty and the whole text
        // the file.
        const qsizetype cut = std::max(stored.lastIndexOf(u'\\'), stored.lastIndexOf(u'/'));
        const QString file = stored.mid(cut + 1);
        // An empty name or a dot name can't be looked up as a file in a listing, so the path is
        // resolved as a whole.
        if (file.isEmpty() || file == u"." || file == u"..") {
            const QString p = kv::nativePath(KELREL2ABSPATH(programFolder_, stored));
            return p.isEmpty() ? stored : p;
        }
        // A bare name is relative to the current folder, as the system reads it.
        auto [it, fresh] = folders_.try_emplace(stored.left(cut + 1));
        // try_emplace leaves an existing entry alone, so the listing below is read just for a
        // folder text met for the first time.
        Folder& f = it->second;
        if (fresh) {
            f.native = cut < 0 ? QString() : kv::nativePath(KELREL2ABSPATH(programFolder_, it->first));
            // File names are appended directly, so the folder must end with a slash.
            if (!f.native.isEmpty() && !f.native.endsWith(u'/')) f.native += u'/';
            const QString listed = cut < 0 ? QDir::currentPath() : f.native;
            if (!listed.isEmpty())
                for (const QString& e : QDir(listed).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
                    // Where two entries differ only in case, names keeps the first one listed. The
                    // exact set is asked before it, so each of the two is still found under its
                    // own spelling.
                    f.exact.insert(e);
                    f.names.try_emplace(e.toLower(), e);
                }
        }
        // A folder that could not be resolved gives the stored text back. A bare name also has an
        // empty native folder, but on purpose, and the test on cut lets it through.
        if (f.native.isEmpty() && cut >= 0) return stored;
        if (f.exact.contains(file)) return f.native + file;
        const auto found = f.names.find(file.toLower());
        // A file missing from the listing keeps its stored spelling within the resolved folder.
        return f.native + (found != f.names.end() ? found->second : file);
    }

    // The listing stays for the life of the writer, so a picture added to the folder meanwhile is
    // not in it.
    struct Folder {
        QString native;
        QSet<QString> exact;
        std::unordered_map<QString, QString> names;  // lower case -> as the folder has it
    };
    // The key is the stored folder text with its last slash, so two spellings of one folder have
    // an entry each.
    std::unordered_map<QString, Folder> folders_;
    Wgs84& wgs84_;
    DBSERVER* images_;
    QString programFolder_;
};
}  // namespace

std::unique_ptr<TextWriter> kartoWriter() { return std::make_unique<Karto>(); }
// The table must be open here already, because the constructor reads its structure.
std::unique_ptr<TextWriter> csvWriter(const DBSERVER& caves, bool decimalComma) {
    return std::make_unique<Csv>(caves, decimalComma);
}
std::unique_ptr<TextWriter> pcx5Writer(Wgs84& wgs84, bool symbols) { return std::make_unique<Pcx5>(wgs84, symbols); }
std::unique_ptr<TextWriter> gpxWriter(Wgs84& wgs84, const QString& language) {
    return std::make_unique<Gpx>(wgs84, language);
}
std::unique_ptr<TextWriter> kmlWriter(Wgs84& wgs84, DBSERVER* images, const QString& programFolder) {
    return std::make_unique<Kml>(wgs84, images, programFolder);
}

}  // namespace kv::output::detail
