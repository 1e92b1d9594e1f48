// The image link editor's EXIF window against the exiv2 tool: per group the rows are the tool's
// -Pn, -Pl and -Pt lines for the same keys in its order (Main at most ten places, blank values
// left out); the window's caption, columns and icons; three group rows when there is nothing to
// list (a PNG or BMP, a scan, no image, a missing file, a damaged EXIF block).
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <ostream>

#include "links/exifwindow.h"
#include "links/newimagerecordwin.h"
#include "tests/links/linkeditors_fixture.h"
#include "tests/support/exiv2tool.h"
#include "ui/dialogunits.h"
#include "ui/iconbuttons.h"
#include "ui/kelfabpaintlib.h"

namespace linkstest {
namespace {

struct Row {
    QString item, value, desc;
    bool icon = false;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << '{' << r.item.toStdString() << " | " << r.value.toStdString() << " | " << r.desc.toStdString()
        << (r.icon ? " | icon}" : "}");
}

Row groupRow(const char* name) { return {QString::fromLatin1(name), {}, {}, true}; }
bool blank(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' '; });
}

// What the window must list for the tool's tags: the groups in order, Main's first ten places,
// every place of the others, each without blank values.
std::vector<Row> expectedRows(const std::vector<kvtest::ToolTag>& tool) {
    std::vector<Row> rows;
    const struct {
        const char* name;
        const char* prefix;
        std::size_t places;
    } groups[] = {{"Main", "Exif.Image.", 10}, {"EXIF", "Exif.Photo.", 1000}, {"MakerNote", "Exif.Canon", 1000}};
    for (const auto& g : groups) {
        rows.push_back(groupRow(g.name));
        const auto tags = kvtest::toolGroup(tool, QString::fromLatin1(g.prefix));
        for (std::size_t i = 0; i < tags.size() && i < g.places; ++i)
            if (!blank(tags[i].value)) rows.push_back({tags[i].name, tags[i].value, tags[i].label, false});
    }
    return rows;
}

const std::vector<Row> kGroupsOnly = {groupRow("Main"), groupRow("EXIF"), groupRow("MakerNote")};

class ExifWindowTest : public LinkEditorTest {
protected:
    QString camera;

    void SetUp() override {
        LinkEditorTest::SetUp();
        QDir().mkpath(folder.file(QStringLiteral("Pics")));
        camera = folder.file(QStringLiteral("Pics/camera.jpg"));
        const QString error = kvtest::writeCameraJpeg(camera);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // The picture of the file in Pics shown in the editor's preview.
    static void showFile(NEWIMAGERECORDWIN& w, const char* name) {
        w.ODCSLEIMPATH->setText(QStringLiteral("..\\PICS\\"));
        w.ODCSLEIMNAME->setText(QString::fromLatin1(name));
        w.REFRESHPREVIEW2();
    }
    // Presses the EXIF button; the rows of the window it opened (inspect sees the window too).
    std::vector<Row> pressExif(NEWIMAGERECORDWIN& w, const std::function<void(EXIFWINDOW&)>& inspect = {}) {
        std::vector<Row> rows;
        script.onDialog([&](QDialog& d) {
            auto* x = qobject_cast<EXIFWINDOW*>(&d);
            EXPECT_TRUE(x);
            if (!x) return int(QDialog::Rejected);
            const QTableWidget* list = x->ODCEXIFLISTVIEW;
            for (int r = 0; r < list->rowCount(); ++r) {
                const auto text = [&](int c) { return list->item(r, c) ? list->item(r, c)->text() : QString(); };
                rows.push_back({text(0), text(1), text(2), list->item(r, 0) && !list->item(r, 0)->icon().isNull()});
            }
            if (inspect) inspect(*x);
            return int(QDialog::Rejected);
        });
        w.OCCPBEXIFWINDOW->click();
        EXPECT_EQ(script.pendingAnswers(), 0u);
        return rows;
    }
};

TEST_F(ExifWindowTest, CameraPictureRowsEqualTheTool) {
    QString error;
    const auto tool = kvtest::exiv2Tags(camera, &error);
    ASSERT_TRUE(tool) << error.toStdString();
    // The fixture reaches the limits: more than ten places in Main, blanks inside Main and EXIF.
    ASSERT_GT(kvtest::toolGroup(*tool, "Exif.Image.").size(), 10u);
    const std::vector<Row> expected = expectedRows(*tool);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const Row& r) { return r.item == u"Software"; }), 0);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const Row& r) { return r.item == u"LensModel"; }), 1);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const Row& r) { return r.item == u"OwnerName"; }), 1);

    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, nullptr);
    w.show();
    showFile(w, "camera.jpg");
    ASSERT_TRUE(w.OIMAGE() && w.OIMAGE()->ISVALID());
    const std::vector<Row> rows = pressExif(w);
    EXPECT_EQ(rows, expected);
    // Built anew on a second press, the same; the last group code stays set on the picture.
    EXPECT_EQ(pressExif(w), rows);
    EXPECT_EQ(w.OIMAGE()->EXIFMODEL(), 4);
    ASSERT_EQ(script.dialogs().size(), 2u);
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("EXIFWINDOW"));
    EXPECT_EQ(script.dialogs()[0].title, QStringLiteral("EXIF INFO"));
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_TRUE(w.isVisible());
}

// Caption, the list's columns and look, the icon on group rows only, Close ends it.
TEST_F(ExifWindowTest, WindowLayoutAndClose) {
    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, nullptr);
    w.show();
    showFile(w, "camera.jpg");
    bool inspected = false;
    pressExif(w, [&](EXIFWINDOW& x) {
        inspected = true;
        EXPECT_TRUE(x.isModal());
        EXPECT_EQ(x.windowTitle(), QStringLiteral("EXIF INFO"));
        EXPECT_EQ(x.owner(), &w);
        QTableWidget* list = x.ODCEXIFLISTVIEW;
        EXPECT_EQ(list->objectName(), QStringLiteral("EXIFLISTVIEW"));
        EXPECT_FALSE(list->accessibleName().isEmpty());
        ASSERT_EQ(list->columnCount(), 3);
        const ui::DialogUnits units(list->font());
        const std::pair<const char*, int> columns[] = {{"Item", 15}, {"Value", 20}, {"Description", 20}};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(list->horizontalHeaderItem(c)->text(), QString::fromLatin1(columns[c].first));
            EXPECT_EQ(list->columnWidth(c), columns[c].second * units.baseWidth());
        }
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_TRUE(list->showGrid());
        EXPECT_FALSE(list->isSortingEnabled());
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        ASSERT_EQ(x.smallImages.size(), 1);
        EXPECT_EQ(x.smallImages[0].availableSizes().value(0, QSize(16, 16)), QSize(16, 16));
        EXPECT_EQ(x.OCCENDDIALOG->text(), QStringLiteral("Close"));
        EXPECT_EQ(x.OCCENDDIALOG->objectName(), QStringLiteral("ENDDIALOG"));
        QSignalSpy finished(&x, &QDialog::finished);
        x.OCCENDDIALOG->click();
        EXPECT_EQ(finished.count(), 1);
    });
    EXPECT_TRUE(inspected);
}

// Nothing to list: the three group rows, never a crash.
TEST_F(ExifWindowTest, GroupRowsOnlyWithoutTags) {
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(folder.file(QStringLiteral("Pics/p.png")), "PNG"));
    ASSERT_TRUE(small.save(folder.file(QStringLiteral("Pics/b.bmp")), "BMP"));
    // The EXIF block's first directory pointed far past its end.
    QByteArray bytes = folder.read(QStringLiteral("Pics/camera.jpg"));
    const qsizetype tiff = bytes.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    ASSERT_GT(tiff, 6);
    bytes.replace(tiff + 4, 4, QByteArray("\xf0\xff\xff\xff", 4));
    folder.write(QStringLiteral("Pics/damaged.jpg"), bytes);

    const std::vector<std::pair<const char*, std::function<void(NEWIMAGERECORDWIN&)>>> cases = {
        {"no image", [](NEWIMAGERECORDWIN&) {}},
        {"png", [](NEWIMAGERECORDWIN& w) { showFile(w, "p.png"); }},
        {"bmp", [](NEWIMAGERECORDWIN& w) { showFile(w, "b.bmp"); }},
        {"missing", [](NEWIMAGERECORDWIN& w) { showFile(w, "gone.jpg"); }},
        {"damaged", [](NEWIMAGERECORDWIN& w) { showFile(w, "damaged.jpg"); }},
        // A scan replaces the picture: the file's tags go with it.
        {"scan",
         [](NEWIMAGERECORDWIN& w) {
             showFile(w, "camera.jpg");
             w.OIMAGE()->CREATEFROMHANDLE(QImage(40, 30, QImage::Format_RGB32));
         }},
    };
    for (const auto& [name, prepare] : cases) {
        SCOPED_TRACE(name);
        page.isNew = true;
        NEWIMAGERECORDWIN w(&page, nullptr, nullptr);
        w.show();
        prepare(w);
        EXPECT_EQ(pressExif(w), kGroupsOnly);
    }
    EXPECT_TRUE(script.boxes().empty());
}

// The keys, shown for real (again under Xvfb): the list has the first focus and moves by arrows,
// Tab reaches Close and comes back, Escape or Space on Close ends the window.
TEST_F(ExifWindowTest, ExifWindowKeys) {
    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, nullptr);
    w.show();
    showFile(w, "camera.jpg");
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Space on Close");
        bool ended = false;
        script.onDialog([&](QDialog& d) {
            auto& x = static_cast<EXIFWINDOW&>(d);
            QSignalSpy finished(&x, &QDialog::finished);
            x.show();
            x.activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return x.focusWidget() == x.ODCEXIFLISTVIEW; }, 3000));
            QTest::keyClick(x.ODCEXIFLISTVIEW, Qt::Key_Down);
            EXPECT_EQ(x.ODCEXIFLISTVIEW->currentRow(), 1);
            EXPECT_EQ(x.ODCEXIFLISTVIEW->selectionModel()->selectedRows().size(), 1);
            QTest::keyClick(x.ODCEXIFLISTVIEW, Qt::Key_Tab);
            EXPECT_EQ(x.focusWidget(), x.OCCENDDIALOG);
            if (escape) {
                QTest::keyClick(x.OCCENDDIALOG, Qt::Key_Tab);
                EXPECT_EQ(x.focusWidget(), x.ODCEXIFLISTVIEW);
                QTest::keyClick(x.ODCEXIFLISTVIEW, Qt::Key_Escape);
            } else {
                QTest::keyClick(x.OCCENDDIALOG, Qt::Key_Space);
            }
            ended = finished.count() == 1 && !x.isVisible();
            return winlib::ModalScript::kUseDialogResult;
        });
        w.OCCPBEXIFWINDOW->click();
        EXPECT_TRUE(ended);
    }
}

}  // namespace
}  // namespace linkstest
