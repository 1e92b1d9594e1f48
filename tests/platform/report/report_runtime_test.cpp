// The report runtime over a source the tests fill: the layout parser refusing what it cannot use,
// pictures checked and decoded at print size, the renderer's pages read back by pdfinfo and pdftotext
// (sizes, the two-pass page count, caves read page by page, memos cut and kept, a cancel), and the
// kit's calls: folders as passed or from RRW.INI, the three result cells, the printer and preview.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include "report/kit.h"
#include "report/layout.h"
#include "report/render.h"
#include "report_model.h"
#include "tests/support/qt_test.h"
#include "winlib/modal.h"
#include "writershared.h"

namespace {

using namespace reportmodel;

// A refused layout is recorded as a failure, but the half-filled or empty Layout is still
// returned. EXPECT is used because gtest's ASSERT macros need a function returning void.
report::Layout parsed(const QByteArray& text) {
    report::Layout l;
    QString error;
    EXPECT_TRUE(report::parseLayout(text, &l, &error)) << error.toStdString();
    return l;
}

// Every value derives from i, so a test can work out what the page must show: cave(7) gives
// "K-007", "Grotte n°7 É€" and depth "70". The name carries accented and euro characters to prove
// that they survive the trip into the PDF and back. Without a memo, CADESCRIP is present but
// empty.
report::Record cave(int i, const QString& memo = {}) {
    report::Record r;
    r.values[QStringLiteral("CANUMBER")] = QStringLiteral("K-%1").arg(i, 3, 10, QChar(u'0'));
    r.values[QStringLiteral("CANAME")] = QStringLiteral("Grotte n°%1 É€").arg(i);
    r.values[QStringLiteral("CADEPTH")] = QString::number(10 * i);
    r.values[QStringLiteral("CADESCRIP")] = memo;
    return r;
}

// The plain detail layout shared by the render and kit tests. The {pages} in its footer is what
// makes a render need the total before the first page is final. One test replaces the exact text
// "page {page}/{pages}", so a change to the footer must be made there too.
const QByteArray kDetail =
    "KORVELLA REPORT 1\n[header]\nline = {PARM1}\n[footer]\nline = page {page}/{pages}\n"
    "[heading]\nfield = CANUMBER 1\nfield = CANAME 2\n[memos]\nmemo = CADESCRIP 3\n";

// Each case feeds one text to the parser and compares the whole error, line number included. Lines
// count from 1. Faults that show only once the whole layout is known, such as a table without
// columns, carry no line number.
TEST(ReportLayout, RefusesWhatItCannotUseAndNamesTheLine) {
    struct Case {
        const char* why;
        QByteArray text;
        const char* error;  // empty: accepted
    };
    const QByteArray head = "KORVELLA REPORT 1\n";
    // A valid section appended to most cases, so that the entry under test is the only reason for
    // a refusal.
    const QByteArray body = "[heading]\nfield = CANAME 6009\n";
    // Limits are tried at and just past their edge: sizes 4 and 72 pass while 3.9 is refused, a
    // margin of 61 is over the 60 allowed, and a memo limit of 1001 is over 1000. Margins of 55
    // pass one by one; it is their sum that leaves no room, hence an error without a line.
    const Case cases[] = {
        {"CR LF lines and comments", "KORVELLA REPORT 1\r\n# note\r\n[heading]\r\nfield = CANAME 6009\r\n", ""},
        {"every font size within 4..72",
         head + "[fonts]\nbody = DejaVu Sans 4\ntitle = DejaVu Sans 72 bold italic\n" + body, ""},
        {"font too small", head + "[fonts]\nbody = DejaVu Sans 3.9\n" + body, "line 3: bad font"},
        {"font without a family", head + "[fonts]\nbody = 9\n" + body, "line 3: bad font"},
        {"margin over 60", head + "[page]\nmargins = 10 10 61 10\n" + body, "line 3: bad margin"},
        {"three margins", head + "[page]\nmargins = 10 10 10\n" + body, "line 3: four margins"},
        {"margins that leave no room", head + "[page]\nmargins = 55 10 55 10\n" + body, "margins leave no room"},
        {"three caves a page", head + "[page]\ncavesPerPage = 3\n" + body, "line 3: 1 or 2"},
        {"unknown size", head + "[page]\nsize = B5\n" + body, "line 3: bad size"},
        {"unknown section", head + "[pictures]\n", "line 2: unknown section pictures"},
        {"unknown key", head + "[page]\ncolour = red\n", "line 3: unknown key colour"},
        {"a line outside a section", head + "kind = detail\n", "line 2: expected key = value"},
        {"field name in lower case", head + "[heading]\nfield = caname 6009\n", "line 3: bad field"},
        {"field name over ten letters", head + "[heading]\nfield = CANAMETOOLONG 6009\n", "line 3: bad field"},
        {"caption not a number", head + "[heading]\nfield = CANAME six\n", "line 3: bad caption number"},
        {"a width outside a table", head + "[heading]\nfield = CANAME 6009 5\n", "line 3: unknown word 5"},
        {"memo limit over 1000", head + "[memos]\nlimit = 1001\nmemo = CADESCRIP 6031\n", "line 3: bad limit"},
        {"links group with a word", head + "[links]\nimages = some\n", "line 3: bad caption"},
        {"a table without columns", head + "[page]\nkind = table\n", "a table without columns"},
        {"a detail without sections", head + "[page]\nkind = detail\n", "a detail layout without sections"},
        {"a table column with its width", head + "[page]\nkind = table\n[columns]\ncolumn = CANAME 6009 right 12.5\n",
         ""},
        {"not ours", "KORVELLA REPORT\n" + body, "not a Korvella report layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        report::Layout l;
        QString error;
        const bool ok = report::parseLayout(c.text, &l, &error);
        // A zero first character marks a case that must be accepted. The error text is compared
        // only for refused cases, so what an accepted layout leaves in it is not checked.
        EXPECT_EQ(ok, *c.error == 0) << error.toStdString();
        if (*c.error) {
            EXPECT_EQ(error, QLatin1String(c.error));
        }
    }
    // A file of ten thousand entries is refused rather than read whole.
    QByteArray many = head + "[heading]\n";
    for (int i = 0; i < 10000; ++i) many += "field = CANAME 6009\n";
    report::Layout l;
    QString error;
    EXPECT_FALSE(report::parseLayout(many, &l, &error));
    EXPECT_EQ(error, QStringLiteral("line 1003: too many entries"));
}

// Opens the real layout files from the program folder, so an edit that the parser would refuse, or
// that changes the kind, orientation or caves per page, fails here.
TEST(ReportLayout, ShippedLayoutsOpen) {
    struct Case {
        const char* name;
        report::Layout::Kind kind;
        bool landscape;
        int perPage;
    };
    const Case cases[] = {{"CaveDet.RRW", report::Layout::Detail, false, 1},
                          {"CaveCom.RRW", report::Layout::Detail, false, 2},
                          {"CaveLst.RRW", report::Layout::Table, true, 1},
                          {"CaveSvy.RRW", report::Layout::Table, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::Layout l;
        QString error;
        // ASSERT ends the test at the first file that fails to open; the checks below would
        // otherwise compare fields of a layout that was never filled.
        ASSERT_TRUE(report::readLayout(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(c.name), &l, &error))
            << error.toStdString();
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.landscape, c.landscape);
        EXPECT_EQ(l.cavesPerPage, c.perPage);
        EXPECT_EQ(l.pageSize, QStringLiteral("A4"));
    }
}

TEST(ReportImages, OnlyWholePicturesWithinTheLimitAreDecodedAtPrintSize) {
    QTemporaryDir dir;
    const auto path = [&](const char* n) { return dir.filePath(QLatin1String(n)); };
    // The sides are 4:3, which the size checks at the end rely on: fitted into 400 x 400, the
    // width takes all 400 and the height becomes 400 * 1200 / 1600 = 300.
    QImage img(1600, 1200, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path("big.jpg"), "JPG"));
    ASSERT_TRUE(img.save(path("big.png"), "PNG"));
    {
        // The copy loses its last 200 bytes but keeps its header, so a check that read only the
        // header would accept it. The block closes both files, which puts their bytes on disk
        // before usableImage reads them.
        QFile whole(path("big.jpg")), cut(path("cut.jpg"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().chopped(200));
    }
    {
        // A PNG whose header claims 20001 x 10: refused before it is decoded.
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(Qt::green);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        one.save(&buf, "PNG");
        // In a PNG the header chunk's 13 data bytes start at offset 16, after the signature, the
        // chunk length and its type, and a 4-byte checksum follows: 17 bytes in all. Size and
        // checksum are therefore replaced together, while the pixel data stays that of the single
        // pixel.
        b.replace(16, 17, QByteArray::fromHex("00004e210000000a080200000031d39224"));
        QFile f(path("wide.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    {
        QFile f(path("text.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    struct Case {
        const char* file;
        bool usable;
    };
    const Case cases[] = {{"big.jpg", true},   {"big.png", true},   {"cut.jpg", false},
                          {"wide.png", false}, {"text.png", false}, {"missing.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(report::usableImage(path(c.file)), c.usable);
    }
    EXPECT_FALSE(report::usableImage(QString()));
    // Decoded within the box, the aspect kept; a small picture keeps its size.
    EXPECT_EQ(report::decodeImage(path("big.jpg"), QSize(400, 400)).size(), QSize(400, 300));
    // The box is larger than the picture on both sides, so the result must not be scaled up to
    // fill it.
    EXPECT_EQ(report::decodeImage(path("big.png"), QSize(2000, 2000)).size(), QSize(1600, 1200));
}

// Gtest builds a new fixture for each test, so each has its own folder and an empty model, and
// file names may repeat between tests. The kit's fixture derives from this one.
class ReportRender : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Model model;
    report::Params params;
    // parm[0] is what a layout prints for {PARM1}: the index is one less than the number in the
    // name. The blanks at both ends are deliberate; the tests look for the text without them.
    void SetUp() override { params.parm[0] = QStringLiteral("  Field book 2026  "); }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(ReportRender, PageSizeAndOrientationAsTheLayoutSays) {
    model.records = {cave(1)};
    struct Case {
        const char* page;
        double width, height;  // points
    };
    // Points are 1/72 inch: Letter is 8.5 x 11 inches, so 612 x 792, and A3 on its side is 420 mm
    // wide, 420 / 25.4 * 72 = 1190.55. Landscape swaps the two sides. The comparison allows one
    // point for rounding.
    const Case cases[] = {{"size = A3\norientation = landscape", 1190.55, 841.89},
                          {"size = Letter", 612, 792},
                          {"size = A5", 419.53, 595.28},
                          {"size = Legal\norientation = landscape", 1008, 612}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const report::Layout l =
            parsed("KORVELLA REPORT 1\n[page]\n" + QByteArray(c.page) + "\n[heading]\nfield = CANAME 2\n");
        // The model keeps its position between cases, and its one record may already have been
        // handed out. Rewinding starts every case at the first record, whether or not the renderer
        // rewinds by itself.
        model.rewind();
        ASSERT_TRUE(report::renderPdf(l, model, params, file("size.pdf")).ok);
        const PdfInfo info = pdfInfo(file("size.pdf"));
        EXPECT_EQ(info.pages, 1);
        EXPECT_NEAR(info.width, c.width, 1);
        EXPECT_NEAR(info.height, c.height, 1);
    }
}

// The count of pages is laid out first; every page then says "page k/n" with the peer's n, and the
// caves are read again from the start.
TEST_F(ReportRender, PagesCountedFirstMatchThePeer) {
    // Numbered sentences make the long memo of cave 3 checkable piece by piece: one lost at a page
    // break is named in the failure. The other caves get a one-word memo and stay short.
    QStringList sentences;
    for (int k = 1; k <= 400; ++k) sentences << QStringLiteral("Sentence %1 runs along the streamway.").arg(k);
    for (int i = 1; i <= 5; ++i)
        model.records.push_back(cave(i, i == 3 ? sentences.join(u' ') : QStringLiteral("Short.")));
    const report::Outcome out = report::renderPdf(parsed(kDetail), model, params, file("count.pdf"));
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.caves, 5);
    const QStringList pages = pdfPages(file("count.pdf"));
    EXPECT_EQ(pdfInfo(file("count.pdf")).pages, out.pages);
    // The loop below indexes pages and compares each with the total, so a different count ends the
    // test here.
    ASSERT_EQ(pages.size(), out.pages);
    EXPECT_GT(out.pages, 5);  // cave 3 takes more than a page
    for (int k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(pages[k].contains(QStringLiteral("page %1/%2").arg(k + 1).arg(out.pages)));
        // trimmed() drops the blank lines that pdftotext puts above the text, so section 0 is the
        // first printed line, which must be the header.
        EXPECT_EQ(pages[k].trimmed().section(u'\n', 0, 0).trimmed(), QStringLiteral("Field book 2026"));
    }
    // The body without header and footer: a sentence split over two pages is found whole.
    QString all;
    // Header and footer lines would otherwise land in the middle of a sentence that runs over a
    // page end. No body line starts with "page ", so the filter drops nothing else. Joining with
    // blanks and then squeezing also undoes the line wraps and the padding of the -layout mode.
    for (const QString& page : pages)
        for (const QString& line : page.split(u'\n'))
            if (line.trimmed() != u"Field book 2026" && !line.trimmed().startsWith(QStringLiteral("page ")))
                all += line + u' ';
    all = squeezed(all);
    for (const QString& s : sentences) EXPECT_TRUE(all.contains(s)) << s.toStdString();
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("K-%1 Grotte n°%2 É€").arg(i, 3, 10, QChar(u'0')).arg(i)));
}

// Page by page: when page n is begun no more than n caves have been read, with or without the count
// of pages laid out first.
TEST_F(ReportRender, ACaveIsReadWhenItsPageIsLaidOut) {
    // Thirty caves with a one-word memo each take one page, so page numbers and cave numbers run
    // in step and can be compared directly.
    for (int i = 1; i <= 30; ++i) model.records.push_back(cave(i, QStringLiteral("Memo.")));
    for (const QByteArray& footer : {QByteArray("page {page}"), QByteArray("page {page}/{pages}")}) {
        SCOPED_TRACE(footer.constData());
        QByteArray text = kDetail;
        // Works on a copy, so the shared layout stays as it is. The footer with {pages} calls for
        // a counting pass over the caves, the one without it does not.
        text.replace("page {page}/{pages}", footer);
        model.rewind();
        int worst = 0, pagesSeen = 0;
        // The callback gets the page being begun and returns true to go on. Model::reads falls
        // back to zero on a rewind, so the caves read by a counting pass do not add to those of
        // the printing pass. Reading all 30 caves before page 1 would make worst 30 - 1 = 29.
        const report::Outcome out = report::renderPdf(parsed(text), model, params, file("lazy.pdf"), [&](int page) {
            worst = std::max(worst, model.reads - page);
            pagesSeen = page;
            return true;
        });
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(pagesSeen, 30);
        // worst starts at zero and only grows, so zero here means that at no page had more caves
        // been read than pages begun.
        EXPECT_LE(worst, 0);
        EXPECT_EQ(pdfInfo(file("lazy.pdf")).pages, 30);
    }
}

TEST_F(ReportRender, ACancelLeavesTheOldFile) {
    for (int i = 1; i <= 10; ++i) model.records.push_back(cave(i));
    {
        QFile f(file("old.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The callback refuses page 4, so the run stops with three pages already begun and ten caves
    // waiting: the target must be untouched even though output was under way.
    const report::Outcome out =
        report::renderPdf(parsed(kDetail), model, params, file("old.pdf"), [](int page) { return page < 4; });
    EXPECT_FALSE(out.ok);
    // The kit's tests expect 'N' after a finished run as well, so it is ok, not the letter, that
    // tells a cancel from a success.
    EXPECT_EQ(out.letter, 'N');
    QFile f(file("old.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // The partial file is looked for by exact name, the target's own with a dot before it and
    // ".part" after it, so a new naming scheme must be followed here.
    EXPECT_FALSE(QFile::exists(file(".old.pdf.part")));
}

// What a detail page holds: groups with something filled in, codes with their descriptions, memos
// with their line breaks (or cut with "…" at the limit), links as rows with web links marked, and a
// word longer than the line wrapped rather than lost.
TEST_F(ReportRender, DetailPageHoldsFilledGroupsMemosAndLinks) {
    // The keys are the caption numbers used in the layout below. Group 12 and its field caption 13
    // belong to CAUNSET, which the record never gets; neither text may appear. Numbers left out
    // here, such as 1 to 3, fall back to the model's "Caption" plus number.
    model.captions = {{10, QStringLiteral("Situation_group")}, {11, QStringLiteral("Country")},
                      {12, QStringLiteral("Empty_group")},     {13, QStringLiteral("Unset")},
                      {20, QStringLiteral("Description")},     {21, QStringLiteral("Access")},
                      {30, QStringLiteral("Surveys")},         {31, QStringLiteral("Documents")}};
    report::Record r = cave(1);
    // A coded field holds its code under the plain name and its description under the name with
    // ".DESC". With the word code in the layout both are printed, "BE Belgium"; CASTATUS has only
    // a description, and the heading prints that.
    r.values[QStringLiteral("CACYCODE")] = QStringLiteral("BE");
    r.values[QStringLiteral("CACYCODE.DESC")] = QStringLiteral("Belgium");
    r.values[QStringLiteral("CASTATUS.DESC")] = QStringLiteral("Open to visitors");
    // Covers two ways a line ends: the CR LF breaks must be kept as they are, and the run of 400
    // letters has no blank to break at, so it must be split inside the word.
    r.values[QStringLiteral("CADESCRIP")] =
        QStringLiteral("First line of the description.\r\nSecond line stands apart.\r\n") + QString(400, u'W');
    QStringList access;
    for (int k = 1; k <= 60; ++k) access << QStringLiteral("Access step %1 climbs on.").arg(k);
    r.values[QStringLiteral("CAACCESS")] = access.join(u' ');
    // A link row is filled by position: title first, then three texts left empty here, the target,
    // and the flag for a web link. The empty texts must leave no separators behind, so the row
    // reads "Plan 1998 | ..\plans\p.pdf".
    r.surveys.push_back(
        {QStringLiteral("Plan 1998"), QString(), QString(), QString(), QStringLiteral("..\\plans\\p.pdf"), false});
    r.documents.push_back(
        {QStringLiteral("Club page"), QString(), QString(), QString(), QStringLiteral("https://example.org/c"), true});
    model.records = {r};
    // The limit of 3 stands in the second [memos] section and holds for that section only, so
    // CADESCRIP prints in full while CAACCESS is cut.
    const report::Layout l = parsed(
        "KORVELLA REPORT 1\n[heading]\nfield = CANUMBER 1\nfield = CANAME 2\nfield = CASTATUS 3\n"
        "[fields 10]\nfield = CACYCODE 11 code\n[fields 12]\nfield = CAUNSET 13\n"
        "[memos]\nmemo = CADESCRIP 20\n[memos]\nlimit = 3\nmemo = CAACCESS 21\n"
        "[links]\nimages = no\nsurveys = 30\ndocuments = 31\n");
    ASSERT_TRUE(report::renderPdf(l, model, params, file("detail.pdf")).ok);
    const QStringList pages = pdfPages(file("detail.pdf"));
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages[0].split(u'\n');
    // Gives the first line holding the text, or -1. Its results are used as indexes and in line
    // arithmetic, so the places that index with one first assert that it is not negative.
    auto lineWith = [&](const QString& t) {
        for (int k = 0; k < lines.size(); ++k)
            if (lines[k].contains(t)) return k;
        return -1;
    };
    const QString all = squeezed(pages[0]);
    EXPECT_TRUE(all.contains(QStringLiteral("K-001 Grotte n°1 É€")));
    EXPECT_TRUE(all.contains(QStringLiteral("Open to visitors")));
    EXPECT_TRUE(all.contains(QStringLiteral("Situation group")));  // "_" prints as a blank
    EXPECT_TRUE(all.contains(QStringLiteral("Country BE Belgium")));
    EXPECT_FALSE(all.contains(QStringLiteral("Empty group")));
    EXPECT_FALSE(all.contains(QStringLiteral("Unset")));
    // The line break kept: the two sentences on lines of their own.
    const int first = lineWith(QStringLiteral("First line of the description."));
    ASSERT_GE(first, 0);
    EXPECT_EQ(lineWith(QStringLiteral("Second line stands apart.")), first + 1);
    EXPECT_FALSE(lines[first].contains(QStringLiteral("Second")));
    QString joined = pages[0];
    // Removing all white space joins the pieces of the split word again; a letter lost at a wrap
    // would leave fewer than 400 in a row.
    joined.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(joined.contains(QString(400, u'W')));
    // Three lines at most, the last ending with "…".
    EXPECT_TRUE(all.contains(QStringLiteral("Access step 1 climbs on.")));
    EXPECT_FALSE(all.contains(QStringLiteral("Access step 30 climbs on.")));
    const int cutAt = lineWith(QStringLiteral("…"));
    ASSERT_GE(cutAt, 0);
    // Counted from the memo's first line, the mark stands two lines further down, which makes
    // three lines in all. The blank after the 1 keeps steps 10 to 19 from matching.
    EXPECT_EQ(cutAt - lineWith(QStringLiteral("Access step 1 ")), 2);
    EXPECT_TRUE(all.contains(QStringLiteral("Plan 1998 | ..\\plans\\p.pdf")));
    EXPECT_TRUE(all.contains(QStringLiteral("[web] Club page | https://example.org/c")));
}

// A table over more than a page: the header on each, notes under their rows, the totals and the count
// at the end.
TEST_F(ReportRender, TableRepeatsItsHeaderAndEndsWithTotals) {
    model.captions = {{1, QStringLiteral("Number")}, {2, QStringLiteral("Name")},   {3, QStringLiteral("Depth")},
                      {4, QStringLiteral("Note")},   {5, QStringLiteral("Totals")}, {6, QStringLiteral("Caves:")}};
    // Only caves 40, 80 and 120 get a note, with the years 1981, 1982 and 1983 from 1980 + i / 40,
    // so rows with and without a note are mixed and each note can be tied to its row.
    for (int i = 1; i <= 120; ++i) {
        report::Record r = cave(i);
        if (i % 40 == 0)
            r.values[QStringLiteral("CAMETINF")] = QStringLiteral("Surveyed again in %1.").arg(1980 + i / 40);
        model.records.push_back(r);
    }
    // In a column line the first number is the caption and the last the width: CANAME has caption
    // 2 and width 3, CADEPTH caption 3 and width 1, set to the right.
    const report::Layout l = parsed(
        "KORVELLA REPORT 1\n[page]\nkind = table\norientation = landscape\n[header]\nline = {PARM1}\n"
        "[columns]\ncolumn = CANUMBER 1 1\ncolumn = CANAME 2 3\ncolumn = CADEPTH 3 right 1\n"
        "[under]\nmemo = CAMETINF 4\n[totals]\nsum = CADEPTH\ncaption = 5\ncount = 6\n");
    const report::Outcome out = report::renderPdf(l, model, params, file("table.pdf"));
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.caves, 120);
    const QStringList pages = pdfPages(file("table.pdf"));
    // With a single page the repeated header would prove nothing, and last() below needs a page to
    // return.
    ASSERT_GT(pages.size(), 1);
    EXPECT_EQ(pdfInfo(file("table.pdf")).pages, pages.size());
    for (const QString& p : pages)
        EXPECT_TRUE(squeezed(p).contains(QStringLiteral("Number Name Depth"))) << p.left(200).toStdString();
    const QString all = squeezed(pages.join(u' '));
    for (int i = 1; i <= 120; ++i) EXPECT_TRUE(all.contains(QStringLiteral("K-%1 ").arg(i, 3, 10, QChar(u'0')))) << i;
    // Squeezing puts a row and the note under it on one line, so this also proves their order:
    // number, name, depth 10 * 40 = 400, then the caption of the note and its text.
    EXPECT_TRUE(all.contains(QStringLiteral("K-040 Grotte n°40 É€ 400 Note: Surveyed again in 1981.")));
    // The depths are 10, 20 up to 1200: 10 * (120 * 121 / 2) = 72600, printed with one decimal
    // though the values have none. Each cave must be summed once, even if a counting pass has read
    // it before.
    EXPECT_TRUE(squeezed(pages.last()).contains(QStringLiteral("Totals 72600.0")));
    EXPECT_TRUE(squeezed(pages.last()).contains(QStringLiteral("Caves: 120")));
}

// The shipped tables give every number column room for the widest value its field holds: a number
// broken over two lines reads as two numbers.
TEST_F(ReportRender, ShippedTablesKeepTheWidestNumbersWhole) {
    model.captions = {{6037, QStringLiteral("Status exploration")}};
    report::Record r = cave(1);
    // Every value repeats a digit of its own, so a number found on the page can only have come
    // from its own column.
    const QHash<QString, QString> widest{{QStringLiteral("CAXCOORD"), QStringLiteral("-999999.9999")},
                                         {QStringLiteral("CAYCOORD"), QStringLiteral("-888888.8888")},
                                         {QStringLiteral("CAZCOORD"), QStringLiteral("7777.7777")},
                                         {QStringLiteral("CAZCARTO"), QStringLiteral("6666.6666")},
                                         {QStringLiteral("CADEPTH"), QStringLiteral("55555.5")},
                                         {QStringLiteral("CADEPTH2"), QStringLiteral("44444.4")},
                                         {QStringLiteral("CADEV"), QStringLiteral("333333.3")},
                                         {QStringLiteral("CADEV2"), QStringLiteral("222222.2")}};
    // Overwrites the depth that cave() has filled in, which would be too short to test the column.
    for (auto it = widest.begin(); it != widest.end(); ++it) r.values[it.key()] = it.value();
    model.records = {r};
    for (const char* name : {"CaveLst.RRW", "CaveSvy.RRW"}) {
        SCOPED_TRACE(name);
        report::Layout l;
        QString error;
        ASSERT_TRUE(report::readLayout(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(name), &l, &error));
        model.rewind();
        ASSERT_TRUE(report::renderPdf(l, model, params, file("wide.pdf")).ok);
        // The text is left unsqueezed on purpose: a number broken over two lines has a line break
        // inside it and is not found.
        const QString text = pdfPages(file("wide.pdf")).join(u' ');
        // The columns come from the layout just read, so a number column is checked wherever it
        // stands, and fields that this table leaves out are skipped.
        for (const report::FieldItem& c : l.columns)
            if (widest.contains(c.name)) {
                EXPECT_TRUE(text.contains(widest[c.name])) << c.name.toStdString();
            }
    }
}

// ---- the kit's calls

class ReportKit : public ReportRender {
protected:
    // Supplies the outcome of the dialogs a run opens and records both boxes and dialogs, so the
    // tests run without a user and can check what was shown.
    winlib::ModalScript script;
    void SetUp() override {
        ReportRender::SetUp();
        // The kit owns the source it gets and may destroy it after a run. Through only refers to
        // the fixture's model, so the records, and the settings kept in seen, outlive the run.
        report::setSourceFactory(
            [this]() -> std::unique_ptr<report::Source> { return std::make_unique<Through>(model); });
        layoutPath = file("Test.RRW");
        QFile f(layoutPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kDetail);
    }
    // The factory holds a pointer to this fixture, so it has to be taken back before the fixture
    // is destroyed; a later run would otherwise reach a dead model.
    void TearDown() override { report::setSourceFactory({}); }
    QString layoutPath;
    struct Cells {
        int result = -1;
        char letter = 0;
        int second = -1;
        QByteArray message;
    };
    // A run with the calls the print window makes; `setup` changes what it needs between them.
    Cells run(const std::function<void(report::Kit&, int)>& setup, int messageSize = 200) {
        report::Kit& k = report::runtimeKit();
        const int h = k.chooseReport(QStringLiteral("Korvella"), QString(), 0, layoutPath, int(layoutPath.size()));
        EXPECT_GT(h, 0);
        k.setUserParam(h, QStringLiteral("PARM1"), QStringLiteral("Title"));
        // The name is in lower case on purpose: it must be taken as PARM3, the program folder,
        // where RRW.INI is looked for.
        k.setUserParam(h, QStringLiteral("parm3"), dir.path() + u'/');
        k.setDisplayErrors(h, 1);
        k.setIndexExtension(h, 5);
        // Called after the defaults and before the run, so whatever a test sets here replaces
        // them, as the case that turns the error box off does.
        setup(k, h);
        std::int32_t letter = 0, second = -1;
        char message[200];
        // Filled with letters and no zero, so the end of the message can only be a zero that the
        // runtime wrote itself.
        std::memset(message, 'x', sizeof message);
        Cells c;
        c.result = k.execRuntime(h, 1, 1, &letter, &second, message, messageSize);
        c.letter = char(letter);
        c.second = second;
        // The search for the zero stops at the end of the buffer. If none was written the length
        // is 200, which the tests that demand less than 200 report.
        c.message = QByteArray(message, int(qstrnlen(message, sizeof message)));
        EXPECT_EQ(k.endReport(h), 1);
        // The first call releases the handle; the second must find it gone and return 0 rather
        // than release it twice.
        EXPECT_EQ(k.endReport(h), 0);
        return c;
    }
    // A PDF is asked for by the printer's name, with a blank as the destination; the file is named
    // by a call of its own. Passing an empty path gives the case of a PDF without a file.
    static void pdfTo(report::Kit& k, int h, const QString& path) {
        k.setOutputDest(h, QStringLiteral(" "));
        k.setPrinter(h, QStringLiteral("R&R PDF Export"));
        k.setOutputFile(h, path);
    }
};

// Folders passed with or without quotes; those not passed come from RRW.INI in the program folder
// (PARM3), the print selection from the table folder.
TEST_F(ReportKit, FoldersAsPassedOrFromRrwIni) {
    model.records = {cave(1)};
    {
        QFile ini(file("RRW.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // DataDir has no slash at its end while ImgDir has one; both must reach the source with
        // exactly one.
        ini.write("[Defaults]\r\nProgDir32=/prog/\r\nDataDir=/ini/tables\r\nImgDir=/ini/images/\r\nPDFDriver=0\r\n");
    }
    struct Case {
        const char* why;
        QString dataDir, imageDir, master;  // passed; empty: not passed
        QString seenData, seenImages, seenMaster;
    };
    // Quotes of either kind and outer blanks are taken off, blanks inside a path stay, and a
    // missing final slash is added. A passed folder wins over the file's, and the default
    // selection follows the folder in force: "  /t  " becomes "/t/", which gives "/t/CAPRINT.DBF".
    const Case cases[] = {
        {"single quotes", QStringLiteral("'/t/my tables/'"), QStringLiteral("\"/i/\""), QStringLiteral("/t/SEL.DBF"),
         QStringLiteral("/t/my tables/"), QStringLiteral("/i/"), QStringLiteral("/t/SEL.DBF")},
        {"nothing passed",
         {},
         {},
         {},
         QStringLiteral("/ini/tables/"),
         QStringLiteral("/ini/images/"),
         QStringLiteral("/ini/tables/CAPRINT.DBF")},
        {"only the table folder",
         QStringLiteral("  /t  "),
         {},
         {},
         QStringLiteral("/t/"),
         QStringLiteral("/ini/images/"),
         QStringLiteral("/t/CAPRINT.DBF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Cells cells = run([&](report::Kit& k, int h) {
            // A folder that is not passed means that the call is not made at all, which is not the
            // same as a call with an empty text.
            if (!c.dataDir.isEmpty()) k.setDataDir(h, c.dataDir);
            if (!c.imageDir.isEmpty()) k.setImageDir(h, c.imageDir);
            if (!c.master.isEmpty()) k.setMasterTableName(h, c.master);
            k.setUserParam(h, QStringLiteral("PARM4"), QStringLiteral("KVFRENCH.DLL"));
            pdfTo(k, h, file("f.pdf"));
        });
        EXPECT_EQ(cells.result, 1) << cells.message.constData();
        EXPECT_EQ(model.seen.dataDir, c.seenData);
        EXPECT_EQ(model.seen.imageDir, c.seenImages);
        EXPECT_EQ(model.seen.masterTable, c.seenMaster);
        // The program folder stays the one passed as PARM3, although the file names another one in
        // ProgDir32.
        EXPECT_EQ(model.seen.programDir, dir.path() + u'/');
        EXPECT_EQ(model.seen.language, QStringLiteral("KVFRENCH.DLL"));
    }
}

// The three cells for each way a run ends, and the runtime's own box only for a failure.
TEST_F(ReportKit, ResultCellsForEachEnd) {
    model.records = {cave(1), cave(2)};
    {
        QFile f(file("exists.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // A message longer than the cell, in two-byte characters: cut before 200 bytes, never mid-character.
    const QString longError = QStringLiteral("Table é ") + QString(300, QChar(0xE9));
    struct Case {
        const char* why;
        std::function<void(report::Kit&, int)> setup;
        int result;
        char letter;
        int boxes;
        const char* message;  // the start of it
    };
    // The letter tells the kind of failure: 'W' for the output file, 'P' for the destination, 'F'
    // for a table that does not open, 'E' for an empty selection. With the error box turned off,
    // the letter and the message are still filled in. Some setups change the shared model, which
    // the loop puts back afterwards.
    const Case cases[] = {
        {"a PDF", [&](report::Kit& k, int h) { pdfTo(k, h, file("ok.pdf")); }, 1, 'N', 0, ""},
        {"a PDF without a file", [&](report::Kit& k, int h) { pdfTo(k, h, QString()); }, 0, 'W', 1,
         "No output file was named."},
        {"an existing file, writing not allowed",
         [&](report::Kit& k, int h) {
             pdfTo(k, h, file("exists.pdf"));
             k.setWriteAllow(h, 0);
         },
         0, 'W', 1, "The output file exists: "},
        {"an unknown destination", [&](report::Kit& k, int h) { k.setOutputDest(h, QStringLiteral("X")); }, 0, 'P', 1,
         "Unknown destination: X"},
        {"errors not shown",
         [&](report::Kit& k, int h) {
             k.setDisplayErrors(h, 0);
             k.setOutputDest(h, QStringLiteral("X"));
         },
         0, 'P', 0, "Unknown destination: X"},
        {"a table that does not open",
         [&](report::Kit& k, int h) {
             model.openError = longError;
             pdfTo(k, h, file("ok.pdf"));
         },
         0, 'F', 1, "Table é"},
        {"an empty selection",
         [&](report::Kit& k, int h) {
             model.records.clear();
             k.setOutputDest(h, QStringLiteral("T"));
             k.setOutputFile(h, file("empty.txt"));
         },
         0, 'E', 1, "The print selection is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Boxes add up over the runs of a test, so they are cleared to count those of this case
        // alone.
        script.clear();
        const Cells cells = run(c.setup);
        EXPECT_EQ(cells.result, c.result);
        EXPECT_EQ(cells.letter, c.letter);
        EXPECT_EQ(int(script.boxes().size()), c.boxes);
        for (const auto& b : script.boxes()) EXPECT_EQ(b.request.caption, QStringLiteral("Report"));
        EXPECT_TRUE(cells.message.startsWith(c.message)) << cells.message.constData();
        EXPECT_LT(cells.message.size(), 200);
        // Decoding replaces an incomplete character with a substitute, so encoding it again gives
        // other bytes; equal bytes mean that the cut fell between characters.
        EXPECT_TRUE(QString::fromUtf8(cells.message).toUtf8() == cells.message);  // whole characters
        if (c.result == 1) {
            // After a success the second cell holds the number of pages, checked against the file
            // itself.
            EXPECT_EQ(cells.second, pdfInfo(file("ok.pdf")).pages);
        }
        // The cases share one fixture, and SetUp does not run between them: an error or an emptied
        // selection left in the model would spoil the next case.
        model.openError.clear();
        model.records = {cave(1), cave(2)};
    }
    QFile f(file("exists.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(file("empty.txt")));
    // A smaller cell: the message cut to fit with its terminating zero.
    const Cells small = run([&](report::Kit& k, int h) { k.setOutputDest(h, QStringLiteral("X")); }, 8);
    // Eight bytes hold seven letters and the zero, so "Unknown destination: X" is cut to
    // "Unknown". Without that zero the text would run on into the filler.
    EXPECT_EQ(small.message, QByteArray("Unknown"));
}

// Setters, run and release all return 0 for a handle that was not given out. The run still sets
// its letter, to 'F', so a caller that looks only at the cells sees a failure too.
TEST_F(ReportKit, AnUnknownHandleDoesNothing) {
    report::Kit& k = report::runtimeKit();
    EXPECT_EQ(k.setUserParam(9999, QStringLiteral("PARM1"), QStringLiteral("x")), 0);
    EXPECT_EQ(k.setOutputDest(9999, QStringLiteral("T")), 0);
    std::int32_t letter = 0, second = 0;
    char message[200] = {};
    EXPECT_EQ(k.execRuntime(9999, 1, 1, &letter, &second, message, 200), 0);
    EXPECT_EQ(char(letter), 'F');
    EXPECT_EQ(k.endReport(9999), 0);
    // A layout that does not open gives no handle.
    EXPECT_EQ(k.chooseReport(QStringLiteral("Korvella"), QString(), 0, file("none.RRW"), 0), 0);
}

// The printer's dialog cancelled is 'N' and no box; the preview lays out the report's pages.
TEST_F(ReportKit, PrinterCancelAndPreview) {
    model.records = {cave(1), cave(2), cave(3)};
    // Plays the user pressing Cancel. The printer name "?" in the run below is what brings up the
    // print dialog.
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    const Cells cancelled = run([](report::Kit& k, int h) {
        k.setOutputDest(h, QStringLiteral("P"));
        k.setPrinter(h, QStringLiteral("?"));
    });
    EXPECT_EQ(cancelled.result, 0);
    EXPECT_EQ(cancelled.letter, 'N');
    EXPECT_TRUE(script.boxes().empty());
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("QPrintDialog"));

    // Stays -1 if the preview never opens or has no preview widget, so it cannot be taken for a
    // page count.
    int previewPages = -1;
    QString title;
    script.onDialog([&](QDialog& d) {
        auto* widget = d.findChild<QPrintPreviewWidget*>();
        if (!widget) return int(QDialog::Rejected);
        // The widget knows its page count only once its paint request has been answered. This call
        // sends the request, so the report is laid out here, before the count is read.
        widget->updatePreview();
        previewPages = widget->pageCount();
        title = d.windowTitle();
        return int(QDialog::Accepted);
    });
    const Cells preview = run([](report::Kit& k, int h) {
        k.setOutputDest(h, QStringLiteral("D"));
        k.setPrinter(h, QStringLiteral("Default"));
    });
    EXPECT_EQ(preview.result, 1) << preview.message.constData();
    EXPECT_EQ(preview.letter, 'N');
    // The script was not cleared after the cancelled run, so the print dialog is still entry 0 and
    // the preview is entry 1.
    ASSERT_EQ(script.dialogs().size(), 2u);
    EXPECT_EQ(script.dialogs()[1].className, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_EQ(previewPages, 3);
    // The window carries the PARM1 text that run() passes to every report.
    EXPECT_EQ(title, QStringLiteral("Title"));
}

}  // namespace
