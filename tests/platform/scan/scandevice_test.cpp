/*
 * Drives the scanning code end to end against the SANE test backend, then feeds its frame
 * assembler with hand-made frames. The device tests put the fixture in place, open a ScanDevice,
 * set options and acquire, then judge the result by its failure number, its cancelled flag and its
 * image. Pictures are compared with what the scanimage program writes for the same options. One
 * test starts this same program again as a child, so that another process holds a device. The
 * assembler tests need no device: they call begin, add and end for a frame, and take for the
 * picture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "scan/frameassembler.h"
#include "scan/sane.h"
#include "scan/scandevice.h"
#include "tests/support/qt_test.h"
#include "tests/support/sanefixture.h"

namespace {

using kvtest::SaneOptions;
using Options = SaneOptions;

// The fixture goes in before the library is asked whether it is available, so the answer is about
// the fixture's set-up. Tests that open a device call this first and stop if it gives false.
bool startSane() {
    kvtest::useSaneFixture();
    return scan::available();
}

// Turns the option list of a test into scanimage's command line. A switch becomes one argument,
// such as --three-pass=yes; anything else becomes two, such as --depth and 8. The area rewriting
// in ImagesEqualScanimage relies on the value standing right after its name.
QStringList scanimageArgs(const Options& options) {
    QStringList args;
    for (const auto& [name, value] : options) {
        const QString opt = QStringLiteral("--") + QLatin1String(name);
        // A bool needs its own branch because QVariant would write it as true or false, while
        // scanimage takes yes or no.
        if (value.typeId() == QMetaType::Bool)
            args << opt + (value.toBool() ? QStringLiteral("=yes") : QStringLiteral("=no"));
        else args << opt << value.toString();
    }
    return args;
}

// Resets the device first, so options left from an earlier scan on the same device do not leak
// into this one. The options are then set in list order, which matters: three-pass, for one, is
// refused until the mode allows it, so mode stands first. Call acquire directly to scan again with
// the options kept.
scan::ScanDevice::Acquired scanWith(scan::ScanDevice& device, const Options& options) {
    kvtest::resetSaneDevice(device);
    for (const auto& [name, value] : options) {
        // A ScanFailure tests true when something went wrong, so EXPECT_FALSE means success. A
        // refused option is reported by name and the scan still goes on.
        const scan::ScanFailure f = device.setOption(QLatin1String(name), value);
        EXPECT_FALSE(f) << name << ": " << f.message().toStdString();
    }
    return device.acquire();
}

// The same pixels: both brought to one format that loses nothing of either.
void expectSamePixels(const QImage& ours, const QImage& theirs, int depth, bool gray) {
    // The null checks come first because two null images have equal sizes and compare equal, which
    // would pass for a match. A failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_FALSE(ours.isNull());
    ASSERT_FALSE(theirs.isNull());
    ASSERT_EQ(ours.size(), theirs.size());
    // At 16 bits the common format must keep 16: brought down to 8, samples such as 0x1234 and
    // 0x1235 would both become 0x12 and the difference would be lost.
    const QImage::Format common = depth == 16 ? (gray ? QImage::Format_Grayscale16 : QImage::Format_RGBA64)
                                              : (gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    EXPECT_TRUE(ours.convertToFormat(common) == theirs.convertToFormat(common));
}

// The stored name is trimmed and then must match a listed name exactly, case included: " test:1 "
// finds test:1, but "Test:1" does not. Whatever matches nothing falls back to the first device of
// the list.
TEST(ScanSource, StoredNameChoosesTheDevice) {
    const std::vector<scan::DeviceInfo> two{{"test:0", "Noname", "a", "virtual"}, {"test:1", "Noname", "b", "virtual"}};
    const struct {
        const char* stored;
        const char* chosen;
    } cases[] = {{"", "test:0"},       {"<default>", "test:0"}, {"<", "test:0"},     {"unknown:3", "test:0"},
                 {"test:1", "test:1"}, {" test:1 ", "test:1"},  {"Test:1", "test:0"}};
    for (const auto& c : cases)
        EXPECT_EQ(scan::chooseDevice(QLatin1String(c.stored), two), QLatin1String(c.chosen)) << c.stored;
    // With no devices there is nothing to fall back on, so the result is empty even for a
    // plausible stored name.
    EXPECT_EQ(scan::chooseDevice(QStringLiteral("test:1"), {}), QString());
}

TEST(ScanSource, FixtureListsTheTestDevices) {
    ASSERT_TRUE(startSane());
    const auto list = scan::devices();
    // An ASSERT, since the lines below index both entries. The other tests open these two devices
    // by name.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("test:0"));
    EXPECT_EQ(list[1].name, QStringLiteral("test:1"));
    EXPECT_EQ(list[0].vendor, QStringLiteral("Noname"));
    EXPECT_FALSE(list[0].model.isEmpty());
}

// The numbers have a gap between 5 and 100, and a number without a text of its own, such as -7,
// shares the unknown-error text of 4.
TEST(ScanErrors, FixedTextsByNumber) {
    const std::pair<int, const char*> cases[] = {{0, "Unable to load or open Source Manager"},
                                                 {1, "Unable to open Datasource"},
                                                 {2, "Unable to enable Datasource"},
                                                 {3, "Capability set outside state 4 (SOURCE_OPEN)"},
                                                 {4, "!! Unknown Error !!"},
                                                 {5, "Capability set failed"},
                                                 {100, "Cannot allocate memory in SetCapOneValue"},
                                                 {101, "Error Locking bitmap into memory"},
                                                 {102, "Error creating file"},
                                                 {-7, "!! Unknown Error !!"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(scan::errorText(n), QLatin1String(text)) << n;
    // The detail follows the fixed text on a second line; without a detail there is no trailing
    // line break.
    EXPECT_EQ((scan::ScanFailure{1, QStringLiteral("Device busy")}).message(),
              QStringLiteral("Unable to open Datasource\nDevice busy"));
    EXPECT_EQ((scan::ScanFailure{2, {}}).message(), QStringLiteral("Unable to enable Datasource"));
}

// Each image as scanimage writes it for the same options.
TEST(ScanTestBackend, ImagesEqualScanimage) {
    ASSERT_TRUE(startSane());
    const struct {
        const char* label;
        // Depth and gray choose the format for the comparison and set nothing on the device. Rows
        // such as the feeder leave the depth option out and count on the reset device giving 8
        // bits.
        int depth;
        bool gray;
        Options options;
        const char* format = "png";  // scanimage's PNG writer fails on images of unknown height and on three passes
    } cases[] = {
        {"gray 1 grid", 1, true, {{"mode", "Gray"}, {"depth", 1}, {"test-picture", "Grid"}}},
        {"gray 1 pattern", 1, true, {{"mode", "Gray"}, {"depth", 1}, {"resolution", 73}}},
        {"gray 8", 8, true, {{"mode", "Gray"}, {"depth", 8}}},
        {"gray 16", 16, true, {{"mode", "Gray"}, {"depth", 16}}},
        {"colour 8", 8, false, {{"mode", "Color"}, {"depth", 8}}},
        {"colour 16", 16, false, {{"mode", "Color"}, {"depth", 16}}},
        {"colour 16 swapped bytes", 16, false, {{"mode", "Color"}, {"depth", 16}, {"invert-endianess", true}}},
        {"three-pass 8",
         8,
         false,
         {{"mode", "Color"}, {"depth", 8}, {"three-pass", true}, {"three-pass-order", "GBR"}},
         "pnm"},
        {"hand-scanner", 8, false, {{"mode", "Color"}, {"hand-scanner", true}}, "pnm"},
        {"hand-scanner gray 1", 1, true, {{"mode", "Gray"}, {"depth", 1}, {"hand-scanner", true}}, "pnm"},
        {"feeder", 8, false, {{"mode", "Color"}, {"source", "Automatic Document Feeder"}}},
        {"area and resolution",
         8,
         false,
         {{"mode", "Color"}, {"resolution", 75}, {"tl-x", 12.0}, {"tl-y", 7.0}, {"br-x", 61.0}, {"br-y", 33.0}}},
        {"odd pieces", 8, false, {{"mode", "Color"}, {"read-limit", true}, {"read-limit-size", 7}}},
        {"lost pixels per line", 8, false, {{"mode", "Color"}, {"ppl-loss", 5}}},
    };
    QTemporaryDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scan::ScanDevice device;
        ASSERT_FALSE(device.open(QStringLiteral("test:0")));
        const auto got = scanWith(device, c.options);
        EXPECT_FALSE(got.failure) << got.failure.message().toStdString();
        // Closed before scanimage runs, because a device held by one process is busy for another.
        // The acquired image stays usable after the close and is compared below.
        device.close();
        Options forTool = c.options;
        // Works on a copy of the options. The corner names shrink to l and t here, come out of
        // scanimageArgs as --l and --t, and lose one dash in the loop below.
        for (auto& [name, value] : forTool) {
            if (QLatin1String(name) == u"tl-x") name = "l";
            if (QLatin1String(name) == u"tl-y") name = "t";
        }
        // scanimage names the area by its corner and its size.
        QStringList args = scanimageArgs(forTool);
        for (int i = 0; i < args.size(); ++i) {
            if (args[i] == u"--l") args[i] = QStringLiteral("-l");
            if (args[i] == u"--t") args[i] = QStringLiteral("-t");
            // The right edge becomes a width: 61 - 12 = 49. The 12.0 is the tl-x of the "area and
            // resolution" row, so the two must be changed together.
            if (args[i] == u"--br-x")
                args[i] = QStringLiteral("-x"), args[i + 1] = QString::number(args[i + 1].toDouble() - 12.0);
            // Likewise the height: 33 - 7 = 26, with 7.0 taken from the same row's tl-y.
            if (args[i] == u"--br-y")
                args[i] = QStringLiteral("-y"), args[i + 1] = QString::number(args[i + 1].toDouble() - 7.0);
        }
        const QImage theirs = kvtest::scanimage(QStringLiteral("test:0"), args,
                                                tmp.filePath(QStringLiteral("s.") + QLatin1String(c.format)));
        expectSamePixels(got.image, theirs, c.depth, c.gray);
    }
}

// scanimage takes three passes only at 8 bits: at 16 the three frames must give the one-pass picture.
TEST(ScanTestBackend, ThreePassAt16BitsEqualsOnePass) {
    ASSERT_TRUE(startSane());
    scan::ScanDevice device;
    ASSERT_FALSE(device.open(QStringLiteral("test:0")));
    const auto one = scanWith(device, {{"mode", "Color"}, {"depth", 16}});
    // Two orders of arrival, so the frames have to be placed by the colour they carry and not by
    // their position in the sequence.
    for (const char* order : {"RGB", "BRG"}) {
        const auto three =
            scanWith(device, {{"mode", "Color"}, {"depth", 16}, {"three-pass", true}, {"three-pass-order", order}});
        EXPECT_FALSE(three.failure);
        expectSamePixels(three.image, one.image, 16, false);
    }
}

// A status met while reading becomes a failure number plus SANE's own text as the detail. A jam
// and an I/O error share 2, and lack of memory gets 101, the number also used when the memory
// limit is passed. In each case no partial image comes back.
TEST(ScanTestBackend, ReadFailuresGiveTheirNumbers) {
    ASSERT_TRUE(startSane());
    const struct {
        const char* status;
        int number;
        const char* detail;
    } cases[] = {{"SANE_STATUS_JAMMED", 2, "Document feeder jammed"},
                 {"SANE_STATUS_IO_ERROR", 2, "Error during device I/O"},
                 {"SANE_STATUS_NO_MEM", 101, "Out of memory"}};
    for (const auto& c : cases) {
        scan::ScanDevice device;
        ASSERT_FALSE(device.open(QStringLiteral("test:1")));
        const auto got = scanWith(device, {{"read-return-value", c.status}});
        EXPECT_EQ(got.failure.number, c.number) << c.status;
        EXPECT_EQ(got.failure.detail, QLatin1String(c.detail)) << c.status;
        EXPECT_TRUE(got.image.isNull());
    }
}

// The backend reports the end of the data at once, so the promised lines do not come. That counts
// neither as a failure nor as a cancel: a caller has to test the image for null as well.
TEST(ScanTestBackend, FewerBytesThanPromisedGiveNoImage) {
    ASSERT_TRUE(startSane());
    scan::ScanDevice device;
    ASSERT_FALSE(device.open(QStringLiteral("test:0")));
    const auto got = scanWith(device, {{"read-return-value", "SANE_STATUS_EOF"}});
    EXPECT_FALSE(got.failure);
    EXPECT_FALSE(got.cancelled);
    EXPECT_TRUE(got.image.isNull());
}

// An unknown name, a value outside the option's list and an option that is inactive at the moment
// all give the same number, 5.
TEST(ScanTestBackend, OptionsThatCannotBeSetGiveError5) {
    ASSERT_TRUE(startSane());
    scan::ScanDevice device;
    ASSERT_FALSE(device.open(QStringLiteral("test:0")));
    EXPECT_EQ(device.setOption(QStringLiteral("no-such-option"), 1).number, 5);
    EXPECT_EQ(device.setOption(QStringLiteral("mode"), QStringLiteral("Lineart")).number, 5);
    // Inactive until the hand-scanner is off and the mode is colour.
    ASSERT_FALSE(device.setOption(QStringLiteral("mode"), QStringLiteral("Gray")));
    EXPECT_EQ(device.setOption(QStringLiteral("three-pass"), true).number, 5);
    // Read back after the refused calls: the mode is still Gray, so the refused Lineart left no
    // trace.
    const auto mode = device.option(QStringLiteral("mode"));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->value.toString(), QStringLiteral("Gray"));
    EXPECT_TRUE(mode->strings.contains(QStringLiteral("Color")));
    const auto br = device.option(QStringLiteral("br-x"));
    ASSERT_TRUE(br);
    EXPECT_EQ(br->unit, QStringLiteral("mm"));
    EXPECT_TRUE(br->range);
    EXPECT_DOUBLE_EQ(br->max, 200.0);
}

// The empty name is refused here like an unknown one. Falling back to a default is the work of
// chooseDevice, before open.
TEST(ScanTestBackend, NoDeviceGivesError1) {
    ASSERT_TRUE(startSane());
    for (const char* name : {"", "test:9", "nosuch:0"}) {
        scan::ScanDevice device;
        EXPECT_EQ(device.open(QLatin1String(name)).number, 1) << name;
        EXPECT_FALSE(device.isOpen());
    }
}

// A second program holding the device: run as a child of this test program.
int holdDevice(int, char** argv) {
    // The child is a new process, so it has to set up the fixture for itself.
    kvtest::useSaneFixture();
    scan::ScanDevice device;
    // Exit code 3 tells that the device could not be opened. The parent would then see no "held"
    // line and stop there.
    if (device.open(QString::fromLocal8Bit(argv[1]))) return 3;
    // endl flushes. Text left in the buffer of a pipe would keep the parent waiting until its time
    // ran out.
    std::cout << "held" << std::endl;
    std::string line;
    // Blocks with the device open until the parent sends a line or closes the pipe; returning then
    // destroys the device and so lets it go.
    std::getline(std::cin, line);
    return 0;
}
// A static object, so the command is registered before main runs and the child finds it by the
// name the parent passes.
const kvtest::ChildCommand holder("hold-scanner", holdDevice);

TEST(ScanTestBackend, DeviceHeldElsewhereGivesBusy) {
    ASSERT_TRUE(startSane());
    {
        // Within one process a second open of the same device is busy too, and the refused object
        // can still open another one. The block ends before the child starts, since second holds
        // test:1, which the child needs.
        scan::ScanDevice first, second;
        ASSERT_FALSE(first.open(QStringLiteral("test:0")));
        const scan::ScanFailure f = second.open(QStringLiteral("test:0"));
        EXPECT_EQ(f.number, 1);
        EXPECT_EQ(f.detail, QStringLiteral("Device busy"));
        EXPECT_FALSE(second.open(QStringLiteral("test:1")));
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--kv-child"), QStringLiteral("hold-scanner"), QStringLiteral("test:1")});
    // Waits for the child's word, not for a fixed time: until "held" arrives the child may not
    // have opened the device yet.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("held"));
    {
        scan::ScanDevice device;
        const scan::ScanFailure f = device.open(QStringLiteral("test:1"));
        EXPECT_EQ(f.number, 1);
        EXPECT_EQ(f.message(), QStringLiteral("Unable to open Datasource\nDevice busy"));
    }
    child.write("\n");
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    // With the child gone, the device it held can be opened again.
    scan::ScanDevice device;
    EXPECT_FALSE(device.open(QStringLiteral("test:1")));
}

TEST(ScanTestBackend, CancelDuringTheRead) {
    ASSERT_TRUE(startSane());
    scan::ScanDevice device;
    ASSERT_FALSE(device.open(QStringLiteral("test:0")));
    kvtest::resetSaneDevice(device);
    // Small reads give many progress calls, so there is a middle of the scan in which to cancel.
    for (const auto& [name, value] : Options{{"read-limit", true}, {"read-limit-size", 1000}})
        ASSERT_FALSE(device.setOption(QLatin1String(name), value));
    int calls = 0;
    qint64 seenTotal = 0;
    const auto got = device.acquire([&](qint64 done, qint64 total) {
        seenTotal = total;
        EXPECT_LE(done, total);
        // True for calls 1 to 4 and false for the fifth. The count of exactly 5 below shows that
        // no further call comes after the refusal.
        return ++calls < 5;
    });
    EXPECT_TRUE(got.cancelled);
    EXPECT_FALSE(got.failure);
    EXPECT_TRUE(got.image.isNull());
    EXPECT_EQ(calls, 5);
    // More than five reads of 1000 bytes, so the scan was cut short and had not simply reached its
    // end.
    EXPECT_GT(seenTotal, 5000);
    // The device scans again afterwards.
    const auto again = device.acquire();
    EXPECT_FALSE(again.failure);
    EXPECT_FALSE(again.image.isNull());
}

TEST(ScanTestBackend, EndlessHandScannerStopsAtTheMemoryLimit) {
    ASSERT_TRUE(startSane());
    scan::ScanDevice device;
    ASSERT_FALSE(device.open(QStringLiteral("test:0")));
    // The reader's limit is in megabytes. It is widened to 64 bits before multiplying, as 2048 or
    // more would overflow an int.
    EXPECT_EQ(device.memoryLimit(), qint64(QImageReader::allocationLimit()) * 1024 * 1024);
    // The limit made small, so the longest scan the backend gives passes it as an endless one would.
    device.setMemoryLimit(200 * 1024);
    const auto got = scanWith(device, {{"mode", "Color"}, {"hand-scanner", true}, {"resolution", 100}});
    EXPECT_EQ(got.failure.number, 101);
    EXPECT_TRUE(got.image.isNull());
    // Within the limit the same scan is taken.
    device.setMemoryLimit(64 * 1024 * 1024);
    // Uses acquire and not scanWith, which would reset the options. At three bytes a pixel, 433 x
    // 669 takes 869,031 bytes: well over the 204,800 of the first try and well under 64 MB.
    const auto whole = device.acquire();
    EXPECT_FALSE(whole.failure);
    EXPECT_EQ(whole.image.size(), QSize(433, 669));
}

// ---- the assembler on frames made here

QByteArray ramp(int size, int seed) {
    QByteArray b(size, 0);
    // The step of 7 is odd, so the values repeat only after 256 bytes. A byte lost, doubled or
    // shifted therefore changes the picture.
    for (int i = 0; i < size; ++i) b[i] = char((i * 7 + seed * 13) & 0xff);
    return b;
}

TEST(FrameAssembler, PiecesOfAnySizeGiveTheSamePicture) {
    const QByteArray data = ramp(32 * 6, 1);
    scan::FrameAssembler whole(1 << 20);
    // The fields are format, bits per sample, pixels per line, bytes per line, lines, and whether
    // this is the last frame. Ten RGB pixels need 30 bytes, so each line of 32 ends in 2 bytes of
    // padding.
    ASSERT_FALSE(whole.begin({scan::FrameFormat::Rgb, 8, 10, 32, 6, true}));
    ASSERT_FALSE(whole.add(data.constData(), data.size()));
    ASSERT_FALSE(whole.end());
    const QImage expected = whole.take();
    ASSERT_EQ(expected.size(), QSize(10, 6));
    EXPECT_EQ(expected.pixel(1, 0), qRgb(uchar(data[3]), uchar(data[4]), uchar(data[5])));
    // The second line starts at byte 32 and not at 30: the padding has to be skipped.
    EXPECT_EQ(expected.pixel(0, 1), qRgb(uchar(data[32]), uchar(data[33]), uchar(data[34])));
    // Pieces of 1 and 5 split pixels, 31 and 33 drift across the line ends, and 1000 takes the 192
    // bytes at once. Each size runs with a known height and with -1, an unknown one.
    for (int piece : {1, 5, 31, 33, 1000}) {
        for (const int lines : {6, -1}) {
            scan::FrameAssembler a(1 << 20);
            ASSERT_FALSE(a.begin({scan::FrameFormat::Rgb, 8, 10, 32, lines, true}));
            for (int at = 0; at < data.size(); at += piece)
                ASSERT_FALSE(a.add(data.constData() + at, std::min<int>(piece, data.size() - at)));
            ASSERT_FALSE(a.end());
            EXPECT_TRUE(a.take() == expected) << piece << " " << lines;
        }
    }
}

TEST(FrameAssembler, ShortOrMismatchedFramesGiveNothing) {
    const QByteArray data = ramp(10 * 4, 2);
    {  // fewer lines than promised
        scan::FrameAssembler a(1 << 20);
        ASSERT_FALSE(a.begin({scan::FrameFormat::Gray, 8, 10, 10, 5, true}));
        ASSERT_FALSE(a.add(data.constData(), data.size()));
        ASSERT_FALSE(a.end());
        // Complete tells that the last frame has come, not that it was whole: four of five lines
        // arrived, and take gives a null image.
        EXPECT_TRUE(a.complete());
        EXPECT_TRUE(a.take().isNull());
    }
    {  // a frame of no lines at all
        scan::FrameAssembler a(1 << 20);
        ASSERT_FALSE(a.begin({scan::FrameFormat::Gray, 8, 10, 10, -1, true}));
        ASSERT_FALSE(a.end());
        EXPECT_TRUE(a.take().isNull());
    }
    {  // green of another width after red; red alone; gray after red
        scan::FrameAssembler a(1 << 20);
        ASSERT_FALSE(a.begin({scan::FrameFormat::Red, 8, 10, 10, 4, false}));
        // Refused for its width of 11 against the red frame's 10. The gray frame below has the
        // right size and is refused for its kind.
        EXPECT_EQ(a.begin({scan::FrameFormat::Green, 8, 11, 11, 4, false}).number, 2);
        EXPECT_EQ(a.begin({scan::FrameFormat::Gray, 8, 10, 10, 4, false}).number, 2);
        scan::FrameAssembler b(1 << 20);
        // Red marked as the last frame is refused at once, since green and blue could no longer
        // follow.
        EXPECT_EQ(b.begin({scan::FrameFormat::Red, 8, 10, 10, 4, true}).number, 2);
    }
    {  // formats this program cannot take
        // In order: an unsupported depth, 9 bytes for 10 gray pixels, 59 bytes where 10 pixels of
        // 3 x 2 bytes need 60, no width, no lines, and a negative height other than -1.
        const scan::FrameFormat bad[] = {
            {scan::FrameFormat::Gray, 4, 10, 10, 4, true}, {scan::FrameFormat::Gray, 8, 10, 9, 4, true},
            {scan::FrameFormat::Rgb, 16, 10, 59, 4, true}, {scan::FrameFormat::Gray, 8, 0, 0, 4, true},
            {scan::FrameFormat::Gray, 8, 10, 10, 0, true}, {scan::FrameFormat::Gray, 8, 10, 10, -5, true}};
        for (const auto& f : bad) EXPECT_EQ(scan::FrameAssembler(1 << 20).begin(f).number, 2);
    }
}

TEST(FrameAssembler, TheLimitBitesForKnownAndUnknownHeights) {
    // 1000 x 1000 gray: 1 MB.
    scan::FrameAssembler known(1000 * 1000 - 1);
    // A known height is checked in begin, before any data comes. The limit itself still fits: one
    // byte less fails, exactly 1,000,000 passes.
    EXPECT_EQ(known.begin({scan::FrameFormat::Gray, 8, 1000, 1000, 1000, true}).number, 101);
    scan::FrameAssembler fits(1000 * 1000);
    EXPECT_FALSE(fits.begin({scan::FrameFormat::Gray, 8, 1000, 1000, 1000, true}));
    // Unknown height: the raw lines and the picture made of them both count.
    scan::FrameAssembler endless(2 * 1000 * 50);
    ASSERT_FALSE(endless.begin({scan::FrameFormat::Gray, 8, 1000, 1000, -1, true}));
    const QByteArray line = ramp(1000, 3);
    // Counts the lines accepted. The bound of 1000 ends the loop even if the limit did not bite.
    int taken = 0;
    scan::ScanFailure f;
    while (!(f = endless.add(line.constData(), line.size())) && taken < 1000) ++taken;
    EXPECT_EQ(f.number, 101);
    EXPECT_EQ(taken, 50);
}

TEST(FrameAssembler, SamplesAsTheStandardSaysThem) {
    {  // gray 1 bit: a set bit is black
        scan::FrameAssembler a(1 << 20);
        ASSERT_FALSE(a.begin({scan::FrameFormat::Gray, 1, 10, 2, 1, true}));
        // The highest bit is the leftmost pixel. Pixel 9 is the second of the second byte, hence
        // 0x40; the last six bits are padding.
        const char bits[] = {char(0x80), char(0x40)};  // pixel 0 and pixel 9 set
        ASSERT_FALSE(a.add(bits, 2));
        ASSERT_FALSE(a.end());
        const QImage img = a.take();
        EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(img.pixel(1, 0), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(9, 0), qRgb(0, 0, 0));
    }
    {  // 16 bits in the host's byte order, three passes in the order sent
        scan::FrameAssembler a(1 << 20);
        // The two bytes of 0x1234 and 0xfedc differ, so a swap would show. Each array is one line
        // of two pixels, 4 bytes.
        const quint16 b[] = {0x1234, 0xfedc}, r[] = {0x0001, 0x8000}, g[] = {0xffff, 0};
        ASSERT_FALSE(a.begin({scan::FrameFormat::Blue, 16, 2, 4, 1, false}));
        ASSERT_FALSE(a.add(reinterpret_cast<const char*>(b), 4));
        ASSERT_FALSE(a.end());
        ASSERT_FALSE(a.begin({scan::FrameFormat::Red, 16, 2, 4, 1, false}));
        ASSERT_FALSE(a.add(reinterpret_cast<const char*>(r), 4));
        ASSERT_FALSE(a.end());
        // Two frames are in, but neither was marked as the last.
        EXPECT_FALSE(a.complete());
        ASSERT_FALSE(a.begin({scan::FrameFormat::Green, 16, 2, 4, 1, true}));
        ASSERT_FALSE(a.add(reinterpret_cast<const char*>(g), 4));
        ASSERT_FALSE(a.end());
        const QImage img = a.take();
        ASSERT_EQ(img.format(), QImage::Format_RGBX64);
        // pixelColor keeps the 16 bits of a sample, where pixel would cut it to 8.
        const QRgba64 p0 = img.pixelColor(0, 0).rgba64(), p1 = img.pixelColor(1, 0).rgba64();
        EXPECT_EQ(p0.red(), 0x0001);
        EXPECT_EQ(p0.green(), 0xffff);
        EXPECT_EQ(p0.blue(), 0x1234);
        EXPECT_EQ(p1.red(), 0x8000);
        EXPECT_EQ(p1.green(), 0);
        EXPECT_EQ(p1.blue(), 0xfedc);
        EXPECT_EQ(p1.alpha(), 0xffff);
    }
}

}  // namespace
