// The program's image object: its size, and the JPEG writer that brings the picture to 32 bits first.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>

#include "tests/support/qt_test.h"
#include "ui/kelfabpaintlib.h"

namespace {

// Counts the calls to ONFABPAINTLIB. Q_INVOKABLE together with Q_OBJECT lets the method be called
// by name through the meta-object, so its name must stay as it is.
class Owner : public QObject {
    Q_OBJECT
public:
    int reports = 0;
    Q_INVOKABLE void ONFABPAINTLIB() { ++reports; }
};

// 12 by 7, so that swapped width and height would show in the size checks. A depth other than 1, 8
// or 24 returns the 32-bit picture unchanged.
QImage pictureOfDepth(int depth) {
    QImage img(12, 7, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    switch (depth) {
        case 1: return img.convertToFormat(QImage::Format_Mono);
        case 8: return img.convertToFormat(QImage::Format_Indexed8);
        case 24: return img.convertToFormat(QImage::Format_RGB888);
        default: return img;
    }
}

// A picture whose 32-bit copy cannot be made.
class NoCopy : public KELFABPAINTLIB {
public:
    using KELFABPAINTLIB::KELFABPAINTLIB;

protected:
    // A null image stands for a conversion that failed.
    QImage copyAt32() const override { return {}; }
};

TEST(KelFabPaintLib, SaveAsJpegConvertsToThirtyTwoBitsWithoutTellingTheOwner) {
    kvtest::TempFolder dir;
    for (int depth : {1, 8, 24, 32}) {
        Owner owner;
        KELFABPAINTLIB img(&owner);
        img.CREATEFROMHANDLE(pictureOfDepth(depth));
        ASSERT_EQ(img.BITPERPIXEL(), depth);
        // Clears reports made while the picture was set, so that only those from SAVEASJPEG()
        // count.
        owner.reports = 0;
        // QImage's cache key changes when the object gets other pixel data. At 1, 8 and 24 bits
        // the converted copy replaces the picture and the key differs; at 32 it must stay the
        // same.
        const qint64 key = img.image().cacheKey();
        const QString file = dir.file(QStringLiteral("d%1.jpg").arg(depth));
        EXPECT_TRUE(img.SAVEASJPEG(file)) << depth;
        EXPECT_EQ(img.BITPERPIXEL(), 32) << depth;
        EXPECT_EQ(img.SIZE(), QSize(12, 7));
        EXPECT_EQ(img.SIZE(), QSize(img.WIDTH(), img.HEIGHT()));
        EXPECT_EQ(owner.reports, 0) << depth;
        // Already 32 bits: written without a copy.
        EXPECT_EQ(img.image().cacheKey() == key, depth == 32) << depth;
        EXPECT_EQ(QImageReader(file).format(), QByteArray("jpeg"));
        EXPECT_EQ(QImage(file).size(), QSize(12, 7));
    }
}

TEST(KelFabPaintLib, NothingIsWrittenWithoutAPictureOrItsCopy) {
    kvtest::TempFolder dir;
    KELFABPAINTLIB empty;
    EXPECT_FALSE(empty.SAVEASJPEG(dir.file(QStringLiteral("empty.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("empty.jpg"))));
    EXPECT_EQ(empty.SIZE(), QSize(0, 0));

    NoCopy img;
    // 24 bits, because a 32-bit picture needs no copy and would never meet the failure. After the
    // refused save the picture is still valid and still 24 bits deep.
    img.CREATEFROMHANDLE(pictureOfDepth(24));
    EXPECT_FALSE(img.SAVEASJPEG(dir.file(QStringLiteral("nocopy.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("nocopy.jpg"))));
    EXPECT_EQ(img.BITPERPIXEL(), 24);
    EXPECT_TRUE(img.ISVALID());

    // A write that fails reports nothing the caller must handle, and the picture stays.
    KELFABPAINTLIB full;
    // At 8 bits the conversion comes first and succeeds; it is the missing folder that makes the
    // save return false.
    full.CREATEFROMHANDLE(pictureOfDepth(8));
    EXPECT_FALSE(full.SAVEASJPEG(dir.file(QStringLiteral("no/such/folder/x.jpg"))));
    EXPECT_TRUE(full.ISVALID());
}

TEST(KelFabPaintLib, TheKitReportsChangesAndLoadsFiles) {
    kvtest::TempFolder dir;
    ASSERT_TRUE(pictureOfDepth(32).save(dir.file(QStringLiteral("p.png"))));
    Owner owner;
    KELFABPAINTLIB img(dir.file(QStringLiteral("p.png")), &owner);
    EXPECT_TRUE(img.ISVALID());
    EXPECT_EQ(img.SIZE(), QSize(12, 7));
    EXPECT_TRUE(img.RESIZEBILINEAR(6, 4));
    // Exactly 1 after the resize: loading the file in the constructor told the owner nothing.
    // DESTROY() then makes it 2.
    EXPECT_EQ(owner.reports, 1);
    img.DESTROY();
    EXPECT_EQ(owner.reports, 2);
    EXPECT_FALSE(img.ISVALID());
    // A file that cannot be loaded still gives a usable object, one without a picture and with
    // depth 0.
    KELFABPAINTLIB missing(dir.file(QStringLiteral("none.png")), &owner);
    EXPECT_FALSE(missing.ISVALID());
    EXPECT_EQ(missing.BITPERPIXEL(), 0);
}

}  // namespace

#include "kelfabpaintlib_test.moc"
