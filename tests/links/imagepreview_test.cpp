// The image link editor's preview and printing: the fit switch and the zoom buttons, the load with
// its progress window and hourglass over a 40 MB file, pictures that cannot be shown (missing,
// foreign formats, damaged, absurd sizes) and a 10,000-page TIFF; prints made to PDF and checked by
// poppler (title, one page, orientation, the fitted width, the physical size, no text), memory
// bounded for a huge picture, a job that cannot start, the printer set-up and the external viewer.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstring>

#include "common/texts.h"
#include "image/fabpaintlib.h"
#include "image/progresshook.h"
#include "links/linkeditors.h"
#include "shell/printdevice.h"
#include "tests/links/linkeditors_fixture.h"
#include "ui/fabpaintlibctrl.h"
#include "ui/fabprinter.h"
#include "ui/iconpushbutton.h"
#include "ui/kelfabpaintlib.h"
#include "ui/progress.h"

namespace linkstest {
namespace {

// A peer tool's standard output; the tool must be there (Debian package poppler-utils).
QString run(const QString& program, const QStringList& args) {
    // The checks here are EXPECT because ASSERT needs a void function, so a missing tool is
    // reported and the caller goes on with an empty string. The wait also fails when the program
    // cannot be started or runs longer than 120 seconds.
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString() << " is needed (poppler-utils)";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // An exit code means something only after a normal exit, hence the check above it. The tool's
    // error text is read only when this check fails.
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One "Key: value" line of pdfinfo.
QString pdfInfo(const QString& pdf, const QString& key) {
    // The colon belongs to the match, so asking for "Page" cannot hit the "Pages" or "Page size"
    // line. A key that is not there gives a null string.
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (line.startsWith(key + u':')) return line.mid(key.size() + 1).trimmed();
    return {};
}

// The box around the page's dark pixels in poppler's raster at that resolution.
QRect inkBox(const QString& pdf, int dpi, QSize* pageSize = nullptr) {
    const QString prefix = pdf + QStringLiteral(".raster");
    // With -singlefile pdftoppm writes exactly prefix.png and adds no page number, so the name to
    // load is known beforehand.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    EXPECT_FALSE(page.isNull());
    if (pageSize) *pageSize = page.size();
    // The null rectangle takes on the first dark pixel whole and grows by union from there; a page
    // without ink leaves it null, with width 0.
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 160) box |= QRect(x, y, 1, 1);
    return box;
}

class ImagePreviewTest : public LinkEditorTest {
protected:
    // Shared with the application object through GLOOPRINTDEV, so a change made here in a test
    // reaches the next print.
    std::shared_ptr<QPrinter> printer;
    QString pdf;

    void SetUp() override {
        // The base set-up comes first because the output path below is taken from its folder.
        LinkEditorTest::SetUp();
        // The device start-up makes, printing into a file as Cfg Printer would choose it.
        printer = kv::makePrintDevice();
        pdf = folder.file(QStringLiteral("out.pdf"));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        KELAPPOBJ()->GLOOPRINTDEV = printer;
    }
    void TearDown() override {
        // Only the application's reference goes here; the fixture's own pointer keeps the device
        // alive until the fixture is destroyed.
        KELAPPOBJ()->GLOOPRINTDEV.reset();
        LinkEditorTest::TearDown();
    }
    // A picture of one dark colour in the program folder's "Pics".
    QString picture(const QString& name, QSize size, double dpi = 0, const char* format = nullptr) {
        QDir().mkpath(folder.file(QStringLiteral("Pics")));
        QImage p(size, QImage::Format_RGB32);
        p.fill(qRgb(20, 40, 160));
        // Images store dots per metre and an inch is 0.0254 m: 300 dpi becomes 11811. With dpi 0
        // the image keeps the resolution Qt gave it.
        if (dpi > 0) {
            p.setDotsPerMeterX(qRound(dpi / 0.0254));
            p.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        const QString path = folder.file(QStringLiteral("Pics/") + name);
        // With a null format Qt picks the writer from the file name's suffix.
        EXPECT_TRUE(p.save(path, format));
        return path;
    }
    // The editor of a new link showing Pics/name.
    std::unique_ptr<NEWIMAGERECORDWIN> editorOn(const QString& name, bool* shown = nullptr) {
        page.isNew = true;
        // The editor holds a pointer to the fixture's page, so it must not outlive the test.
        auto w = std::make_unique<NEWIMAGERECORDWIN>(&page, nullptr, nullptr);
        w->show();
        // The typed folder has backslashes and capitals while the one on disk is "Pics", so every
        // load through here also depends on the editor resolving such a path.
        w->ODCSLEIMPATH->setText(QStringLiteral("..\\PICS\\"));
        w->ODCSLEIMNAME->setText(name);
        // The load is called directly and has finished when it returns; its result goes out
        // through the optional pointer, so a test that does not pass one is not told of a failure
        // here.
        const bool ok = w->REFRESHPREVIEW2();
        if (shown) *shown = ok;
        return w;
    }
    static QByteArray bytes(std::initializer_list<int> values) {
        QByteArray b;
        for (int v : values) b.append(char(v));
        return b;
    }
    // Appends the lowest n bytes of v, low byte first: 30000 in 4 bytes gives 30 75 00 00 in hex.
    // n may be at most 4, since shifting a 32-bit value further is undefined.
    static void le(QByteArray& b, quint32 v, int n) {
        for (int i = 0; i < n; ++i) b.append(char((v >> (8 * i)) & 0xff));
    }
};

TEST_F(ImagePreviewTest, FitSwitchAndZoomButtons) {
    picture(QStringLiteral("a.png"), {500, 400});
    picture(QStringLiteral("b.png"), {80, 60});
    auto w = editorOn(QStringLiteral("a.png"));
    FABPAINTLIBCTRL& view = *w->ODCVIEWERCC;
    EXPECT_TRUE(w->ODCCHBFITTOWINDOW->isChecked());
    EXPECT_FALSE(w->OCCPBZOOMPLUS->isEnabled());
    EXPECT_FALSE(w->OCCPBZOOMLESS->isEnabled());
    EXPECT_TRUE(view.IMAGEFIT());
    EXPECT_TRUE(view.WANTSCROLLBAR());
    EXPECT_TRUE(view.TRACKSELECTION());
    EXPECT_EQ(view.accessibleName(), KELTXT(1145));

    // The click lands near the left edge, on the box itself. A check box reacts only over its
    // indicator and label, so the centre of a wide one could miss.
    QTest::mouseClick(w->ODCCHBFITTOWINDOW, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view.IMAGEFIT());
    EXPECT_TRUE(w->OCCPBZOOMPLUS->isEnabled());
    EXPECT_TRUE(w->OCCPBZOOMLESS->isEnabled());
    EXPECT_EQ(view.ZOOM(), 1) << "actual size the first time";
    EXPECT_EQ(view.pictureRect().size(), QSize(500, 400));
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0) << "scroll bars when not fitted";

    std::vector<int> factors;
    // The factor never becomes 0: from 1 it goes up to 2, then down to -1 and -2, up from -2
    // straight to 1, and down again to -1.
    for (QPushButton* b : {w->OCCPBZOOMPLUS, w->OCCPBZOOMLESS, w->OCCPBZOOMLESS, w->OCCPBZOOMPLUS, w->OCCPBZOOMLESS}) {
        b->click();
        factors.push_back(view.ZOOM());
    }
    EXPECT_EQ(factors, (std::vector<int>{2, -1, -2, 1, -1}));
    w->OCCPBZOOMLESS->click();
    // One more step down from -1 gives -2, which stands for half size: 500 × 400 is shown as 250 ×
    // 200.
    EXPECT_EQ(view.pictureRect().size(), QSize(250, 200));

    // Fit on again: the factor waits; a new picture keeps it too.
    QTest::mouseClick(w->ODCCHBFITTOWINDOW, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(view.IMAGEFIT());
    EXPECT_FALSE(w->OCCPBZOOMPLUS->isEnabled());
    EXPECT_EQ(view.ZOOM(), -2);
    w->ODCSLEIMNAME->setText(QStringLiteral("b.png"));
    EXPECT_TRUE(w->REFRESHPREVIEW2());
    QTest::mouseClick(w->ODCCHBFITTOWINDOW, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(view.ZOOM(), -2);
    // The kept factor is applied to the new picture and not merely remembered: 80 × 60 at -2 is 40
    // × 30.
    EXPECT_EQ(view.pictureRect().size(), QSize(40, 30));
    // The preview grows with the dialog.
    const QSize before = view.size();
    w->resize(w->size() + QSize(120, 90));
    // The layout moves the child widgets while events are handled, so the view has its new size
    // only after this.
    QApplication::processEvents();
    EXPECT_EQ(view.size(), before + QSize(120, 90));
}

// The load shows the progress window with its bar driven from its first step to 100 and the
// hourglass throughout; afterwards the window is gone, the hook empty and the arrow back.
TEST_F(ImagePreviewTest, ProgressAndHourglassOverA40MegabyteFile) {
    QDir().mkpath(folder.file(QStringLiteral("Pics")));
    // Saved as a 24-bit bitmap, a row takes 12,000 bytes, so 3,400 rows make 40.8 million bytes,
    // just above the size asserted below.
    QImage big(4000, 3400, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
    }
    ASSERT_TRUE(big.save(folder.file(QStringLiteral("Pics/big.bmp")), "BMP"));
    ASSERT_GE(QFileInfo(folder.file(QStringLiteral("Pics/big.bmp"))).size(), 40LL * 1000 * 1000);

    // Installed on the application, this filter sees the events of every object in the main
    // thread, so it can catch a window the test has no pointer to. It hooks the bar as the window
    // is shown, before the load reports its steps.
    struct Watch : QObject {
        std::vector<int> values;
        std::vector<bool> hourglass;
        // Becomes null by itself when the window is destroyed, which is how the test tells a
        // deleted window from a hidden one.
        QPointer<PROGRESS> window;
        QString caption;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show)
                if (auto* w = qobject_cast<PROGRESS*>(o); w && !window) {
                    window = w;
                    caption = w->windowTitle();
                    QObject::connect(w->ODCPROGRESSBAR1, &QProgressBar::valueChanged, this, [this](int v) {
                        values.push_back(v);
                        // The cursor is sampled inside the bar's signal, so each value has the
                        // cursor that was up at that very moment.
                        const QCursor* c = QApplication::overrideCursor();
                        hourglass.push_back(c && c->shape() == Qt::WaitCursor);
                    });
                }
            // False passes the event on; true would swallow it and the window would not be shown
            // properly.
            return false;
        }
    } watch;
    // The load runs inside editorOn, so the filter has to be in place before that call.
    qApp->installEventFilter(&watch);
    bool shown = false;
    auto w = editorOn(QStringLiteral("big.bmp"), &shown);
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(shown);
    EXPECT_EQ(watch.caption, QStringLiteral("Loading...Chargement en cours..."));
    // The bar signals only when its value changes, so more than 50 entries mean small steps and
    // not a few jumps. It is an ASSERT because front() and back() need a filled vector.
    ASSERT_GT(watch.values.size(), 50u);
    EXPECT_LE(watch.values.front(), 1);
    EXPECT_EQ(watch.values.back(), 100);
    EXPECT_TRUE(std::is_sorted(watch.values.begin(), watch.values.end()));
    EXPECT_EQ(std::count(watch.hourglass.begin(), watch.hourglass.end(), false), 0);
    EXPECT_TRUE(watch.window.isNull());
    EXPECT_EQ(image::progressControl(), nullptr);
    // Null means the stack of override cursors is empty, so each hourglass that was set has been
    // taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->ODCFTMESSAGE->text().isEmpty());
    EXPECT_EQ(w->OIMAGE()->SIZE(), QSize(4000, 3400));
}

// Every failure ends the same way: REFRESHPREVIEW2 returns false, message 4051 stands in red and
// the view holds no valid picture. None of them brings up a message box.
TEST_F(ImagePreviewTest, PicturesThatCannotBeShownGive4051) {
    QDir().mkpath(folder.file(QStringLiteral("Pics")));
    // PCX and PICT headers: Qt has no reader for either.
    QByteArray pcx = bytes({0x0a, 5, 1, 8, 0, 0, 0, 0, 63, 0, 63, 0});
    pcx.append(QByteArray(128 - pcx.size(), 0)).append(QByteArray(4096, char(0xc1)));
    folder.write(QStringLiteral("Pics/a.pcx"), pcx);
    folder.write(QStringLiteral("Pics/a.pct"),
                 QByteArray(512, 0) + bytes({0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 0x11, 2}));
    // A bitmap header claiming 30,000 × 30,000: refused from the header, nothing decoded.
    QByteArray bmp("BM");
    // These fields with "BM" make up the whole 54-byte header and no pixel follows. At 24 bits the
    // claimed size would need 2.7 GB, so the refusal has to come before any memory is taken for
    // it.
    le(bmp, 54, 4), le(bmp, 0, 4), le(bmp, 54, 4), le(bmp, 40, 4), le(bmp, 30000, 4), le(bmp, 30000, 4);
    le(bmp, 1, 2), le(bmp, 24, 2), le(bmp, 0, 4), le(bmp, 0, 4), le(bmp, 2835, 4), le(bmp, 2835, 4);
    le(bmp, 0, 4), le(bmp, 0, 4);
    folder.write(QStringLiteral("Pics/huge.bmp"), bmp);
    // A JPEG cut off in its middle.
    {
        // Noise at quality 95 compresses badly, so the picture data far outweighs the headers.
        // Half the file therefore has complete headers and breaks off within the data, and the
        // decoder fails only after it has started.
        QImage noise(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) noise.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) % 256, (x * y) % 256));
        const QString whole = folder.file(QStringLiteral("Pics/whole.jpg"));
        ASSERT_TRUE(noise.save(whole, "JPG", 95));
        QFile f(whole);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("Pics/cut.jpg"), f.read(f.size() / 2));
    }
    // The suffix promises a JPEG, the content is none.
    folder.write(QStringLiteral("Pics/text.jpg"), "not a picture");
    struct Case {
        const char* folderText;
        const char* name;
    };
    for (const Case& c : {Case{"", ""}, Case{"..\\PICS\\", "gone.jpg"}, Case{"..\\PICS\\", "a.pcx"},
                          Case{"..\\PICS\\", "a.pct"}, Case{"..\\PICS\\", "huge.bmp"}, Case{"..\\PICS\\", "cut.jpg"},
                          Case{"..\\PICS\\", "text.jpg"}, Case{"..\\NOWHERE\\", "x.jpg"}}) {
        SCOPED_TRACE(c.name);
        // Boxes recorded in an earlier round would otherwise count in the check for none below.
        script.clear();
        page.isNew = true;
        NEWIMAGERECORDWIN w(&page, nullptr, nullptr);
        w.show();
        w.ODCSLEIMPATH->setText(QString::fromLatin1(c.folderText));
        w.ODCSLEIMNAME->setText(QString::fromLatin1(c.name));
        EXPECT_FALSE(w.REFRESHPREVIEW2());
        EXPECT_EQ(w.ODCFTMESSAGE->text(), KELTXT(4051));
        EXPECT_TRUE(w.ODCFTMESSAGE->styleSheet().contains(QStringLiteral("255, 0, 0")));
        EXPECT_FALSE(w.ODCVIEWERCC->ISVALID());
        // Print then does nothing at all.
        w.IMAGEPRINT();
        // No box means that even the question about fitting is not asked, so the print stops
        // before it has touched the printer.
        EXPECT_TRUE(script.boxes().empty());
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // The smallest picture is shown, and a good load after a failed one clears the line.
    picture(QStringLiteral("one.png"), {1, 1});
    bool shown = false;
    // One editor goes through good, missing and good again, so what one load leaves behind would
    // show up in the next.
    auto w = editorOn(QStringLiteral("one.png"), &shown);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w->ODCFTMESSAGE->text().isEmpty());
    w->ODCSLEIMNAME->setText(QStringLiteral("gone.jpg"));
    EXPECT_FALSE(w->REFRESHPREVIEW2());
    EXPECT_FALSE(w->OIMAGE()->ISVALID()) << "the picture before is released";
    w->ODCSLEIMNAME->setText(QStringLiteral("one.png"));
    EXPECT_TRUE(w->REFRESHPREVIEW2());
    EXPECT_TRUE(w->ODCFTMESSAGE->text().isEmpty());
}

// 10,000 pages, each a directory of its own: only the first (2 × 1, grey 200) is read.
TEST_F(ImagePreviewTest, TenThousandPageTiffShowsItsFirstPage) {
    // Header, all directories, then all pixels: a directory takes 2 + 9 × 12 + 4 = 114 bytes, so
    // number n starts at 8 + n × 114 and the pixels start at 1,140,008. The offsets written below
    // rely on this layout.
    constexpr int kPages = 10000;
    QByteArray tiff("II");
    le(tiff, 42, 2);
    le(tiff, 8, 4);
    constexpr int kEntries = 9, kIfd = 2 + kEntries * 12 + 4;
    const quint32 dataStart = 8 + kPages * kIfd;
    for (int n = 0; n < kPages; ++n) {
        const quint32 width = n == 0 ? 2 : 1;
        le(tiff, kEntries, 2);
        // A 16-bit value can go into the 4-byte field unchanged, because in little-endian order
        // its bytes come first and the rest is zero.
        const auto entry = [&](int tag, int type, quint32 value) {
            le(tiff, tag, 2), le(tiff, type, 2), le(tiff, 1, 4), le(tiff, value, 4);
        };
        // TIFF wants the tags in ascending order, and the number of calls must equal kEntries,
        // which is both written as the count and used for the offsets.
        entry(256, 4, width);
        entry(257, 4, 1);
        entry(258, 3, 8);
        entry(259, 3, 1);
        entry(262, 3, 1);
        entry(273, 4, dataStart + quint32(n) * 2);
        entry(277, 3, 1);
        entry(278, 4, 1);
        entry(279, 4, width);
        // Each directory points to the next, the first to 8 + 114 = 122; the 0 in the last one
        // ends the chain.
        le(tiff, n + 1 < kPages ? 8 + quint32(n + 1) * kIfd : 0, 4);
    }
    // Every page owns two bytes, in step with the n × 2 in its offset. The first page uses both,
    // the others only the first, so their 50 is filler.
    for (int n = 0; n < kPages; ++n) tiff.append(char(200)).append(char(n == 0 ? 200 : 50));
    QDir().mkpath(folder.file(QStringLiteral("Pics")));
    folder.write(QStringLiteral("Pics/pages.tif"), tiff);
    bool shown = false;
    auto w = editorOn(QStringLiteral("pages.tif"), &shown);
    ASSERT_TRUE(shown);
    // Only the first page is two pixels wide, so the size tells which page was read.
    EXPECT_EQ(w->OIMAGE()->SIZE(), QSize(2, 1));
    EXPECT_EQ(qGray(w->OIMAGE()->image().pixel(1, 0)), 200);
}

TEST_F(ImagePreviewTest, FittedPrintSpansThePrintableWidth) {
    picture(QStringLiteral("wide.png"), {800, 400});
    auto w = editorOn(QStringLiteral("wide.png"));
    // The answer is laid down before the click, because the question comes up while the click is
    // being handled. Yes means fit to the page, No the physical size.
    script.answer(winlib::BoxYes);
    w->OCCIMAGEPRINT->click();
    ASSERT_EQ(script.boxes().size(), 1u);
    const winlib::BoxRequest& asked = script.boxes()[0].request;
    EXPECT_EQ(asked.caption, KELTXT(4063));
    EXPECT_EQ(asked.text, KELTXT(4064));
    EXPECT_EQ(asked.icon, winlib::BoxIcon::Question);
    EXPECT_EQ(asked.defaultButton, int(winlib::BoxYes));
    EXPECT_EQ(asked.buttons, (std::vector<int>{winlib::BoxYes, winlib::BoxNo}));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("Image viewer Print Job"));
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(printer->copyCount(), 1);
    // The "-" sends the text to standard output. For a page without text pdftotext still writes a
    // form feed, which trimmed() takes away.
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).trimmed().isEmpty());
    // Landscape as start-up set it: at 72 dpi one raster pixel is one point.
    QSize pageSize;
    const QRect ink = inkBox(pdf, 72, &pageSize);
    EXPECT_GT(pageSize.width(), pageSize.height());
    const QRectF printable = printer->pageLayout().paintRect(QPageLayout::Point);
    // 1% leaves room for whole raster pixels and blended edges. The ratio below shows that the
    // height was scaled along with the width: 800 × 400 stays 2 to 1.
    EXPECT_NEAR(ink.width(), printable.width(), printable.width() * 0.01);
    EXPECT_NEAR(double(ink.width()) / ink.height(), 2.0, 0.02);
    EXPECT_NEAR(ink.left(), printable.left(), printable.width() * 0.01);
}

TEST_F(ImagePreviewTest, UnfittedPrintHasThePicturesPhysicalSize) {
    struct Case {
        const char* name;
        QSize size;
        double dpi;  // 0: none recorded
        double inchesWide, inchesHigh;
    };
    // A JPEG written without a resolution carries Qt's default, taken as none: 96 dpi.
    for (const Case& c : {Case{"dpi300.png", {600, 300}, 300, 2.0, 1.0}, Case{"plain.jpg", {192, 96}, 0, 2.0, 1.0}}) {
        SCOPED_TRACE(c.name);
        // Without this the second round could pass on the first round's file.
        QFile::remove(pdf);
        picture(QLatin1String(c.name), c.size, c.dpi);
        auto w = editorOn(QLatin1String(c.name));
        script.answer(winlib::BoxNo);
        w->IMAGEPRINT();
        ASSERT_TRUE(QFile::exists(pdf));
        const QRect ink = inkBox(pdf, 150);
        EXPECT_NEAR(ink.width(), c.inchesWide * 150, c.inchesWide * 150 * 0.02);
        EXPECT_NEAR(ink.height(), c.inchesHigh * 150, c.inchesHigh * 150 * 0.02);
        // From the top left of the printable area.
        const QRectF printable = printer->pageLayout().paintRect(QPageLayout::Inch);
        EXPECT_NEAR(ink.left(), printable.left() * 150, 2);
        EXPECT_NEAR(ink.top(), printable.top() * 150, 2);
    }
}

TEST_F(ImagePreviewTest, OrientationFromSetUpAndAJobThatCannotStart) {
    picture(QStringLiteral("p.png"), {300, 200});
    auto w = editorOn(QStringLiteral("p.png"));
    // A change made in Cfg Printer is what the print uses.
    printer->setPageOrientation(QPageLayout::Portrait);
    script.answer(winlib::BoxYes);
    w->IMAGEPRINT();
    QSize pageSize;
    // Only the page size is wanted, so a coarse raster will do and the ink box is dropped.
    inkBox(pdf, 36, &pageSize);
    EXPECT_LT(pageSize.width(), pageSize.height());
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Portrait);

    // A folder that is not there, and the PDF printer before Cfg Printer named its file.
    for (const QString& out : {folder.file(QStringLiteral("no such folder/out.pdf")), QString()}) {
        script.clear();
        printer->setOutputFileName(out);
        script.answer(winlib::BoxYes);
        w->IMAGEPRINT();
        // The first box is the question about fitting, the second the failure message, so the job
        // is tried only after the answer. ASSERT guards the index below.
        ASSERT_EQ(script.boxes().size(), 2u) << out.toStdString();
        EXPECT_EQ(script.boxes()[1].request.text, KELTXT(4052));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the arrow is back";
    }
}

TEST_F(ImagePreviewTest, PrinterSetUpIsQtsDialogOnTheApplicationPrinter) {
    // This picture does not exist: the set-up has to work without one.
    auto w = editorOn(QStringLiteral("none.png"));
    QPrinter* seen = nullptr;
    script.onDialog([&](QDialog& d) {
        if (auto* p = qobject_cast<QPrintDialog*>(&d)) seen = p->printer();
        return int(QDialog::Accepted);
    });
    w->OCCPRINTERSETUP->click();
    ASSERT_EQ(script.dialogs().size(), 1u);
    // The same object, not an equal one: what is chosen in the dialog is then in force for the
    // next print.
    EXPECT_EQ(seen, printer.get());
}

// A 30,000 × 30,000 picture (1 bit, 112 MB) prints without a copy at full size at 32 bits (3.6 GB).
TEST_F(ImagePreviewTest, HugePicturePrintsWithMemoryBounded) {
    QImage huge(30000, 30000, QImage::Format_Mono);
    ASSERT_FALSE(huge.isNull());
    huge.fill(1);
    // Every thousandth row gets the other pixel value, so the picture is not one flat colour.
    for (int y = 0; y < 30000; y += 1000) std::memset(huge.scanLine(y), 0, std::size_t(huge.bytesPerLine()));
    KELFABPAINTLIB object;
    // The image is handed over directly and the printing class driven without the editor, whose
    // loader refuses a bitmap header of this size in the test above.
    object.CREATEFROMHANDLE(huge);
    const auto peakKb = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1LL;
        // VmHWM is the highest resident memory of the process so far, in kB: from "VmHWM:   1234
        // kB" this takes 1234. The proc files exist on Linux only.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1LL;
    };
    // The peak from here on.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        // Writing 5 sets the peak back to the present use, so earlier tests do not hide the
        // growth. The write is buffered and gets out when the file closes, which is why the block
        // ends before the first reading.
        clear.write("5");
    }
    const long long before = peakKb();
    for (const bool fit : {true, false}) {
        QFile::remove(pdf);
        FABPRINTER job(QStringLiteral("Image viewer Print Job"), printer.get());
        job.IMAGE(&object);
        job.FITTOPAGE(fit);
        ASSERT_TRUE(job.START());
        // pdfinfo runs as a process of its own, so its memory does not count in the peak.
        EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    }
    const long long grown = peakKb() - before;
    EXPECT_LT(grown, 400LL * 1024) << "peak grew by " << grown / 1024 << " MB";
}

// Placement and copy are static functions of plain values, so these cases need neither the fixture
// nor a printer.
TEST(ImagePrinterPlacement, Table) {
    struct Case {
        QSize picture;
        QSizeF dpi;
        bool fit;
        QRectF expected;
    };
    const QSizeF page(1000, 500);
    const Case cases[] = {
        {{800, 200}, {}, true, {0, 125, 1000, 250}},  // wide: the width, centred
        {{100, 200}, {}, true, {375, 0, 250, 500}},  // tall: the height, centred
        {{600, 300}, {300, 300}, false, {0, 0, 200, 100}},  // 2 × 1 inches on a 100 dpi device
        {{96, 48}, {}, false, {0, 0, 100, 50}},  // none: 96 dpi
        {{300, 300}, {300, 150}, false, {0, 0, 100, 200}},  // each direction its own
    };
    // Fitting takes the smaller of the two scales: 800 × 200 on 1000 × 500 allows 1.25 and 2.5,
    // giving 1000 × 250 with (500 - 250) / 2 = 125 above. Unfitted, pixels / dpi × 100 gives the
    // size, from the top left corner.
    for (const Case& c : cases)
        EXPECT_EQ(FABPRINTER::placement(c.picture, c.dpi, page, 100, c.fit), c.expected)
            << c.picture.width() << "x" << c.picture.height();
    // The copy drawn: never above 300 dpi over the target, the picture itself when it is below.
    QImage small(200, 100, QImage::Format_RGB32);
    EXPECT_EQ(FABPRINTER::drawnCopy(small, {100, 50}, 100).size(), QSize(200, 100));
    QImage big(4000, 2000, QImage::Format_RGB32);
    big.fill(Qt::black);
    const QImage drawn = FABPRINTER::drawnCopy(big, {100, 50}, 100);
    // The target of 100 × 50 at 100 dpi is 1 × 0.5 inch, so 300 dpi caps the copy at 300 × 150.
    // The small picture above, at 200 × 100, is under that and is not enlarged.
    EXPECT_EQ(drawn.size(), QSize(300, 150));
    EXPECT_EQ(qGray(drawn.pixel(150, 75)), 0);
}

TEST_F(ImagePreviewTest, ExternalViewerGetsOneArgument) {
    QDir().mkpath(folder.file(QStringLiteral("MY PICS")));
    QImage(4, 4, QImage::Format_RGB32).save(folder.file(QStringLiteral("MY PICS/a b.png")));
    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, nullptr);
    w.show();
    // The blanks around the path and after the name must be dropped, while those inside both must
    // survive to the viewer.
    w.ODCSLEIMPATH->setText(QStringLiteral(" ..\\MY PICS\\ "));
    w.ODCSLEIMNAME->setText(QStringLiteral("a b.png "));
    ASSERT_TRUE(w.REFRESHPREVIEW2());
    // No viewer at the configured path: 4060, though the picture is fine.
    KELAPPOBJ()->GLOCEXTERNALVIEWER = folder.file(QStringLiteral("noviewer"));
    w.OCCPBEXTVIEW->click();
    ASSERT_EQ(boxTexts(), std::vector<QString>{KELTXT(4060)});
    EXPECT_TRUE(w.isVisible());

    const QString out = folder.file(QStringLiteral("args.txt"));
    const QString viewer = folder.write(
        QStringLiteral("viewer.sh"),
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(out).toUtf8());
    // The file is written without the right to execute, and without it the viewer could not be
    // started.
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFile::ExeOwner);
    KELAPPOBJ()->GLOCEXTERNALVIEWER = viewer;
    script.clear();
    w.OCCPBEXTVIEW->click();
    EXPECT_TRUE(script.boxes().empty());
    // The viewer is a separate process that the click does not wait for, so the test polls for its
    // file for up to 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The count of 1 shows that the blanks did not split the path; the argument is the full path
    // as it is on disk.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("1\n") + folder.file(QStringLiteral("MY PICS/a b.png")) + u'\n');
}

}  // namespace
}  // namespace linkstest
