// The four layouts to PDF, text and RTF over the twelve-cave fixture, read back by the peers:
// pdfinfo counts and measures the pages, pdftotext reads the words, pdftoppm shows the pictures,
// unrtf reads the RTF. Also the layout file refused when damaged, and the writes that fail.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include "report_fixture_test.h"
#include "tests/support/qt_test.h"

namespace {

using namespace reporttest;

class ReportPdfTest : public ReportTest {
protected:
    QString out(const char* name) const { return folder.file(QLatin1String(name)); }
    // Lines of a page without its header (the title) and footer ("page ...").
    static QString body(const QString& page, const QString& title) {
        QStringList keep;
        for (const QString& line : page.split(u'\n')) {
            const QString t = line.trimmed();
            if (t == title || t.startsWith(QStringLiteral("page ")) ||
                t == QLocale().toString(QDate::currentDate(), QLocale::ShortFormat))
                continue;
            keep << t;
        }
        return keep.join(u' ');
    }
};

TEST_F(ReportPdfTest, DetailHasEveryCaveFromItsOwnPageInSelectionOrder) {
    makeCaves();
    const Run r = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), out("det.pdf"));
    ASSERT_EQ(r.result, 1) << r.message.toStdString();
    EXPECT_EQ(r.letter, 'N');
    const QStringList pages = pdfText(out("det.pdf"));
    EXPECT_EQ(pdfPages(out("det.pdf")), pages.size());
    EXPECT_GT(pages.size(), kCaves);  // cave 1's memo takes more than a page
    EXPECT_FALSE(pdfLandscape(out("det.pdf")));
    // Each cave's first page: the title, then its number and name; in the print selection's order.
    std::vector<int> firsts;
    for (const QString& page : pages) {
        const QStringList lines = page.trimmed().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Inventory 2026"));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("page \\d+/%1").arg(pages.size()))));
        for (int i = 1; i <= kCaves + 1; ++i)
            if (squeezed(lines[1]).trimmed() == number(i) + QStringLiteral(" ") + name(i)) firsts.push_back(i);
    }
    std::vector<int> expected;
    for (int k : printKeys)
        if (k <= kCaves) expected.push_back(k);
    EXPECT_EQ(firsts, expected);
    // Every sentence whole, the ones split over two pages too; accents, the euro, English captions.
    QString all;
    for (const QString& page : pages) all += body(page, QStringLiteral("Inventory 2026")) + u' ';
    all = squeezed(all);
    for (int i = 1; i <= kCaves; ++i) {
        SCOPED_TRACE(i);
        for (int k = 1; k <= (i == 1 ? 160 : 12); ++k) EXPECT_TRUE(all.contains(sentence(i, k))) << k;
        EXPECT_TRUE(all.contains(QStringLiteral("Sainte-Anne-É %1").arg(i)));
    }
    EXPECT_FALSE(all.contains(name(13)));
    for (const char* text : {"Entry costs 5 €.", "Cave description", "Locality", "Ask the farmer.",
                             "Second line of access.", "Belgium", "France", "Metrics note of cave 4"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
    // Captions in the run's language.
    const Run fr = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), out("det-fr.pdf"), QStringLiteral("0"),
                       QStringLiteral("KVFRENCH.DLL"));
    ASSERT_EQ(fr.result, 1);
    const QString french = squeezed(pdfText(out("det-fr.pdf")).join(u' '));
    EXPECT_TRUE(french.contains(QStringLiteral("Description cavité")));
    EXPECT_FALSE(french.contains(QStringLiteral("Cave description")));
}

TEST_F(ReportPdfTest, CompactHasTwoCavesAPage) {
    makeCaves();
    const Run r = run(QStringLiteral("CaveCom.RRW"), QStringLiteral("PDF"), out("com.pdf"));
    ASSERT_EQ(r.result, 1) << r.message.toStdString();
    EXPECT_EQ(pdfPages(out("com.pdf")), (kCaves + 1) / 2);
    const QString all = squeezed(pdfText(out("com.pdf")).join(u' '));
    for (int i = 1; i <= kCaves; ++i) {
        EXPECT_TRUE(all.contains(number(i) + u' ' + name(i))) << i;
        EXPECT_TRUE(all.contains(sentence(i, 1))) << i;
    }
    // Cut to fit: the long memo is not there whole.
    EXPECT_FALSE(all.contains(sentence(1, 40)));
    EXPECT_TRUE(all.contains(QStringLiteral("…")));
}

TEST_F(ReportPdfTest, ListAndMetricsAreLandscapeWithTheHeaderOnEveryPage) {
    makeCaves();
    std::vector<int> many;
    for (int n = 0; n < 8; ++n)
        for (int i = 1; i <= kCaves; ++i) many.push_back(i);
    fillPrint(many);  // 96 rows: more than a page
    struct Case {
        const char* layout;
        const char* header;  // a caption of the header row
        const char* end;  // what stands at the end
    };
    const Case cases[] = {{"CaveLst.RRW", "Cave system", "Number of selected caves: 96"},
                          {"CaveSvy.RRW", "Cartographic Z", "Number of selected caves: 96"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QString pdf = out("table.pdf");
        const Run r = run(QLatin1String(c.layout), QStringLiteral("PDF"), pdf);
        ASSERT_EQ(r.result, 1) << r.message.toStdString();
        EXPECT_TRUE(pdfLandscape(pdf));
        const QStringList pages = pdfText(pdf);
        ASSERT_GT(pages.size(), 1);
        for (const QString& page : pages) EXPECT_TRUE(squeezed(page).contains(QLatin1String(c.header)));
        const QString all = squeezed(pages.join(u' '));
        EXPECT_TRUE(pages.last().contains(QLatin1String(c.end)));
        for (int i = 1; i <= kCaves; ++i) EXPECT_TRUE(all.contains(number(i))) << i;
        if (QLatin1String(c.layout) == QLatin1String("CaveLst.RRW")) {
            // X and Y as stored, in kilometres; names whole.
            EXPECT_TRUE(all.contains(QStringLiteral("151.1250")));
            EXPECT_TRUE(all.contains(QStringLiteral("166.5000")));
            for (int i = 1; i <= kCaves; ++i) EXPECT_TRUE(all.contains(name(i))) << i;
        } else {
            // Depth 10 i and length 100 i, eight times over.
            EXPECT_TRUE(pages.last().contains(QStringLiteral("6240.0")));
            EXPECT_TRUE(pages.last().contains(QStringLiteral("62400.0")));
            EXPECT_TRUE(all.contains(QStringLiteral("Cave length info: Metrics note of cave 7")));
        }
    }
}

// A picture of one colour shows on the page with thumbnails and not without; a cut JPEG and a
// picture larger than we decode print as text rows.
TEST_F(ReportPdfTest, ThumbnailsShowPicturesThatDecodeAndTextRowsForTheRest) {
    makeCaves();
    fillPrint({2});
    writeImage(images + QStringLiteral("red.png"), QColor(255, 0, 0), {400, 300}, "PNG");
    writeImage(images + QStringLiteral("cut.jpg"), QColor(0, 0, 255), {400, 300}, "JPG");
    {
        QFile f(images + QStringLiteral("cut.jpg"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    {
        // A PNG whose header says 30000 x 30000: refused before anything is decoded.
        QImage small(1, 1, QImage::Format_RGB32);
        small.fill(Qt::green);
        small.save(images + QStringLiteral("huge.png"), "PNG");
        QFile f(images + QStringLiteral("huge.png"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        // IHDR: 30000 x 30000, 8-bit RGB, with its CRC.
        b.replace(16, 17, QByteArray::fromHex("00007530000075300802000000e9456fed"));
        f.seek(0);
        f.write(b);
    }
    addImages(2, {{{QStringLiteral("..\\Images\\"), QStringLiteral("red.png"), QStringLiteral("Red wall")}},
                  {{QStringLiteral("..\\Images\\"), QStringLiteral("cut.jpg"), QStringLiteral("Cut picture")}},
                  {{QStringLiteral("..\\Images\\"), QStringLiteral("huge.png"), QStringLiteral("Huge picture")}}});
    auto redOnPage = [&](const QString& pdf) {
        runPeer(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("1"), pdf, folder.file(QStringLiteral("page"))});
        QDir d(folder.path());
        const QStringList pngs = d.entryList({QStringLiteral("page*.png")});
        if (pngs.isEmpty()) return -1;
        const QImage page(d.filePath(pngs[0]));
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            }
        for (const QString& p : pngs) QFile::remove(d.filePath(p));
        return red;
    };
    const Run with = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), out("thumbs.pdf"), QStringLiteral("1"));
    ASSERT_EQ(with.result, 1) << with.message.toStdString();
    EXPECT_GT(redOnPage(out("thumbs.pdf")), 100);
    const QString text = squeezed(pdfText(out("thumbs.pdf")).join(u' '));
    EXPECT_TRUE(text.contains(QStringLiteral("Red wall")));
    EXPECT_TRUE(text.contains(QStringLiteral("cut.jpg")));
    EXPECT_TRUE(text.contains(QStringLiteral("huge.png")));
    const Run without = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), out("rows.pdf"), QStringLiteral("0"));
    ASSERT_EQ(without.result, 1);
    EXPECT_EQ(redOnPage(out("rows.pdf")), 0);
    EXPECT_TRUE(
        squeezed(pdfText(out("rows.pdf")).join(u' ')).contains(QStringLiteral("Red wall | ..\\Images\\red.png")));
}

TEST_F(ReportPdfTest, TextIsWindows1252WithCrLfAndTablesTabSeparated) {
    makeCaves();
    ASSERT_EQ(run(QStringLiteral("CaveDet.RRW"), QStringLiteral("T"), out("det.txt")).result, 1);
    QFile f(out("det.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(
        bytes.contains("N-07  Gouffre de l'\xC9t\xE9 n\xB0"
                       "7"));
    EXPECT_TRUE(bytes.contains("Entry costs 5 \x80."));
    EXPECT_TRUE(bytes.contains(sentence(1, 160).toLatin1()));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_GT(bytes.count("\r\n"), 100);
    ASSERT_EQ(run(QStringLiteral("CaveLst.RRW"), QStringLiteral("T"), out("lst.txt")).result, 1);
    QFile l(out("lst.txt"));
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = l.readAll().split('\n');
    EXPECT_TRUE(rows[2].startsWith("Cave Number\tCave Name\tLocality\t")) << rows[2].toStdString();
    EXPECT_TRUE(
        rows[3].startsWith("N-07\tGouffre de l'\xC9t\xE9 n\xB0"
                           "7\t"))
        << rows[3].toStdString();
    EXPECT_EQ(rows[3].count('\t'), 11);
}

TEST_F(ReportPdfTest, RtfReadsBackThroughUnrtf) {
    makeCaves();
    ASSERT_EQ(run(QStringLiteral("CaveDet.RRW"), QStringLiteral("RTF"), out("det.rtf")).result, 1);
    QFile f(out("det.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    EXPECT_TRUE(rtf.contains("\\'e9"));
    // unrtf prints 8-bit characters as raw Windows-1252 bytes.
    const QString text =
        QString::fromLatin1(runPeer(QStringLiteral("unrtf"), {QStringLiteral("--text"), out("det.rtf")}));
    for (int i = 1; i <= kCaves; ++i) EXPECT_TRUE(text.contains(number(i))) << i;
    EXPECT_TRUE(squeezed(text).contains(sentence(3, 12)));
    EXPECT_TRUE(text.contains(QStringLiteral("Ask the farmer.")));
    ASSERT_EQ(run(QStringLiteral("CaveSvy.RRW"), QStringLiteral("RTF"), out("svy.rtf")).result, 1);
    QFile s(out("svy.rtf"));
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_GE(s.readAll().count("\\trowd"), kCaves + 2);
}

// Damaged layouts give no handle; every way a run fails gives its letter and leaves no file.
TEST_F(ReportPdfTest, FailuresGiveTheirLettersAndLeaveTheOldFile) {
    makeCaves();
    report::Kit& k = report::runtimeKit();
    struct Damage {
        const char* name;
        QByteArray text;
    };
    const Damage damages[] = {
        {"missing", {}},
        {"not ours", "hello\n"},
        {"bad kind", "KORVELLA REPORT 1\n[page]\nkind = poster\n"},
        {"no columns", "KORVELLA REPORT 1\n[page]\nkind = table\n"},
        {"bad font", "KORVELLA REPORT 1\n[fonts]\nbody = DejaVu Sans 900\n[heading]\nfield = CANAME 1\n"}};
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const QString path = folder.file(QStringLiteral("Bad.RRW"));
        QFile::remove(path);
        if (!d.text.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.text);
        }
        EXPECT_EQ(k.chooseReport(QStringLiteral("Korvella"), QString(), 0, path, int(path.size())), 0);
    }
    // The old file stays when the run fails; an empty selection is 'E'.
    const QString pdf = out("old.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    fillPrint({999});
    Run r = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), pdf);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.letter, 'E');
    ASSERT_EQ(script.boxes().size(), 1u);  // the runtime's own error box
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Report"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".old.pdf.part"))));
    // A folder that does not exist: 'W'. A table folder without tables: 'F'.
    fillPrint({1});
    r = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), folder.file(QStringLiteral("nowhere/x.pdf")));
    EXPECT_EQ(r.letter, 'W');
    QFile::rename(dbf + QStringLiteral("CAVEMAIN.DBF"), dbf + QStringLiteral("CAVEMAIN.OLD"));
    r = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), pdf);
    EXPECT_EQ(r.letter, 'F');
    EXPECT_TRUE(r.message.contains(QStringLiteral("CAVEMAIN")));
}

}  // namespace
