// The link pages: their controls and columns, red rows, button states, the delete with its three
// questions and its locks, the thumbnail switch and the table open failure.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>

#include "common/settings.h"
#include "tests/cavedetail/linkpages_fixture_test.h"
#include "tests/support/lockrecord_child.h"
#include "tests/support/qt_test.h"
#include "ui/gridevent.h"
#include "ui/iconpushbutton.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"
#include "ui/sefixedtext.h"
#include "xbase/settings.h"

namespace {

using linktest::LinkPageTest;
using linktest::LinkRow;

QStringList openCaptions(const KELBROWSER& grid) {
    QStringList captions;
    for (const BDATACOLUMN* c : grid.COLUMNOPENLIST()) captions << c->CAPTION();
    return captions;
}

QStringList openNames(const KELBROWSER& grid) {
    QStringList names;
    for (const BDATACOLUMN* c : grid.COLUMNOPENLIST()) names << c->NAME();
    return names;
}

// Each page as a new installation shows it: title, columns, widths, buttons and their tooltips,
// the red note and the context menu.
TEST_F(LinkPageTest, EachPageShowsItsControlsColumnsAndMenu) {
    makeLinks({{"..\\LINKS\\", "a.jpg"}}, {{"..\\LINKS\\", "a.dat"}}, {{"", "", 1, true, "www.example.org"}});
    auto* images = openPage<CAVEDETPAG4WIN>();
    ASSERT_TRUE(images);
    auto* topo = qobject_cast<CAVEDETPAG5WIN*>(window->OTPCAVEDETPAG5WIN);
    auto* docs = qobject_cast<CAVEDETPAG6WIN*>(window->OTPCAVEDETPAG6WIN);
    ASSERT_TRUE(topo && docs);
    struct Case {
        CAVEDETLINKPAGE* page;
        int title;
        QStringList names;
        std::vector<int> captions;
        std::map<QString, int> widths;
        // edit, add, delete, open: caption and tooltip
        int texts[8];
        QStringList menu;
        const char* menuName;
    };
    const Case cases[] = {
        {images,
         1110,
         {"ICO", "IMCATEG", "IMDESCR", "IMPATH", "IMNAME", "IMAUTHOR", "IMDATE"},
         {0, 1441, 1442, 1444, 1443, 1440, 1445},
         {{"ICO", 46}, {"IMDESCR", 200}, {"IMPATH", 175}, {"IMNAME", 175}, {"IMAUTHOR", 95}},
         {1116, 1121, 1113, 1118, 1115, 1120, 1114, 1119},
         {KELTXT(1116), KELTXT(1114), KELTXT(1113), KELTXT(1115)},
         "BBROWSERIMAGESMENU"},
        {topo,
         1122,
         {"TPTYPE", "TPDESCR", "TPPATH", "TPNAME", "TPAUTHOR", "TPDATE"},
         {1446, 1442, 1444, 1443, 1440, 1445},
         {{"TPTYPE", 95}, {"TPDESCR", 150}, {"TPPATH", 175}, {"TPNAME", 150}, {"TPAUTHOR", 100}},
         {1112, 1117, 1113, 1118, 1115, 1120, 1114, 1119},
         {KELTXT(1112), KELTXT(1114), KELTXT(1113), KELTXT(1115)},
         "BBROWSERTOPOMENU"},
        {docs,
         1123,
         {"ICO", "DCWEBLINK", "LINK", "DCDESCR", "DCAUTHOR", "DCDATE"},
         {0, 1448, 1447, 1442, 1440, 1445},
         {{"ICO", 46}, {"LINK", 175}, {"DCDESCR", 230}, {"DCAUTHOR", 100}},
         {1112, 1117, 1113, 1118, 1115, 1120, 1114, 1124},
         {KELTXT(1112), KELTXT(1114), KELTXT(1113), KELTXT(1115)},
         "BBROWSERDOCSMENU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page->objectName().toStdString());
        KELBROWSER& grid = *c.page->grid();
        EXPECT_EQ(grid.TITLE(), KELTXT(c.title).trimmed());
        EXPECT_EQ(openNames(grid), c.names);
        QStringList captions;
        for (int t : c.captions) captions << (t ? KELTXT(t) : QStringLiteral("Ico"));
        EXPECT_EQ(openCaptions(grid), captions);
        for (const auto& [name, width] : c.widths)
            EXPECT_EQ(grid.GETCOLUMN(name)->WIDTH(), width) << name.toStdString();
        EXPECT_EQ(grid.CAPTIONHEIGHT(), 25);
        EXPECT_TRUE(grid.captionFont().bold());
        EXPECT_EQ(grid.selectedTextColour(), QColor(Qt::white));
        EXPECT_TRUE(grid.LREMEMBERCOLPOS && grid.LREMEMBERCOLWIDTHS);
        ICONPUSHBUTTON* buttons[] = {c.page->OCCPBEDITLINK, c.page->OCCPBAJOUTER, c.page->OCCPBDELLINK,
                                     c.page->OCCPBEXTVIEW};
        const char* commands[] = {"PBEDITLINK", "PBAJOUTER", "PBDELLINK", "PBEXTVIEW"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(buttons[i]->objectName(), QString::fromLatin1(commands[i]));
            EXPECT_EQ(buttons[i]->caption(), KELTXT(c.texts[2 * i]).trimmed());
            EXPECT_EQ(buttons[i]->toolTip(), KELTXT(c.texts[2 * i + 1]));
        }
        EXPECT_EQ(c.page->ODCFIXEDTEXT1->text(), KELTXT(1111));
        EXPECT_EQ(c.page->ODCFIXEDTEXT1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QStringList menu;
        for (QAction* a : c.page->contextMenu()->actions()) menu << a->text();
        EXPECT_EQ(menu, c.menu);
        EXPECT_EQ(c.page->contextMenu()->objectName(), QString::fromLatin1(c.menuName));
        EXPECT_TRUE(ui::missingCommands(c.page).isEmpty()) << ui::missingCommands(c.page).join(u',').toStdString();
    }
    EXPECT_EQ(images->ODCCHBSHOWTHUMBNAILS->text(), KELTXT(1293));
    EXPECT_EQ(images->ODCCHBSHOWTHUMBNAILS->toolTip(), KELTXT(1294));
    EXPECT_EQ(images->OCCRBSIZE150->text(), QStringLiteral("150x150 pixels"));
    // The web link: marked in the URL column, its address in the Link column.
    const QModelIndex web = docs->grid()->gridModel()->index(0, 1);
    EXPECT_EQ(docs->grid()->gridModel()->data(web, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(docs->grid()->gridModel()->data(docs->grid()->gridModel()->index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("www.example.org"));
}

// Red rows: a link whose file is missing, a folder, a dangling link, a link loop, a path leading out
// of the program folder or to a Windows drive; not a link whose folder and name differ only in
// case from the file, nor a bare name in the table folder, nor a web link.
TEST_F(LinkPageTest, RowsOfLinksWithoutTheirFileAreRed) {
    linkedFile(QStringLiteral("big.jpg"));
    QDir().mkpath(links + QStringLiteral("dir.jpg"));
    QFile::link(links + QStringLiteral("nowhere.jpg"), links + QStringLiteral("dangling.jpg"));
    QFile::link(links + QStringLiteral("loop2.jpg"), links + QStringLiteral("loop1.jpg"));
    QFile::link(links + QStringLiteral("loop1.jpg"), links + QStringLiteral("loop2.jpg"));
    folder.write(QStringLiteral("DBFFiles/bare.jpg"), "x");
    struct Case {
        LinkRow row;
        bool red;
    };
    const Case cases[] = {
        {{"..\\LINKS\\", "big.jpg"}, false},
        {{"..\\links\\", "Big.JPG"}, false},
        {{"  ..\\LINKS\\  ", " big.jpg "}, false},
        {{"", "bare.jpg"}, false},
        {{"..\\LINKS\\", "gone.jpg"}, true},
        {{"..\\LINKS\\", "dir.jpg"}, true},
        {{"..\\LINKS\\", "dangling.jpg"}, true},
        {{"..\\LINKS\\", "loop1.jpg"}, true},
        {{"..\\..\\", "big.jpg"}, true},
        {{"C:\\LINKS\\", "big.jpg"}, true},
        {{"..\\LINKS\\", ""}, true},
    };
    std::vector<LinkRow> rows;
    for (const Case& c : cases) rows.push_back(c.row);
    std::vector<LinkRow> docs = rows;
    docs.push_back({"", "", 1, true, "javascript:alert(1)"});
    makeLinks(rows, rows, docs);
    auto* images = openPage<CAVEDETPAG4WIN>();
    ASSERT_TRUE(images);
    CAVEDETLINKPAGE* pages[] = {images, qobject_cast<CAVEDETLINKPAGE*>(window->OTPCAVEDETPAG5WIN),
                                qobject_cast<CAVEDETLINKPAGE*>(window->OTPCAVEDETPAG6WIN)};
    for (CAVEDETLINKPAGE* page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].row.path + "|" + cases[i].row.name);
            EXPECT_EQ(rowBackground(*page, int(i + 1)) == QColor(Qt::red), cases[i].red);
        }
    }
    EXPECT_NE(rowBackground(*pages[2], int(std::size(cases) + 1)), QColor(Qt::red));
}

// Button states: a cave without links shows the info text and only Add; with links every button
// but the image page's open, which keeps its state without a viewer; after an add they are
// evaluated again.
TEST_F(LinkPageTest, ButtonsFollowTheRows) {
    makeLinks({{"..\\LINKS\\", "a.jpg", 2}}, {{"..\\LINKS\\", "a.dat"}}, {});
    auto* images = openPage<CAVEDETPAG4WIN>();
    ASSERT_TRUE(images);
    auto* topo = qobject_cast<CAVEDETPAG5WIN*>(window->OTPCAVEDETPAG5WIN);
    auto* docs = qobject_cast<CAVEDETPAG6WIN*>(window->OTPCAVEDETPAG6WIN);
    const auto states = [](CAVEDETLINKPAGE* p) {
        return std::vector<bool>{p->OCCPBEDITLINK->isEnabled(), p->OCCPBAJOUTER->isEnabled(),
                                 p->OCCPBDELLINK->isEnabled(), p->OCCPBEXTVIEW->isEnabled()};
    };
    for (CAVEDETLINKPAGE* p : {static_cast<CAVEDETLINKPAGE*>(images), static_cast<CAVEDETLINKPAGE*>(docs)}) {
        EXPECT_EQ(states(p), (std::vector<bool>{false, true, false, false})) << p->objectName().toStdString();
        EXPECT_EQ(p->grid()->infoSituation(), int(BBROWSER::INFONOROWS));
        EXPECT_EQ(p->grid()->infoText(BBROWSER::INFONOROWS), KELTXT(4019));
        EXPECT_EQ(p->grid()->infoText(BBROWSER::INFONOTUSED), KELTXT(4021));
    }
    EXPECT_EQ(states(topo), std::vector<bool>(4, true));
    // Edit, delete and open with nothing to act on.
    for (const char* command : {"PBEDITLINK", "PBDELLINK", "PBEXTVIEW"}) {
        script.clear();
        ui::callCommand(images, QString::fromLatin1(command));
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4025)}) << command;
    }
    // Cave 2's image: all but open (no viewer) once the page scopes to it.
    window->setSLECAINTKEY(2);
    images->ACTUALISEERFILTER();
    images->SETBUTTONSTATE();
    EXPECT_EQ(states(images), (std::vector<bool>{true, true, true, false}));
    KELAPPOBJ()->GLOCEXTERNALVIEWER = QStringLiteral("/bin/true");
    images->SETBUTTONSTATE();
    EXPECT_EQ(states(images), std::vector<bool>(4, true));
    // Add runs the editor (the stand-in writes nothing), lowers the flag and sets the states.
    script.clear();
    docs->OCCPBEDITLINK->ENABLE();
    docs->PBAJOUTER();
    EXPECT_FALSE(docs->LNEWDOCS);
    EXPECT_EQ(states(docs), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(script.boxes().empty());
}

// The context menu's items and a double click call the page's commands: with no row, edit, open
// and delete say there is nothing to act on; add runs the editor and says nothing.
TEST_F(LinkPageTest, TheContextMenuAndADoubleClickCallThePage) {
    makeLinks({});
    auto* images = openPage<CAVEDETPAG4WIN>();
    ASSERT_TRUE(images);
    for (QWidget* w : {window->OTPCAVEDETPAG4WIN, window->OTPCAVEDETPAG5WIN, window->OTPCAVEDETPAG6WIN}) {
        auto* page = qobject_cast<CAVEDETLINKPAGE*>(w);
        SCOPED_TRACE(page->objectName().toStdString());
        script.clear();
        for (QAction* a : page->contextMenu()->actions()) a->trigger();
        EXPECT_EQ(boxTexts(), (QStringList{KELTXT(4025), KELTXT(4025), KELTXT(4025)}));
        script.clear();
        ui::GridEvent e(page->grid(), nullptr, 0);
        EXPECT_TRUE(ui::callCommand(page, QStringLiteral("CELLDOUBLECLICK"), &e).found);
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4025)});
    }
}

// The delete: its questions by kind of link and answers, what goes (the record, the one file),
// and a lock held elsewhere (another handle, another process), which deletes and trashes nothing.
TEST_F(LinkPageTest, DeleteAsksLocksThenTrashesTheOneFile) {
    enum Holder { Nobody, Handle, Process };
    struct Case {
        const char* what;
        bool web;
        std::vector<int> answers;
        Holder holder;
        std::vector<int> texts;  // the questions and messages, in order
        bool recordGone, fileGone;
    };
    const int yes = winlib::BoxYes, no = winlib::BoxNo;
    const Case cases[] = {
        {"no to the first", false, {no}, Nobody, {4188}, false, false},
        {"link only", false, {yes, no}, Nobody, {4188, 4189}, true, false},
        {"cancelled", false, {yes, yes, no}, Nobody, {4188, 4189, 4030, 4031}, false, false},
        {"link and file", false, {yes, yes, yes}, Nobody, {4188, 4189, 4030}, true, true},
        {"web link", true, {yes}, Nobody, {4188}, true, false},
        {"locked by a handle", false, {yes, yes, yes}, Handle, {4188, 4189, 4030, 0}, false, false},
        {"locked by a process", false, {yes, yes, yes}, Process, {4188, 4189, 4030, 0}, false, false},
        {"web link locked", true, {yes}, Process, {4188, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = linkedFile(QStringLiteral("photo.jpg"));
        const QString other = linkedFile(QStringLiteral("other.jpg"));
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash")).removeRecursively();
        // The record to delete is the second; the first names the other file.
        makeLinks({}, {},
                  {{"..\\LINKS\\", "other.jpg"},
                   c.web ? LinkRow{"", "", 1, true, "www.x.org"} : LinkRow{"..\\LINKS\\", "photo.jpg"}});
        auto* docs = openPage<CAVEDETPAG6WIN>();
        ASSERT_TRUE(docs);
        ASSERT_TRUE(selectRecord(*docs, 2));
        std::unique_ptr<xb::Table> handle;
        QProcess child;
        if (c.holder == Handle) {
            handle = std::make_unique<xb::Table>("CAVEDOCS", xb::OpenOptions{xb::OpenMode::Shared});
            ASSERT_TRUE(handle->rlock(2));
        } else if (c.holder == Process) {
            child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--kv-child"), QStringLiteral("lock-record"),
                                                           dbf, QStringLiteral("CAVEDOCS"), QStringLiteral("2")});
            ASSERT_TRUE(child.waitForReadyRead(10000));
        }
        script.clear();
        for (int a : c.answers) script.answer(a);
        docs->PBDELLINK();
        QStringList expected;
        for (int t : c.texts) expected << (t ? KELTXT(t) : QStringLiteral("Cannot lock this record"));
        EXPECT_EQ(boxTexts(), expected);
        if (!script.boxes().empty()) {
            EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(4190));
            EXPECT_EQ(script.boxes()[0].request.defaultButton, winlib::BoxNo);
            EXPECT_EQ(script.boxes()[0].request.owner, docs);
        }
        EXPECT_EQ(liveRecord("CAVEDOCS", 2), !c.recordGone);
        EXPECT_TRUE(liveRecord("CAVEDOCS", 1));
        EXPECT_EQ(QFileInfo::exists(file), !c.fileGone);
        EXPECT_EQ(QFileInfo::exists(trashed(QStringLiteral("photo.jpg"))), c.fileGone);
        EXPECT_TRUE(QFileInfo::exists(other));
        EXPECT_EQ(docs->grid()->ROWCOUNT(), c.recordGone ? 1 : 2);
        if (c.holder == Process) {
            child.closeWriteChannel();
            child.waitForFinished(10000);
        }
        window.reset();
        browser.reset();
    }
}

// The same delete on the image and survey pages, and a link another program deleted meanwhile:
// skipped, its file left where it is.
TEST_F(LinkPageTest, DeleteOnEveryPageAndOfALinkDeletedElsewhere) {
    for (const char* table : {"CAVEIMAG", "CAVETOPO"}) {
        SCOPED_TRACE(table);
        const QString file = linkedFile(QStringLiteral("photo.jpg"));
        const std::vector<LinkRow> rows{{"..\\LINKS\\", "photo.jpg"}, {"..\\LINKS\\", "photo.jpg"}};
        const bool images = std::string(table) == "CAVEIMAG";
        makeLinks(images ? rows : std::vector<LinkRow>{}, images ? std::vector<LinkRow>{} : rows);
        CAVEDETLINKPAGE* page = images ? static_cast<CAVEDETLINKPAGE*>(openPage<CAVEDETPAG4WIN>())
                                       : static_cast<CAVEDETLINKPAGE*>(openPage<CAVEDETPAG5WIN>());
        ASSERT_TRUE(page);
        // Record 1 goes in another program after the page listed it.
        {
            xb::Table t(table, {xb::OpenMode::Shared});
            ASSERT_TRUE(t.setIndex(table) && t.goTo(1) && t.rlock());
            t.deleteRecord();
            t.commit();
            t.unlock();
        }
        ASSERT_TRUE(selectRecord(*page, 1));
        script.clear();
        script.answer(winlib::BoxYes).answer(winlib::BoxYes).answer(winlib::BoxYes);
        page->PBDELLINK();
        EXPECT_EQ(script.boxes().size(), 3u);
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(page->grid()->ROWCOUNT(), 1);
        // Record 2 goes with its file.
        ASSERT_TRUE(selectRecord(*page, 2));
        script.clear();
        script.answer(winlib::BoxYes).answer(winlib::BoxYes).answer(winlib::BoxYes);
        page->PBDELLINK();
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(liveRecord(table, 2));
        EXPECT_EQ(page->grid()->infoSituation(), int(BBROWSER::INFONOROWS));
        EXPECT_FALSE(page->OCCPBDELLINK->isEnabled());
        QFile::remove(trashed(QStringLiteral("photo.jpg")));
        window.reset();
        browser.reset();
    }
}

// A link named "*.jpg": the delete trashes the one file of that literal name, no other picture.
TEST_F(LinkPageTest, ALinkNamedWithAWildcardTrashesOnlyThatName) {
    linkedFile(QStringLiteral("*.jpg"));
    const QString keep = linkedFile(QStringLiteral("keep.jpg"));
    makeLinks({{"..\\LINKS\\", "*.jpg"}});
    auto* images = openPage<CAVEDETPAG4WIN>();
    ASSERT_TRUE(images);
    ASSERT_TRUE(selectRecord(*images, 1));
    script.answer(winlib::BoxYes).answer(winlib::BoxYes).answer(winlib::BoxYes);
    images->PBDELLINK();
    EXPECT_FALSE(QFileInfo::exists(links + QStringLiteral("*.jpg")));
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("*.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("keep.jpg"))));
}

// The thumbnail switch: off at every opening, the radios usable only while it is on, the stored
// size chosen when it is switched on (any other value means 100), a radio storing its size.
TEST_F(LinkPageTest, TheThumbnailSwitchReadsAndWritesTheSize) {
    struct Case {
        const char* stored;  // nullptr: no key
        unsigned size;
    };
    const Case cases[] = {{nullptr, 100}, {"150", 150}, {"200", 200}, {"100", 100}, {"250", 100}, {" 150x", 100}};
    makeLinks({{"..\\LINKS\\", "a.jpg"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        if (c.stored) ini().writeString(kv::ini::kDefault, kv::ini::kThumbnailsize, QString::fromLatin1(c.stored));
        else ini().deleteEntry(kv::ini::kDefault, kv::ini::kThumbnailsize);
        auto* images = openPage<CAVEDETPAG4WIN>();
        ASSERT_TRUE(images);
        EXPECT_FALSE(images->ODCCHBSHOWTHUMBNAILS->isChecked());
        EXPECT_FALSE(images->OCCRBSIZE100->isEnabled());
        images->ODCCHBSHOWTHUMBNAILS->click();
        EXPECT_TRUE(images->OCCRBSIZE150->isEnabled());
        EXPECT_EQ(images->DINITHUMBNAILSIZE, c.size);
        EXPECT_EQ(images->CTHUMBNAILPREFIX, QStringLiteral("CDP") + QString::number(c.size));
        QRadioButton* pressed = c.size == 150   ? images->OCCRBSIZE150
                                : c.size == 200 ? images->OCCRBSIZE200
                                                : images->OCCRBSIZE100;
        EXPECT_TRUE(pressed->isChecked());
        images->OCCRBSIZE200->click();
        EXPECT_EQ(images->DINITHUMBNAILSIZE, 200u);
        EXPECT_EQ(ini().readString(kv::ini::kDefault, kv::ini::kThumbnailsize), QStringLiteral("200"));
        images->ODCCHBSHOWTHUMBNAILS->click();
        EXPECT_FALSE(images->OCCRBSIZE200->isEnabled());
        EXPECT_TRUE(QFileInfo(KELAPPOBJ()->GLOCTEMPDIR + QStringLiteral("Thumbnails")).isDir());
        EXPECT_EQ(images->CTHUMBDIR, KELAPPOBJ()->GLOCTEMPDIR + QStringLiteral("Thumbnails/"));
        window.reset();
        browser.reset();
    }
}

// A link table that does not open: the box names the table's file, the tab is grey.
TEST_F(LinkPageTest, ATableThatDoesNotOpenIsNamedByItsFile) {
    struct Case {
        const char* file;
        int tab;
    };
    for (const Case& c : {Case{"CAVEIMAG.DBF", 3}, Case{"CAVETOPO.DBF", 4}, Case{"CAVEDOCS.DBF", 5}}) {
        SCOPED_TRACE(c.file);
        makeLinks({});
        browser = openBrowser();
        ASSERT_TRUE(browser);
        ASSERT_TRUE(QFile::remove(dbf + QString::fromLatin1(c.file)));
        script.clear();
        window = openDetail(*browser, QStringLiteral("U"), 1);
        ASSERT_TRUE(window);
        EXPECT_EQ(boxTexts(),
                  QStringList{KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QString::fromLatin1(c.file)});
        EXPECT_EQ(window->ODCTABCONTROL1->ISENABLED(c.tab), std::optional<bool>(false));
        window.reset();
        browser.reset();
    }
}

}  // namespace

// A logout may close the windows while a link editor waits for its answer: the detail window goes
// with its page and the editor, and the page's button returns without touching either.
TEST_F(LinkPageTest, AnEditorWhoseWindowGoesWhileItWaitsGoesWithIt) {
    makeLinks({{"..\\LINKS\\", "a.jpg"}}, {{"..\\LINKS\\", "a.dat"}}, {{"", "", 1, true, "www.example.org"}});
    for (const char* name : {"CAVEDETPAG4WIN", "CAVEDETPAG5WIN", "CAVEDETPAG6WIN"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(openPage<CAVEDETPAG4WIN>());
        CAVEDETLINKPAGE* page = nullptr;
        for (QWidget* w : {window->OTPCAVEDETPAG4WIN, window->OTPCAVEDETPAG5WIN, window->OTPCAVEDETPAG6WIN})
            if (w->objectName() == QLatin1String(name)) page = qobject_cast<CAVEDETLINKPAGE*>(w);
        ASSERT_TRUE(page);
        window->ODCTABCONTROL1->setCurrentWidget(page);
        QApplication::processEvents();
        ASSERT_TRUE(selectRecord(*page, 1));
        script.clear();
        QPointer<QDialog> editor;
        script.onDialog([&](QDialog& d) {
            editor = &d;
            window.reset();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(ui::callCommand(page, QStringLiteral("PBEDITLINK")).found);
        EXPECT_FALSE(window);
        EXPECT_TRUE(editor.isNull()) << "the editor went with its page";
        EXPECT_EQ(script.dialogs().size(), 1u);
    }
}

// The same while the editor's file dialog is open (a logout closing the windows): the dialog goes
// with the editor, and neither is touched again.
TEST_F(LinkPageTest, AFileDialogWhoseWindowGoesWhileItWaitsGoesWithIt) {
    makeLinks({{"..\\LINKS\\", "a.jpg"}}, {{"..\\LINKS\\", "a.dat"}}, {{"..\\LINKS\\", "a.doc"}});
    const struct {
        const char* page;
        const char* browse;
    } cases[] = {{"CAVEDETPAG4WIN", "PBCHERCHER"},
                 {"CAVEDETPAG4WIN", "PBBESTEMMING"},
                 {"CAVEDETPAG5WIN", "PBCHERCHER"},
                 {"CAVEDETPAG6WIN", "PBCHERCHER"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.browse);
        ASSERT_TRUE(openPage<CAVEDETPAG4WIN>());
        CAVEDETLINKPAGE* page = nullptr;
        for (QWidget* w : {window->OTPCAVEDETPAG4WIN, window->OTPCAVEDETPAG5WIN, window->OTPCAVEDETPAG6WIN})
            if (w->objectName() == QLatin1String(c.page)) page = qobject_cast<CAVEDETLINKPAGE*>(w);
        ASSERT_TRUE(page);
        window->ODCTABCONTROL1->setCurrentWidget(page);
        QApplication::processEvents();
        ASSERT_TRUE(selectRecord(*page, 1));
        script.clear();
        QPointer<QDialog> editor, files;
        bool browsed = false;
        script.onDialog([&](QDialog& d) {
            editor = &d;
            browsed = ui::callCommand(&d, QString::fromLatin1(c.browse)).found;
            return int(QDialog::Rejected);
        });
        script.onDialog([&](QDialog& d) {
            files = &d;
            EXPECT_TRUE(qobject_cast<QFileDialog*>(&d));
            window.reset();
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(ui::callCommand(page, QStringLiteral("PBEDITLINK")).found);
        EXPECT_TRUE(browsed);
        EXPECT_FALSE(window);
        EXPECT_TRUE(editor.isNull()) << "the editor went with its page";
        EXPECT_TRUE(files.isNull()) << "the file dialog went with its editor";
        EXPECT_EQ(script.dialogs().size(), 2u);
    }
}
