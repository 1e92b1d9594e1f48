// The thumbnail column: its sizes, the cache files it writes and whom they serve, the widths and
// row heights it changes and gives back, and what it makes of files that are no pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImageWriter>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/thumbnailcache.h"
#include "tables/definitions.h"
#include "tests/links/thumbnails_fixture_test.h"
#include "tests/support/qt_test.h"
#include "ui/gridmodel.h"

namespace thumbs {
namespace {

using kv::links::ThumbnailColumn;
using kv::links::ThumbnailLink;

// The column takes its own width out of the other columns, each shrunk in proportion to its share,
// so the grid's total width stays as it was.
TEST(ThumbnailWidths, MakingRoomAndGivingBackMirrorEachOther) {
    struct Case {
        std::vector<int> widths;
        int size;
        std::vector<int> made;
    };
    const Case cases[] = {
        {{300, 200}, 100, {240, 160}},  // S 500: × 400/500
        {{33, 33, 34}, 50, {17, 17, 17}},  // 16.5 rounds up
        {{100}, 100, {100}},  // S not above the size: kept
        {{60, 30}, 200, {60, 30}},
        {{}, 150, {}},
    };
    // The size is the trace because the cases share few other marks; the empty list must come back
    // empty, with no division by its sum of zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(ThumbnailColumn::widthsMakingRoom(c.widths, c.size), c.made);
    }
    // Given back, every width is its old one up to rounding.
    for (const std::vector<int>& widths : {std::vector<int>{300, 200, 80, 55}, std::vector<int>{17, 400, 123}}) {
        // Both lists add up to more than 200 (635 and 540), so all three sizes really shrink them.
        // A list no wider than the size is kept, and there the way back would not mirror the way
        // out.
        for (int size : {100, 150, 200}) {
            const std::vector<int> back =
                ThumbnailColumn::widthsGivingBack(ThumbnailColumn::widthsMakingRoom(widths, size), size);
            ASSERT_EQ(back.size(), widths.size());
            // A tolerance of 2 is needed because each width is rounded twice: the first error is
            // enlarged on the way back, by 540/340 for the narrower list at 200, and the rounded
            // widths also change the sum that the second factor comes from.
            for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(back[i], widths[i], 2) << size;
        }
    }
    EXPECT_EQ(ThumbnailColumn::widthsGivingBack({250, 150}, 100), (std::vector<int>{313, 188}));  // × 500/400
}

TEST(ThumbnailSizes, OnlyTheThreeSettingsAreSizes) {
    // Blanks round a setting are ignored, but anything that is not exactly one of the three
    // numbers falls back to 100. "15O" ends in a letter, so it must not be read as 15 or 150.
    for (auto [setting, size] : std::vector<std::pair<const char*, int>>{
             {"100", 100}, {"150", 150}, {"200", 200}, {"", 100}, {"250", 100}, {"15O", 100}, {" 200 ", 200}})
        EXPECT_EQ(ThumbnailColumn::sizeOf(QString::fromLatin1(setting)), size) << setting;
}

TEST_F(ThumbnailTest, TheLargerSideIsTheSizeAndTheCacheFileNamesItsLink) {
    struct Case {
        QSize picture;
        int size;
        QSize thumbnail;
    };
    // The other side follows in proportion: 1536 × 200/2048 = 150. The last case shows that a
    // small picture is enlarged too: 40 × 100/60 = 66.7, rounded to 67.
    const Case cases[] = {{{2048, 1536}, 200, {200, 150}}, {{480, 640}, 200, {150, 200}}, {{60, 40}, 100, {100, 67}}};
    std::vector<Link> links;
    for (const Case& c : cases)
        links.push_back({"..\\LINKS\\", "p" + std::to_string(links.size() + 1) + ".jpg", c.picture, Qt::green});
    makeLinks(links);
    Grid g(thumbDir);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.size);
        g.column->show(c.size);
        const int recno = int(i + 1);
        // Folder and name are given just as the table stores them, because the cache file is
        // matched to its link by them as well as by the record number.
        const ThumbnailLink link{recno, QStringLiteral("..\\LINKS\\"), QString::fromStdString(links[i].name)};
        const std::unique_ptr<KELFABPAINTLIB> t = g.column->GETIMAGE(link);
        ASSERT_TRUE(t && t->ISVALID());
        EXPECT_EQ(t->SIZE(), c.thumbnail);
        // The file on disk is looked at by itself, since a correct picture in memory would not
        // show that the scaled one was stored.
        QImageReader written(cache(c.size, recno));
        EXPECT_EQ(written.size(), c.thumbnail);
        EXPECT_EQ(written.format(), "jpeg");
        // The row is as high as its thumbnail.
        EXPECT_EQ(g.grid->rowHeight(int(i)), c.thumbnail.height());
        g.column->remove();
    }
    // Nothing left under a temporary name.
    EXPECT_EQ(QDir(thumbDir).entryList(QDir::Files).size(), 3);
}

TEST_F(ThumbnailTest, ShowingAndRemovingTheColumn) {
    // The second link has a default QSize, which is invalid, so makeLinks stores its record but
    // writes no picture for it.
    makeLinks({{"..\\LINKS\\", "wide.jpg", {400, 100}, Qt::red},
               {"..\\LINKS\\", "gone.jpg", {}, {}},
               {"..\\LINKS\\", "tall.jpg", {100, 400}, Qt::blue}});
    Grid g(thumbDir);
    // The grid's own row height is taken before the column is shown, as the measure for rows
    // without a picture and for what removal must restore.
    const int rowHeight = g.grid->ROWHEIGHT();
    ASSERT_EQ(g.grid->COLUMNOPENLIST().size(), 2u);
    g.column->show(150);
    ASSERT_TRUE(g.column->shown());
    EXPECT_EQ(g.column->size(), 150);
    const auto& open = g.grid->COLUMNOPENLIST();
    ASSERT_EQ(open.size(), 3u);
    // The column goes in second, after the first plain one, so the old second column moves to
    // index 2.
    BDATACOLUMN* image = open[1];
    EXPECT_EQ(image->NAME(), QStringLiteral("IMAGE"));
    EXPECT_EQ(image->CAPTION(), QStringLiteral("Image"));
    EXPECT_EQ(image->WIDTH(), 150);
    EXPECT_FALSE(image->resizable());
    EXPECT_EQ(g.grid->horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(open[0]->WIDTH(), 210);  // 300 × 350/500
    // 200 × 350/500. With the 150 of the image column the three make 210 + 150 + 140 = 500, the
    // width the two plain columns had.
    EXPECT_EQ(open[2]->WIDTH(), 140);
    EXPECT_EQ(g.grid->MAXROWHEIGHT(), 150);
    // Rows as high as their thumbnails, a missing file's at the grid's height.
    EXPECT_EQ(g.grid->rowHeight(0), std::max(rowHeight, 38));  // 150 × 100/400 = 37.5
    EXPECT_EQ(g.grid->rowHeight(1), rowHeight);
    EXPECT_EQ(g.grid->rowHeight(2), 150);

    // Painted at the cell's top-left at their own sizes; the missing one leaves its cell empty.
    const QImage shot = g.painted();
    const QPoint wide = g.cellCorner(0), tall = g.cellCorner(2);
    EXPECT_TRUE(near(shot.pixelColor(wide + QPoint(2, 2)), Qt::red));
    // Each picture is probed near two opposite corners: 148 is just inside its width of 150, and
    // 30 inside its height of 38. A picture centred in the cell or drawn at another scale would
    // miss one of them.
    EXPECT_TRUE(near(shot.pixelColor(wide + QPoint(148, 30)), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(tall + QPoint(2, 2)), Qt::blue));
    EXPECT_TRUE(near(shot.pixelColor(tall + QPoint(36, 148)), Qt::blue));
    EXPECT_FALSE(near(shot.pixelColor(tall + QPoint(60, 60)), Qt::blue)) << "beside the 38-pixel-wide picture";
    EXPECT_TRUE(QFile::exists(cache(150, 1)));
    EXPECT_FALSE(QFile::exists(cache(150, 2)));
    EXPECT_TRUE(QFile::exists(cache(150, 3)));

    // A size change replaces the column; removing it gives everything back.
    g.column->show(200);
    // The list is asked for again from here on, since the column that image points to was replaced
    // with the size change and may no longer exist.
    EXPECT_EQ(g.grid->COLUMNOPENLIST().size(), 3u);
    EXPECT_EQ(g.grid->COLUMNOPENLIST()[1]->WIDTH(), 200);
    g.column->remove();
    EXPECT_FALSE(g.column->shown());
    ASSERT_EQ(g.grid->COLUMNOPENLIST().size(), 2u);
    EXPECT_EQ(g.grid->GETCOLUMN(QStringLiteral("IMAGE")), nullptr);
    EXPECT_NEAR(g.grid->COLUMNOPENLIST()[0]->WIDTH(), 300, 2);
    EXPECT_NEAR(g.grid->COLUMNOPENLIST()[1]->WIDTH(), 200, 2);
    EXPECT_EQ(g.grid->ROWHEIGHT(), rowHeight);
    EXPECT_EQ(g.grid->MAXROWHEIGHT(), 0);
    // Row heights are kept per row, so each one is checked, not just the grid's setting; row 2 had
    // been as high as its picture.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(g.grid->rowHeight(r), rowHeight);
    g.column->remove();  // nothing when not shown
    EXPECT_EQ(g.grid->COLUMNOPENLIST().size(), 2u);
}

TEST_F(ThumbnailTest, ACacheFileIsReusedWhileItExistsAndRenewedAfterAnEdit) {
    const Link red{"..\\LINKS\\", "a.jpg", {300, 200}, Qt::red};
    makeLinks({red});
    Grid g(thumbDir);
    g.column->show(100);
    const ThumbnailLink link{1, QStringLiteral("..\\LINKS\\"), QStringLiteral("a.jpg")};
    ASSERT_TRUE(near(g.column->GETIMAGE(link)->image().pixelColor(5, 5), Qt::red));
    writePicture({red.folder, red.name, {300, 200}, Qt::blue});  // changed outside the editor
    // The edit changes neither the folder nor the name, so the cache file still matches its link,
    // and the new contents go unnoticed until something asks for a renewal.
    EXPECT_TRUE(near(g.column->GETIMAGE(link)->image().pixelColor(5, 5), Qt::red)) << "the cache file is reused";
    // The editor closed: the shown size is renewed, another size's file stays.
    g.column->show(150);
    ASSERT_TRUE(near(g.column->GETIMAGE(link)->image().pixelColor(5, 5), Qt::blue));
    writePicture({red.folder, red.name, {300, 200}, Qt::green});
    // recreateCurrent works on the record the server stands on, so the server has to be put on the
    // link first.
    g.server->GOTO(1);
    g.column->recreateCurrent();
    // Read from the disk and not through GETIMAGE, which could make a missing file itself and so
    // hide that the renewal had not written one.
    EXPECT_TRUE(near(QImage(cache(150, 1)).pixelColor(5, 5), Qt::green));
    EXPECT_TRUE(near(QImage(cache(100, 1)).pixelColor(5, 5), Qt::red));
    g.column->remove();
    g.column->recreateCurrent();  // nothing when not shown
    EXPECT_TRUE(near(QImage(cache(150, 1)).pixelColor(5, 5), Qt::green));
}

// A pack renumbers the records: record 2 becomes record 1, whose cache file was made for the link
// deleted; it never shows that picture, whoever packed (here the engine, as xbtool does).
TEST_F(ThumbnailTest, APackThatRenumbersNeverShowsAnotherLinksPicture) {
    makeLinks({{"..\\LINKS\\", "red.jpg", {200, 100}, Qt::red}, {"..\\LINKS\\", "blue.jpg", {200, 100}, Qt::blue}});
    {
        // This grid has a block of its own so that its server is gone before the table is opened
        // for exclusive use.
        Grid g(thumbDir);
        g.column->show(100);
        // The shot is not needed; painting is what makes the cache files of both rows.
        g.painted();
        ASSERT_TRUE(QFile::exists(cache(100, 1)) && QFile::exists(cache(100, 2)));
    }
    {
        xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used() && t.goTo(1));
        // Deleting only marks the record. The pack takes it out and moves blue.jpg from record 2
        // to record 1, while CDP1001.JPG still holds the red picture.
        t.deleteRecord();
        t.pack();
        ASSERT_EQ(t.recCount(), 1u);
    }
    // The indexes must follow the new record numbers before the next grid opens the server and
    // sets its order.
    ASSERT_TRUE(REINDEXCAVEIMAG());
    Grid g(thumbDir);
    g.column->show(100);
    ASSERT_EQ(g.grid->ROWCOUNT(), 1);
    const QImage shot = g.painted();
    EXPECT_TRUE(near(shot.pixelColor(g.cellCorner(0) + QPoint(3, 3)), Qt::blue));
    EXPECT_TRUE(near(QImage(cache(100, 1)).pixelColor(5, 5), Qt::blue)) << "made again for its own link";
}

TEST_F(ThumbnailTest, DamagedOrUnclaimedCacheFilesLeaveTheCellEmpty) {
    makeLinks({{"..\\LINKS\\", "a.jpg", {200, 100}, Qt::red}});
    Grid g(thumbDir);
    g.column->show(100);
    const ThumbnailLink link{1, QStringLiteral("..\\LINKS\\"), QStringLiteral("a.jpg")};
    ASSERT_TRUE(g.column->GETIMAGE(link)->ISVALID());
    QByteArray good;
    {
        QFile f(cache(100, 1));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    QByteArray plain;  // a picture that names no link (an older program's, or anyone's)
    {
        QBuffer b(&plain);
        b.open(QIODevice::WriteOnly);
        solid({100, 50}, Qt::red).save(&b, "JPEG");
    }
    // FF DA is the JPEG marker that starts the picture data. Cutting there keeps the headers, so
    // the file still gives a believable size but has nothing to decode.
    const qsizetype scan = good.indexOf(QByteArrayLiteral("\xFF\xDA"));
    ASSERT_GT(scan, 0);
    // Nothing, no picture, one cut before its data, one that claims no link.
    const QByteArray cases[] = {QByteArray(), QByteArrayLiteral("not a picture"), good.left(scan), plain};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // This is the name cache(100, 1) gives, so each case takes the place of the good file made
        // above.
        folder.write(QStringLiteral("Temp/Thumbnails/CDP1001.JPG"), bytes);
        const std::unique_ptr<KELFABPAINTLIB> t = g.column->GETIMAGE(link);
        EXPECT_TRUE(!t || !t->ISVALID());
        // A file that names another link is made again, as after a pack; one that is unreadable or
        // names no link is neither used nor overwritten.
        EXPECT_EQ(folder.read(QStringLiteral("Temp/Thumbnails/CDP1001.JPG")), bytes) << "left as it is";
    }
}

// Files that are no pictures, and pictures no one could hold: an empty cell, at once, with hardly
// any memory.
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // A line looks like "VmRSS:   1234 kB": the key must stand at its start, and atol skips the
    // blanks and stops at the unit. Without such a line the result is -1.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Fills from the last byte back to the first, so 30000 (0x7530) in four bytes becomes 00 00 75 30.
// The array must already reach to at + bytes; it is not made longer here.
void bigEndian(QByteArray& b, qsizetype at, quint32 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + i] = char(v & 0xFF);
}

// A real 30,000 × 30,000 PNG (one bit a pixel, rows of zeros, deflated).
QByteArray hugePng() {
    // A PNG chunk is the length of its data, the type, the data and a checksum. The length counts
    // the data alone, but the checksum covers type and data, hence the joined body.
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray c(4, 0);
        bigEndian(c, 0, quint32(data.size()), 4);
        const QByteArray body = QByteArray(type) + data;
        c += body;
        QByteArray crc(4, 0);
        // CRC-32 of type and data.
        quint32 r = 0xFFFFFFFFu;
        for (char ch : body) {
            r ^= quint8(ch);
            // 0u - (r & 1u) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
        }
        bigEndian(crc, 0, r ^ 0xFFFFFFFFu, 4);
        return c + crc;
    };
    // Width and height take the first eight bytes; the three after depth and colour type stay
    // zero, which stands for the standard compression and filtering and no interlacing.
    QByteArray ihdr(13, 0);
    bigEndian(ihdr, 0, 30000, 4);
    bigEndian(ihdr, 4, 30000, 4);
    ihdr[8] = 1;  // bit depth
    ihdr[9] = 0;  // grey
    // Each row is one filter byte and 30000/8 = 3750 bytes of pixels, about 112 MB in all, which
    // deflates to a small file because it is all zeros.
    QByteArray rows(qsizetype(30000) * (1 + 3750), 0);
    const QByteArray deflated = qCompress(rows, 9).mid(4);  // the zlib stream without Qt's length
    rows = QByteArray();
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", ihdr) + chunk("IDAT", deflated) +
           chunk("IEND", QByteArray());
}

// A small JPEG whose header claims 65,535 × 65,535.
QByteArray hugeJpeg() {
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    QImage(64, 64, QImage::Format_RGB32).save(&buffer, "JPEG");
    // FF C0 opens the frame header: two bytes of marker, two of length and one of precision, so
    // the height is at +5 and the width at +7. The data behind it is still that of 64 × 64 pixels.
    const qsizetype sof = b.indexOf(QByteArrayLiteral("\xFF\xC0"));
    bigEndian(b, sof + 5, 0xFFFF, 2);
    bigEndian(b, sof + 7, 0xFFFF, 2);
    return b;
}

TEST_F(ThumbnailTest, FilesThatAreNoPicturesGiveAnEmptyCellAtOnce) {
    makeLinks({{"..\\LINKS\\", "fifo.jpg", {}, {}},
               {"..\\LINKS\\", "device.jpg", {}, {}},
               {"..\\LINKS\\", "folder.jpg", {}, {}},
               {"..\\LINKS\\", "loop.jpg", {}, {}},
               {"..\\LINKS\\", "huge.png", {}, {}},
               {"..\\LINKS\\", "huge.jpg", {}, {}}});
    const QString links = folder.path() + QStringLiteral("/LINKS/");
    // makeLinks wrote no pictures here, so this call also creates LINKS itself, which the entries
    // below need.
    QDir().mkpath(links + QStringLiteral("folder.jpg"));
    // Opening a pipe to read waits until someone writes to it, /dev/zero never ends, and the link
    // to itself cannot be resolved. Each has to be turned down before its contents are read.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {links + QStringLiteral("fifo.jpg")}), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), links + QStringLiteral("device.jpg")));
    ASSERT_TRUE(QFile::link(links + QStringLiteral("loop.jpg"), links + QStringLiteral("loop.jpg")));
    folder.write(QStringLiteral("LINKS/huge.png"), hugePng());
    folder.write(QStringLiteral("LINKS/huge.jpg"), hugeJpeg());
    // The header reads well, so it is the size that must get this picture refused, not a broken
    // file.
    ASSERT_EQ(QImageReader(links + QStringLiteral("huge.png")).size(), QSize(30000, 30000));
    const QByteArray claim = folder.read(QStringLiteral("LINKS/huge.jpg"));
    EXPECT_EQ(claim.mid(claim.indexOf(QByteArrayLiteral("\xFF\xC0")) + 5, 4), QByteArrayLiteral("\xFF\xFF\xFF\xFF"));

    Grid g(thumbDir);
    g.column->show(200);
    const char* names[] = {"fifo.jpg", "device.jpg", "folder.jpg", "loop.jpg", "huge.png", "huge.jpg"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        // The peak from here on: the kernel's high-water mark set back to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<KELFABPAINTLIB> t =
            g.column->GETIMAGE({i + 1, QStringLiteral("..\\LINKS\\"), QString::fromLatin1(names[i])});
        const qint64 ms = timer.elapsed();
        const long peak = statusKiB("VmHWM:");
        EXPECT_TRUE(!t || !t->ISVALID());
        // The limit is 50 MiB. Decoding the PNG would take over 100 MB even at one bit a pixel, so
        // the picture has to be refused from its header.
        EXPECT_LT(peak - before, 50 * 1024) << "KiB";
        EXPECT_FALSE(QFile::exists(cache(200, i + 1)));
        std::printf("  %s: empty cell in %lld ms, resident memory up %ld KiB\n", names[i], qlonglong(ms),
                    peak - before);
    }
    // The whole grid paints.
    const QImage shot = g.painted();
    EXPECT_FALSE(shot.isNull());
    for (int r = 0; r < 6; ++r) EXPECT_EQ(g.grid->rowHeight(r), g.grid->ROWHEIGHT()) << names[r];
}

TEST_F(ThumbnailTest, EmptyingSparesLinksFoldersAndOtherNames) {
    const QString elsewhere = folder.write(QStringLiteral("elsewhere.JPG"), "x");
    for (const char* name : {"CDP1001.JPG", "b.jpg", "c.Jpg", "keep.png", "keepJPG", "CDP1002.JPG.x1.part"})
        folder.write(QStringLiteral("Temp/Thumbnails/") + QLatin1String(name), "x");
    QDir().mkpath(thumbDir + QStringLiteral("folder.JPG"));
    folder.write(QStringLiteral("Temp/Thumbnails/folder.JPG/inside.JPG"), "x");
    ASSERT_TRUE(QFile::link(elsewhere, thumbDir + QStringLiteral("link.JPG")));
    // Called without a folder it empties the program's own cache, which SetUp placed in the test
    // folder. The three are CDP1001.JPG, b.jpg and c.Jpg: the ending counts in any case of
    // letters, but needs its dot.
    EXPECT_EQ(kv::emptyThumbnailCache(), 3);
    // QDir::System also lists links whose target is gone, so link.JPG would still appear if the
    // file behind it had been deleted.
    QStringList left = QDir(thumbDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{"CDP1002.JPG.x1.part", "folder.JPG", "keep.png", "keepJPG", "link.JPG"}));
    EXPECT_TRUE(QFile::exists(thumbDir + QStringLiteral("folder.JPG/inside.JPG")));
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_EQ(kv::emptyThumbnailCache(folder.path() + QStringLiteral("/missing/")), 0);
}

// ---- a second program on the cache ---------------------------------------------------------------

// Empties the cache and puts back files made for other links under the records' names, again and
// again, until the stop file appears: another program's cave-table close and its page, after a pack.
int churnCache(int argc, char** argv) {
    if (argc < 3) return 2;
    // Both folders must end in a slash, as file names are simply joined to them.
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString foreign = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    // The time limit ends the loop even if the test fails before it writes the stop file. Emptying
    // leaves that file alone, since its name does not end in .JPG.
    for (; !QFile::exists(dir + QStringLiteral("stop")) && timer.elapsed() < 20000; ++rounds) {
        kv::emptyThumbnailCache(dir);
        for (const QString& name : QDir(foreign).entryList(QDir::Files)) {
            // The copy gets its real name only when complete, so a reader never meets half a file.
            // Neither call overwrites: if the grid has just made its own file, the rename fails
            // and the .tmp waits for the next round.
            QFile::copy(foreign + name, dir + name + QStringLiteral(".tmp"));
            QFile::rename(dir + name + QStringLiteral(".tmp"), dir + name);
        }
    }
    return rounds > 0 ? 0 : 1;
}
// The test program starts itself again with this name after --kv-child to run churnCache, so the
// name must agree with the one passed to churn.start.
const kvtest::ChildCommand kChurn("churn-thumbnails", churnCache);

TEST_F(ThumbnailTest, ASecondProgramEmptyingTheCacheMidPaintNeverShowsAnotherLinksPicture) {
    const QColor colours[] = {Qt::red, Qt::blue, Qt::green, Qt::yellow};
    std::vector<Link> links;
    for (int i = 0; i < 4; ++i)
        links.push_back({"..\\LINKS\\", "p" + std::to_string(i) + ".jpg", {160, 120}, colours[i]});
    makeLinks(links);
    // The other program's files: record r's name, the picture and claim of link (r mod 4) + 1.
    const QString foreign = folder.path() + QStringLiteral("/foreign/");
    QDir().mkpath(foreign);
    // Record 1 gets blue and p1.jpg, though its own link is the red p0.jpg; record 4 gets red and
    // p0.jpg. The size is 100 × 75, just what 160 × 120 gives at 100, so only the claim tells them
    // apart.
    for (int r = 1; r <= 4; ++r) {
        KELFABPAINTLIB t;
        t.CREATEFROMHANDLE(solid({100, 75}, colours[r % 4]));
        // arg fills the lowest-numbered place, %1, and leaves the %5 of each %5C alone, so the
        // backslashes stay encoded as the claim needs them.
        t.setText(QStringLiteral("Link"), QStringLiteral("..%5CLINKS%5C/p%1.jpg").arg(r % 4));
        ASSERT_TRUE(t.SAVEASJPEG(foreign + QStringLiteral("CDP100%1.JPG").arg(r)));
    }
    Grid g(thumbDir);
    g.column->show(100);
    QProcess churn;
    churn.start(QCoreApplication::applicationFilePath(), {"--kv-child", "churn-thumbnails", thumbDir, foreign});
    ASSERT_TRUE(churn.waitForStarted());
    // The other program's files are there before the first paint.
    for (int i = 0; i < 500 && !QFile::exists(cache(100, 4)); ++i) QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(cache(100, 4)));
    int shown = 0, empty = 0;
    for (int pass = 0; pass < 60; ++pass) {
        g.grid->REDRAW();
        const QImage shot = g.painted();
        for (int r = 0; r < 4; ++r) {
            const QColor c = shot.pixelColor(g.cellCorner(r) + QPoint(4, 4));
            // The four colours differ by 255 in at least one channel, far beyond the tolerance of
            // near, so a cell can match only one. An empty cell is allowed, as a file may vanish
            // or be foreign at the moment of painting.
            if (near(c, colours[r])) ++shown;
            else ++empty;
            for (int other = 0; other < 4; ++other) {
                if (other == r) continue;
                ASSERT_FALSE(near(c, colours[other])) << "row " << r << " pass " << pass;
            }
        }
    }
    folder.write(QStringLiteral("Temp/Thumbnails/stop"), "");
    // Longer than the 20 seconds after which the other program stops by itself.
    ASSERT_TRUE(churn.waitForFinished(30000));
    EXPECT_EQ(churn.exitCode(), 0) << "the other program went round";
    // Without this, a grid that left every cell empty would pass.
    EXPECT_GT(shown, 0);
    std::printf("  %d cells showed their own picture, %d were empty\n", shown, empty);
}

}  // namespace
}  // namespace thumbs
