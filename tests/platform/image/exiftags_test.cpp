// The EXIF reader and the image object's EXIF operations against the exiv2 tool, the independent
// reader: the same tags in the same order with the same names, labels and values per group, on a
// camera-like JPEG and on damaged ones; nothing at all for files Exiv2 must not see.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <functional>

#include "image/exiftags.h"
#include "image/fabpaintlib.h"
#include "tests/support/exiv2tool.h"
#include "tests/support/tempfolder.h"

namespace {

using kvtest::ToolTag;

std::vector<ToolTag> asTool(const std::vector<image::ExifEntry>& entries) {
    std::vector<ToolTag> tags;
    for (const auto& e : entries) tags.push_back({e.key, e.name, e.label, e.value});
    return tags;
}

// The maker's own tags of the fixture (Canon and its sub-directories), without the note's offset
// and byte order.
std::vector<ToolTag> makerTags(const std::vector<ToolTag>& tags) { return kvtest::toolGroup(tags, "Exif.Canon"); }

// What the reader writes to the standard error while it reads the file (Exiv2's log is muted:
// nothing).
image::ExifListing readQuietly(const QString& file, QByteArray* said) {
    QTemporaryFile log;
    EXPECT_TRUE(log.open());
    std::fflush(stderr);
    std::cerr.flush();
    const int saved = dup(2);
    dup2(log.handle(), 2);
    image::ExifListing listing = image::readExifListing(file);
    std::fflush(stderr);
    std::cerr.flush();
    dup2(saved, 2);
    close(saved);
    log.seek(0);
    *said = log.readAll();
    return listing;
}

// The reader's groups equal the tool's lines for the same keys, in order.
void expectListingEqualsTool(const QString& file, const char* what) {
    SCOPED_TRACE(what);
    QString error;
    const auto tool = kvtest::exiv2Tags(file, &error);
    QByteArray said;
    const image::ExifListing listing = readQuietly(file, &said);
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    if (!tool) {
        // The tool refuses the file: so does the reader, with empty groups.
        EXPECT_TRUE(listing.empty()) << error.toStdString();
        return;
    }
    EXPECT_EQ(asTool(listing.main), kvtest::toolGroup(*tool, "Exif.Image."));
    EXPECT_EQ(asTool(listing.exif), kvtest::toolGroup(*tool, "Exif.Photo."));
    EXPECT_EQ(asTool(listing.makerNote), makerTags(*tool));
}

class ExifTagsTest : public ::testing::Test {
protected:
    kvtest::TempFolder folder;
    QString camera;

    void SetUp() override {
        camera = folder.file(QStringLiteral("camera.jpg"));
        const QString error = kvtest::writeCameraJpeg(camera);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // A copy of the camera JPEG with its EXIF block changed by damage(bytes, start of the TIFF data).
    QString damaged(const char* name, const std::function<void(QByteArray&, qsizetype)>& damage) {
        QByteArray bytes = folder.read(QStringLiteral("camera.jpg"));
        const qsizetype tiff = bytes.indexOf(QByteArray("Exif\0\0", 6)) + 6;
        EXPECT_GT(tiff, 6);
        EXPECT_EQ(bytes.mid(tiff, 4), QByteArray("II*\0", 4));
        damage(bytes, tiff);
        return folder.write(QString::fromLatin1(name), bytes);
    }
};

quint32 le32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }
void put32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}
void put16(QByteArray& b, qsizetype at, quint16 v) {
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}
// Where the entry of that tag starts in the directory at that offset of the TIFF data.
qsizetype entryAt(const QByteArray& b, qsizetype tiff, quint32 directory, quint16 tag) {
    const qsizetype start = tiff + qsizetype(directory);
    for (int i = 0; i < le16(b, start); ++i) {
        const qsizetype e = start + 2 + 12 * i;
        if (le16(b, e) == tag) return e;
    }
    ADD_FAILURE() << "no tag " << tag << " in the directory at " << directory;
    return 0;
}
quint32 exifDirectory(const QByteArray& b, qsizetype tiff) {
    return le32(b, entryAt(b, tiff, le32(b, tiff + 4), 0x8769) + 8);
}

TEST_F(ExifTagsTest, GroupsEqualTheToolOnACameraPicture) {
    expectListingEqualsTool(camera, "camera");
    const image::ExifListing listing = image::readExifListing(camera);
    // What the fixture holds: twelve tags and the EXIF pointer, the EXIF tags with the maker note's
    // bytes, and the maker's tags.
    EXPECT_EQ(listing.main.size(), 13u);
    ASSERT_FALSE(listing.exif.empty());
    EXPECT_TRUE(std::any_of(listing.exif.begin(), listing.exif.end(), [](const image::ExifEntry& e) {
        return e.key == u"Exif.Photo.MakerNote" &&
               QRegularExpression(QStringLiteral("^\\d+( \\d+)+$")).match(e.value).hasMatch();
    }));
    EXPECT_TRUE(std::any_of(listing.exif.begin(), listing.exif.end(),
                            [](const image::ExifEntry& e) { return e.key == u"Exif.Photo.UserComment"; }));
    EXPECT_GE(listing.makerNote.size(), 5u);
    for (const auto& e : listing.makerNote) EXPECT_FALSE(e.key.startsWith(u"Exif.MakerNote.")) << e.key.toStdString();
    // The editor's defaults come from the same reading.
    const image::ExifDefaults defaults = image::readExifDefaults(camera);
    EXPECT_EQ(defaults.artist, QStringLiteral("Ann Smith"));
    EXPECT_EQ(defaults.model, QStringLiteral("KV Cave Model 7"));
    EXPECT_EQ(defaults.userComment, QStringLiteral("Wet day"));
}

// Damaged EXIF blocks: never a crash, and what is read is what the tool reads.
TEST_F(ExifTagsTest, DamagedBlocksReadAsTheToolReadsThem) {
    struct Damage {
        const char* name;
        std::function<void(QByteArray&, qsizetype)> damage;
    };
    const std::vector<Damage> cases = {
        {"ifd0-offset.jpg", [](QByteArray& b, qsizetype t) { put32(b, t + 4, 0xfffffff0u); }},
        {"ifd0-count.jpg", [](QByteArray& b, qsizetype t) { put16(b, t + qsizetype(le32(b, t + 4)), 0xffff); }},
        {"exif-offset.jpg",
         [](QByteArray& b, qsizetype t) { put32(b, entryAt(b, t, le32(b, t + 4), 0x8769) + 8, 0x7ffffff0u); }},
        {"exif-loop.jpg",
         [](QByteArray& b, qsizetype t) { put32(b, entryAt(b, t, le32(b, t + 4), 0x8769) + 8, le32(b, t + 4)); }},
        {"value-count.jpg",
         [](QByteArray& b, qsizetype t) { put32(b, entryAt(b, t, le32(b, t + 4), 0x010f) + 4, 0x40000000u); }},
        {"makernote-offset.jpg",
         [](QByteArray& b, qsizetype t) { put32(b, entryAt(b, t, exifDirectory(b, t), 0x927c) + 8, 0x7ffffff0u); }},
        {"makernote-garbage.jpg",
         [](QByteArray& b, qsizetype t) {
             const qsizetype note = t + qsizetype(le32(b, entryAt(b, t, exifDirectory(b, t), 0x927c) + 8));
             for (int i = 0; i < 24; ++i) b[note + i] = char(0xff - i);
         }},
        {"truncated.jpg", [](QByteArray& b, qsizetype t) { b.truncate(t + 60); }},
        {"no-tiff.jpg", [](QByteArray& b, qsizetype t) { b[t] = 'X'; }},
    };
    for (const Damage& c : cases) expectListingEqualsTool(damaged(c.name, c.damage), c.name);
}

// Files without EXIF data, and files Exiv2 must not see, give empty groups.
TEST_F(ExifTagsTest, NothingForFilesWithoutExif) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString png = folder.file(QStringLiteral("p.png")), bmp = folder.file(QStringLiteral("b.bmp")),
                  plain = folder.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(small.save(png, "PNG") && small.save(bmp, "BMP") && small.save(plain, "JPG"));
    const QString text = folder.write(QStringLiteral("t.jpg"), "not a picture");
    const QString fifo = folder.file(QStringLiteral("fifo.jpg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Over 512 MB (sparse): the camera picture's tags would be read, were it handed to Exiv2.
    const QString big = folder.write(QStringLiteral("big.jpg"), folder.read(QStringLiteral("camera.jpg")));
    {
        QFile f(big);
        ASSERT_TRUE(f.resize(qint64(512) * 1024 * 1024 + 1));
    }
    for (const QString& file :
         {png, bmp, plain, text, fifo, big, folder.path(), folder.file(QStringLiteral("none.jpg")), QString()}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(image::readExifListing(file).empty());
    }
    expectListingEqualsTool(png, "png");
    expectListingEqualsTool(plain, "plain jpeg");
}

// The image object's operations: the group code chooses the group, a place beyond it is empty,
// and only a picture read from a file has tags.
TEST_F(ExifTagsTest, ImageObjectReadsTheGroupSet) {
    const image::ExifListing listing = image::readExifListing(camera);
    image::FABPAINTLIB picture;
    ASSERT_TRUE(picture.CREATEFROMFILE(camera));
    EXPECT_EQ(picture.sourceFile(), camera);
    EXPECT_EQ(picture.EXIFMODEL(), 1);
    struct Group {
        int code;
        const std::vector<image::ExifEntry>* tags;
    };
    const std::vector<image::ExifEntry> none;
    for (const Group g :
         {Group{1, &listing.main}, {2, &listing.exif}, {4, &listing.makerNote}, {3, &none}, {0, &none}}) {
        SCOPED_TRACE(g.code);
        picture.EXIFMODEL(g.code);
        ASSERT_EQ(picture.EXIFTAGCOUNT(), int(g.tags->size()));
        for (int place = -1; place <= int(g.tags->size()); ++place) {
            const bool inside = place >= 0 && place < int(g.tags->size());
            EXPECT_EQ(picture.EXIFGETTAGSHORTNAME(place), inside ? (*g.tags)[place].name : QString());
            EXPECT_EQ(picture.EXIFGETTAGDESCRIPTION(place), inside ? (*g.tags)[place].label : QString());
            EXPECT_EQ(picture.EXIFGETTAGVALUE(place), inside ? (*g.tags)[place].value : QString());
        }
    }
    // The scaled read keeps its file; a picture taken over, from memory or destroyed has no tags.
    picture.EXIFMODEL(1);
    ASSERT_TRUE(picture.CREATEFROMFILE(camera, 16));
    EXPECT_EQ(picture.EXIFTAGCOUNT(), int(listing.main.size()));
    const std::vector<std::pair<const char*, std::function<void(image::FABPAINTLIB&)>>> emptying = {
        {"handle", [](image::FABPAINTLIB& p) { p.CREATEFROMHANDLE(p.image()); }},
        {"data", [this](image::FABPAINTLIB& p) { p.CREATEFROMDATA(folder.read(QStringLiteral("camera.jpg"))); }},
        {"destroy", [](image::FABPAINTLIB& p) { p.DESTROY(); }},
        {"unreadable", [this](image::FABPAINTLIB& p) { p.CREATEFROMFILE(folder.write("x.jpg", "no")); }},
    };
    for (const auto& [name, empty] : emptying) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(picture.CREATEFROMFILE(camera));
        ASSERT_GT(picture.EXIFTAGCOUNT(), 0);
        empty(picture);
        EXPECT_EQ(picture.EXIFTAGCOUNT(), 0);
        EXPECT_TRUE(picture.EXIFGETTAGVALUE(0).isEmpty());
        EXPECT_TRUE(picture.sourceFile().isEmpty());
    }
}

}  // namespace
