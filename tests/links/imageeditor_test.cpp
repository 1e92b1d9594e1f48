// The image link editor: its controls, both modes, the preview, the size kept, the close guard,
// the fields from a browsed picture and its EXIF tags (tagged by the exiv2 tool), the checks of a
// save and copy-and-link, down to a second process killed at each step of it.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDirIterator>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

#include "common/settings.h"
#include "common/texts.h"
#include "image/exiftags.h"
#include "links/linkeditors.h"
#include "links/linkrecord.h"
#include "tests/links/linkeditors_fixture.h"
#include "ui/datesle.h"
#include "ui/fabpaintlibctrl.h"
#include "ui/iconpushbutton.h"
#include "ui/kelfabpaintlib.h"
#include "ui/kellookupsle.h"
#include "ui/kelsinglelineedit.h"
#include "ui/sessionguard.h"

namespace linkstest {
namespace {

// Expected texts are looked up by number, so the tests compare with the language loaded and don't
// repeat its wording.
QString text(int n) { return KELTXT(n); }

// The helpers prepare files and the table before an editor is built: makePicture and tag make the
// picture, pointLinkAt makes record 1 refer to it. A data server opened earlier has to be moved to
// the record again afterwards, as the test for missing files does with GOTOP.
class ImageEditorTest : public LinkEditorTest {
protected:
    // A small JPEG in the program folder; its full name.
    QString makePicture(const QString& name, QSize size = {64, 48}) {
        const QString path = folder.file(name);
        // The name may contain folders, such as "Pics/Big.jpg"; they are created here.
        QDir().mkpath(QFileInfo(path).path());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(picture.save(path, "JPG"));
        return path;
    }
    // The exiv2 tool sets the tags ("Exif.Image.Model", "Ascii CaveCam").
    static void tag(const QString& path, const std::vector<std::pair<const char*, const char*>>& tags) {
        QStringList args;
        // Each tag becomes one argument, for example "-Mset Exif.Image.Model Ascii CaveCam"; the
        // process is started without a shell, so its blanks need no quoting.
        for (const auto& [key, value] : tags) args << QStringLiteral("-Mset %1 %2").arg(key, value);
        args << path;
        QProcess p;
        p.start(QStringLiteral("exiv2"), args);
        // ASSERT leaves this helper only; the calling test goes on, with the failure recorded.
        ASSERT_TRUE(p.waitForFinished(30000)) << "the exiv2 tool is needed (Debian package exiv2)";
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // The first image link of cave 1 pointed at the file.
    static void pointLinkAt(const char* folderText, const char* name, const char* categ = "TP") {
        // A second, shared handle on the table, apart from the server the editor works with.
        xb::Table t("CAVEIMAG", {xb::OpenMode::Shared});
        t.goTo(1);
        // The record has to be locked before its fields are changed; commit then writes it out
        // while the lock is still held.
        ASSERT_TRUE(t.rlock());
        t.putString("IMPATH", folderText);
        t.putString("IMNAME", name);
        t.putString("IMCATEG", categ);
        // Author, description and date are fixed here, and tests compare with them: "Ann",
        // "Entrance" and 18 July 2004.
        t.putString("IMAUTHOR", "Ann");
        t.putString("IMDESCR", "Entrance");
        t.putDate("IMDATE", xb::julianFromYmd(2004, 7, 18));
        t.commit();
        t.unlock();
    }
};

TEST_F(ImageEditorTest, ControlsTextsAndTips) {
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    EXPECT_EQ(w.windowTitle(), text(1145));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.objectName(), QStringLiteral("NEWIMAGERECORDWIN"));
    EXPECT_EQ(w.ODCRBGCATEGORIE->title(), text(1138));
    EXPECT_EQ(w.OCCRBCATPHOTO->text(), text(1139));
    EXPECT_EQ(w.OCCRBCATTOPO->text(), text(1140));
    EXPECT_EQ(w.OCCRBCATDIVERS->text(), text(1141));
    // Zero for a caption or tip leaves that check out. The EXIF button uses it for both, and its
    // tip is compared as a literal after the loop.
    struct Button {
        QPushButton* b;
        const char* name;
        int caption, tip;  // 0: none
    };
    for (const Button& b : {Button{w.OCCPBCHERCHER, "PBCHERCHER", 1339, 1133},
                            {w.OCCPBSCAN, "PBSCAN", 1340, 1341},
                            {w.OCCPBSELECTSOURCE, "PBSELECTSOURCE", 1342, 1343},
                            {w.OCCPBBESTEMMING, "PBBESTEMMING", 1272, 1273},
                            {w.OCCPBEXIFWINDOW, "PBEXIFWINDOW", 0, 0},
                            {w.OCCPRINTERSETUP, "PRINTERSETUP", 1147, 1148},
                            {w.OCCIMAGEPRINT, "IMAGEPRINT", 1149, 1150},
                            {w.OCCPBEXTVIEW, "PBEXTVIEW", 1114, 1119},
                            {w.OCCPBSAVE, "PBSAVE", 1008, 1008},
                            {w.OCCENDWINDOW, "ENDWINDOW", 1005, 1020}}) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.b->objectName(), QString::fromLatin1(b.name));
        if (b.caption) {
            EXPECT_EQ(b.b->text(), text(b.caption));
        }
        if (b.tip) {
            EXPECT_EQ(b.b->toolTip(), text(b.tip));
        }
    }
    EXPECT_EQ(w.OCCPBEXIFWINDOW->toolTip(), QStringLiteral("EXIF-Info"));
    // The default button is the one Enter presses, so Enter saves.
    EXPECT_TRUE(w.OCCPBSAVE->isDefault());
    EXPECT_EQ(w.ODCCHBSAVECOPY->text(), text(1501));
    EXPECT_EQ(w.ODCSLESAVECOPYPATH->toolTip(), text(1502));
    EXPECT_EQ(w.ODCCHBFITTOWINDOW->text(), text(1146));
    EXPECT_EQ(w.ODCZOOMGROUP->title(), QStringLiteral("Zoom Factor :"));
    EXPECT_EQ(w.OCCPBZOOMPLUS->text(), QStringLiteral("+"));
    EXPECT_EQ(w.OCCPBZOOMLESS->text(), QStringLiteral("-"));
    for (auto [l, n] : {std::pair{w.ODCFIXEDTEXT3, 1127},
                        {w.ODCFIXEDTEXT4, 1128},
                        {w.ODCFIXEDTEXT6, 1129},
                        {w.ODCFIXEDTEXT2, 1130},
                        {w.ODCFIXEDTEXT5, 1126}})
        EXPECT_EQ(l->text(), text(n));
    // The edits are of different classes, so the pair names their common base QWidget.
    for (auto [e, n] : {std::pair<QWidget*, int>{w.ODCSLEIMPATH, 1132},
                        {w.ODCSLEIMNAME, 1134},
                        {w.ODCSLEIMAUTHOR, 1135},
                        {w.ODCSLEIMDESCR, 1136},
                        {w.ODCSLEIMDATE, 1131}})
        EXPECT_EQ(e->toolTip(), text(n));
    EXPECT_EQ(w.ODCSLEIMAUTHOR->objectName(), QStringLiteral("SLEIMAUTHOR"));
    // The input history is filed under the window's name and the control's name; the test of a
    // refused write reads it with the same two.
    EXPECT_EQ(w.ODCSLEIMAUTHOR->historyWindow(), QStringLiteral("NEWIMAGERECORDWIN"));
    // Folder and name may together reach 354 characters through these limits, more than the 256
    // that a save accepts, so PBSAVE has to check the sum itself.
    EXPECT_EQ(w.ODCSLEIMPATH->maxLength(), 254);
    EXPECT_EQ(w.ODCSLEIMNAME->maxLength(), 100);
    // Print without a picture does nothing. (Acquire and Select Source: imageeditor_scan_test.cpp.)
    w.OCCIMAGEPRINT->click();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_TRUE(script.dialogs().empty());
    EXPECT_TRUE(w.isVisible());
}

// A new link: "Picture (PH)", today, empty texts, no icon, no preview, copy off; closing asks
// nothing.
TEST_F(ImageEditorTest, NewLinkOpensEmpty) {
    auto srv = openServer<CAVEIMAGSRV>();
    // Set before the editor is built, so that it opens as a new link and not on the current
    // record.
    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    EXPECT_TRUE(w.OCCRBCATPHOTO->isChecked());
    EXPECT_EQ(w.ODCSLEIMDATE->VALUE(), QDate::currentDate());
    // The casts bring the derived edit classes to one pointer type, which the list needs.
    for (QLineEdit* e : {w.ODCSLEIMPATH, w.ODCSLEIMNAME, static_cast<QLineEdit*>(w.ODCSLEIMAUTHOR),
                         static_cast<QLineEdit*>(w.ODCSLEIMDESCR), w.ODCSLESAVECOPYPATH})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(w.ODCFI_FILETYPE->pixmap().isNull());
    EXPECT_FALSE(w.ODCVIEWERCC->ISVALID());
    EXPECT_TRUE(w.ODCFTMESSAGE->text().isEmpty());
    EXPECT_TRUE(w.ODCCHBFITTOWINDOW->isChecked());
    // Zooming by hand is off while the picture is fitted to the window.
    EXPECT_FALSE(w.OCCPBZOOMPLUS->isEnabled());
    EXPECT_FALSE(w.ODCCHBSAVECOPY->isChecked());
    // The Destination button and the folder edit depend on the copy switch, which starts
    // unchecked.
    EXPECT_FALSE(w.OCCPBBESTEMMING->isEnabled());
    EXPECT_FALSE(w.ODCSLESAVECOPYPATH->isEnabled());
    w.ENDWINDOW();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(script.boxes().empty());
}

// An existing link: its fields, its category, its file's icon and preview; a missing file gives a
// red 4051 and no picture, and Save still stores the link after the warning 4058.
TEST_F(ImageEditorTest, ExistingLinkWithPreviewOrMissingFile) {
    makePicture(QStringLiteral("Pics/Big.jpg"), {800, 600});
    // The folder is stored in upper case although it is Pics on disk, so finding the picture
    // depends on a search that ignores case.
    pointLinkAt("..\\PICS\\", "Big.jpg");
    auto srv = openServer<CAVEIMAGSRV>();
    {
        // The block destroys this editor before the record is changed and new ones are opened on
        // the same server.
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        // pointLinkAt stores "TP" unless told otherwise, and that is the Topo button.
        EXPECT_TRUE(w.OCCRBCATTOPO->isChecked());
        EXPECT_EQ(w.ODCSLEIMPATH->text(), QStringLiteral("..\\PICS\\"));
        EXPECT_EQ(w.ODCSLEIMNAME->text(), QStringLiteral("Big.jpg"));
        EXPECT_EQ(w.ODCSLEIMAUTHOR->text(), QStringLiteral("Ann"));
        EXPECT_EQ(w.ODCSLEIMDESCR->text(), QStringLiteral("Entrance"));
        EXPECT_EQ(w.ODCSLEIMDATE->VALUE(), QDate(2004, 7, 18));
        ASSERT_TRUE(w.OIMAGE());
        // The image keeps its full size; the scaling to the preview happens in the viewer, checked
        // below.
        EXPECT_EQ(w.OIMAGE()->SIZE(), QSize(800, 600));
        // Fitted: never larger than the preview.
        EXPECT_TRUE(w.ODCVIEWERCC->ISVALID());
        EXPECT_TRUE(w.ODCVIEWERCC->viewport()->rect().contains(w.ODCVIEWERCC->pictureRect()));
        EXPECT_TRUE(w.ODCFTMESSAGE->text().isEmpty());
        EXPECT_TRUE(script.boxes().empty());
    }
    // Missing, a folder of that name, a FIFO: no picture, the message in red, never a blocked read.
    QDir().mkpath(folder.file(QStringLiteral("Pics/dir.jpg")));
    const QByteArray fifo = QFile::encodeName(folder.file(QStringLiteral("Pics/fifo.jpg")));
    // Opening a FIFO for reading blocks until someone writes to it, and nobody does here: a plain
    // open in the editor would hang the test.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {QString::fromLocal8Bit(fifo)}), 0);
    for (const char* name : {"gone.jpg", "dir.jpg", "fifo.jpg"}) {
        SCOPED_TRACE(name);
        script.clear();
        // "XX" belongs to none of the three category buttons, so none may be checked.
        pointLinkAt("..\\PICS\\", name, "XX");
        // The server was opened before the table was changed through another handle; going to the
        // top makes it stand on the record again.
        srv->GOTOP();
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        EXPECT_FALSE(w.OCCRBCATPHOTO->isChecked() || w.OCCRBCATTOPO->isChecked() || w.OCCRBCATDIVERS->isChecked());
        EXPECT_EQ(w.ODCFTMESSAGE->text(), text(4051));
        EXPECT_TRUE(w.ODCFTMESSAGE->styleSheet().contains(QStringLiteral("255, 0, 0")));
        EXPECT_FALSE(w.ODCVIEWERCC->ISVALID());
        // The warning does not stop the save: the window closes and the record is stored for all
        // three names.
        w.PBSAVE();
        // A FIFO is there, so the link counts as valid; its picture is never read.
        EXPECT_EQ(boxTexts(),
                  std::string(name) == "fifo.jpg" ? std::vector<QString>{} : std::vector<QString>{text(4058)});
        EXPECT_FALSE(w.isVisible());
        // With none selected the category keeps its value.
        EXPECT_EQ(records("CAVEIMAG").at(0).at("IMCATEG"), "XX");
        EXPECT_EQ(records("CAVEIMAG").at(0).at("IMNAME"), name);
    }
}

// The close guard: what counts as a change, the question, No keeps the dialog, Yes closes it; the
// end of the session asks the same.
TEST_F(ImageEditorTest, CloseGuardAsksOnlyForCompared) {
    pointLinkAt("..\\", "x.jpg");
    auto srv = openServer<CAVEIMAGSRV>();
    struct Case {
        const char* what;
        std::function<void(NEWIMAGERECORDWIN&)> change;
        bool asks;
    };
    // The guard compares trimmed texts and the date. The category and the copy switch are left
    // out, so clicking them closes without a question, and " x.jpg " counts as the same name as
    // "x.jpg".
    const Case cases[] = {
        {"nothing", [](NEWIMAGERECORDWIN&) {}, false},
        {"category", [](NEWIMAGERECORDWIN& w) { w.OCCRBCATDIVERS->click(); }, false},
        {"copy switch", [](NEWIMAGERECORDWIN& w) { w.ODCCHBSAVECOPY->click(); }, false},
        {"blanks around the name", [](NEWIMAGERECORDWIN& w) { w.ODCSLEIMNAME->setText(" x.jpg "); }, false},
        {"name", [](NEWIMAGERECORDWIN& w) { w.ODCSLEIMNAME->setText("y.jpg"); }, true},
        {"folder", [](NEWIMAGERECORDWIN& w) { w.ODCSLEIMPATH->setText("..\\B\\"); }, true},
        {"date", [](NEWIMAGERECORDWIN& w) { w.ODCSLEIMDATE->setVALUE(QDate(2004, 7, 19)); }, true},
        {"author", [](NEWIMAGERECORDWIN& w) { w.ODCSLEIMAUTHOR->setText("Bo"); }, true},
        {"description", [](NEWIMAGERECORDWIN& w) { w.ODCSLEIMDESCR->setText("Other"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No comes first and then Yes, each with a new editor, because the edit has to be made
        // afresh for each answer.
        for (int answer : {winlib::BoxNo, winlib::BoxYes}) {
            script.clear();
            NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
            w.show();
            c.change(w);
            script.answer(answer);
            w.ENDWINDOW();
            ASSERT_EQ(script.boxes().size(), c.asks ? 1u : 0u);
            if (c.asks) {
                EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Attention"));
                EXPECT_EQ(script.boxes()[0].request.text, text(1346));
                // No is the default, so pressing Enter by accident keeps the input.
                EXPECT_EQ(script.boxes()[0].request.defaultButton, int(winlib::BoxNo));
            }
            // The window stays only if the question was asked and answered with No.
            EXPECT_EQ(w.isVisible(), c.asks && answer == winlib::BoxNo);
            // Without a question the answer has no effect, so one round is enough.
            if (!c.asks) break;
        }
    }
    // The end of the session: asked, No refuses it; without a chance to ask, changes refuse it.
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // The argument tells whether the user may be asked. Nothing has changed yet, so the session
    // may end without a box.
    EXPECT_TRUE(w.sessionMayEnd(true));
    w.ODCSLEIMDESCR->setText(QStringLiteral("changed"));
    script.clear();
    script.answer(winlib::BoxNo);
    EXPECT_FALSE(w.sessionMayEnd(true));
    // Changes are refused straight away when asking isn't possible, without a box. That is why the
    // count below is 2, one for the No before and one for the Yes after.
    EXPECT_FALSE(w.sessionMayEnd(false));
    script.answer(winlib::BoxYes);
    EXPECT_TRUE(w.sessionMayEnd(true));
    EXPECT_EQ(script.boxes().size(), 2u);
    // The main window reaches the same guard through the session guards, a hidden dialog not.
    w.ODCSLEIMDESCR->setText(QStringLiteral("changed again"));
    script.answer(winlib::BoxNo);
    EXPECT_FALSE(ui::sessionGuardsAllow(true));
    ASSERT_EQ(script.boxes().size(), 3u);
    EXPECT_EQ(script.boxes()[2].request.text, text(1346));
    w.hide();
    // The edit is still unsaved, but a hidden editor does not take part, so no box is added.
    EXPECT_TRUE(ui::sessionGuardsAllow(true));
    w.show();
    script.answer(winlib::BoxYes);
    EXPECT_TRUE(ui::sessionGuardsAllow(true));
    EXPECT_EQ(script.boxes().size(), 4u);
    // Said Yes once: the close that follows does not ask again.
    w.ENDWINDOW();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(script.boxes().size(), 4u);
    // Yes throws the edits away: the table still has the description it started with.
    EXPECT_EQ(records("CAVEIMAG").at(0).at("IMDESCR"), "Entrance");
}

// The size kept under the window's name, restored at the next opening.
TEST_F(ImageEditorTest, SizeIsKept) {
    auto srv = openServer<CAVEIMAGSRV>();
    QSize opened;
    {
        // The block makes sure the first window is closed and gone before the second one reads the
        // stored size.
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        // Taken after show(), so it is the size the window has without a stored one.
        opened = w.size();
        w.resize(opened + QSize(120, 80));
        w.ENDWINDOW();
    }
    // The key ends in the window's name. The width alone is looked up here; the height is covered
    // by the comparison of the whole size below.
    EXPECT_FALSE(
        ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_NEWIMAGERECORDWIN")).isEmpty());
    NEWIMAGERECORDWIN again(&page, nullptr, srv.get());
    again.show();
    EXPECT_EQ(again.size(), opened + QSize(120, 80));
    // The larger size restored must not become the minimum, or the window could never be made
    // smaller again.
    EXPECT_EQ(again.minimumSize(), opened);
}

// A browse fills name, folder (relative, upper-cased), today, the icon and the preview, then the
// EXIF tags as the table gives them, appended to what the edits hold.
TEST_F(ImageEditorTest, BrowseFillsFieldsFromExif) {
    // Three pictures for three paths: one without tags; one with model, comment and date; one with
    // description, artist and a date that can't be read.
    const QString plain = makePicture(QStringLiteral("Pics/plain.jpg"));
    const QString camera = makePicture(QStringLiteral("Pics/camera.jpg"));
    tag(camera, {{"Exif.Image.Model", "Ascii CaveCam"},
                 {"Exif.Photo.UserComment", "charset=Ascii Wet day"},
                 {"Exif.Photo.DateTimeOriginal", "Ascii 2004:07:18 10:22:31"}});
    const QString full = makePicture(QStringLiteral("Pics/full.jpg"));
    tag(full, {{"Exif.Image.ImageDescription", "Ascii Big hall"},
               {"Exif.Image.Artist", "Ascii Ann Smith"},
               {"Exif.Photo.DateTimeOriginal", "Ascii not a date"}});
    auto srv = openServer<CAVEIMAGSRV>();
    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    // Another category than the picture one, an old date and a typed description, so that each
    // change made by the browse can be told from what was there before.
    w.OCCRBCATDIVERS->click();
    w.ODCSLEIMDESCR->setText(QStringLiteral("Typed"));
    w.ODCSLEIMDATE->setVALUE(QDate(2001, 1, 1));
    // The twelve filters, the first one chosen.
    QStringList filters;
    QString selected;
    script.onDialog([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        filters = chooser.nameFilters();
        selected = chooser.selectedNameFilter();
        chooser.selectFile(plain);
        return int(QDialog::Accepted);
    });
    w.PBCHERCHER();
    ASSERT_EQ(filters.size(), 12);
    EXPECT_EQ(filters[0],
              QStringLiteral("All Pictures (*.bmp *.jpg *.jpeg *.pcx *.tga *.tif *.tiff *.png *.pct *.dib)"));
    EXPECT_EQ(filters[1], QStringLiteral("All files (*)"));
    EXPECT_EQ(filters[11], QStringLiteral("DIB - OS/2 or Windows DIB (*.dib)"));
    EXPECT_EQ(selected, filters[0]);
    // Even without tags the name, the folder and today's date are filled in, and the 2001 date is
    // replaced.
    EXPECT_EQ(w.ODCSLEIMNAME->text(), QStringLiteral("plain.jpg"));
    EXPECT_EQ(w.ODCSLEIMPATH->text(), QStringLiteral("..\\PICS\\"));
    EXPECT_EQ(w.ODCSLEIMDATE->VALUE(), QDate::currentDate());
    EXPECT_EQ(w.focusWidget(), w.ODCSLEIMAUTHOR);
    EXPECT_TRUE(w.ODCVIEWERCC->ISVALID());
    EXPECT_TRUE(w.OCCRBCATDIVERS->isChecked());  // no tags: nothing else changes
    EXPECT_EQ(w.ODCSLEIMDESCR->text(), QStringLiteral("Typed"));
    EXPECT_TRUE(w.changed());

    struct Step {
        QString file;
        const char *descr, *author;
        QDate date;
        bool photo;
    };
    // The steps run on one editor, so each result builds on the one before. The comment is
    // appended with " - " and the model with "-> ", which is why browsing camera.jpg twice doubles
    // both: "Typed - Wet day - Wet day". A description or artist tag replaces the whole text
    // instead, as full.jpg shows, and its unreadable date leaves today.
    const Step steps[] = {
        {camera, "Typed - Wet day", "-> CaveCam", QDate(2004, 7, 18), true},
        {camera, "Typed - Wet day - Wet day", "-> CaveCam-> CaveCam", QDate(2004, 7, 18), true},
        {full, "Big hall", "Ann Smith", QDate::currentDate(), true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file.toStdString() + " " + s.descr);
        // Queued before PBCHERCHER, which opens the dialog that this answers.
        chooseFile(s.file);
        w.PBCHERCHER();
        EXPECT_EQ(w.ODCSLEIMDESCR->text(), QString::fromLatin1(s.descr));
        EXPECT_EQ(w.ODCSLEIMAUTHOR->text(), QString::fromLatin1(s.author));
        EXPECT_EQ(w.ODCSLEIMDATE->VALUE(), s.date);
        EXPECT_EQ(w.OCCRBCATPHOTO->isChecked(), s.photo);
    }
    // The reader on its own: the comment without its charset, a file that is no picture, a FIFO.
    const image::ExifDefaults tags = image::readExifDefaults(camera);
    EXPECT_EQ(tags.userComment, QStringLiteral("Wet day"));
    EXPECT_EQ(tags.model, QStringLiteral("CaveCam"));
    EXPECT_EQ(tags.dateTimeOriginal, QStringLiteral("2004:07:18 10:22:31"));
    // Content that is no picture gives empty tags and no error.
    EXPECT_TRUE(image::readExifDefaults(makeFile(QStringLiteral("n.jpg"), "not a picture")).model.isEmpty());
    // Nobody writes to this FIFO, so the reader has to turn it away without opening it or the test
    // would hang.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {folder.file(QStringLiteral("f.jpg"))}), 0);
    EXPECT_TRUE(image::exifTag(folder.file(QStringLiteral("f.jpg")), QStringLiteral("Exif.Image.Model")).isEmpty());
    EXPECT_EQ(image::exifTag(full, QStringLiteral("Exif.Image.Artist")), QStringLiteral("Ann Smith"));
    // A malformed key gives an empty text, just like a tag that is absent.
    EXPECT_TRUE(image::exifTag(full, QStringLiteral("no such key")).isEmpty());
}

// The checks of a save and copy-and-link: which box, the focus, what is copied and stored.
TEST_F(ImageEditorTest, SaveChecksAndCopyAndLink) {
    const QString source = makePicture(QStringLiteral("Pics/cave.jpg"));
    QDir().mkpath(folder.file(QStringLiteral("Copies")));
    QDir().mkpath(folder.file(QStringLiteral("Temp/Mine")));
    const QString outside = QDir(folder.path()).filePath(QStringLiteral("../")) + QFileInfo(folder.path()).fileName() +
                            QStringLiteral("-out/");
    // Lengths at the limit: 199 letters and a separator make 200, 52 letters and ".jpg" make 56,
    // together 256, which still passes. The case with one more x has 257 and is refused with 4055.
    const QString f200 = QString(199, u'F') + u'\\', n56 = QString(52, u'n') + QStringLiteral(".jpg");
    struct Case {
        const char* what;
        QString folder, name;
        // No value leaves the copy switch off. An empty string is different: the switch is on but
        // no folder is set, which is refused with 4187.
        std::optional<QString> base;  // BaseImagesFolder, with the copy switch on
        int text;  // the refusing box; 0: stored
        const char* focus;  // "name", "path" or "copy"
        QString storedFolder;
        // Looked at for stored links only. A refused save may have warned before it was refused,
        // so there the last box is compared.
        bool warned = false;
        bool copied = false;
    };
    const Case cases[] = {
        {"plain", "..\\PICS\\", "cave.jpg", {}, 0, "", "..\\PICS\\"},
        {"typed folder gets its separator", "..\\PICS", "cave.jpg", {}, 0, "", "..\\PICS\\"},
        {"empty link stored after the warning", "", "", {}, 0, "", "", true},
        {"256 passes", f200, n56, {}, 0, "", f200, true},
        {"257 refused", f200, n56 + u'x', {}, 4055, "name", ""},
        {"name the tables cannot hold", "..\\PICS\\", QStringLiteral("\u0416.jpg"), {}, 4187, "name", ""},
        {"copy into a folder of the program", "..\\PICS\\", "cave.jpg", folder.file("Copies"), 0, "", "..\\COPIES\\",
         false, true},
        {"copy onto itself", "..\\PICS\\", "cave.jpg", folder.file("Pics"), 0, "", "..\\PICS\\"},
        {"copy onto itself, spelled otherwise", "..\\pics\\", "cave.jpg", folder.file("Pics"), 0, "", "..\\PICS\\"},
        {"copy folder empty", "..\\PICS\\", "cave.jpg", QString(), 4187, "copy", ""},
        {"copy folder missing", "..\\PICS\\", "cave.jpg", folder.file("Nowhere"), 4187, "copy", ""},
        {"copy folder under Temp", "..\\PICS\\", "cave.jpg", folder.file("Temp/Mine"), 4158, "copy", ""},
        {"copy folder the program folder", "..\\PICS\\", "cave.jpg", folder.path(), 4158, "copy", ""},
        {"copy of a missing file", "..\\PICS\\", "gone.jpg", folder.file("Copies"), 4070, "copy", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        // Takes away the copy of an earlier case, so a file found afterwards was made by this one.
        QFile::remove(folder.file(QStringLiteral("Copies/cave.jpg")));
        // Has to be stored before the switch is clicked, because the click takes the folder from
        // the settings.
        if (c.base) ini().writeString(kv::ini::kDefault, kv::ini::kBaseImagesFolder, *c.base);
        auto srv = openServer<CAVEIMAGSRV>();
        const std::size_t before = records("CAVEIMAG").size();
        page.isNew = true;
        NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
        w.show();
        w.ODCSLEIMPATH->setText(c.folder);
        w.ODCSLEIMNAME->setText(c.name);
        if (c.base) {
            // Checking the switch also enables the Destination button, which later gets the focus
            // when the copy folder is at fault.
            w.ODCCHBSAVECOPY->click();
            EXPECT_TRUE(w.OCCPBBESTEMMING->isEnabled());
        }
        w.PBSAVE();
        const auto texts = boxTexts();
        if (c.text) {
            ASSERT_FALSE(texts.empty());
            // For the missing file 4058 comes first as a warning and 4070 then refuses, so the
            // last box is the one that counts.
            EXPECT_EQ(texts.back(), text(c.text));
            QWidget* focus = QString(c.focus) == u"name"   ? static_cast<QWidget*>(w.ODCSLEIMNAME)
                             : QString(c.focus) == u"path" ? static_cast<QWidget*>(w.ODCSLEIMPATH)
                                                           : static_cast<QWidget*>(w.OCCPBBESTEMMING);
            EXPECT_EQ(w.focusWidget(), focus);
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(records("CAVEIMAG").size(), before);
            // The fields differ from the record, so closing asks; without a Yes the window would
            // stay open.
            script.answer(winlib::BoxYes);
            w.ENDWINDOW();
            continue;
        }
        EXPECT_EQ(texts.size(), c.warned ? 1u : 0u);
        EXPECT_FALSE(w.isVisible());
        const auto all = records("CAVEIMAG");
        // Appended rows come last, so back() is the new link.
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back().at("IMPATH"), c.storedFolder.toStdString());
        EXPECT_EQ(all.back().at("IMNAME"), c.name.toStdString());
        EXPECT_EQ(all.back().at("IMINTKEY"), "1");
        EXPECT_EQ(all.back().at("IMCATEG"), "PH");
        if (c.copied) {
            QFile a(source), b(folder.file(QStringLiteral("Copies/cave.jpg")));
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            // Compares every byte of source and copy, not just the length.
            EXPECT_EQ(a.readAll(), b.readAll());
        }
        ini().writeString(kv::ini::kDefault, kv::ini::kBaseImagesFolder, QString());
    }
    (void)outside;
}

// The copy folder from the switch and from Destination: the stored form, the program folder and
// Temp refused, unchecking empties it.
TEST_F(ImageEditorTest, CopyFolderFromSwitchAndDestination) {
    QDir().mkpath(folder.file(QStringLiteral("Copies/Sub")));
    ini().writeString(kv::ini::kDefault, kv::ini::kBaseImagesFolder, folder.file(QStringLiteral("Copies")));
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    w.ODCCHBSAVECOPY->click();
    EXPECT_EQ(w.ODCSLESAVECOPYPATH->text(), QStringLiteral("..\\COPIES\\"));
    // Queues the answer first and then presses the button; the handler holds its own copy of the
    // path.
    const auto destination = [&](const QString& chosen) {
        script.onDialog([chosen](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(chosen);
            return int(QDialog::Accepted);
        });
        w.PBBESTEMMING();
    };
    destination(folder.file(QStringLiteral("Copies/Sub")));
    // The title names the folder set at the moment of opening, not the one chosen in the dialog.
    EXPECT_EQ(script.dialogs().back().title, text(4253) + QStringLiteral("..\\COPIES\\"));
    EXPECT_EQ(w.ODCSLESAVECOPYPATH->text(), QStringLiteral("..\\COPIES\\SUB\\"));
    for (const QString& refused : {folder.path(), folder.file(QStringLiteral("Temp"))}) {
        script.clear();
        destination(refused);
        EXPECT_EQ(boxTexts(), std::vector<QString>{text(4158)});
        // A refused folder leaves the earlier choice in place and does not empty the edit.
        EXPECT_EQ(w.ODCSLESAVECOPYPATH->text(), QStringLiteral("..\\COPIES\\SUB\\"));
    }
    w.ODCCHBSAVECOPY->click();
    EXPECT_TRUE(w.ODCSLESAVECOPYPATH->text().isEmpty());
    EXPECT_FALSE(w.OCCPBBESTEMMING->isEnabled());
    w.ODCCHBSAVECOPY->click();
    // Checking the switch again goes back to the folder in the settings. The Sub folder chosen
    // through Destination was for the time the switch stayed on and is not kept there.
    EXPECT_EQ(w.ODCSLESAVECOPYPATH->text(), QStringLiteral("..\\COPIES\\"));
}

// A refused lock or a failed write keeps the dialog open with its input, under the close guard;
// a file copied before stays in the copy folder.
TEST_F(ImageEditorTest, RefusedWriteKeepsDialogUnderGuard) {
    makePicture(QStringLiteral("Pics/cave.jpg"));
    auto srv = openServer<CAVEIMAGSRV>();
    // A lock held through another handle on record 1, the record the editor has open, stands in
    // for a second user.
    xb::Table other("CAVEIMAG", {xb::OpenMode::Shared});
    other.goTo(1);
    ASSERT_TRUE(other.rlock());
    // The editor opens in spite of the lock; the conflict shows only when PBSAVE tries to write.
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    w.ODCSLEIMPATH->setText(QStringLiteral("..\\PICS\\"));
    w.ODCSLEIMNAME->setText(QStringLiteral("cave.jpg"));
    const auto before = records("CAVEIMAG");
    w.PBSAVE();
    EXPECT_EQ(boxTexts(), std::vector<QString>{QStringLiteral("Cannot lock this record")});
    EXPECT_TRUE(w.isVisible());
    // All rows are compared, so a partial write or an added row would be noticed as well.
    EXPECT_EQ(records("CAVEIMAG"), before);
    script.clear();
    // No keeps the window, and with it the input for the second try.
    script.answer(winlib::BoxNo);
    w.ENDWINDOW();
    EXPECT_EQ(boxTexts(), std::vector<QString>{text(1346)});
    EXPECT_TRUE(w.isVisible());
    other.unlock();
    script.clear();
    // The same editor saves the same input once the lock is gone; nothing is typed again.
    w.PBSAVE();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(records("CAVEIMAG").at(0).at("IMNAME"), "cave.jpg");
    // No author was typed, so even the successful save leaves the history of that edit empty.
    EXPECT_EQ(history("NEWIMAGERECORDWIN", "SLEIMAUTHOR"), std::vector<std::string>{});
}

// `--kv-child kv-copy-and-link PROGRAMFOLDER STEP`: the editor copies Pics/big.jpg into Copies/ and
// links the copy to cave 1, and the process kills itself at the step named ("copied", "appended",
// "written"; "none": not at all).
int copyAndLinkChild(int argc, char** argv) {
    // argv[1] is the program folder and argv[2] the step, so three entries are the least; 2 tells
    // a bad call from the codes at the end.
    if (argc < 3) return 2;
    // Qt picks its platform when the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept in a local that outlives the application, which refers to it. The value 1 keeps the
    // folder and the step out of Qt's argument parsing.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QString home = QString::fromLocal8Bit(argv[1]) + u'/';
    const std::string step = argv[2];
    // A new process has none of the fixture's state, so the paths are set again to the parent's
    // folder: the child then works on the same tables and the same INI file.
    MYAPP* a = kv::registerAppObject(std::make_unique<MYAPP>());
    a->GLOCPROGRAMDIR = home;
    a->GLOCTEMPDIR = home + QStringLiteral("Temp/");
    a->GLOCDBFFILESPATH = home + QStringLiteral("DBFFiles/");
    a->GLOOINIFILE = std::make_shared<winlib::IniFile>(home + QStringLiteral("Korvella.INI"));
    xb::settings().defaultFolder = QFile::encodeName(a->GLOCDBFFILESPATH).toStdString();
    kvtest::UsingLanguage english("KVEnglish.DLL");
    winlib::ModalScript script;
    // The hook is called with the name of each step reached. "none" equals no step, so the save
    // then runs to its end; on a match SIGKILL ends the process with no chance to tidy up or
    // flush.
    kv::links::saveStepHook() = [step](const char* at) {
        if (step == at) std::raise(SIGKILL);
    };
    CAVEIMAGSRV srv(QVariant(), QVariant(true));
    srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    FakePage page;
    page.isNew = true;
    NEWIMAGERECORDWIN w(&page, nullptr, &srv);
    w.show();
    w.ODCSLEIMPATH->setText(QStringLiteral("..\\PICS\\"));
    w.ODCSLEIMNAME->setText(QStringLiteral("big.jpg"));
    // This takes the copy folder from BaseImagesFolder, which the parent has to write before it
    // starts the child.
    w.ODCCHBSAVECOPY->click();
    w.PBSAVE();
    // The window closes after a successful save, so 0 means linked and 1 means refused.
    return w.isVisible() ? 1 : 0;
}
kvtest::ChildCommand copyAndLink("kv-copy-and-link", copyAndLinkChild);

// A kill at each step of copy-and-link: never a partial file under the target name, never a link
// to a file that is not there whole.
TEST_F(ImageEditorTest, KilledCopyAndLinkLeavesNoPartialFileOrLink) {
    // Large enough that the copy runs a while: a kill can land in it.
    QByteArray bytes(96 << 20, '\0');
    // Writes the block number into the first byte of each 4096-byte block, 24576 blocks in 96 MiB,
    // so the content isn't one run of zeros. The value starts over after 256 blocks.
    for (qsizetype i = 0; i < bytes.size(); i += 4096) bytes[i] = char(i / 4096);
    const QString source = folder.write(QStringLiteral("Pics/big.jpg"), bytes);
    QDir().mkpath(folder.file(QStringLiteral("Copies")));
    ini().writeString(kv::ini::kDefault, kv::ini::kBaseImagesFolder, folder.file(QStringLiteral("Copies")));
    const QString target = folder.file(QStringLiteral("Copies/big.jpg"));
    // Looks for a row that links big.jpg; rows carrying a "*" entry are passed over.
    const auto linked = [] {
        for (const Record& r : records("CAVEIMAG"))
            if (!r.count("*") && r.at("IMNAME") == "big.jpg") return true;
        return false;
    };
    struct Case {
        const char* step;  // "copying": killed from outside while the copy runs
        bool fileWhole, link;
    };
    // The save goes through copy, append and write in that order, so a kill can leave a whole file
    // without a link but no link without its file. "written" has to be the last case: it leaves a
    // row in the table that linked() would find in any later one.
    for (const Case& c : {Case{"copying", false, false}, Case{"copied", true, false}, Case{"appended", true, false},
                          Case{"written", true, true}}) {
        SCOPED_TRACE(c.step);
        // A whole file left by the case before would hide a failure in this one.
        QFile::remove(target);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--kv-child"), QStringLiteral("kv-copy-and-link"), folder.path(),
                     QString::fromLatin1(c.step)});
        ASSERT_TRUE(child.waitForStarted());
        if (std::string(c.step) == "copying") {
            // Killed while it has the source open: the copy is running.
            const QString fds = QStringLiteral("/proc/%1/fd").arg(child.processId());
            // The links under /proc show resolved paths, so the source is resolved too before
            // comparing.
            const QString canonical = QFileInfo(source).canonicalFilePath();
            bool seen = false;
            // Polls every 200 microseconds, 40000 times at most, which gives the child at least 8
            // seconds to start up and open the source.
            for (int i = 0; i < 40000 && !seen; ++i) {
                for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
                    if (fd.symLinkTarget() == canonical) seen = true;
                if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // If the copy was never caught running, a kill now would prove nothing, so the test
            // stops here.
            ASSERT_TRUE(seen);
            // kill() sends SIGKILL on Unix. The step name "copying" matches nothing in the child's
            // hook, so this is what ends it.
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        // Each case has to end in a kill; a normal exit would mean that the step was missed or the
        // save refused.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        if (c.fileWhole) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.size(), bytes.size());
        } else {
            // While the copy is unfinished, nothing may appear under the final name, not even a
            // part of the file.
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        // After "appended" a row may exist, but big.jpg must not yet be found in it; after
        // "written" it must.
        EXPECT_EQ(linked(), c.link);
        // What a restart sees: every link the table holds leads to a whole file.
        for (const Record& r : records("CAVEIMAG"))
            if (!r.count("*") && r.at("IMNAME") == "big.jpg") {
                EXPECT_EQ(QFileInfo(target).size(), bytes.size());
            }
    }
}

}  // namespace
}  // namespace linkstest
