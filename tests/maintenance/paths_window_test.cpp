// The link path conversion window: its controls, the checks, the preview and its question, No,
// the run with its backup generation, a table held here or by a second program, a backup that
// fails, and mode 1 handing over to the main window's conversion.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "maintenance/convertlinkswin.h"
#include "shell/hoofdshellwin.h"
#include "tables/definitions.h"
#include "tests/shell/upkeep_support.h"
#include "tests/support/cavefolder.h"
#include "ui/iconpushbutton.h"
#include "ui/kelsinglelineedit.h"
#include "ui/sefixedtext.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

// paths-hold FOLDER: the cave table and its link tables open, as another program's cave table
// window holds them, until its input closes.
int holdTables(int argc, char** argv) {
    // The exit code tells the cases apart: 2 without a folder argument, 1 when a table does not
    // open, 0 after a normal end.
    if (argc < 2) return 2;
    xb::settings().defaultFolder = std::string(argv[1]);
    // The vector owns the handles, so the tables stay open until the function returns.
    std::vector<std::unique_ptr<xb::Table>> held;
    for (const char* name : {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
        held.push_back(std::make_unique<xb::Table>(name, xb::OpenOptions{xb::OpenMode::Shared}));
        if (!held.back()->used()) return 1;
    }
    // Tells the parent that all four tables are open. The flush is needed because output to a pipe
    // is buffered, and the parent would otherwise wait in vain while this program waits for its
    // input to close.
    std::printf("holding\n");
    std::fflush(stdout);
    char c;
    // Bytes that arrive are ignored; fread returns 0 when the parent closes its end, and that ends
    // the hold.
    while (std::fread(&c, 1, 1, stdin) == 1) {}
    return 0;
}
// Ties the name to the function, so that starting the test program with --kv-child paths-hold runs
// holdTables.
const kvtest::ChildCommand kHold("paths-hold", holdTables);

// One link record to plant. The folder is converted to code page 1252 when written, web sets
// DCWEBLINK, which only rows of CAVEDOCS may use here, and deleted marks the record after the
// index has been rebuilt.
struct Row {
    std::string folder;  // UTF-8
    bool web = false;
    bool deleted = false;
};

const std::string kOld = "d:\\Photos\\Old\\";  // as typed
const std::string kNew = "E:\\Archive\\Photos\\Old\\";
// 254 characters each: with kNew for D:\PHOTOS\OLD\ the first would take 262, the second 254.
const std::string kTooLong = "D:\\PHOTOS\\OLD\\" + std::string(239, 'X') + "\\";
// This folder has 14 + 231 + 1 = 246 characters. Replacing its first 14 with the 22 of kNew gives
// 22 + 231 + 1 = 254, exactly the longest result allowed.
const std::string kJustFits = "D:\\PHOTOS\\OLD\\" + std::string(231, 'Y') + "\\";

// Rows in record order; the first row becomes record 1. They cover a match in either case, leading
// blanks, a folder that only changes to capitals, one that does not change, a deleted record, a
// web address and both sides of the length limit. The counts in the expected messages follow from
// these rows, so a row added here changes them too.
const std::map<std::string, std::vector<Row>> kRows = {
    {"CAVEIMAG",
     {{"d:\\photos\\old\\a\\"},
      {"D:\\PHOTOS\\OLD\\B\\"},
      {"  D:\\PHOTOS\\OLD\\B\\"},
      {"..\\Images\\"},
      {"d:\\photos\\old\\deleted\\", false, true},
      {"..\\IMAGES\\"}}},
    {"CAVEDOCS", {{"d:\\photos\\old\\web", true}, {"D:\\PHOTOS\\OLD\\DOCS\\"}}},
    {"CAVETOPO", {{kTooLong}, {kJustFits}}},
};
// The folders after a run, record by record as in kRows. The deleted record, the web address and
// the folder that would become too long keep their exact old text, not even upper-cased.
const std::map<std::string, std::vector<std::string>> kAfter = {
    {"CAVEIMAG",
     {kNew + "A\\", kNew + "B\\", kNew + "B\\", "..\\IMAGES\\", "d:\\photos\\old\\deleted\\", "..\\IMAGES\\"}},
    {"CAVEDOCS", {"d:\\photos\\old\\web", kNew + "DOCS\\"}},
    {"CAVETOPO", {kTooLong, kNew + std::string(231, 'Y') + "\\"}},
};
// The name of the folder field differs by table; a name other than the first two falls through to
// TPPATH.
const char* folderField(const std::string& table) {
    return table == "CAVEIMAG" ? "IMPATH" : table == "CAVEDOCS" ? "DCPATH" : "TPPATH";
}

// Gives each test a fresh cave folder holding the rows of kRows, a main window, and a byte copy of
// the link files against which expectNothingWritten compares. The helpers open the window, fill in
// mode 2, press Start with a prepared answer and turn the boxes into text.
class PathsWindow : public upkeeptest::UpkeepTest {
protected:
    void SetUp() override {
        UpkeepTest::SetUp();
        kvtest::CaveFolder what;
        what.caves = kvtest::numberedCaves(1);
        // One cave gets as many links of each type as kRows has rows, so that records 1 to n exist
        // to be overwritten below.
        what.caves[0].imageLinks = int(kRows.at("CAVEIMAG").size());
        what.caves[0].docLinks = int(kRows.at("CAVEDOCS").size());
        what.caves[0].topoLinks = int(kRows.at("CAVETOPO").size());
        what.codes = kvtest::CodeTables{};
        ASSERT_EQ(kvtest::writeCaveFolder(tables, what), "");
        for (const auto& [table, rows] : kRows) {
            {
                // Opened in a block of its own, so that this exclusive handle is released before
                // the index is rebuilt.
                xb::Table t(table, {xb::OpenMode::Exclusive});
                ASSERT_TRUE(t.used()) << t.errorMessage();
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    // Record numbers start at 1, vector indexes at 0.
                    ASSERT_TRUE(t.goTo(uint32_t(i + 1)));
                    t.putString(folderField(table), xb::utf8ToCp1252(rows[i].folder));
                    if (rows[i].web) t.putLogical("DCWEBLINK", true);
                }
            }
            // Picks the rebuild function for the table. It runs after the folders were replaced,
            // so that the tags hold the planted texts and not those written by writeCaveFolder.
            bool (*reindex)() = table == "CAVEIMAG"   ? REINDEXCAVEIMAG
                                : table == "CAVEDOCS" ? REINDEXCAVEDOCS
                                                      : REINDEXCAVETOPO;
            ASSERT_TRUE(reindex()) << table << ": " << kv::lastDefinitionError();
            xb::Table t(table, {xb::OpenMode::Exclusive});
            // The index is set before rows are deleted, so the deletion is made with the table's
            // tags open, as on a live table.
            ASSERT_TRUE(t.setIndex(table));
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].deleted) {
                    ASSERT_TRUE(t.goTo(uint32_t(i + 1)));
                    t.deleteRecord();
                }
        }
        shell = std::make_unique<HOOFDSHELLWIN>();
        // The application object only points at the main window; the fixture owns it and has to
        // outlive nothing but the conversion window.
        KELAPPOBJ()->GLOOSHELL = shell.get();
        // Taken last, when all planting is done; an earlier copy would make a run that writes
        // nothing look like a change.
        before = linkFiles();
    }
    void TearDown() override {
        // Released in the reverse order of creation: the conversion window first, then the main
        // window, then the folder and settings of the base fixture.
        window.reset();
        shell.reset();
        UpkeepTest::TearDown();
    }

    // Replaces any window opened before, so a reference from an earlier call is no longer valid.
    // The window is prepared but not shown; tests that need the real keyboard focus show it
    // themselves.
    CONVERTLINKSWIN& open() {
        window = std::make_unique<CONVERTLINKSWIN>(nullptr);
        window->ensurePostInit();
        return *window;
    }
    // Mode 2 with the two strings typed.
    CONVERTLINKSWIN& typed(const std::string& oldText, const std::string& newText) {
        CONVERTLINKSWIN& w = open();
        // Mode 2 has to be chosen first, because the window opens in mode 1 with both edits
        // disabled.
        w.OCCRB2->click();
        w.ODCSLEOLDPATH->setText(QString::fromStdString(oldText));
        w.ODCSLENEWPATH->setText(QString::fromStdString(newText));
        return w;
    }
    // Reads whole files, index files included, so that even a rewritten tag or header would be
    // noticed.
    std::map<QString, QByteArray> linkFiles() const {
        std::map<QString, QByteArray> out;
        for (const char* name :
             {"CAVEIMAG.DBF", "CAVEIMAG.CDX", "CAVEDOCS.DBF", "CAVEDOCS.CDX", "CAVETOPO.DBF", "CAVETOPO.CDX"})
            out[QLatin1String(name)] = bytes(tables + QLatin1String(name));
        return out;
    }
    static std::vector<std::string> folders(const std::string& table) {
        // Walks by record number without an index, so deleted records are included and the result
        // lines up with kAfter row by row.
        xb::Table t(table, {xb::OpenMode::Shared, true});
        std::vector<std::string> out;
        for (uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            out.push_back(xb::cp1252ToUtf8(t.getText(folderField(table))));
        }
        return out;
    }
    static QStringList texts(const winlib::ModalScript& s) {
        QStringList out;
        // Joins caption and text as "caption | text", so that one string comparison covers both.
        for (const auto& b : s.boxes()) out << b.request.caption + QStringLiteral(" | ") + b.request.text;
        return out;
    }
    // Start pressed, the first box answered; what every box said.
    static QStringList press(CONVERTLINKSWIN& w, winlib::ModalScript& script, int answer) {
        // The answer has to be queued before Start, because PBSTART shows its boxes and returns
        // only when they are answered.
        script.answer(answer);
        w.PBSTART();
        return texts(script);
    }
    // The box for a table that cannot be opened: the usual two texts with the file name, then the
    // assurance that nothing changed.
    QString openError(const char* file) const {
        return QStringLiteral("ERROR | ") + KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QLatin1String(file) +
               QStringLiteral("\r\n\r\nNo link folder was changed.");
    }
    // Nothing written: the link files as they were, no generation, the number not moved on.
    void expectNothingWritten(bool backupTried = false) {
        EXPECT_EQ(linkFiles(), before);
        EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/KVSave/01CaveImag.DBF")));
        // With backupTried the stored sequence number is left out of the check; the link files and
        // the missing generation are still checked.
        if (!backupTried) {
            EXPECT_EQ(ini().readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr), QString());
        }
    }

    std::unique_ptr<HOOFDSHELLWIN> shell;
    std::unique_ptr<CONVERTLINKSWIN> window;
    std::map<QString, QByteArray> before;
};

TEST_F(PathsWindow, ControlsAsTheLayoutGivesThem) {
    CONVERTLINKSWIN& w = open();
    EXPECT_EQ(w.windowTitle(), KELTXT(1300));
    EXPECT_FALSE(w.windowIcon().isNull());
    // Captions and tool tips are compared with numbered texts where the window takes them from
    // there; the two French tool tips of the edits are given in full.
    EXPECT_EQ(w.ODCRADIOBUTTONGROUP1->title(), KELTXT(1301));
    EXPECT_EQ(w.OCCRB1->text(), KELTXT(1302));
    EXPECT_EQ(w.OCCRB2->text(), KELTXT(1304));
    EXPECT_EQ(w.OCCRB1->parentWidget(), w.ODCRADIOBUTTONGROUP1);
    EXPECT_EQ(w.OCCPBSTART->text(), KELTXT(1242));
    EXPECT_EQ(w.OCCPBSTART->objectName(), QStringLiteral("PBSTART"));
    EXPECT_TRUE(w.OCCPBSTART->isDefault());
    EXPECT_EQ(w.OCCENDWINDOW->text(), KELTXT(1005));
    EXPECT_EQ(w.OCCENDWINDOW->objectName(), QStringLiteral("ENDWINDOW"));
    EXPECT_EQ(w.OCCENDWINDOW->toolTip(), KELTXT(1020));
    const std::pair<SEFIXEDTEXT*, int> labels[] = {{w.ODCFIXEDTEXT1, 1303},
                                                   {w.ODCFIXEDTEXT3, 1306},
                                                   {w.ODCFIXEDTEXT2, 1305},
                                                   {w.ODCFIXEDTEXT4, 1307},
                                                   {w.ODCFIXEDTEXT5, 1308}};
    for (const auto& [l, text] : labels) EXPECT_EQ(l->text(), KELTXT(text)) << text;
    EXPECT_EQ(w.ODCFIXEDTEXT5->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w.ODCSLEOLDPATH->toolTip(),
              QString::fromUtf8("Rentrez la s\xC3\xA9rie de caract\xC3\xA8res \xC3\xA0 rempla\xC3\xA7"
                                "er. Attention: do\xC3\xAEt terminer sur '\\')"));
    EXPECT_EQ(w.ODCSLENEWPATH->toolTip(),
              QString::fromUtf8("Rentrez la s\xC3\xA9rie de caract\xC3\xA8res de rempla\xC3\xA7"
                                "ement. Attention: do\xC3\xAEt terminer sur '\\')"));
    EXPECT_EQ(w.ODCSLEOLDPATH->accessibleName(), KELTXT(1306).trimmed());
    // The same 254 characters that limit the result of a replacement.
    EXPECT_EQ(w.ODCSLEOLDPATH->maxLength(), 254);
    ASSERT_TRUE(w.ODCSLEOLDPATH->FIELDSPEC());
    EXPECT_TRUE(ui::missingCommands(&w).isEmpty()) << ui::missingCommands(&w).join(u' ').toStdString();

    // Mode 1 when it opens, the edits disabled; mode 2 enables them and focuses the first.
    EXPECT_TRUE(w.OCCRB1->isChecked());
    EXPECT_FALSE(w.ODCSLEOLDPATH->isEnabled());
    EXPECT_FALSE(w.ODCSLENEWPATH->isEnabled());
    w.OCCRB2->click();
    EXPECT_TRUE(w.ODCSLEOLDPATH->isEnabled());
    EXPECT_TRUE(w.ODCSLENEWPATH->isEnabled());
    // The window's own focusWidget is asked, not the application's: it names the child that would
    // have the focus, and so works while the window is not shown.
    EXPECT_EQ(w.focusWidget(), w.ODCSLEOLDPATH);
    w.ODCSLEOLDPATH->setText(QStringLiteral("C:\\"));
    w.OCCRB1->click();
    EXPECT_FALSE(w.ODCSLEOLDPATH->isEnabled());
    EXPECT_EQ(w.ODCSLEOLDPATH->text(), QStringLiteral("C:\\"));  // the text stays
}

// Each pair has one faulty string. An empty or blank one gives text 4053, one that does not end in
// a separator gives 4192, and the focus goes to the edit at fault.
TEST_F(PathsWindow, ChecksRefuseBeforeAnyTableOpens) {
    struct Case {
        const char* oldText;
        const char* newText;
        int text;
        bool focusOld;
    };
    // Blanks around a string do not count: " C:\x " is judged as C:\x and refused for its missing
    // separator. In the last pair a forward slash at the end is accepted for the new string, while
    // the old one lacks it.
    const Case cases[] = {
        {"", "E:\\", 4053, true},
        {"   ", "E:\\", 4053, true},
        {"C:\\", "", 4053, false},
        {"C:", "E:\\", 4192, true},
        {"C:\\", "E:", 4192, false},
        {" C:\\x ", "E:\\", 4192, true},
        {"/media/a", "/media/b/", 4192, true},
    };
    // The tables are held here, so an open would show its own box.
    xb::Table held("CAVEIMAG", {xb::OpenMode::Shared});
    for (const Case& c : cases) {
        CONVERTLINKSWIN& w = typed(c.oldText, c.newText);
        winlib::ModalScript script;
        w.PBSTART();
        // Exactly one box, the check's own. An attempt to open the tables would have added or
        // shown another one.
        EXPECT_EQ(texts(script), QStringList{QStringLiteral("ERROR | ") + KELTXT(c.text)}) << c.oldText << c.newText;
        EXPECT_EQ(w.focusWidget(), c.focusOld ? w.ODCSLEOLDPATH : w.ODCSLENEWPATH) << c.oldText << c.newText;
    }
    expectNothingWritten();
}

// The question shows a count for each table, then examples, then the warning and the note on the
// backup. Answering No has to leave everything as it was.
TEST_F(PathsWindow, PreviewCountsAndExamplesThenNoChangesNothing) {
    // The blanks around the old string are dropped before it is looked for; otherwise no folder
    // would match.
    CONVERTLINKSWIN& w = typed("  " + kOld + " ", kNew);
    winlib::ModalScript script;
    script.answer(winlib::BoxNo);
    w.PBSTART();
    ASSERT_EQ(script.boxes().size(), 1u) << texts(script).join(u'\n').toStdString();
    const winlib::BoxRequest& asked = script.boxes()[0].request;
    EXPECT_EQ(asked.caption, KELTXT(3532));
    // No is the default button, so pressing Return without reading starts nothing.
    EXPECT_EQ(asked.defaultButton, winlib::BoxNo);
    const QString arrow = QStringLiteral("  \u2192  ");
    const QString newFolder = QString::fromStdString(kNew);
    const QStringList lines = asked.text.split(QStringLiteral("\r\n"));
    const QStringList want = {
        QStringLiteral("CaveImag.DBF: 4 of 5 link folders change"),
        QStringLiteral("CaveDocs.DBF: 1 of 1 link folders change"),
        QStringLiteral("CaveTopo.DBF: 1 of 2 link folders change; 1 left as it was (the result would be longer "
                       "than 254 characters)"),
        QString(),
        // Distinct folders, those holding the string first, at most five.
        QStringLiteral("d:\\photos\\old\\a\\") + arrow + newFolder + QStringLiteral("A\\"),
        QStringLiteral("D:\\PHOTOS\\OLD\\B\\") + arrow + newFolder + QStringLiteral("B\\"),
        QStringLiteral("D:\\PHOTOS\\OLD\\DOCS\\") + arrow + newFolder + QStringLiteral("DOCS\\"),
        QString::fromStdString(kJustFits) + arrow + newFolder + QString(231, u'Y') + QStringLiteral("\\"),
        QStringLiteral("..\\Images\\") + arrow + QStringLiteral("..\\IMAGES\\"),
        QString(),
        KELTXT(3539),
        QString(),
    };
    EXPECT_EQ(lines.mid(0, want.size()), want);
    EXPECT_TRUE(asked.text.contains(QStringLiteral("backup generation"))) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(KELTXT(7003).trimmed()));
    expectNothingWritten();
}

// A full run: the question, the backup, the writing and the result box, then a second run in the
// same window that finds nothing to do.
TEST_F(PathsWindow, RunWritesAfterABackupGenerationItNames) {
    // With 04 as the last number used, the run has to make generation 05.
    ini().writeString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr, QStringLiteral("04"));
    CONVERTLINKSWIN& w = typed(kOld, kNew);
    winlib::ModalScript script;
    const QStringList boxes = press(w, script, winlib::BoxYes);
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(boxes[1],
              KELTXT(3532) + QStringLiteral(" | ") + KELTXT(3536) + QStringLiteral("\r\n\r\n") +
                  QStringLiteral("CaveImag.DBF: 4 of 5 link folders changed\r\n"
                                 "CaveDocs.DBF: 1 of 1 link folders changed\r\n"
                                 "CaveTopo.DBF: 1 of 2 link folders changed; 1 left as it was (the result would "
                                 "be longer than 254 characters)\r\n\r\n") +
                  QStringLiteral("Backup generation 05 holds the link folders as they were; restoring it with \"") +
                  KELTXT(7003).trimmed() + QStringLiteral("\" undoes the conversion."));
    for (const auto& [table, after] : kAfter) EXPECT_EQ(folders(table), after) << table;
    // The generation holds the link tables as they were before the run.
    const QString save = folder.path() + QStringLiteral("/KVSave/05");
    for (const char* name : {"CaveImag", "CaveDocs", "CaveTopo"})
        EXPECT_EQ(bytes(save + QLatin1String(name) + QStringLiteral(".DBF")),
                  before.at(QString::fromLatin1(name).toUpper() + QStringLiteral(".DBF")))
            << name;
    // The cave table is in the generation too, although the conversion does not change it.
    EXPECT_TRUE(QFileInfo::exists(save + QStringLiteral("CaveMain.DBF")));
    // The tags fit the new folders; a peer reads them.
    for (const char* table : {"CAVEIMAG", "CAVEDOCS", "CAVETOPO"}) {
        xb::Table t(table, {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.setIndex(table)) << table;
        // The run has to leave all three tags in place, and checkIndexes has to find no mismatch
        // between them and the records.
        EXPECT_EQ(t.orderCount(), 3) << table;
        EXPECT_TRUE(t.checkIndexes().empty()) << table;
    }
    {
        xb::Table t("CAVEIMAG", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.setIndex("CAVEIMAG"));
        // The third order is keyed on the folder, so the seek succeeds only if the tag was updated
        // with the new text in its typed case.
        ASSERT_TRUE(t.setOrder(3));
        EXPECT_TRUE(t.seek(xb::Value::character("E:\\Archive\\Photos\\Old\\A\\")));
    }
    const QString peer = dbfread(tables + QStringLiteral("CAVEDOCS.DBF"));
    // The other reader prints each backslash doubled, and the literal doubles it once more, so
    // four here stand for one in the table.
    EXPECT_TRUE(peer.contains(QStringLiteral("E:\\\\Archive\\\\Photos\\\\Old\\\\DOCS\\\\"))) << peer.toStdString();
    EXPECT_TRUE(peer.contains(QStringLiteral("d:\\\\photos\\\\old\\\\web"))) << peer.toStdString();

    // A run that changes nothing asks nothing and spends no generation: the new folders replaced
    // by themselves keep their case, and the others are upper case already.
    script.clear();
    const QString seq = ini().readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr);
    // The new string still holds kNew, so the old and the new text are now the same.
    w.ODCSLEOLDPATH->setText(QString::fromStdString(kNew));
    w.PBSTART();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(3532));
    EXPECT_TRUE(script.boxes()[0].request.text.endsWith(QStringLiteral("No link folder changes.")));
    // The number still stands where the first run left it, so the backup comes only after changes
    // have been found and confirmed.
    EXPECT_EQ(ini().readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr), seq);
}

// One table in use anywhere is enough to stop the run, whether the other handle is in this program
// or in another.
TEST_F(PathsWindow, HeldTableWritesNothing) {
    struct Case {
        const char* why;
        const char* file;  // in the box
        bool child;  // held by a second program, else here
    };
    for (const Case& c : {Case{"document links held here", "CaveDocs.DBF", false},
                          Case{"a second program with its cave table open", "CaveImag.DBF", true}}) {
        // Declared inside the loop so that each round lets go of its tables before the next one
        // begins.
        std::unique_ptr<xb::Table> here;
        QProcess other;
        if (c.child) {
            // Starts this same test program again, which runs holdTables on the test's folder.
            other.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--kv-child"), QStringLiteral("paths-hold"), tables});
            // Waits for the child's line, so that the tables are certainly held before Start is
            // pressed.
            ASSERT_TRUE(other.waitForReadyRead(20000)) << c.why;
            ASSERT_TRUE(other.readAllStandardOutput().contains("holding")) << c.why;
        } else {
            here = std::make_unique<xb::Table>("CAVEDOCS", xb::OpenOptions{xb::OpenMode::Shared});
            ASSERT_TRUE(here->used());
        }
        CONVERTLINKSWIN& w = typed(kOld, kNew);
        winlib::ModalScript script;
        // The error is the only box although Yes was queued: the tables are opened before the
        // question is asked. The child holds all the link tables, yet only CaveImag.DBF is named.
        EXPECT_EQ(press(w, script, winlib::BoxYes), QStringList{openError(c.file)}) << c.why;
        expectNothingWritten();
        if (c.child) {
            // Closing the child's input ends its read loop; waiting for its exit makes sure that
            // its handles are gone before the folder is used again.
            other.closeWriteChannel();
            EXPECT_TRUE(other.waitForFinished(20000));
        }
    }
}

TEST_F(PathsWindow, FailedBackupStopsTheRun) {
    // A file where the backup folder should be: no generation can be made.
    QFile blocker(folder.path() + QStringLiteral("/KVSave"));
    // Opening for writing creates the empty file, which keeps a folder of that name from being
    // made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CONVERTLINKSWIN& w = typed(kOld, kNew);
    winlib::ModalScript script;
    const QStringList boxes = press(w, script, winlib::BoxYes);
    // The question was asked and answered Yes first; the second box is the failure, and no result
    // box follows.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("ERROR | ") + KELTXT(1246) +
                            QStringLiteral("\r\nThe backup generation could not be made, so no link folder was "
                                           "changed."));
    // A backup was attempted here, so the stored number is not checked.
    expectNothingWritten(true);
}

// In mode 1 Start brings up the main window's question, built from three texts in a row. No ends
// it without a change, and the window no longer counts as running.
TEST_F(PathsWindow, ModeOneHandsOverToTheMainWindowsConversion) {
    CONVERTLINKSWIN& w = open();
    winlib::ModalScript script;
    EXPECT_EQ(press(w, script, winlib::BoxNo),
              QStringList{KELTXT(3532) + QStringLiteral(" | ") + KELTXT(3533) + KELTXT(3534) + KELTXT(3535)});
    expectNothingWritten();
    EXPECT_FALSE(w.running());
}

TEST_F(PathsWindow, KeysReachEveryControlInOrder) {
    CONVERTLINKSWIN& w = open();
    w.show();
    w.activateWindow();
    // Real key events and the application's focus need an active window, so this test shows it and
    // waits.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.OCCRB1->setFocus(Qt::TabFocusReason);
    // An arrow presses mode 2, which enables the edits and moves into the first.
    QTest::keyClick(w.OCCRB1, Qt::Key_Down);
    // Lets events still in the queue run before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.OCCRB2->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), w.ODCSLEOLDPATH);
    // The Tab order from the first edit onwards; each key goes to whichever control has the focus,
    // so one wrong step fails the rest too.
    const QWidget* order[] = {w.ODCSLENEWPATH, w.OCCPBSTART, w.OCCENDWINDOW};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Return in an edit presses Start: the empty string is refused, the focus put back.
    w.ODCSLENEWPATH->setFocus(Qt::TabFocusReason);
    // In place before the key is sent, because Start is pressed and its box answered within
    // keyClick.
    winlib::ModalScript script;
    QTest::keyClick(w.ODCSLENEWPATH, Qt::Key_Return);
    EXPECT_EQ(texts(script), QStringList{QStringLiteral("ERROR | ") + KELTXT(4053)});
    // Both edits are empty and the key was pressed in the second one; the focus goes to the first,
    // whose check fails first.
    EXPECT_EQ(QApplication::focusWidget(), w.ODCSLEOLDPATH);
    // Back to mode 1: the edits go out of the keyboard's way.
    w.OCCRB2->setFocus(Qt::BacktabFocusReason);
    // The arrow selects mode 1 as a click would, and the edits are disabled again.
    QTest::keyClick(w.OCCRB2, Qt::Key_Up);
    EXPECT_TRUE(w.OCCRB1->isChecked());
    EXPECT_FALSE(w.ODCSLEOLDPATH->isEnabled());
}

}  // namespace
