// The five text writers over a fixture of awkward caves, against files written by hand from the
// formats (not from the writers' output), and read back by independent readers.
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "export_caves.h"
#include "winlib/codepage.h"

namespace exporttest {
namespace {

using kv::output::ExportOptions;

// Each line gets its own line end, the last one too, so the expected bytes finish with CR LF.
QByteArray ansi(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) out += winlib::toCp1252(l) + "\r\n";
    return out;
}
QString blanks(int n) { return QString(n, u' '); }

class WritersTest : public ExportTest {
protected:
    // The converter is replaced by a table keyed on x in metres as text: 207.48 km is looked up as
    // "207480". The values after it are the result code, the latitude and the longitude. Caves 3
    // and 4 have no entry, because one has no usable system and the other no position, and neither
    // gets as far as a conversion.
    void SetUp() override {
        ExportTest::SetUp();
        makeTables(awkwardCaves(), kImages);
        fakeConverter({{QStringLiteral("207480"), 0, QStringLiteral("50.4669123"), QStringLiteral("4.8677345")},
                       {QStringLiteral("300000"), 0, QStringLiteral("-33.5000000"), QStringLiteral("-70.2500000")},
                       {QStringLiteral("400000"), 0, QStringLiteral("0.0000000"), QStringLiteral("-0.1234567")}});
    }
    QString out(const char* name) const { return temp + QLatin1String(name); }
    // The first number counts the caves written, the second those passed over.
    QString summary(int written, int passed) const {
        return QStringLiteral("Number of exported caves:  %1 - Number of non-exported caves: %2")
            .arg(written)
            .arg(passed);
    }
    // The time is a constant, so whole logs can be compared only while the fixture's clock stands
    // at this moment.
    static QString endLine() { return QStringLiteral("Logging finished!  Time: 14:05:09 20261227"); }
};

TEST_F(WritersTest, KartoFileHoldsSixTabFieldsPerCave) {
    ASSERT_EQ(run(ExportKind::Karto, out("k.TAB")), ExportEnd::Complete);
    // The number is padded to ten characters, but cave 2 has none and gets "KV" and its key
    // instead, without padding. Cave 4 has x = 0 and is still written, since this format keeps the
    // stored coordinates and converts nothing. Coordinates have four decimals, lengths and depths
    // one.
    const QStringList lines{
        QStringLiteral(
            "A.12      \t207.4800\t96.2500\t1234.5000\tL: 1250.5m  D: 87.4m  Grotte \"du\" Loup; <&|>\tPTTOPO"),
        QStringLiteral("KV2\t300.0000\t100.0000\t0.0000\tL: 10.0m  D: -5.5m  Sans num\u00e9ro\tPTTOPO"),
        QStringLiteral("1234567890\t1.0000\t1.0000\t0.4000\tL: 0.0m  D: 0.0m  A name that is far too long to fit in "
                       "the fifty ch\tPTTOPO"),
        QStringLiteral("12/3      \t0.0000\t50.0000\t5.0000\tL: 0.0m  D: 0.0m  \u00c9\u00e8\u00e0\u00e7\tPTTOPO"),
        QStringLiteral("-         \t400.0000\t200.0000\t-12.6000\tL: 1234.5m  D: 87.0m  Neg\tPTTOPO"),
    };
    EXPECT_EQ(bytes(out("k.TAB")), ansi(lines));
    // Each line goes to the log just as it went to the file, followed by the summary and the
    // closing line.
    EXPECT_EQ(logTexts(), (lines + QStringList{summary(5, 0), endLine()}));
    EXPECT_TRUE(errorTexts().isEmpty());
    EXPECT_TRUE(finished);
    EXPECT_EQ(logCaption, QStringLiteral("Export - log"));
    EXPECT_EQ(logName, temp + QStringLiteral("ExpKarto.log"));
    // The walk has to be announced once and ended again: the export window refuses to close while
    // it runs.
    EXPECT_EQ(walking, 1);
    EXPECT_FALSE(walkingNow);
    EXPECT_EQ(hourglass, 1);
}

// The CSV line of cave 1 and 2 with the decimal separator given.
QStringList csvLines(QChar sep) {
    // Only numbers pass through here, so the points in texts such as "A.12" stay as they are when
    // the separator is a comma.
    const auto n = [sep](const char* v) { return QString::fromLatin1(v).replace(u'.', sep); };
    const QString e = QStringLiteral("\"\"");
    // Inside a text the double quotes become single ones and the semicolon a comma, so neither can
    // be taken for the end of a field. An empty text is still written as a pair of quotes.
    QStringList one{QStringLiteral("1"), QStringLiteral("\"Grotte 'du' Loup, <&|>\""), e, QStringLiteral("\"A.12\"")};
    for (int i = 0; i < 4; ++i) one << e;  // CAOLDNR1 .. CASYSTEM
    // Country and locality are filled and the field between them is empty; the order is that of
    // kCsvHeader.
    one << QStringLiteral("\"BE\"") << e << QStringLiteral("\"Namur\"");
    for (int i = 0; i < 4; ++i) one << e;  // CAMASSIF .. CAZONE
    // Coordinates carry four decimals and stand without quotes, as numbers do.
    one << n("207.4800") << n("96.2500") << n("1234.5000") << n("0.0000") << e << e << QStringLiteral("\"BE72\"") << e;
    // Depths and lengths carry one decimal, unlike the coordinates.
    one << n("87.4") << n("0.0") << n("1250.5") << n("0.0") << QStringLiteral("\"X\"");
    for (int i = 0; i < 7; ++i) one << e;  // CAAIROBS .. CAAUTHOR
    // The types differ here: a date is written bare, an empty date is nothing at all between two
    // semicolons, and a logical is 1 or 0. The long texts keep their line break and control
    // character inside the quotes, and all 1200 characters of the description are written, where
    // the KML file stops at 1000.
    one << QStringLiteral("05/03/2007") << QString() << QStringLiteral("1") << e
        << QStringLiteral("\"Found 1950 - by us\nthen \x01 ]]> <b>x</b>\"") << e << u'"' + QString(1200, u'd') + u'"';
    for (int i = 0; i < 12; ++i) one << e;

    QStringList two{QStringLiteral("2"), QStringLiteral("\"Sans num\u00e9ro\"")};
    // Key and name plus these thirteen empty texts make fifteen fields, which brings the row to
    // the coordinates.
    for (int i = 0; i < 13; ++i) two << e;
    two << n("300.0000") << n("100.0000") << n("0.0000") << n("0.0000") << e << e << QStringLiteral("\"BE72\"") << e;
    two << n("-5.5") << n("0.0") << n("10.0") << n("0.0") << QStringLiteral("\"/\"");
    for (int i = 0; i < 7; ++i) two << e;
    two << QString() << QString() << QStringLiteral("0");
    // One text before the history, the three long texts and the last twelve make sixteen, which
    // completes the 54 fields.
    for (int i = 0; i < 16; ++i) two << e;
    return {one.join(u';'), two.join(u';')};
}

// The field order is fixed here and repeated by the counts in csvLines; a field added or moved has
// to change in both.
const char* kCsvHeader =
    "CAINTKEY;CANAME;CANAMESYN;CANUMBER;CAOLDNR1;CAOLDNR2;CAINVNR;CASYSTEM;CACYCODE;CAPROVDEP;CALOCAL;CAMASSIF;"
    "CAMAP;CAAREA;CAZONE;CAXCOORD;CAYCOORD;CAZCOORD;CAZCARTO;CAXYMETHOD;CAZMETHOD;CACORSYS;CACORPREC;CADEPTH;"
    "CADEPTH2;CADEV;CADEV2;CASTATUS;CAAIROBS;CAPERSPECT;CAWORKCODE;CAWORKDESC;CAEXPLNAME;CATYPEENTR;CAAUTHOR;"
    "CAENTDATE;CAMODDATE;CACONFID;CACORINFO;CAHISTORY;CADESCPOS;CADESCRIP;CATODO;CASVYCODE;CABIBLIO;CAEQUIP;"
    "CAHYDRO;CASIFONS;CAMETINF;CAMETINF2;CAINTREST;CAPROTECT;CAREMARK;CAACCESS";

TEST_F(WritersTest, CsvFileHoldsTheHeaderAndEveryFieldByItsType) {
    for (const bool comma : {true, false}) {
        SCOPED_TRACE(comma);
        // The separator is a global setting. It starts as a point in both rounds, so the check at
        // the end shows that the writer puts it back after using a comma.
        xb::settings().decimalSeparator = '.';
        // Just two of the five caves are selected. The others are not counted as non-exported, so
        // the summary reads 2 and 0.
        rows = {1, 2};
        ExportOptions o;
        o.decimalComma = comma;
        ASSERT_EQ(run(ExportKind::Csv, out("c.CSV"), o), ExportEnd::Complete);
        const QStringList lines = csvLines(comma ? u',' : u'.');
        EXPECT_EQ(bytes(out("c.CSV")), ansi(QStringList{QLatin1String(kCsvHeader)} + lines));
        EXPECT_EQ(logTexts(), (lines + QStringList{summary(2, 0), endLine()}));
        EXPECT_EQ(xb::settings().decimalSeparator, '.');
        EXPECT_EQ(logName, temp + QStringLiteral("ExpKV_CSV.log"));
    }
}

TEST_F(WritersTest, CsvFileReadsInPythonsCsvModuleAndGdal) {
    ASSERT_EQ(run(ExportKind::Csv, out("peer.CSV")), ExportEnd::Complete);
    // newline='' leaves the line breaks inside quoted fields to the csv module. The set of row
    // lengths prints a single 54 only if all rows, the header included, have the same number of
    // fields. Columns 15, 37 and 41 are CAXCOORD, CACONFID and CADESCRIP, counted from zero.
    const QString script = QStringLiteral(
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
        "print(len(rows[0]),len(rows)-1,*sorted(set(len(r) for r in rows)))\n"
        "for r in rows[1:]: print(r[0],r[3],r[15],r[37],len(r[41]))\n");
    const auto got = peer(python3(), {QStringLiteral("-c"), script, out("peer.CSV")});
    ASSERT_TRUE(got);
    // Cave 2 has an empty number, hence the two blanks after its key. The decimal comma shows that
    // it is the default option.
    EXPECT_EQ(QString::fromUtf8(*got), QStringLiteral("54 5 54\n1 A.12 207,4800 1 1200\n2  300,0000 0 0\n"
                                                      "3 1234567890 1,0000 0 0\n4 12/3 0,0000 0 0\n"
                                                      "5 - 400,0000 0 0\n"));
    const auto ogr = peer(QStringLiteral("ogrinfo"),
                          {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), out("peer.CSV")});
    ASSERT_TRUE(ogr);
    // Five features mean that the header was not taken for a cave and that the line break in the
    // history did not split a row.
    EXPECT_TRUE(ogr->contains("Feature Count: 5")) << ogr->toStdString();
}

// Ten lines, two of the blank ones included after the third and fifth; the tests that look for
// waypoints start at index 10. The column words of the last line fit waypoints with a
// ten-character identifier.
QString pcx5Header() {
    return QStringLiteral(
        "H  SOFTWARE NAME & VERSION\r\n"
        "I  PCX5 2.09 Created by Korvella\r\n"
        "\r\n"
        "H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n"
        "M  G WGS 84               100 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00\r\n"
        "\r\n"
        "H  COORDINATE SYSTEM\r\n"
        "U  LAT LON DEG\r\n"
        "\r\n"
        "H  IDNT       LATITUDE     LONGITUDE    DATE      TIME     ALT   DESCRIPTION                                  "
        "      PROXIMITY   SYMBOL ;waypts\r\n");
}

TEST_F(WritersTest, Pcx5FileHoldsTheHeaderAndOneWaypointPerPlacedCave) {
    for (const bool symbols : {true, false}) {
        SCOPED_TRACE(symbols);
        ExportOptions o;
        o.symbols = symbols;
        ASSERT_EQ(run(ExportKind::Pcx5, out("p.WPT"), o), ExportEnd::Complete);
        // The description is brought to exactly fifty characters: this text has 46 and gets 4
        // blanks, while the one of cave 3 is cut after "to". The status stands in front between
        // brackets.
        const QString d1 = QStringLiteral("[X] L=1250.5m  D=87.4m  Grotte \"du\" Loup; <&|>") + blanks(4);
        const QString d2 = QStringLiteral("[/] L=10.0m  D=-5.5m  Sans num\u00e9ro") + blanks(17);
        const QString d3 = QStringLiteral("[?] L=0.0m  D=0.0m  A name that is far too long to");
        const QString d4 = QStringLiteral("[O] L=0.0m  D=0.0m  \u00c9\u00e8\u00e0\u00e7") + blanks(26);
        const QString d5 = QStringLiteral("[ ] L=1234.5m  D=87.0m  Neg") + blanks(23);
        // The point in "A.12" becomes a blank in the identifier. The altitude has five characters
        // and is rounded, so 1234.5 gives 01235. With symbols off, the code at the end is the same
        // for all caves.
        const QString w1 = QStringLiteral("W  A 12 50.4669123N  4.8677345E   05-MAR-07 12:00:00 01235 ") + d1 +
                           QStringLiteral(" 0.00000e+00 ") + (symbols ? "00179" : "08243");
        // A cave without a number is named "K" and its key. The minus signs turn into S and W, a
        // missing date gives 01-JAN-00, and an altitude of zero is written as -9999.
        const QString w2 = QStringLiteral("W  K2 33.5000000S  70.2500000W  01-JAN-00 12:00:00 -9999 ") + d2 +
                           QStringLiteral(" 0.00000e+00 ") + (symbols ? "00169" : "08243");
        // The number "-" leaves a single blank as identifier. The zero latitude takes the letter
        // S, and -12.6 is rounded to -0013. The blank status has the same symbol code with symbols
        // on or off.
        const QString w5 = QStringLiteral("W    0.0000000S   0.1234567W   01-JAN-00 12:00:00 -0013 ") + d5 +
                           QStringLiteral(" 0.00000e+00 08243");
        EXPECT_EQ(bytes(out("p.WPT")), winlib::toCp1252(pcx5Header() + w1 + "\r\n" + w2 + "\r\n" + w5 + "\r\n"));
        // A cave that was written is logged by its whole waypoint line. One that was passed over
        // lacks the leading "W" and ends in its reason, at its own place among the others.
        EXPECT_EQ(logTexts(),
                  (QStringList{w1, w2,
                               QStringLiteral("1234567890 ") + d3 +
                                   QStringLiteral("--> FAILURE 90: FROM-coordinate system empty or not found in file "
                                                  "Corsys.DBF "),
                               QStringLiteral("12 3 ") + d4 + QStringLiteral("--> NO COORDINATES!"), w5, summary(3, 2),
                               endLine()}));
        EXPECT_EQ(errorTexts().size(), 2);
    }
}

TEST_F(WritersTest, Pcx5ColumnsStandUnderTheWordsOfHeaderLineTen) {
    ASSERT_EQ(run(ExportKind::Pcx5, out("p.WPT")), ExportEnd::Complete);
    const QStringList lines = QString::fromLatin1(bytes(out("p.WPT"))).split(QStringLiteral("\r\n"));
    const QString header = lines[9];
    // These lengths guard the blanks in the header lines, which decide where the columns stand.
    EXPECT_EQ(header.size(), 142);
    EXPECT_EQ(lines[3].size(), 88);
    EXPECT_EQ(lines[4].size(), 99);
    // Cave 3's identifier has ten characters: it has no waypoint; use a ten-character one.
    caves->GOTO(1);
    caves->FIELDPUT(QStringLiteral("CANUMBER"), QStringLiteral("ABCDEFGHIJ"));
    // The change is committed before the export runs over the table again.
    caves->COMMIT();
    ASSERT_EQ(run(ExportKind::Pcx5, out("p.WPT")), ExportEnd::Complete);
    const QString w = QString::fromLatin1(bytes(out("p.WPT"))).split(QStringLiteral("\r\n"))[10];
    for (const char* word :
         {"IDNT", "LATITUDE", "LONGITUDE", "DATE", "TIME", "ALT", "DESCRIPTION", "PROXIMITY", "SYMBOL"}) {
        const qsizetype col = header.indexOf(QLatin1String(word));
        SCOPED_TRACE(word);
        // A value has to start exactly below the first letter of its word: a character here and a
        // blank just before it.
        EXPECT_NE(w[col], u' ');
        EXPECT_EQ(w[col - 1], u' ');
    }
}

// The opening tag is followed by a blank before its line end, and the comparison by bytes expects
// it.
QString gpxHead() {
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Korvella\" version=\"1.1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd\"> \r\n");
}

TEST_F(WritersTest, GpxFileHoldsOneWaypointPerPlacedCaveByLanguage) {
    struct Case {
        const char* letter;
        const char* library;
        const char* depth;
    };
    // The letter for the depth depends on the language: D in English, P in French and Spanish.
    for (const Case c :
         {Case{"E", "KVEnglish.DLL", " D"}, Case{"F", "KVFrench.DLL", " P"}, Case{"S", "KVSpanish.DLL", " P"}}) {
        SCOPED_TRACE(c.letter);
        // The object holds the text library for this round only; the language letter is set apart
        // from it, and both have to agree.
        kvtest::UsingLanguage language(c.library);
        KELAPPOBJ()->GLOCLANGUAGE = QLatin1String(c.letter);
        // XML numbers need a decimal point, so the writer has to use one even when the setting is
        // a comma, and then put the comma back.
        xb::settings().decimalSeparator = ',';
        ASSERT_EQ(run(ExportKind::Gpx, out("g.GPX")), ExportEnd::Complete);
        EXPECT_EQ(xb::settings().decimalSeparator, ',');
        xb::settings().decimalSeparator = '.';
        const QString d = QLatin1String(c.depth);
        // Quotes and markup characters become blanks, which explains the double spaces. Depth and
        // length are rounded to whole metres, 1250.5 to 1251, and the status X is added at the
        // end.
        const QString c1 = QStringLiteral("Grotte  du  Loup      ") + d + QStringLiteral("87m L1251m X");
        // The accent is dropped, the depth of -5.5 appears without its sign as 6, and the status
        // "/" is not shown.
        const QString c2 = QStringLiteral("Sans numero") + d + QStringLiteral("6m L10m");
        const QString c5 = QStringLiteral("Neg") + d + QStringLiteral("87m L1235m");
        // The longitude comes before the latitude, and the signs stay instead of letters. The
        // elevation is not rounded and keeps its zero, unlike the altitude in the PCX5 file.
        const QString file = gpxHead() +
                             QStringLiteral(
                                 "<wpt lon=\"4.8677345\" lat=\"50.4669123\">\r\n<ele>1234.5000</ele>\r\n"
                                 "<name>A 12</name>\r\n<cmt>") +
                             c1 +
                             QStringLiteral(
                                 "</cmt>\r\n</wpt>\r\n"
                                 "<wpt lon=\"-70.2500000\" lat=\"-33.5000000\">\r\n<ele>0.0000</ele>\r\n"
                                 "<name>K2</name>\r\n<cmt>") +
                             c2 +
                             QStringLiteral(
                                 "</cmt>\r\n</wpt>\r\n"
                                 "<wpt lon=\"-0.1234567\" lat=\"0.0000000\">\r\n<ele>-12.6000</ele>\r\n"
                                 "<name> </name>\r\n<cmt>") +
                             c5 + QStringLiteral("</cmt>\r\n</wpt>\r\n</gpx>\r\n");
        EXPECT_EQ(bytes(out("g.GPX")), file.toLatin1());
        const QStringList t = logTexts();
        ASSERT_EQ(t.size(), 7);
        // The log gives the latitude first, the other way round from the file.
        EXPECT_EQ(t[0], QStringLiteral("A 12  ") + c1 + QStringLiteral(" 50.4669123   4.8677345   "));
        EXPECT_EQ(t[1], QStringLiteral("K2  ") + c2 + QStringLiteral(" -33.5000000  -70.2500000 "));
        // The name is cut after thirty characters, before the depth is added.
        EXPECT_EQ(t[2], QStringLiteral("1234567890 A name that is far too long to") + d + QStringLiteral("0m L0m") +
                            KELTXT(4251));
        EXPECT_EQ(t[3], QStringLiteral("12 3  Eeac") + d + QStringLiteral("0m L0m") + KELTXT(4252));
        EXPECT_EQ(t[4], c5 + QStringLiteral(" 0.0000000    -0.1234567  "));
        // The error list holds the same two texts as the log, in the order of the caves.
        EXPECT_EQ(errorTexts(), (QStringList{t[2], t[3]}));
    }
}

// The folder is a parameter because a picture stored relative to the program is written with its
// full path, while the second picture, with a path of its own, keeps it.
QString kmlCave1(const QString& programFolder) {
    // The block is CDATA holding HTML, so texts are escaped for the HTML reader. Turning > into an
    // entity also keeps a "]]>" in a text from ending the block early. Control characters become
    // blanks and the description stops at 1000 of its 1200 characters. The coordinates are
    // longitude, then latitude.
    return QStringLiteral(
               "<Placemark>\r\n<name># A.12  Grotte \"du\" Loup; &lt;  &gt; [X]</name>\r\n<description>\r\n"
               "<![CDATA[\r\n"
               "<B>LOCALITY: </B>BE  Namur       <BR>"
               "<B>X_COORD: </B>X=207.4800    <B>Y_COORD: </B>Y=96.2500    <B>Z_COORD: </B>Z=1234.5000m <BR>"
               "<B>COORD_SYS: </B>BE72 <BR>"
               "<B>DEPTH: </B>87.4m      <B>LENGTH: </B>1250.5m <BR>"
               "<B>HISTORY: </B>Found 1950 by us\nthen   ]]&gt; &lt;b&gt;x&lt;/b&gt; <BR>"
               "<B>DESCRIPTION: </B>") +
           QString(1000, u'd') +
           QStringLiteral(
               " <BR>\r\n"
               "<BR> <B>IMAGES: </B>\r\n"
               " <table border=\"0\" cellspacing=\"0\" cellpadding=\"2\" width=\"400\"> \r\n"
               " <tbody>  \r\n"
               " <tr>\t\r\n"
               " <td valign=\"top\" width=\"400\"> \r\n"
               "<img src=\"") +
           programFolder +
           QStringLiteral(
               "Images/Pic1.JPG\" width=400 > <br>\r\n"
               "a &lt; b ]]&gt; &amp; c") +
           blanks(70) +
           QStringLiteral(
               "02/01/2020    Me &amp; you <BR>\r\n"
               " </td> </tr>\t\r\n"
               " <tr>\t\r\n"
               " <td valign=\"top\" width=\"400\"> \r\n"
               "<img src=\"C:\\Photos\\X.jpg\" width=400 > <br>\r\n"
               " <BR>\r\n"
               " </td> </tr>\t\r\n"
               " </tbody> </table>\t\r\n"
               "]]>\r\n</description>\r\n<Point>\r\n<altitudeMode>clampToGround</altitudeMode>\r\n"
               "<coordinates>4.8677345,50.4669123</coordinates>\r\n</Point>\r\n</Placemark>\r\n");
}

TEST_F(WritersTest, KmlFileHoldsOnePlacemarkPerPlacedCave) {
    ASSERT_EQ(run(ExportKind::Kml, out("g.KML")), ExportEnd::Complete);
    // Caves without pictures or long texts get no table and no empty headings. Caves 3 and 4 are
    // left out, so three placemarks stand in the folder.
    const QString file =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://earth.google.com/kml/2.2\">\r\n"
            "<Folder>\r\n") +
        kmlCave1(KELAPPOBJ()->GLOCPROGRAMDIR) +
        QStringLiteral(
            "<Placemark>\r\n<name>Sans num\u00e9ro [/]</name>\r\n<description>\r\n<![CDATA[\r\n"
            "<B>LOCALITY: </B>         <BR>"
            "<B>X_COORD: </B>X=300.0000    <B>Y_COORD: </B>Y=100.0000    <B>Z_COORD: </B>Z=0.0000m <BR>"
            "<B>COORD_SYS: </B>BE72 <BR>"
            "<B>DEPTH: </B>-5.5m      <B>LENGTH: </B>10.0m <BR>\r\n"
            "]]>\r\n</description>\r\n<Point>\r\n<altitudeMode>clampToGround</altitudeMode>\r\n"
            "<coordinates>-70.2500000,-33.5000000</coordinates>\r\n</Point>\r\n</Placemark>\r\n"
            "<Placemark>\r\n<name>-  Neg [ ]</name>\r\n<description>\r\n<![CDATA[\r\n"
            "<B>LOCALITY: </B>         <BR>"
            "<B>X_COORD: </B>X=400.0000    <B>Y_COORD: </B>Y=200.0000    <B>Z_COORD: </B>Z=-12.6000m <BR>"
            "<B>COORD_SYS: </B>BE72 <BR>"
            "<B>DEPTH: </B>87.0m      <B>LENGTH: </B>1234.5m <BR>\r\n"
            "]]>\r\n</description>\r\n<Point>\r\n<altitudeMode>clampToGround</altitudeMode>\r\n"
            "<coordinates>-0.1234567,0.0000000</coordinates>\r\n</Point>\r\n</Placemark>\r\n"
            "</Folder>\r\n</kml>\r\n");
    const QByteArray got = bytes(out("g.KML"));
    // The accents make the encoding matter here: the file declares UTF-8 and has to be compared in
    // it.
    EXPECT_EQ(got, file.toUtf8());
    // The XML declaration must be the first thing in the file, without a byte order mark ahead of
    // it.
    EXPECT_FALSE(got.startsWith("\xef\xbb\xbf"));
    const QStringList t = logTexts();
    ASSERT_EQ(t.size(), 7);
    // The log shows the name as plain text, with < and > where the file has entities; the
    // characters & and | are blanks in both.
    EXPECT_EQ(t[0], QStringLiteral("# A.12  Grotte \"du\" Loup; <  > [X] 50.4669123   4.8677345   "));
    EXPECT_EQ(t[1], QStringLiteral("Sans num\u00e9ro [/] -33.5000000  -70.2500000 "));
    // A cave that was passed over is logged without its status, with the reason directly behind
    // the name.
    EXPECT_EQ(t[2], QStringLiteral("1234567890 A name that is far too long to fit in the fifty ch") + KELTXT(4251));
    EXPECT_EQ(t[3], QStringLiteral("12/3  \u00c9\u00e8\u00e0\u00e7") + KELTXT(4252));
    EXPECT_EQ(t[4], QStringLiteral("-  Neg [ ] 0.0000000    -0.1234567  "));
    EXPECT_EQ(t[5], summary(3, 2));
    EXPECT_EQ(logName, temp + QStringLiteral("ExpKVGoogle.log"));
}

// xmllint, GDAL, gpxpy and gpsbabel read every waypoint and placemark with its name and point.
TEST_F(WritersTest, GpxAndKmlReadInXmllintGdalGpxpyAndGpsbabel) {
    ASSERT_EQ(run(ExportKind::Gpx, out("r.GPX")), ExportEnd::Complete);
    ASSERT_EQ(run(ExportKind::Kml, out("r.KML")), ExportEnd::Complete);
    for (const char* f : {"r.GPX", "r.KML"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(peer(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out(f)}));
        const auto ogr = peer(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), out(f)});
        ASSERT_TRUE(ogr);
        // Three of the five caves have a position, so a fourth point would mean that one of the
        // failures was written.
        EXPECT_EQ(ogr->count("POINT ("), 3) << ogr->toStdString();
        // The point is printed as longitude and latitude, so swapped values would show here.
        EXPECT_TRUE(ogr->contains("POINT (-70.25 -33.5)")) << ogr->toStdString();
    }
    const auto gpxpy =
        peer(python3(), {QStringLiteral("-c"),
                         QStringLiteral("import gpxpy,sys\n"
                                        "g=gpxpy.parse(open(sys.argv[1]))\n"
                                        "for w in g.waypoints: print(repr(w.name),w.latitude,w.longitude,"
                                        "w.elevation,repr(w.comment))\n"),
                         out("r.GPX")});
    ASSERT_TRUE(gpxpy);
    // The blank name of the last cave survives as ' ', and the elevations come back as numbers
    // with their sign.
    EXPECT_EQ(QString::fromUtf8(*gpxpy),
              QStringLiteral("'A 12' 50.4669123 4.8677345 1234.5 'Grotte  du  Loup       D87m L1251m X'\n"
                             "'K2' -33.5 -70.25 0.0 'Sans numero D6m L10m'\n"
                             "' ' 0.0 -0.1234567 -12.6 'Neg D87m L1235m'\n"));
    for (const char* format : {"gpx", "kml"}) {
        SCOPED_TRACE(format);
        const auto babel = peer(QStringLiteral("gpsbabel"),
                                {QStringLiteral("-i"), QLatin1String(format), QStringLiteral("-f"),
                                 out(QString::fromLatin1(format) == u"gpx" ? "r.GPX" : "r.KML"), QStringLiteral("-o"),
                                 QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")});
        ASSERT_TRUE(babel);
        // Four lines are the column line of this output format and the three points.
        EXPECT_EQ(babel->count('\n'), 4) << babel->toStdString();
        EXPECT_TRUE(babel->contains("-33.500000")) << babel->toStdString();
    }
}

}  // namespace
}  // namespace exporttest

namespace exporttest {
namespace {

// Texts that would break the KML: markup, "]]>", quotes and control characters in the cave's texts,
// its image captions and its picture path. The file stays well-formed and shows them as text.
TEST_F(ExportTest, KmlStaysWellFormedForAnyCaveOrLinkText) {
    Cave c;
    c.number = "<n>";
    // The control character ends up as a blank between the a and the markup.
    c.name = "a\x02<b>]]>";
    c.status = "X";
    c.corsys = "BE72";
    c.x = 1;
    c.y = 1;
    // Each of these would break something different if copied as it is: the first would close the
    // placemark, the second would leave the CDATA block and start a script.
    c.texts = {{"CALOCAL", "</Placemark>]]>"}, {"CAREMARK", "\x1b]]><script>x</script>"}};
    // The folder carries a quote and a "]]>", because it is written into an attribute, where
    // escaping works differently from the visible texts.
    makeTables({c}, {{1, "..\\we\"ird]]>\\", "p.jpg", "</td>]]>\x03", "", "<i>&"}});
    // The single entry matches x = 1 km, looked up as "1000".
    fakeConverter({{QStringLiteral("1000"), 0, QStringLiteral("1.0000000"), QStringLiteral("2.0000000")}});
    const QString kml = temp + QStringLiteral("safe.KML");
    ASSERT_EQ(run(ExportKind::Kml, kml), ExportEnd::Complete);
    const QByteArray b = bytes(kml);
    EXPECT_TRUE(peer(QStringLiteral("xmllint"), {QStringLiteral("--noout"), kml}));
    EXPECT_TRUE(b.contains("<name># &lt;n&gt;  a &lt;b&gt;]]&gt; [X]</name>")) << b.toStdString();
    EXPECT_TRUE(b.contains("<B>LOCALITY: </B>  &lt;/Placemark&gt;]]&gt;      ")) << b.toStdString();
    EXPECT_TRUE(b.contains("<B>REMARK: </B> ]]&gt;&lt;script&gt;x&lt;/script&gt; <BR>")) << b.toStdString();
    // In the path the "]]>" is divided over two CDATA blocks: the first ends after "]]" and the
    // next begins with ">", so a reader puts the original characters together again. The quote
    // becomes an entity so that it cannot end the attribute, and the backslash becomes a slash.
    EXPECT_TRUE(b.contains("we&quot;ird]]]]><![CDATA[>/p.jpg\" width=400 > <br>")) << b.toStdString();
    EXPECT_TRUE(b.contains("&lt;/td&gt;]]&gt;")) << b.toStdString();
    EXPECT_TRUE(b.contains("&lt;i&gt;&amp; <BR>")) << b.toStdString();
    // Read as a KML reader reads it: one placemark whose description shows the texts.
    const auto ogr = peer(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), kml});
    ASSERT_TRUE(ogr);
    // One point shows that the closing tag inside the locality did not end the placemark or start
    // another.
    EXPECT_EQ(ogr->count("POINT ("), 1) << ogr->toStdString();
}

}  // namespace
}  // namespace exporttest

namespace exporttest {
namespace {

// The picture path names the file as this system has it, whatever the letter case stored.
TEST_F(ExportTest, KmlPicturePathsNameTheFileInItsOwnLetterCase) {
    // The real file is Images/Pic1.JPG, while the first row below stores both folder and name in
    // another letter case.
    folder.write(QStringLiteral("Images/Pic1.JPG"), "jpeg");
    Cave c;
    c.number = "1";
    c.corsys = "BE72";
    c.x = 1;
    c.y = 1;
    // The rows stand for three cases: a file found in another case, a file that does not exist,
    // and a folder without its closing separator.
    makeTables({c}, {{1, "..\\IMAGES\\", "pic1.jpg", "", "", ""},
                     {1, "..\\IMAGES\\", "Missing.jpg", "", "", ""},
                     {1, "..\\Images", "Pic1.JPG", "", "", ""}});
    fakeConverter({{QStringLiteral("1000"), 0, QStringLiteral("1.0000000"), QStringLiteral("2.0000000")}});
    ASSERT_EQ(run(ExportKind::Kml, temp + QStringLiteral("case.KML")), ExportEnd::Complete);
    const QString b = QString::fromUtf8(bytes(temp + QStringLiteral("case.KML")));
    const QString program = KELAPPOBJ()->GLOCPROGRAMDIR;
    // Both the folder and the name take the letter case found on disk.
    EXPECT_TRUE(b.contains(QStringLiteral("<img src=\"") + program + QStringLiteral("Images/Pic1.JPG\"")))
        << b.toStdString();
    // For a missing file the folder is still corrected to Images, while the file name stays as it
    // was stored.
    EXPECT_TRUE(b.contains(QStringLiteral("<img src=\"") + program + QStringLiteral("Images/Missing.jpg\"")))
        << b.toStdString();
    // A folder stored without its separator is joined to the name as it is.
    EXPECT_TRUE(b.contains(QStringLiteral("<img src=\"") + program + QStringLiteral("ImagesPic1.JPG\"")))
        << b.toStdString();
}

}  // namespace
}  // namespace exporttest
