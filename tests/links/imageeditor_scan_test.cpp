// The image link editor's scanning against SANE's test backend (fixture folder tests/fixtures/sane):
// Select Source and the stored source, the acquisition with its dialog, progress and Cancel, the
// scanner's errors, the save of the scan by its extension, and a kill during that save.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstring>

#include "common/settings.h"
#include "common/texts.h"
#include "links/fabtwain.h"
#include "links/linkeditors.h"
#include "links/linkrecord.h"
#include "links/scanacquiredialog.h"
#include "links/scanfile.h"
#include "links/scanprogress.h"
#include "links/scansourcedialog.h"
#include "scan/scandevice.h"
#include "tests/links/linkeditors_fixture.h"
#include "tests/support/sanefixture.h"
#include "ui/datesle.h"
#include "ui/iconpushbutton.h"
#include "ui/kelfabpaintlib.h"
#include "ui/kellookupsle.h"
#include "winlib/inifile.h"

namespace linkstest {
namespace {

// The library reads its folder once per process: set before any test of this program starts it.
const bool saneFixture = (kvtest::useSaneFixture(), true);

// Reads at most n bytes from the front. A file that can't be opened gives an empty array, so a
// missing file shows as a mismatch with the expected bytes.
QByteArray head(const QString& file, int n) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Drives the editor through queued answers: each script.onDialog handler serves one dialog, in the
// order the dialogs open, so acquireWith has to be queued before saveAs. The boxes and dialogs
// that appeared are counted in script until clear(), which is why tests with several rounds clear
// it between them.
class ImageScanTest : public LinkEditorTest {
protected:
    void SetUp() override {
        LinkEditorTest::SetUp();
        // The constant's initialiser calls useSaneFixture and then yields true through the comma
        // operator, so this ties the tests to a setup done before main.
        ASSERT_TRUE(saneFixture);
        // Some tests leave options such as read-return-value or read-delay changed, while
        // DialogOpensAtTheDeviceValues counts on mode Color and resolution 50.
        kvtest::resetSaneDevices();
    }
    // The application's own settings object, so a value written through it is the one the editor
    // finds.
    winlib::IniFile& ini() { return *KELAPPOBJ()->GLOOINIFILE; }
    QString storedSource() {
        return ini().profileString(kv::ini::kScanner, kv::ini::kSource).value_or(QStringLiteral("<none>"));
    }

    // The acquisition dialog: its title is recorded, the options set as given, Scan pressed.
    void acquireWith(QString* title = nullptr, const kvtest::SaneOptions& options = {}, bool scan = true) {
        // The handler runs after this function has returned, when PBSCAN opens the dialog, so it
        // captures by copy; a reference to the default options would dangle by then. Of the title
        // just the pointer is copied: the caller's string has to live until PBSCAN is done.
        script.onDialog([=](QDialog& d) {
            // A cast to a reference throws std::bad_cast when another kind of dialog opens, so a
            // wrong order of dialogs can't pass unnoticed.
            auto& dialog = dynamic_cast<kv::links::ScanAcquireDialog&>(d);
            if (title) *title = dialog.windowTitle();
            // Options are applied in the order given. A name other than mode or depth records a
            // failure but does not end the loop.
            for (const auto& [name, value] : options) {
                if (QLatin1String(name) == u"mode") dialog.mode->setCurrentText(value.toString());
                else if (QLatin1String(name) == u"depth") dialog.depth->setCurrentText(value.toString());
                else ADD_FAILURE() << name;
            }
            // Rejected stands for Cancel: the title has been recorded by then, so a test can learn
            // the device without scanning.
            return int(scan ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    // The save dialog: answered with the file, its settings recorded.
    void saveAs(const QString& file, QStringList* filters = nullptr, QString* selected = nullptr,
                QString* title = nullptr, QString* suffix = nullptr) {
        // A null pointer means the caller doesn't want that setting. The settings are read before
        // selectFile, so they are what the editor chose and not a result of the answer.
        script.onDialog([=](QDialog& d) {
            auto& chooser = dynamic_cast<QFileDialog&>(d);
            if (filters) *filters = chooser.nameFilters();
            if (selected) *selected = chooser.selectedNameFilter();
            if (title) *title = chooser.windowTitle();
            if (suffix) *suffix = chooser.defaultSuffix();
            EXPECT_EQ(chooser.acceptMode(), QFileDialog::AcceptSave);
            // With this option off the dialog itself asks before an existing file is replaced.
            EXPECT_FALSE(chooser.testOption(QFileDialog::DontConfirmOverwrite));
            // The name goes in as typed, even without an extension; the default suffix recorded
            // above accounts for "scan" ending up as "scan.JPG".
            chooser.selectFile(file);
            return int(QDialog::Accepted);
        });
    }
    QString scans() {
        // mkpath also succeeds for a folder that exists, so this can be called again within a
        // test, once to build the typed name and once to find the file.
        const QString f = folder.file(QStringLiteral("Scans"));
        QDir().mkpath(f);
        return f;
    }
};

TEST_F(ImageScanTest, ButtonsEnabledAndNothingProbedOnOpening) {
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // Asserted because the list of sources is read through this pointer below.
    ASSERT_TRUE(w.OTWAIN);
    EXPECT_TRUE(w.OCCPBSCAN->isEnabled());
    EXPECT_TRUE(w.OCCPBSELECTSOURCE->isEnabled());
    EXPECT_EQ(w.OCCPBSCAN->text().trimmed(), KELTXT(1340).trimmed());
    // Looking for devices is left until a dialog needs it: after opening, the list is still empty.
    EXPECT_TRUE(w.OTWAIN->listed().empty());
    // Opening the editor writes nothing to the settings either.
    EXPECT_EQ(storedSource(), QStringLiteral("<none>"));
}

TEST_F(ImageScanTest, SelectSourceWritesTheChosenNameAndCancelKeepsTheOld) {
    auto srv = openServer<CAVEIMAGSRV>();
    // A stored value that names no device, so the list has to fall back on a row of its own
    // choice.
    ini().writeString(kv::ini::kScanner, kv::ini::kSource, QStringLiteral("<default>"));
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    QStringList rows;
    QString preselected;
    // Capturing by reference works here because the handler runs inside the PBSELECTSOURCE call
    // below, while these locals are alive.
    script.onDialog([&](QDialog& d) {
        auto& list = dynamic_cast<kv::links::ScanSourceDialog&>(d);
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Select Source"));
        for (int i = 0; i < list.list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list.list()->topLevelItem(i);
            rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        // Taken before anything is selected, so it is the row the dialog itself marked.
        preselected = list.chosen();
        return int(QDialog::Rejected);
    });
    w.PBSELECTSOURCE();
    // Asserted since rows[0] and rows[1] are indexed next. Their third column is not compared: a
    // row has to start with name and vendor, as in "test:0|Noname|".
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("test:0|Noname|")));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("test:1|Noname|")));
    EXPECT_EQ(preselected, QStringLiteral("test:0"));
    // The preselected test:0 is not stored by a Cancel; the old "<default>" remains.
    EXPECT_EQ(storedSource(), QStringLiteral("<default>"));

    script.onDialog([](QDialog& d) {
        EXPECT_TRUE(dynamic_cast<kv::links::ScanSourceDialog&>(d).select(QStringLiteral("test:1")));
        return int(QDialog::Accepted);
    });
    w.PBSELECTSOURCE();
    EXPECT_EQ(storedSource(), QStringLiteral("test:1"));
    // The next Acquire of the same editor scans from it; a cancelled list keeps it.
    QString title;
    // The third argument makes the acquisition end in Cancel: the window title is enough to tell
    // which device was opened.
    acquireWith(&title, {}, false);
    w.PBSCAN();
    EXPECT_EQ(title, QStringLiteral("Acquire test:1"));
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    w.PBSELECTSOURCE();
    EXPECT_EQ(storedSource(), QStringLiteral("test:1"));
}

// A stored value that matches no present device leads to the first one: the empty string,
// "<default>", "<" and "GoneScanner:4" all give test:0. "test:1" matches and is used.
TEST_F(ImageScanTest, StoredSourceChoosesTheDevice) {
    auto srv = openServer<CAVEIMAGSRV>();
    const struct {
        const char* stored;
        const char* device;
    } cases[] = {
        {"", "test:0"}, {"<default>", "test:0"}, {"<", "test:0"}, {"GoneScanner:4", "test:0"}, {"test:1", "test:1"}};
    for (const auto& c : cases) {
        // Written before the editor is built; each case gets a new editor, so a source chosen
        // earlier can't carry over.
        ini().writeString(kv::ini::kScanner, kv::ini::kSource, QLatin1String(c.stored));
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        QString title;
        acquireWith(&title, {}, false);
        w.PBSCAN();
        EXPECT_EQ(title, QStringLiteral("Acquire ") + QLatin1String(c.device)) << c.stored;
        // Cancelled in the source's dialog: nothing else happens.
        EXPECT_TRUE(script.boxes().empty());
        EXPECT_EQ(script.dialogs().size(), 1u);
        // Without this the dialog count of the next case would be 2 and not 1.
        script.clear();
    }
}

TEST_F(ImageScanTest, DialogOpensAtTheDeviceValues) {
    scan::ScanDevice device;
    // open, apply and setOption return something that tests false on success, hence the
    // ASSERT_FALSE and EXPECT_FALSE around calls that have to work.
    ASSERT_FALSE(device.open(QStringLiteral("test:0")));
    kv::links::ScanAcquireDialog d(nullptr, device);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Acquire test:0"));
    EXPECT_EQ(d.mode->currentText(), QStringLiteral("Color"));
    EXPECT_EQ(d.depth->currentText(), QStringLiteral("8"));
    EXPECT_EQ(d.resolution->value(), 50);
    EXPECT_DOUBLE_EQ(d.left->value(), 0.0);
    // The dialog shows centimetres where the device counts millimetres: 8.0 here is 80 mm, 10.0
    // below is 100 mm and the maximum of 20.0 is 200 mm.
    EXPECT_DOUBLE_EQ(d.right->value(), 8.0);
    EXPECT_DOUBLE_EQ(d.bottom->value(), 10.0);
    EXPECT_DOUBLE_EQ(d.right->maximum(), 20.0);
    EXPECT_TRUE(d.scanButton->isDefault());
    EXPECT_FALSE(d.cancelButton->isDefault());
    // Only what was changed is set: centimetres become the device's millimetres.
    d.right->setValue(5.5);
    d.resolution->setValue(120);
    EXPECT_FALSE(d.apply());
    // 5.5 cm times 10 gives 55.0 mm. The bottom edge was not touched, so br-y keeps the 100.0 it
    // had on opening.
    EXPECT_DOUBLE_EQ(device.option(QStringLiteral("br-x"))->value.toDouble(), 55.0);
    EXPECT_DOUBLE_EQ(device.option(QStringLiteral("resolution"))->value.toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(device.option(QStringLiteral("br-y"))->value.toDouble(), 100.0);
}

// The save table: by the extension, each written file equal to what scanimage scans.
TEST_F(ImageScanTest, ScanSavedByItsExtension) {
    auto srv = openServer<CAVEIMAGSRV>();
    QTemporaryDir tmp;
    // Scanned with the mode the cases use, Gray, from the same device, so the saved pixels can be
    // compared one to one.
    const QImage reference =
        kvtest::scanimage(QStringLiteral("test:0"), {QStringLiteral("--mode"), QStringLiteral("Gray")},
                          tmp.filePath(QStringLiteral("r.png")));
    ASSERT_FALSE(reference.isNull());
    // Each row gives the name typed, the name expected on disk, the first bytes of the content and
    // whether the format keeps pixels exactly. Explicit lengths are needed for magic numbers such
    // as "II*\0", whose final zero would otherwise be cut off. A .pcx name gets a bitmap, "BM",
    // just as .dib does.
    const struct {
        const char* typed;
        const char* written;
        QByteArray magic;
        bool lossless;
    } cases[] = {{"scan", "scan.JPG", QByteArray("\xff\xd8\xff", 3), false},
                 {"X.TiFf", "X.TiFf", QByteArray("II*\0", 4), true},
                 {"p.png", "p.png", QByteArray("\x89PNG", 4), true},
                 {"d.dib", "d.dib", QByteArray("BM"), true},
                 {"c.pcx", "c.pcx", QByteArray("BM"), true},
                 {"j.jpeg", "j.jpeg", QByteArray("\xff\xd8\xff", 3), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        // Typed before the scan to show that PBSCAN fills name, folder and date but leaves the
        // author alone.
        w.ODCSLEIMAUTHOR->setText(QStringLiteral("Ann"));
        QStringList filters;
        QString selected, title, suffix;
        acquireWith(nullptr, {{"mode", "Gray"}});
        saveAs(scans() + u'/' + QLatin1String(c.typed), &filters, &selected, &title, &suffix);
        w.PBSCAN();
        EXPECT_TRUE(script.boxes().empty());
        // The acquisition and the save dialog. Without the second one the recorded filters would
        // be empty and the indexes below out of range.
        ASSERT_EQ(script.dialogs().size(), 2u);
        EXPECT_EQ(title, KELTXT(1345));
        EXPECT_EQ(suffix, QStringLiteral("JPG"));
        ASSERT_EQ(filters.size(), 7);
        EXPECT_EQ(filters[0], QStringLiteral("All Pictures (*.bmp *.jpg *.pcx *.tga *.tif *.png *.pct *.dib)"));
        // The preselected filter is the JPG one, in step with the default suffix.
        EXPECT_EQ(selected, filters[2]);
        EXPECT_EQ(filters[2], QStringLiteral("JPG - JPEG - JFIF Compliant (*.jpg)"));
        const QString file = scans() + u'/' + QLatin1String(c.written);
        // Looks at the content, since the extension alone would not show which format was written.
        EXPECT_EQ(head(file, c.magic.size()), c.magic);
        EXPECT_EQ(w.ODCSLEIMNAME->text(), QLatin1String(c.written));
        // The link keeps the folder relative to the program folder, upper-cased and with
        // backslashes, although it is called Scans on disk.
        EXPECT_EQ(w.ODCSLEIMPATH->text(), QStringLiteral("..\\SCANS\\"));
        EXPECT_EQ(w.ODCSLEIMDATE->VALUE(), QDate::currentDate());
        EXPECT_EQ(w.ODCSLEIMAUTHOR->text(), QStringLiteral("Ann"));
        EXPECT_EQ(w.focusWidget(), w.ODCSLEIMAUTHOR);
        EXPECT_TRUE(w.ODCFTMESSAGE->text().isEmpty());
        ASSERT_TRUE(w.OIMAGE() && w.OIMAGE()->ISVALID());
        EXPECT_TRUE(w.changed());
        // A bitmap may sit under .pcx or .dib, so its format is named outright; with nullptr Qt
        // works the format out itself.
        const QImage written(file,
                             kv::links::scanFileFormat(file) == kv::links::ScanFileFormat::Bitmap ? "BMP" : nullptr);
        ASSERT_EQ(written.size(), reference.size());
        if (c.lossless) {
            // Both sides go to 8-bit grey first, so a different storage format of equal pixels
            // does not count as a difference. JPEG is left out because its compression changes
            // pixels.
            EXPECT_TRUE(written.convertToFormat(QImage::Format_Grayscale8) ==
                        reference.convertToFormat(QImage::Format_Grayscale8));
        }
        script.clear();
        w.ODCSLEIMNAME->clear();
    }
}

TEST_F(ImageScanTest, ColourGridAndDepthsSavedAsTiffEqualScanimage) {
    auto srv = openServer<CAVEIMAGSRV>();
    QTemporaryDir tmp;
    // The common format is the one both pictures are converted to before comparing, chosen so that
    // it can hold what the TIFF keeps: RGB32 for colour, 8-bit grey for grey and for 1-bit scans.
    const struct {
        const char* mode;
        const char* depth;
        QImage::Format common;
    } cases[] = {{"Color", "8", QImage::Format_RGB32},
                 // Qt's TIFF writer stores 16-bit pictures at 8 bits a sample.
                 {"Color", "16", QImage::Format_RGB32},
                 {"Gray", "16", QImage::Format_Grayscale8},
                 {"Gray", "1", QImage::Format_Grayscale8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + c.depth);
        // r.png is used again in each round; the earlier picture is already in memory as a QImage
        // by then.
        const QImage reference = kvtest::scanimage(
            QStringLiteral("test:0"),
            {QStringLiteral("--mode"), QLatin1String(c.mode), QStringLiteral("--depth"), QLatin1String(c.depth)},
            tmp.filePath(QStringLiteral("r.png")));
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        acquireWith(nullptr, {{"mode", c.mode}, {"depth", c.depth}});
        // Mode and depth make the name unique per case, such as tGray16.tif.
        const QString file = scans() + QStringLiteral("/t%1%2.tif").arg(QLatin1String(c.mode), QLatin1String(c.depth));
        saveAs(file);
        w.PBSCAN();
        EXPECT_TRUE(script.boxes().empty());
        const QImage written(file);
        // Two null images compare equal, so the file has to be known as loaded before the
        // comparison means anything.
        ASSERT_FALSE(written.isNull());
        EXPECT_TRUE(written.convertToFormat(c.common) == reference.convertToFormat(c.common));
        script.clear();
        w.ODCSLEIMNAME->clear();
    }
}

// Three attempts on one editor, in this order: save cancelled, write failed and then given up,
// write failed and then saved elsewhere. The first two must leave the fields set here, and the
// third replaces the name.
TEST_F(ImageScanTest, CancelledSaveOrFailedWriteFillsNothing) {
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    w.ODCSLEIMNAME->setText(QStringLiteral("old.jpg"));
    w.ODCSLEIMPATH->setText(QStringLiteral("OLD\\"));
    w.ODCSLEIMDATE->setVALUE(QDate(2004, 7, 18));
    // Cancelled: the scan is destroyed, text 4051 in red.
    acquireWith();
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    w.PBSCAN();
    EXPECT_EQ(w.ODCFTMESSAGE->text(), KELTXT(4051));
    EXPECT_TRUE(w.ODCFTMESSAGE->styleSheet().contains(QStringLiteral("255, 0, 0")));
    // Holds both for no image object and for one without a valid picture.
    EXPECT_FALSE(w.OIMAGE() && w.OIMAGE()->ISVALID());
    EXPECT_EQ(w.ODCSLEIMNAME->text(), QStringLiteral("old.jpg"));
    EXPECT_EQ(w.ODCSLEIMPATH->text(), QStringLiteral("OLD\\"));
    EXPECT_EQ(w.ODCSLEIMDATE->VALUE(), QDate(2004, 7, 18));
    script.clear();

    // A folder that is a file: 4070, and the dialog again; given up, the fields stay as they were.
    const QString notAFolder = folder.file(QStringLiteral("plain"));
    {
        // The block closes the file before its path is used as if it were a folder.
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    acquireWith();
    // The write to this path fails, and PBSCAN then opens the save dialog a second time; the next
    // handler answers that one. With the acquisition this makes three dialogs.
    saveAs(notAFolder + QStringLiteral("/x.jpg"));
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    w.PBSCAN();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4070));
    EXPECT_EQ(script.dialogs().size(), 3u);
    EXPECT_EQ(w.ODCSLEIMNAME->text(), QStringLiteral("old.jpg"));
    EXPECT_EQ(w.ODCSLEIMPATH->text(), QStringLiteral("OLD\\"));
    EXPECT_EQ(w.ODCFTMESSAGE->text(), KELTXT(4051));
    script.clear();

    // The second try succeeds.
    acquireWith();
    // One acquisition is queued but two saves: the retry writes the scan already held and does not
    // read the scanner again.
    saveAs(notAFolder + QStringLiteral("/x.jpg"));
    saveAs(scans() + QStringLiteral("/second.png"));
    w.PBSCAN();
    EXPECT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(w.ODCSLEIMNAME->text(), QStringLiteral("second.png"));
    // A successful save also removes the 4051 that the attempts before left in the message line.
    EXPECT_TRUE(w.ODCFTMESSAGE->text().isEmpty());
}

TEST_F(ImageScanTest, ScannerErrorsShowTheirTexts) {
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // Statuses for the test backend's read-return-value option, which makes reading end with them.
    // The first line of the box depends on the status, the second is SANE's own reason.
    const struct {
        const char* status;
        const char* text;
    } cases[] = {{"SANE_STATUS_JAMMED", "Unable to enable Datasource\nDocument feeder jammed"},
                 {"SANE_STATUS_NO_MEM", "Error Locking bitmap into memory\nOut of memory"}};
    for (const auto& c : cases) {
        // PBSCAN opens the device itself, so the option can only be set from this hook, between
        // opening and reading.
        w.OTWAIN->onSourceReady = [&](scan::ScanDevice& d) {
            EXPECT_FALSE(d.setOption(QStringLiteral("read-return-value"), QLatin1String(c.status)));
        };
        acquireWith();
        w.PBSCAN();
        ASSERT_EQ(script.boxes().size(), 1u) << c.status;
        EXPECT_EQ(script.boxes()[0].request.text, QLatin1String(c.text));
        EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Error);
        EXPECT_EQ(script.boxes()[0].request.owner, &w);
        EXPECT_EQ(script.dialogs().size(), 1u);  // no save dialog
        // The editor is disabled while the scanner is read, so a failed read has to enable it
        // again.
        EXPECT_TRUE(w.isEnabled());
        script.clear();
    }
    // Less than promised: no valid image, 4051 in red, no save dialog.
    w.OTWAIN->onSourceReady = [](scan::ScanDevice& d) {
        EXPECT_FALSE(d.setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_EOF")));
    };
    acquireWith();
    w.PBSCAN();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(w.ODCFTMESSAGE->text(), KELTXT(4051));
    script.clear();
    // The hook stays in place from one scan to the next until it is emptied.
    w.OTWAIN->onSourceReady = {};
    // Held by someone else: error 1 with the reason; nothing opened.
    scan::ScanDevice holder;
    // A device of the test backend can be open once; holder keeps test:0 until the end of the
    // test. No dialog handler is queued below, as none may open.
    ASSERT_FALSE(holder.open(QStringLiteral("test:0")));
    w.PBSCAN();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("Unable to open Datasource\nDevice busy"));
    EXPECT_TRUE(script.dialogs().empty());
}

TEST_F(ImageScanTest, CancelDuringTheRead) {
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // Small reads and a delay stretch the transfer, so that the progress window is still open when
    // the timer looks for it.
    w.OTWAIN->onSourceReady = [](scan::ScanDevice& d) {
        for (const auto& [name, value] : kvtest::SaneOptions{
                 {"read-limit", true}, {"read-limit-size", 4096}, {"read-delay", true}, {"read-delay-duration", 20000}})
            EXPECT_FALSE(d.setOption(QLatin1String(name), value));
    };
    bool editorDisabled = false, progressShown = false;
    // -1 stays if the progress window was never found, and then the check for at least 0 fails.
    int barValue = -1;
    // PBSCAN doesn't return until the scan has ended, so the click has to come from a timer
    // running in the event loop it keeps going.
    QTimer clicker;
    clicker.setInterval(100);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<kv::links::ScanProgress*>(top);
            // Not there yet: the next tick, 100 ms later, tries again.
            if (!progress || !progress->isVisible()) continue;
            progressShown = true;
            // Recorded before the click, because cancelling enables the editor again.
            editorDisabled = !w.isEnabled();
            barValue = progress->bar->value();
            EXPECT_TRUE(progress->cancelButton->isEnabled());
            progress->cancelButton->click();
            clicker.stop();
        }
    });
    clicker.start();
    acquireWith();
    const QString nameBefore = w.ODCSLEIMNAME->text();
    QElapsedTimer t;
    t.start();
    w.PBSCAN();
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(editorDisabled);
    EXPECT_GE(barValue, 0);
    EXPECT_LT(barValue, 100);
    // Ended at the Cancel, long before the whole image (about 9 s at that delay) came.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(w.ODCSLEIMNAME->text(), nameBefore);
}

// A second program saving a scan, killed after the picture was written and before it was renamed
// into place: nothing under the chosen name (and a file that was there stays whole).
int saveAndDie(int, char** argv) {
    // QGuiApplication keeps a reference to argc, so the number has to outlive it. The 1 lets Qt
    // see just argv[0] and not the file name behind it.
    QGuiApplication app(*new int(1), argv);
    KELFABPAINTLIB image;
    QImage picture(300, 200, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    image.CREATEFROMHANDLE(picture);
    // SIGKILL can't be caught: no destructor runs and no temporary file is tidied up, as in a real
    // kill.
    kv::links::saveStepHook() = [](const char* at) {
        if (std::strcmp(at, "scan written") == 0) std::raise(SIGKILL);
    };
    // Reached only if the step was not hit. Both codes are normal exits, which the parent, waiting
    // for a crash, reports as failures.
    return kv::links::writeScannedImage(image, QString::fromLocal8Bit(argv[1])) ? 0 : 4;
}
// Registered during static initialisation, so the test program can be started again with
// --kv-child and this name.
const kvtest::ChildCommand saver("save-scan-and-die", saveAndDie);

TEST_F(ImageScanTest, KillDuringTheSaveLeavesNoFileUnderTheName) {
    for (const char* name : {"fresh.jpg", "fresh.tif", "existing.png"}) {
        const QString file = scans() + u'/' + QLatin1String(name);
        const bool existing = QLatin1String(name).startsWith(u"existing");
        if (existing) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The block closes the file, so "before" is on disk when the child starts.
            f.write("before");
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--kv-child"), QStringLiteral("save-scan-and-die"), file});
        ASSERT_TRUE(child.waitForFinished(30000));
        // A normal exit would mean the hook was never reached and the file checks below prove
        // nothing about a kill.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << name;
        // Asks for more than the six bytes of "before", so a longer file would be noticed too.
        if (existing) EXPECT_EQ(head(file, 100), QByteArray("before"));
        else EXPECT_FALSE(QFileInfo::exists(file)) << name;
    }
}

// Two programs writing the stored source at once, each with a key of its own: every key whole.
int writeSource(int, char** argv) {
    // Each process has its own object; they share nothing but the file on disk.
    winlib::IniFile ini(QString::fromLocal8Bit(argv[1]));
    const QString mine = QString::fromLocal8Bit(argv[2]);
    for (int i = 0; i < 150; ++i) {
        if (!ini.writeString(kv::ini::kScanner, kv::ini::kSource, mine)) return 3;
        // The last character names the writer's key: "test:0" counts in Writer_0 and "test:1" in
        // Writer_1, while both fight over the source key.
        if (!ini.writeString(kv::ini::kScanner, QStringLiteral("Writer_") + mine.right(1), QString::number(i)))
            return 3;
    }
    return 0;
}
const kvtest::ChildCommand sourceWriter("write-scanner-source", writeSource);

TEST_F(ImageScanTest, TwoProgramsWritingTheSourceAtOnce) {
    const QString path = ini().path();
    std::vector<std::unique_ptr<QProcess>> children;
    // Both children are started before either is waited for, so that their writes overlap.
    for (const char* source : {"test:0", "test:1"}) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--kv-child"), QStringLiteral("write-scanner-source"), path, QLatin1String(source)});
    }
    for (auto& c : children) {
        ASSERT_TRUE(c->waitForFinished(60000));
        EXPECT_EQ(c->exitCode(), 0);
    }
    winlib::IniFile check(path);
    const QString source = check.profileString(kv::ini::kScanner, kv::ini::kSource).value_or(QString());
    // Which process wrote last is open, so either name will do, but a mixture of the two or an
    // empty value will not.
    EXPECT_TRUE(source == u"test:0" || source == u"test:1") << source.toStdString();
    // The loop runs from 0 to 149. A lower number would mean that one process wrote the file back
    // from an old copy and lost the other's last update.
    EXPECT_EQ(check.profileString(kv::ini::kScanner, QStringLiteral("Writer_0")), QStringLiteral("149"));
    EXPECT_EQ(check.profileString(kv::ini::kScanner, QStringLiteral("Writer_1")), QStringLiteral("149"));
}

}  // namespace
}  // namespace linkstest
