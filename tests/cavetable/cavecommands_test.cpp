// Delete, print, mail and export of the selected caves over small fixtures: the questions by answer
// path with the caves, links and files they leave; locks held elsewhere; which linked files go to
// the trash; the print selection as python3-dbfread reads it, with Abort at each step; the mail's
// one row and its exclusive open; the output windows' factory and its stand-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavecommands.h"
#include "common/files.h"
#include "common/linkfiles.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/kelprogressbar.h"
#include "ui/kelprogwin.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using cavewin::Cave;
using kv::cave::OutputRequest;
using kv::cave::OutputWindows;

void writeFile(const QString& path, const char* text = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

// One link record: the table, the cave key, the stored path and name, the web-link flag.
struct Link {
    const char* table;  // "CAVEIMAG", "CAVETOPO", "CAVEDOCS"
    int cave;
    QString path, name;
    bool web = false;
};

class CaveCommandTest : public cavewin::CaveTableTest {
protected:
    std::unique_ptr<CAVEBROWSERWIN> w;
    // Beside the trash, so that files go there as they would from the user's own folders.
    std::unique_ptr<QTemporaryDir> files;
    std::vector<std::pair<QString, OutputRequest>> outputs;

    void SetUp() override {
        CaveTableTest::SetUp();
        QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
        files = std::make_unique<QTemporaryDir>(qEnvironmentVariable("XDG_DATA_HOME") +
                                                QStringLiteral("/cavefiles-XXXXXX"));
        ASSERT_TRUE(files->isValid());
    }
    void TearDown() override {
        for (const char* name : {"AFDRUKWIN", "SENDMAILWIN", "TEXTEXPORTWIN"})
            OutputWindows::setOpener(QString::fromLatin1(name), {});
        closeWindow();
        CaveTableTest::TearDown();
    }
    void closeWindow() {
        if (w) w->ENDWINDOW();
        w.reset();
    }
    // The output windows record what they were handed instead of opening.
    void recordOutputs() {
        for (const char* name : {"AFDRUKWIN", "SENDMAILWIN", "TEXTEXPORTWIN"}) {
            const QString window = QString::fromLatin1(name);
            OutputWindows::setOpener(window,
                                     [this, window](const OutputRequest& r) { outputs.emplace_back(window, r); });
        }
    }
    QString file(const QString& name) const { return files->path() + u'/' + name; }
    QString storedFolder() const { return kv::storedPath(files->path() + u'/'); }
    // The field prefix of a link table.
    static std::string prefix(const std::string& table) {
        return table == "CAVEIMAG" ? "IM" : table == "CAVETOPO" ? "TP" : "DC";
    }

    // Caves "1".."n" with these links, and the window on them.
    void openOn(int count, const std::vector<Link>& links = {}) {
        closeWindow();
        makeCaves(count);
        std::map<std::string, std::vector<const Link*>> byTable;
        for (const Link& l : links) byTable[l.table].push_back(&l);
        for (const auto& [table, rows] : byTable) {
            xb::Table t(table, {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << table;
            const std::string p = prefix(table);
            for (const Link* l : rows) {
                t.append();
                t.putNumber(p + "INTKEY", l->cave);
                t.putString(p + "PATH", l->path.toStdString());
                t.putString(p + "NAME", l->name.toStdString());
                if (p == "DC") t.putLogical("DCWEBLINK", l->web);
            }
            t.commit();
        }
        ASSERT_TRUE(REINDEXCAVEIMAG() && REINDEXCAVETOPO() && REINDEXCAVEDOCS());
        w = open();
        ASSERT_TRUE(w->opened());
        w->show();
        QApplication::processEvents();
    }
    KELBROWSER& grid() { return *w->ODCBROWSER; }
    // The grid on the first record given (or on `current`), and only those records selected.
    void select(std::initializer_list<int> recnos, int current = 0) {
        grid().GOTO(current ? current : *recnos.begin());  // a plain move selects the row
        grid().SELECTIONREMOVE();
        for (int r : recnos) grid().SELECT(r);
    }
    // The activation comes back from the command's own windows through the event loop.
    QWidget* focusAfter() {
        QApplication::processEvents();
        return QApplication::focusWidget();
    }
    // Values of a field in the records not marked deleted, in record order, read by a handle of
    // its own.
    std::vector<std::string> column(const char* table, const char* field) {
        std::vector<std::string> out;
        xb::Table t(table, {xb::OpenMode::Shared});
        EXPECT_TRUE(t.used()) << table;
        for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            if (!t.deleted()) out.push_back(t.getText(field));
        }
        return out;
    }
    std::vector<std::string> caves() { return column("CAVEMAIN", "CANUMBER"); }
    std::vector<std::string> links(const char* table) { return column(table, (prefix(table) + "INTKEY").c_str()); }
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : script.boxes()) out << b.request.text;
        return out;
    }
    // Presses Abort once the progress bar has reached `step`.
    void abortAt(std::uint32_t step, bool& stop) {
        QTimer::singleShot(0, [this, step, &stop] {
            if (stop) return;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<KELPROGWIN*>(top); p && p->isVisible() && p->PROGBAR()->BARPOSN >= step) {
                    progressSeen = p->windowTitle() + u'|' + p->SUBTITLE();
                    QTest::mouseClick(p->abortButton(), Qt::LeftButton);
                    return;
                }
            abortAt(step, stop);
        });
    }
    QString progressSeen;
    // The print selection's keys as python3-dbfread reads them.
    QString printKeys() {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbfread,sys\n"
                                 "t=dbfread.DBF(sys.argv[1],load=True)\n"
                                 "print(','.join(str(r['PRINTKEY']) for r in t.records))"),
                  dbf + QStringLiteral("CAPRINT.DBF")});
        EXPECT_TRUE(py.waitForFinished(30000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    }
};

using winlib::BoxCancel;
using winlib::BoxNo;
using winlib::BoxYes;

// Each answer path: the boxes asked, then what is left of the caves, their links and their files.
TEST_F(CaveCommandTest, DeleteByAnswerPath) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::vector<int> boxes;  // text numbers
        std::vector<std::string> caves, images, topos, docs;
        QStringList files;  // of a.jpg b.svx c.pdf d.jpg e.jpg (cave 3's, not selected)
    };
    const QStringList all = {"a.jpg", "b.svx", "c.pdf", "d.jpg", "e.jpg"};
    const std::vector<std::string> threeCaves = {"1", "2", "3"}, allImages = {"1", "2", "3"}, oneTopo = {"1"},
                                   oneDoc = {"1"};
    const Case cases[] = {
        {"No at the first question", {BoxNo}, {4027}, threeCaves, allImages, oneTopo, oneDoc, all},
        {"Cancel at the second",
         {BoxYes, BoxCancel, winlib::BoxOk},
         {4027, 4028, 4029},
         threeCaves,
         allImages,
         oneTopo,
         oneDoc,
         all},
        {"Yes, then No at the third",
         {BoxYes, BoxYes, BoxNo, winlib::BoxOk},
         {4027, 4028, 4030, 4031},
         threeCaves,
         allImages,
         oneTopo,
         oneDoc,
         all},
        {"No at the second: links only", {BoxYes, BoxNo}, {4027, 4028}, {"3"}, {"3"}, {}, {}, all},
        {"Yes, Yes, Yes: the files too", {BoxYes, BoxYes, BoxYes}, {4027, 4028, 4030}, {"3"}, {"3"}, {}, {}, {"e.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : all) writeFile(file(f));
        const QString at = storedFolder();
        openOn(3, {{"CAVEIMAG", 1, at, QStringLiteral("a.jpg")},
                   {"CAVETOPO", 1, at, QStringLiteral("b.svx")},
                   {"CAVEDOCS", 1, at, QStringLiteral("c.pdf")},
                   {"CAVEIMAG", 2, at, QStringLiteral("d.jpg")},
                   {"CAVEIMAG", 3, at, QStringLiteral("e.jpg")}});
        select({1, 2});
        script.clear();
        for (int a : c.answers) script.answer(a);
        kv::cave::deleteSelectedCaves(*w);

        std::vector<int> asked;
        for (const auto& b : script.boxes()) {
            asked.push_back(KELTXT(4027) == b.request.text   ? 4027
                            : KELTXT(4028) == b.request.text ? 4028
                            : KELTXT(4029) == b.request.text ? 4029
                            : KELTXT(4030) == b.request.text ? 4030
                            : KELTXT(4031) == b.request.text ? 4031
                                                             : 0);
            EXPECT_EQ(b.request.caption, KELTXT(4026));
            EXPECT_EQ(b.request.owner, w.get());
            const bool info = b.request.text == KELTXT(4029) || b.request.text == KELTXT(4031);
            EXPECT_EQ(b.request.icon, info ? winlib::BoxIcon::Information : winlib::BoxIcon::Warning);
            if (info) {
                EXPECT_EQ(b.request.buttons, std::vector<int>{winlib::BoxOk});
                continue;
            }
            EXPECT_EQ(b.request.defaultButton, BoxNo);
            const bool withCancel = b.request.text == KELTXT(4028);
            EXPECT_EQ(b.request.buttons,
                      withCancel ? (std::vector<int>{BoxYes, BoxNo, BoxCancel}) : (std::vector<int>{BoxYes, BoxNo}));
        }
        EXPECT_EQ(asked, c.boxes);
        EXPECT_EQ(script.unanswered(), 0);
        EXPECT_EQ(caves(), c.caves);
        EXPECT_EQ(links("CAVEIMAG"), c.images);
        EXPECT_EQ(links("CAVETOPO"), c.topos);
        EXPECT_EQ(links("CAVEDOCS"), c.docs);
        QStringList left;
        for (const QString& f : all)
            if (QFile::exists(file(f))) left << f;
        EXPECT_EQ(left, c.files);
        for (const QString& f : all)
            if (!c.files.contains(f)) {
                EXPECT_TRUE(
                    QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/") + f) ||
                    !QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"))
                         .entryList({f + u'*'})
                         .isEmpty())
                    << f.toStdString() << " is in the trash";
            }
        if (c.caves.size() == 1) {
            EXPECT_EQ(grid().SELECTIONROWCOUNT(), 0);
            EXPECT_EQ(grid().ROWCOUNT(), 1);
            EXPECT_TRUE(grid().TITLE().endsWith(QStringLiteral(" 1")));
        }
        // The grid has the focus after a delete and after the first No; a cancel leaves it where
        // the box gave it back.
        if (c.boxes.back() != 4029 && c.boxes.back() != 4031) {
            EXPECT_EQ(focusAfter(), &grid());
        }
        closeWindow();
        for (const QString& f : all) QFile::remove(file(f));
    }
}

// A cave or any link of it held by another handle keeps the cave whole, files included; the other
// selected cave goes; no lock of the command is left behind.
TEST_F(CaveCommandTest, ALockHeldElsewhereKeepsTheWholeCave) {
    struct Case {
        const char* held;
        std::uint32_t recno;  // in that table
    };
    const Case cases[] = {{"CAVEMAIN", 1}, {"CAVEIMAG", 2}, {"CAVEDOCS", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        for (const char* f : {"a1.jpg", "a2.jpg", "b.svx", "c.pdf", "d.jpg"}) writeFile(file(QString::fromLatin1(f)));
        const QString at = storedFolder();
        openOn(2, {{"CAVEIMAG", 1, at, QStringLiteral("a1.jpg")},
                   {"CAVEIMAG", 1, at, QStringLiteral("a2.jpg")},
                   {"CAVETOPO", 1, at, QStringLiteral("b.svx")},
                   {"CAVEDOCS", 1, at, QStringLiteral("c.pdf")},
                   {"CAVEIMAG", 2, at, QStringLiteral("d.jpg")}});
        {
            xb::Table holder(c.held, {xb::OpenMode::Shared});
            ASSERT_TRUE(holder.used());
            ASSERT_TRUE(holder.rlock(c.recno));
            select({1, 2});
            script.clear();
            script.answer(BoxYes).answer(BoxYes).answer(BoxYes);
            kv::cave::deleteSelectedCaves(*w);
            EXPECT_EQ(script.boxes().size(), 3u) << "no message for the cave left";
        }
        EXPECT_EQ(caves(), std::vector<std::string>{"1"});
        EXPECT_EQ(links("CAVEIMAG"), (std::vector<std::string>{"1", "1"}));
        EXPECT_EQ(links("CAVETOPO"), std::vector<std::string>{"1"});
        EXPECT_EQ(links("CAVEDOCS"), std::vector<std::string>{"1"});
        for (const char* f : {"a1.jpg", "a2.jpg", "b.svx", "c.pdf"})
            EXPECT_TRUE(QFile::exists(file(QString::fromLatin1(f)))) << f;
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("d.jpg"))));
        // Every record of cave 1 can be locked by someone else again.
        for (const char* table : {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
            xb::Table other(table, {xb::OpenMode::Shared});
            for (std::uint32_t r = 1; r <= other.recCount(); ++r) {
                other.goTo(r);
                if (!other.deleted()) {
                    EXPECT_TRUE(other.rlock(r)) << table << " " << r;
                }
            }
        }
        closeWindow();
    }
}

// The delete's progress window: modal while it runs (a second delete asks nothing), Abort looked at
// between caves, so each cave goes with all its links or stays with all of them.
TEST_F(CaveCommandTest, DeleteStopsBetweenCavesWhenAborted) {
    struct Case {
        std::uint32_t abortAt;  // 0: never
        std::vector<std::string> caves, images, docs;
    };
    const Case cases[] = {
        {0, {"4"}, {"4"}, {}},
        {1, {"1", "2", "3", "4"}, {"1", "1", "2", "3", "4"}, {"2", "3"}},
        {2, {"2", "3", "4"}, {"2", "3", "4"}, {"2", "3"}},
        {3, {"3", "4"}, {"3", "4"}, {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortAt);
        openOn(4, {{"CAVEIMAG", 1, {}, QStringLiteral("a.jpg")},
                   {"CAVEIMAG", 1, {}, QStringLiteral("b.jpg")},
                   {"CAVEIMAG", 2, {}, QStringLiteral("c.jpg")},
                   {"CAVEDOCS", 2, {}, QStringLiteral("d.pdf")},
                   {"CAVEIMAG", 3, {}, QStringLiteral("e.jpg")},
                   {"CAVEDOCS", 3, {}, QStringLiteral("f.pdf")},
                   {"CAVEIMAG", 4, {}, QStringLiteral("g.jpg")}});
        select({1, 2, 3});
        script.clear();
        script.answer(BoxYes).answer(BoxNo);
        progressSeen.clear();
        bool stop = false, modal = false, secondTried = false;
        // While the progress window shows: it is the modal window, and Ctrl+Delete on the grid
        // starts nothing.
        std::function<void()> watch = [&] {
            if (stop) return;
            if (auto* p = qobject_cast<KELPROGWIN*>(QApplication::activeModalWidget()); p && p->isVisible()) {
                modal = p->windowModality() == Qt::ApplicationModal;
                if (!secondTried) {
                    secondTried = true;
                    QTest::keyClick(&grid(), Qt::Key_Delete, Qt::ControlModifier);
                    kv::cave::deleteSelectedCaves(*w);
                }
            }
            QTimer::singleShot(0, watch);
        };
        QTimer::singleShot(0, watch);
        if (c.abortAt) abortAt(c.abortAt, stop);
        kv::cave::deleteSelectedCaves(*w);
        stop = true;
        QApplication::processEvents();
        EXPECT_TRUE(modal);
        EXPECT_TRUE(secondTried);
        EXPECT_EQ(script.boxes().size(), 2u) << "the second delete asked nothing";
        if (c.abortAt) {
            EXPECT_EQ(progressSeen, QStringLiteral("3 Records|") + KELTXT(4026));
        }
        EXPECT_EQ(caves(), c.caves);
        EXPECT_EQ(links("CAVEIMAG"), c.images);
        EXPECT_EQ(links("CAVEDOCS"), c.docs);
        EXPECT_EQ(grid().ROWCOUNT(), int(c.caves.size()));
        EXPECT_EQ(grid().SELECTIONROWCOUNT(), 0);
        EXPECT_FALSE(w->ODBCAVEMAIN->NOTIFICATIONSUSPENDED());
        EXPECT_FALSE(w->ODBCAVEMAIN->LOPENED) << "the full-text index closed after the run";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(focusAfter(), &grid());
        // The full-text index finds the caves left and no deleted one.
        EXPECT_EQ(w->ODBCAVEMAIN->S_FIND(QStringLiteral("CAVE")).value_or(std::vector<int>{}).size(), c.caves.size());
    }
}

// Which link file the delete may send to the trash.
TEST_F(CaveCommandTest, OnlyFilesThatNameAPlaceHereGoToTheTrash) {
    const QString program = KELAPPOBJ()->GLOCPROGRAMDIR;
    QDir().mkpath(program + QStringLiteral("Images"));
    writeFile(program + QStringLiteral("Images/Rel.jpg"));
    writeFile(file(QStringLiteral("x.jpg")));
    QDir().mkpath(file(QStringLiteral("Sub")));
    QFile::link(file(QStringLiteral("Sub")), file(QStringLiteral("ToSub")));
    struct Case {
        QString path, name;
        QString expected;  // empty: left alone
    };
    const Case cases[] = {
        {storedFolder(), QStringLiteral("x.jpg"), file(QStringLiteral("x.jpg"))},
        {QStringLiteral("  ") + storedFolder() + QStringLiteral("  "), QStringLiteral(" X.JPG "),
         file(QStringLiteral("x.jpg"))},
        {QStringLiteral("..\\IMAGES\\"), QStringLiteral("rel.jpg"), program + QStringLiteral("Images/Rel.jpg")},
        {storedFolder(), QString(), QString()},
        {storedFolder(), QStringLiteral("   "), QString()},
        {storedFolder(), QStringLiteral("Sub"), QString()},
        {storedFolder(), QStringLiteral("ToSub"), QString()},
        {QStringLiteral("Images\\"), QStringLiteral("Rel.jpg"), QString()},
        {QStringLiteral("..\\..\\"), QStringLiteral("x.jpg"), QString()},
        {QStringLiteral("C:\\Images\\"), QStringLiteral("x.jpg"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + u'|' + c.name).toStdString());
        EXPECT_EQ(kv::trashableLinkFile(program, c.path, c.name), c.expected);
    }
}

// With the files: a web link's file, an empty name, a folder and a link to one stay while their
// link records go; a path relative to the program folder is resolved there.
TEST_F(CaveCommandTest, DeleteWithFilesTrashesOnlyFiles) {
    const QString program = KELAPPOBJ()->GLOCPROGRAMDIR;
    QDir().mkpath(program + QStringLiteral("Docs"));
    writeFile(program + QStringLiteral("Docs/Rel.pdf"));
    writeFile(file(QStringLiteral("web.html")));
    QDir().mkpath(file(QStringLiteral("Sub")));
    writeFile(file(QStringLiteral("Sub/inside.jpg")));
    QFile::link(file(QStringLiteral("Sub")), file(QStringLiteral("ToSub")));
    const QString at = storedFolder();
    openOn(2, {{"CAVEDOCS", 1, at, QStringLiteral("web.html"), true},
               {"CAVEDOCS", 1, QStringLiteral("..\\Docs\\"), QStringLiteral("rel.pdf")},
               {"CAVEIMAG", 1, at, QString()},
               {"CAVEIMAG", 1, at, QStringLiteral("Sub")},
               {"CAVETOPO", 1, at, QStringLiteral("ToSub")}});
    select({1});
    script.answer(BoxYes).answer(BoxYes).answer(BoxYes);
    kv::cave::deleteSelectedCaves(*w);
    EXPECT_EQ(caves(), std::vector<std::string>{"2"});
    EXPECT_TRUE(links("CAVEDOCS").empty());
    EXPECT_TRUE(links("CAVEIMAG").empty());
    EXPECT_TRUE(links("CAVETOPO").empty());
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("web.html"))));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("Docs/Rel.pdf")));
    EXPECT_TRUE(QFileInfo(files->path()).isDir());
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("Sub/inside.jpg"))));
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("ToSub"))).isSymLink());
    EXPECT_EQ(script.boxes().size(), 3u) << "nothing of the shell's";
}

// Nothing selected, or no current row: 4025 and nothing asked.
TEST_F(CaveCommandTest, DeleteAndExportNeedASelectionAndACurrentRow) {
    openOn(2);
    recordOutputs();
    grid().SELECTIONREMOVE();
    for (auto command : {kv::cave::deleteSelectedCaves, kv::cave::exportSelectedCaves}) {
        script.clear();
        command(*w);
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4025)});
    }
    grid().SELECT(2);
    grid().setCurrentIndex(QModelIndex());
    ASSERT_EQ(grid().CURRENTROW(), 0);
    script.clear();
    kv::cave::exportSelectedCaves(*w);
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4025)});
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(caves(), (std::vector<std::string>{"1", "2"}));
}

// Print of three selected caves, not aborted and aborted at the first and second step: the rows
// dbfread reads, the mode handed on, the progress window, the cave server back on the first one.
TEST_F(CaveCommandTest, PrintFillsTheSelectionUntilAborted) {
    struct Case {
        std::uint32_t abortAt;  // 0: never
        const char* keys;
        const char* mode;
    };
    const Case cases[] = {{0, "2,4,5", "OVZ3"}, {1, "", "OVZ0"}, {2, "2", "OVZ1"}};
    openOn(5);
    recordOutputs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        select({2, 4, 5}, 3);
        outputs.clear();
        script.clear();
        progressSeen.clear();
        bool stop = false;
        if (c.abortAt) abortAt(c.abortAt, stop);
        kv::cave::printSelectedCaves(*w);
        stop = true;
        EXPECT_TRUE(script.boxes().empty());
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].first, QStringLiteral("AFDRUKWIN"));
        EXPECT_EQ(outputs[0].second.mode, QString::fromLatin1(c.mode));
        EXPECT_EQ(outputs[0].second.owner, w.get());
        EXPECT_EQ(printKeys(), QString::fromLatin1(c.keys));
        if (c.abortAt) {
            EXPECT_EQ(progressSeen, QStringLiteral("3 Records|") + KELTXT(3541));
        }
        EXPECT_EQ(w->ODBCAVEMAIN->RECNO(), 2);
        EXPECT_EQ(grid().recnoAt(grid().currentIndex().row()), 2);
        EXPECT_FALSE(w->ODBCAVEMAIN->NOTIFICATIONSUSPENDED());
        EXPECT_EQ(focusAfter(), &grid());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<KELPROGWIN*>(top)) {
                EXPECT_FALSE(top->isVisible());
            }
    }
    // Without a print window yet: the stand-in names it and its mode.
    OutputWindows::setOpener(QStringLiteral("AFDRUKWIN"), {});
    select({1, 2, 3, 4, 5});
    script.clear();
    kv::cave::printSelectedCaves(*w);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("AFDRUKWIN"));
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("OVZ5"));
    EXPECT_EQ(printKeys(), QStringLiteral("1,2,3,4,5"));
}

// A print selection held by someone else: the open error, no window, the table as it was; nothing
// selected: 4182.
TEST_F(CaveCommandTest, PrintAndMailReportAPrintTableHeldElsewhere) {
    openOn(3);
    recordOutputs();
    select({1, 2});
    kv::cave::printSelectedCaves(*w);
    ASSERT_EQ(printKeys(), QStringLiteral("1,2"));
    select({3});
    for (auto command : {kv::cave::printSelectedCaves, kv::cave::mailSelectedCave}) {
        outputs.clear();
        script.clear();
        {
            xb::Table holder("CAPRINT", {xb::OpenMode::Shared});
            ASSERT_TRUE(holder.used());
            command(*w);
        }
        EXPECT_EQ(boxTexts(),
                  QStringList{KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QStringLiteral("CAPRINTSRV.DBF")});
        EXPECT_TRUE(outputs.empty());
        EXPECT_EQ(printKeys(), QStringLiteral("1,2"));
        EXPECT_FALSE(xb::settings().exclusiveDefault);
    }
    grid().SELECTIONREMOVE();
    for (auto command : {kv::cave::printSelectedCaves, kv::cave::mailSelectedCave}) {
        script.clear();
        command(*w);
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(4182)});
        EXPECT_EQ(focusAfter(), &grid());
    }
    EXPECT_TRUE(outputs.empty());
}

// Mail: one cave's key in the print selection and the e-mail window on the grid's server; two caves
// give 4183 and leave the print selection alone; the exclusive switch is put back as it was.
TEST_F(CaveCommandTest, MailOneCaveOnly) {
    openOn(4);
    recordOutputs();
    select({1, 3});
    kv::cave::printSelectedCaves(*w);
    QFile printFile(dbf + QStringLiteral("CAPRINT.DBF"));
    ASSERT_TRUE(printFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = printFile.readAll();
    printFile.close();
    outputs.clear();
    script.clear();
    kv::cave::mailSelectedCave(*w);
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4183)});
    EXPECT_TRUE(outputs.empty());
    ASSERT_TRUE(printFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(printFile.readAll(), bytes) << "untouched";
    printFile.close();

    for (const bool exclusiveBefore : {false, true}) {
        SCOPED_TRACE(exclusiveBefore);
        xb::SettingGuard<bool> exclusive(xb::settings().exclusiveDefault, exclusiveBefore);
        select({4});
        outputs.clear();
        script.clear();
        kv::cave::mailSelectedCave(*w);
        EXPECT_TRUE(script.boxes().empty());
        EXPECT_EQ(xb::settings().exclusiveDefault, exclusiveBefore);
        EXPECT_EQ(printKeys(), QStringLiteral("4"));
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].first, QStringLiteral("SENDMAILWIN"));
        EXPECT_EQ(outputs[0].second.server, grid().dbServer());
        EXPECT_EQ(outputs[0].second.server->RECNO(), 4);
        EXPECT_FALSE(w->ODBCAVEMAIN->NOTIFICATIONSUSPENDED());
    }
    // The stand-in says which cave it was handed.
    OutputWindows::setOpener(QStringLiteral("SENDMAILWIN"), {});
    select({2});
    script.clear();
    kv::cave::mailSelectedCave(*w);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("SENDMAILWIN"));
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("CAINTKEY 2"));
}

// Export hands the window itself to the export window; the stand-in counts the selected caves.
TEST_F(CaveCommandTest, ExportOpensTheExportWindowOnTheOwner) {
    openOn(3);
    recordOutputs();
    select({1, 3});
    kv::cave::exportSelectedCaves(*w);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].first, QStringLiteral("TEXTEXPORTWIN"));
    EXPECT_EQ(outputs[0].second.owner, w.get());
    OutputWindows::setOpener(QStringLiteral("TEXTEXPORTWIN"), {});
    script.clear();
    kv::cave::exportSelectedCaves(*w);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("TEXTEXPORTWIN"));
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("SELECTIONROWCOUNT 2"));
    EXPECT_EQ(focusAfter(), &grid());
}

}  // namespace
