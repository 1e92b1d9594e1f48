// The program's pictures: every icon and bitmap class finds its picture at its size whatever the
// case of the name it passes, the disabled pictures made by the build are grey and lighter, the
// tool-bar strip and the build step's refusal of a missing source.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>

#include "tests/support/qt_test.h"
#include "ui/bbitmap.h"
#include "ui/bitmapclasses.h"
#include "ui/iconclasses.h"
#include "ui/pictures.h"

namespace {

using namespace ui;

// One row per picture class: its name labels a failure, expected is the size its list entry
// claims, and got is the size of an object really constructed.
struct Loaded {
    const char* name;
    QSize expected;
    QSize got;
};

// Mean lightness and largest channel spread over the opaque-ish pixels.
struct Tone {
    double light = 0;
    int spread = 0;
};
// Spread is a maximum, not a mean, so one coloured pixel is enough to raise it: (200, 100, 50)
// gives 150, while a pure grey pixel gives 0. A spread of 0 therefore means that every counted
// pixel is grey.
Tone tone(const QImage& img) {
    Tone t;
    int n = 0;
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            // Nearly transparent pixels are left out, because the colour stored in them is hardly
            // seen but would still shift the mean and the spread.
            if (qAlpha(p) < 64) continue;
            t.light += qGray(p);
            t.spread =
                std::max(t.spread, std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}));
            ++n;
        }
    // Up to here light is a sum. An image with no counted pixel, null or fully transparent, yields
    // 0 instead of a division by zero, and the strip test below uses that to detect an empty
    // piece.
    t.light = n ? t.light / n : 0;
    return t;
}

TEST(Pictures, EveryClassLoadsItsPictureAtItsSize) {
    std::vector<Loaded> loaded;
// The class list is expanded with this macro, so a class added to the list is tested without a
// change here. Each entry constructs a temporary with no arguments; SIZE is one number because
// these pictures are square.
#define KV_LOAD_ICON(CLASS, NAME, SIZE) loaded.push_back({#CLASS, QSize(SIZE, SIZE), CLASS().size()});
    KV_ICON_CLASSES(KV_LOAD_ICON)
#undef KV_LOAD_ICON
    loaded.push_back({"ICON_GREEN", QSize(16, 16), ICON_GREEN().size()});
#define KV_LOAD_BITMAP(CLASS, NAME, SIZE) loaded.push_back({#CLASS, QSize(SIZE, SIZE), CLASS().size()});
    KV_BITMAP_CLASSES(KV_LOAD_BITMAP)
#undef KV_LOAD_BITMAP
    loaded.push_back({"RIBBONKEL", QSize(1056, 16), RIBBONKEL().size()});

    // The total of 147 includes the two classes pushed by hand, and the export test expects the
    // same number of files.
    EXPECT_EQ(loaded.size(), 132u + 15u);
    for (const Loaded& l : loaded) EXPECT_EQ(l.got, l.expected) << l.name;
    // The list that export and the pages use is the same set.
    ASSERT_EQ(pictureClasses().size(), loaded.size());
    // A set drops duplicates, so an equal count proves that no class name is listed twice.
    QSet<QString> names;
    for (const PictureClass& c : pictureClasses()) names.insert(QString::fromLatin1(c.className));
    EXPECT_EQ(names.size(), int(loaded.size()));
}

TEST(Pictures, NamesAreMatchedInAnyCase) {
    // Blanks around a name are ignored as well as its case.
    for (const char* name : {"wijzig32", "WIJZIG32", "Wijzig32", " ribbonkel ", "icookup", "NavGoTopUp"})
        EXPECT_FALSE(resourcePicture(QString::fromLatin1(name)).isNull()) << name;
    EXPECT_TRUE(resourcePicture(QStringLiteral("NOSUCHPICTURE")).isNull());
    // A path is not followed to the picture it seems to point at; it is just an unknown name and
    // gives a null picture.
    EXPECT_TRUE(resourcePicture(QStringLiteral("../pictures/ICOOKUP")).isNull());
    // A class passes a mixed-case name and still finds the picture.
    WIJZIG32 w;
    // The name is kept as the class passed it; only the lookup disregards case.
    EXPECT_EQ(w.resourceName(), QStringLiteral("wijzig32"));
    EXPECT_FALSE(w.isNull());
    EXPECT_TRUE(ICON(QStringLiteral("NoSuchIcon")).isNull());
}

TEST(Pictures, DisabledPicturesAreGreyAndLighter) {
    const std::pair<const char*, const char*> pairs[] = {
        {"DELDOCUP", "DELDOCDISABLED"},          {"ICOOKUP", "ICOOKDISABLED"},
        {"ICOCANCELUP", "ICOCANCELDISABLED"},    {"EARTH", "EARTH_DISABLED"},
        {"NAVGOTOPUP", "NAVGOTOPDISABLED"},      {"FOLDER_OPEN32", "FOLDER_OPEN_GREY32"},
        {"SCANSELECT32", "SCANSELECTDISABLED32"}};
    for (auto [up, disabled] : pairs) {
        const QImage a = resourcePicture(QString::fromLatin1(up));
        const QImage b = resourcePicture(QString::fromLatin1(disabled));
        // A missing picture ends the test here, since the tone of a null image would make the
        // comparisons below meaningless.
        ASSERT_FALSE(a.isNull() || b.isNull()) << up;
        EXPECT_EQ(a.size(), b.size()) << up;
        EXPECT_EQ(tone(b).spread, 0) << disabled << " is not grey";
        EXPECT_GT(tone(b).light, tone(a).light) << disabled << " is not lighter";
        // Without colour in the enabled picture, the grey check on its partner would prove
        // nothing.
        EXPECT_GT(tone(a).spread, 20) << up << " should have colour";
    }
}

TEST(Pictures, RibbonStripIsNumberedFromOneAndAlwaysMapsColours) {
    RIBBONKEL strip(0, 0, 0);
    // The option passed in does not matter: both 0 and 0x2000 end up as the colour-mapping one.
    EXPECT_EQ(strip.loadOption(), kLoadMap3dColors);
    EXPECT_EQ(RIBBONKEL(0x2000).loadOption(), kLoadMap3dColors);
    EXPECT_TRUE(strip.picture(0).isNull());
    // The strip is 1056 pixels wide, which makes 66 pieces of 16, so 67 is the first number past
    // the end.
    EXPECT_TRUE(strip.picture(67).isNull());
    for (int n : {1, 6, 14, 30, 42, 43, 44, 45, 46, 47, 49, 51, 60, 66}) {
        const QPixmap p = strip.picture(n);
        EXPECT_EQ(p.size(), QSize(16, 16)) << n;
        // Piece n starts at (n - 1) * 16: piece 1 at x = 0, piece 66 at x = 1040, ending on the
        // last column, 1055.
        EXPECT_EQ(p.toImage(), strip.handle().copy((n - 1) * 16, 0, 16, 16).toImage()) << n;
        EXPECT_GT(tone(p.toImage()).light, 0) << "picture " << n << " is empty";
    }
    // Picture 30 (copy) and 46 (delete) are different pictures.
    EXPECT_NE(strip.picture(30).toImage(), strip.picture(46).toImage());
    WARNING16 w;
    EXPECT_EQ(w.loadOption(), kLoadMap3dColors);
}

TEST(Pictures, IconGreenTakesOptionalSize) {
    // Without a size the picture comes at 16x16; a width and height given to the constructor
    // decide the size of the result.
    EXPECT_EQ(ICON_GREEN().size(), QSize(16, 16));
    EXPECT_EQ(ICON_GREEN(0, 32, 32).size(), QSize(32, 32));
    EXPECT_EQ(ICON(QStringLiteral("ICOOKUP"), 0, 16, 16).size(), QSize(16, 16));
}

TEST(Pictures, BBitmapTakesOverOrLoads) {
    EXPECT_TRUE(BBITMAP().isNull());
    QPixmap given(5, 7);
    given.fill(Qt::red);
    BBITMAP taken(given);
    // Copies of a QPixmap share their data and cache key until one is changed, so equal keys show
    // that the given pixmap itself was taken over, not redrawn.
    EXPECT_EQ(taken.handle().cacheKey(), given.cacheKey());
    EXPECT_TRUE(taken.resourceName().isEmpty());
    BBITMAP loaded(QStringLiteral("warning16"), kLoadMap3dColors);
    EXPECT_EQ(loaded.size(), QSize(16, 16));
    QPixmap other(3, 3);
    // SETHANDLE replaces a picture that was already loaded, and it also succeeds on an object that
    // holds none.
    EXPECT_TRUE(loaded.SETHANDLE(other));
    EXPECT_EQ(loaded.handle().cacheKey(), other.cacheKey());
    EXPECT_TRUE(BBITMAP().SETHANDLE(other));
}

TEST(Pictures, ExportWritesEveryClassPicture) {
    kvtest::TempFolder dir;
    QString failed;
    // The out folder is not created beforehand, so the export has to make it.
    ASSERT_TRUE(exportPictures(dir.path() + QStringLiteral("/out"), &failed)) << failed.toStdString();
    const QStringList files = QDir(dir.path() + QStringLiteral("/out")).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 147);
    EXPECT_TRUE(files.contains(QStringLiteral("WIJZIG32.png")));
    EXPECT_EQ(QImage(dir.path() + QStringLiteral("/out/RIBBONKEL.png")).size(), QSize(1056, 16));
    EXPECT_TRUE(resourceNames().contains(QStringLiteral("ANIM_HOURGLASS")));
    EXPECT_TRUE(resourceNames().contains(QStringLiteral("ANIM_ZOEKEN")));
}

// The build step: a broken manifest stops the build and names the line and the source.
TEST(Pictures, BuildStepRefusesAMissingSourceOrWrongSize) {
    kvtest::TempFolder dir;
    // This 16x16 image is the one source present in the folder; the cases fail by naming others or
    // by claiming another size for it.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(dir.file(QStringLiteral("blue16.png"))));
    // Each case gives a whole manifest, the exit code and a piece of the expected error text.
    // Lines count from 1, so the bad second line is reported as manifest.txt:2. A 32x16 strip
    // needs 32 / 16 = 2 pieces, so with S.01 alone the tool misses S.02.
    struct Case {
        const char* manifest;
        int exitCode;
        const char* message;
    } cases[] = {
        {"A 16x16 own:blue16.png\nB 16x16 grey:A\n", 0, ""},
        {"A 16x16 own:blue16.png\nB 16x16 own:nosuch.png\n", 1, "manifest.txt:2: picture B: missing source"},
        {"A 32x32 own:blue16.png\n", 1, "picture A: source own:blue16.png is 16x16"},
        {"B 16x16 grey:NOSUCH\n", 1, "picture B: missing source entry NOSUCH"},
        {"S 32x16 strip\nS.01 16x16 own:blue16.png\n", 1, "picture S: missing piece S.02"},
        {"A 16x16 tango:actions/no-such-icon\n", 1, "missing source"},
    };
    for (const Case& c : cases) {
        // The manifest is overwritten for each case, while the source image and the output folder
        // are shared by all of them.
        dir.write(QStringLiteral("manifest.txt"), c.manifest);
        QProcess tool;
        tool.start(QStringLiteral(KV_BINARY_DIR "/tools/kvpictures"),
                   {dir.file(QStringLiteral("manifest.txt")), dir.path(), QStringLiteral("/usr/share/icons/Tango"),
                    dir.file(QStringLiteral("out"))});
        // The exit code and error text are complete only once the process has ended. A tool that
        // cannot start or hangs for 30 seconds ends the test here.
        ASSERT_TRUE(tool.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
        EXPECT_EQ(tool.exitCode(), c.exitCode) << c.manifest << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.message))) << err.toStdString();
    }
}

}  // namespace
