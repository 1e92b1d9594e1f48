// First run (missing tables, templates, the demonstration cave) and the move of an older version's
// tables, on a fresh program folder with the shipped tables of this build (mkshipped).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "common/appobject.h"
#include "common/coordconvert.h"
#include "common/files.h"
#include "common/texts.h"
#include "shell/upkeep_firstrun.h"
#include "shell/upkeep_sessions.h"
#include "tables/choicelists.h"
#include "tests/support/app_test.h"
#include "tests/support/tempfolder.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

// Ends in a slash, so names are appended directly, as in kShipped + "Demo/demomain.dbf".
const QString kShipped = QStringLiteral(KV_PROGRAM_DIR "/");

// The rows of a table as python3-dbfread reads them (Windows-1252, memos included, dates as
// YYYY-MM-DD); a table it cannot read fails the test.
QJsonArray dbfRows(const QString& path) {
    QProcess p;
    // Strict decoding makes python raise on a byte that Windows-1252 leaves undefined, so wrongly
    // encoded text ends in a nonzero exit code instead of a quietly replaced letter.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import dbfread, json, sys\n"
                            "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
                            "print(json.dumps([dict(r) for r in t], default=str))\n"),
             path});
    p.waitForFinished(60000);
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
    // void and this one returns rows.
    EXPECT_EQ(p.exitCode(), 0) << "dbfread on " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
    // Output that is no JSON parses to a null document, whose array is empty, so a failed read
    // reaches the caller as no rows on top of the failure noted above.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Runs each test against a program folder whose tables and Temp folders are made in SetUp, and
// catches the message boxes in `script`. The helpers and the script are public because the case
// tables of some tests hold lambdas that take a FirstRun& and would have no access to protected
// members through it.
class FirstRun : public kvtest::AppObjectTest {
public:
    // The base class goes first: the paths below are built on the GLOCPROGRAMDIR that the
    // application object holds after it.
    void SetUp() override {
        AppObjectTest::SetUp();
        MYAPP* app = KELAPPOBJ();
        app->GLOCDBFFILESPATH = app->GLOCPROGRAMDIR + QStringLiteral("DBFFiles/");
        app->GLOCTEMPDIR = app->GLOCPROGRAMDIR + QStringLiteral("Temp/");
        ASSERT_TRUE(QDir().mkpath(app->GLOCDBFFILESPATH));
        ASSERT_TRUE(QDir().mkpath(app->GLOCTEMPDIR));
        // Tables opened by bare name, such as xb::Table("CAVEMAIN"), are looked up here. The
        // setting is a byte string, so the path goes through encodeName; MoveData::defaultFolder()
        // does the reverse.
        xb::settings().defaultFolder = QFile::encodeName(app->GLOCDBFFILESPATH).toStdString();
        // This and the default folder above are settings outside the fixture that outlive a test,
        // so TearDown has to put both back. Tests may point it elsewhere in between.
        kv::upkeep::setShippedFolder(kShipped);
    }
    void TearDown() override {
        xb::settings().defaultFolder = savedFolder_;
        kv::upkeep::setShippedFolder(QString());
        AppObjectTest::TearDown();
    }
    QString program() const { return KELAPPOBJ()->GLOCPROGRAMDIR; }
    // Read from the application object at each call, with its trailing slash, so a file name can
    // be appended as it is.
    QString tables() const { return KELAPPOBJ()->GLOCDBFFILESPATH; }
    // The names in a folder, sorted.
    static QStringList names(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    // Writes a file with these bytes, cutting off whatever it held before. A failed open ends only
    // this helper and not the test that called it, since the ASSERT returns from here.
    static void touch(const QString& path, const QByteArray& bytes = "x") {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // The shipped Demo folder copied into the program folder.
    void copyDemo() {
        // QFile::copy never overwrites, so the program folder must not yet hold demonstration
        // files of the same names; tests that loop over cases remove the folder first.
        ASSERT_TRUE(QDir().mkpath(program() + "Demo"));
        for (const QString& n : names(kShipped + "Demo"))
            ASSERT_TRUE(QFile::copy(kShipped + "Demo/" + n, program() + "Demo/" + n)) << n.toStdString();
    }
    // The eight tables made as a first run makes them, without its box.
    void createAll() {
        // Hides the member of the same name: the box that createFiles raises lands in this local
        // script, and a test that calls createAll() can still expect its own script to be empty.
        winlib::ModalScript script;
        ASSERT_TRUE(kv::upkeep::createFiles(nullptr));
    }

    // Answers and records the message boxes raised during the test, in order, so nothing waits for
    // a user and boxes() can be compared afterwards.
    winlib::ModalScript script;

private:
    // Initialised when gtest constructs the fixture, which is before SetUp changes the setting, so
    // it holds the value to go back to.
    std::string savedFolder_ = xb::settings().defaultFolder;
};

// The same eight tables in the same order as kCreated, differing only in letter case. Tests pick a
// table by its index here: 0 is the cave table, 5 the perspectives.
const char* const kTested[] = {"CAVEMAIN.DBF",  "CAVETOPO.DBF", "CAVEIMAG.DBF", "CAVEDOCS.DBF",
                               "COUNTRIES.DBF", "PERSPECT.DBF", "TYPEENTR.DBF", "CORSYS.DBF"};
// The exact spelling that createFiles gives new files. It matters where file names are
// case-sensitive, so the tests compare it letter by letter.
const char* const kCreated[] = {"CaveMain.DBF",  "CaveTopo.DBF", "CaveIMAG.DBF", "CaveDOCS.DBF",
                                "Countries.DBF", "Perspect.DBF", "TYPEENTR.DBF", "CORSYS.DBF"};

// ---- presence and creation

TEST_F(FirstRun, PresenceLooksOnlyForTheEightTableFilesInAnyCase) {
    struct Case {
        const char* what;
        std::function<QString(int)> name;  // the file written for table i; empty: none
        bool present;
    };
    // The last case puts CAVEMAIN.FPT in place of the cave table: there are still eight files, but
    // seven tables, and the answer must be no.
    const Case cases[] = {
        {"all eight, upper case", [](int i) { return QString::fromLatin1(kTested[i]); }, true},
        {"all eight, as created", [](int i) { return QString::fromLatin1(kCreated[i]); }, true},
        {"all eight, lower case", [](int i) { return QString::fromLatin1(kTested[i]).toLower(); }, true},
        {"the cave table missing", [](int i) { return i == 0 ? QString() : QString::fromLatin1(kTested[i]); }, false},
        {"the perspectives missing", [](int i) { return i == 5 ? QString() : QString::fromLatin1(kTested[i]); }, false},
        {"only the memo and index files of the caves",
         [](int i) { return i == 0 ? QStringLiteral("CAVEMAIN.FPT") : QString::fromLatin1(kTested[i]); }, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder; a table left by the case before would make an
        // incomplete set look complete.
        QDir(tables()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tables()));
        for (int i = 0; i < 8; ++i)
            if (const QString n = c.name(i); !n.isEmpty()) touch(tables() + n);
        // name() yields one file per table, so the second companion file of this case, the index,
        // is added by hand.
        if (QString(c.what).contains("memo")) touch(tables() + "CAVEMAIN.CDX");
        EXPECT_EQ(kv::upkeep::checkFilesPresence(), c.present) << c.what;
    }
}

TEST_F(FirstRun, CreatesEveryMissingTableUnderItsNameFilledAndIndexed) {
    ASSERT_TRUE(kv::upkeep::createFiles(nullptr));
    // One box for the whole pass, although eight tables are made.
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(3526));
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3527));
    const QStringList made = names(tables());
    // QStringList::contains compares case here, so a table made as CAVEMAIN.DBF would fail,
    // although checkFilesPresence() would accept it.
    for (const char* n : kCreated) {
        EXPECT_TRUE(made.contains(QString::fromLatin1(n))) << n << " in " << made.join(' ').toStdString();
        // The index is looked up under the table's own spelling with the extension exchanged:
        // CaveMain.DBF gives CaveMain.CDX.
        EXPECT_TRUE(QFileInfo::exists(tables() + KELREPLACEEXT(QString::fromLatin1(n), "CDX"))) << n << " indexed";
    }
    EXPECT_TRUE(kv::upkeep::checkFilesPresence());
    // The code tables hold the shipped templates (the countries in English), the others nothing.
    const QJsonArray countries = dbfRows(tables() + "Countries.DBF");
    EXPECT_EQ(countries.size(), 249);
    bool belgium = false;
    for (const auto& r : countries) belgium |= r.toObject()["CYCODE"] == "BE" && r.toObject()["CYDESCR"] == "Belgium";
    EXPECT_TRUE(belgium);
    // Compared with the shipped template instead of a fixed number, so adding a coordinate system
    // to the template does not break this test.
    EXPECT_EQ(dbfRows(tables() + "CORSYS.DBF").size(), dbfRows(kShipped + "Templates/E/CORSYS.DBF").size());
    EXPECT_EQ(dbfRows(tables() + "CaveMain.DBF").size(), 0);
    EXPECT_EQ(dbfRows(tables() + "Perspect.DBF").size(), 0);
}

TEST_F(FirstRun, OnlyTheMissingTableIsMadeAndTheOthersAreLeftAlone) {
    createAll();
    ASSERT_TRUE(QFile::remove(tables() + "Perspect.DBF"));
    // Only the case of the name changes. If createFiles looked for the exact spelling, it would
    // make a second, empty CaveMain.DBF beside the user's caves; the last check of the test looks
    // for that.
    ASSERT_TRUE(QFile::rename(tables() + "CaveMain.DBF", tables() + "cavemain.dbf"));
    // The bytes of every file present before the second pass, indexes included, so that a rewrite
    // that keeps the size also shows.
    std::map<QString, QByteArray> before;
    for (const QString& n : names(tables())) {
        QFile f(tables() + n);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before[n] = f.readAll();
    }
    // From here on the script holds only what the second pass says.
    script.clear();
    ASSERT_TRUE(kv::upkeep::createFiles(nullptr));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3527));
    for (const auto& [n, bytes] : before) {
        // Perspect.CDX outlived the removal of its table and is in the snapshot, but making the
        // table again may rewrite its index, so it is exempt.
        if (n.startsWith("Perspect")) continue;
        QFile f(tables() + n);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n.toStdString();
        EXPECT_EQ(f.readAll(), bytes) << n.toStdString() << " was touched";
    }
    EXPECT_TRUE(QFileInfo::exists(tables() + "Perspect.DBF"));
    EXPECT_FALSE(names(tables()).contains("CaveMain.DBF")) << "a cavemain.dbf is the cave table";
}

// A memo file left without its table is the user's: it is kept under a new name, said once, and a
// half-made first run's repair (which erases the files of the tables it made) never reaches it.
TEST_F(FirstRun, AMemoFileWithoutItsTableIsKeptUnderANewName) {
    // The memo file is in lower case and the name already taken below in mixed case. The number 1
    // counts as taken whatever the case, so the file has to become cavemain_kept2.fpt, keeping its
    // own spelling.
    touch(tables() + "cavemain.fpt", "the user's memos");
    touch(tables() + "CaveMain_kept1.fpt", "kept before");
    ASSERT_TRUE(kv::upkeep::createFiles(nullptr));
    // The box about the kept file comes first, the usual one about the created tables second.
    ASSERT_EQ(script.boxes().size(), 2u);
    EXPECT_TRUE(script.boxes()[0].request.text.contains("cavemain_kept2.fpt"))
        << script.boxes()[0].request.text.toStdString();
    EXPECT_EQ(script.boxes()[1].request.text, KELTXT(3527));
    QFile kept(tables() + "cavemain_kept2.fpt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's memos"));
    // The file kept earlier must come through with its own bytes: the new name may not replace it.
    QFile before(tables() + "CaveMain_kept1.fpt");
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), QByteArray("kept before"));
    // The new cave table has to get a memo file of its own; with the old one moved aside it opens
    // normally.
    EXPECT_TRUE(KELHASMEMOFILE(tables() + "CaveMain.DBF"));
    xb::Table caves("CAVEMAIN", {xb::OpenMode::Shared});
    EXPECT_TRUE(caves.used()) << caves.errorMessage();
}

TEST(TablesExpected, WhenTheSettingsOrTheBackupCopiesSaySo) {
    kvtest::TempFolder folder;
    const QString program = folder.path() + QStringLiteral("/");
    // An empty answer means nothing speaks against a first run; otherwise the answer is text
    // giving the reason why tables should have been there.
    EXPECT_EQ(kv::upkeep::tablesExpected(false, program), QString()) << "a first run";
    EXPECT_TRUE(kv::upkeep::tablesExpected(true, program).contains("run from this folder before"));
    ASSERT_TRUE(QDir().mkpath(program + "KVSave"));
    // The backup folder alone, or a file in it that is no table copy, is not taken as a sign of
    // earlier use.
    QFile other(program + "KVSave/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_EQ(kv::upkeep::tablesExpected(false, program), QString()) << "no backup copy there";
    // A backup copy is recognised by its name, two digits before the table's name; the file here
    // is empty and still counts.
    QFile copy(program + "KVSave/03CaveMain.DBF");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    EXPECT_TRUE(kv::upkeep::tablesExpected(false, program).contains("backup copies"));
}

// Only names that only we make go; the engine's new files stay beside its intent.
TEST(Leftovers, OnlyOurTemporaryFilesGo) {
    kvtest::TempFolder folder;
    const QString program = folder.path() + QStringLiteral("/"), tables = program + "DBFFiles/";
    for (const char* sub : {"DBFFiles", "Temp", "KVSave"}) ASSERT_TRUE(QDir().mkpath(program + sub));
    struct Case {
        const char* path;  // below the program folder
        bool goes;
    };
    // Names that go stand beside near misses that stay. KVWRITE.a1B2c3 has six characters after
    // the dot and goes, KVWRITE.a1B2c has five and stays. The folder counts too: a KVWRITE file
    // goes from DBFFiles but stays in Temp. CAVEIMAG.DBF.pack goes, while CAVEMAIN.DBF.pack stays
    // because CAVEMAIN.DBF.packing, the intent, lies beside it.
    const Case cases[] = {
        {"Korvella.INI.4711-0.tmp", true},
        {"Filter.INI.12-3.tmp", true},
        {"rrw.ini.5-1.tmp", true},
        {"Korvella.INI.tmp", false},
        {"Other.INI.12-3.tmp", false},
        {"KVWRITE.a1B2c3", true},
        {"KVWRITE.a1B2c", false},
        {".kvcopy-Zz09aQ", true},
        {"Korvella.INI", false},
        {"DBFFiles/CaveMain.CDX.new", true},
        {"DBFFiles/EDITSTR.cdx.new", true},
        {"DBFFiles/MyTable.CDX.new", false},
        {"DBFFiles/CAVEIMAG.DBF.pack", true},
        {"DBFFiles/CAVEIMAG.FPT.old2", true},
        {"DBFFiles/KVWRITE.x1y2z3", true},
        {"DBFFiles/CAVEMAIN.DBF.pack", false},
        {"DBFFiles/CAVEMAIN.FPT.pack", false},
        {"DBFFiles/CAVEMAIN.DBF.packing", false},
        {"DBFFiles/CAVEMAIN.DBF", false},
        {"DBFFiles/CAVEMAIN.IA", false},
        {"Temp/.kvcopy-abcdef", true},
        {"Temp/01CAVEMAIN.DBF", false},
        {"KVSave/.kvcopy-ABCDEF", true},
        {"KVSave/01CaveMain.DBF", false},
        {"Temp/KVWRITE.abcdef", false},
    };
    for (const Case& c : cases) {
        QFile f(program + c.path);
        // Opening for writing is enough to create the file. All cases exist at once, before the
        // single call below, so files that belong together, like the .pack files and their
        // .packing, are seen together.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.path;
    }
    // A link of such a name is not ours to follow.
    ASSERT_TRUE(QFile::link(program + "Korvella.INI", program + "RRW.INI.9-9.tmp"));
    // Returns the list of what it erased, which is checked below against the disk and against the
    // count of the cases.
    const QStringList removed = kv::upkeep::removeOurLeftovers(program, tables);
    for (const Case& c : cases) EXPECT_EQ(!QFileInfo::exists(program + c.path), c.goes) << c.path;
    // isSymLink looks at the link itself, where exists() would follow it to Korvella.INI. So this
    // shows that the link stays, and the loop above that its target does.
    EXPECT_TRUE(QFileInfo(program + "RRW.INI.9-9.tmp").isSymLink());
    // 12 of the 25 cases go, so the list must have 12 entries; a thirteenth would mean that
    // something else, such as the link, was reported as erased.
    EXPECT_EQ(removed.size(), std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.goes; }));
}

TEST_F(FirstRun, AFailedCreateIsReportedAfterThePass) {
    ASSERT_TRUE(QDir().mkpath(tables() + "CaveTopo.DBF"));  // a folder where the table should go
    EXPECT_FALSE(kv::upkeep::createFiles(nullptr));
    // A single box: the error takes the place of the usual message about created tables and does
    // not come on top of it.
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, "ERROR");
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3528));
    // One table that cannot be made does not end the pass; the seven others must exist as plain
    // files afterwards, also those after CaveTopo in the order.
    for (const char* n : kCreated)
        if (QString(n) != "CaveTopo.DBF") {
            EXPECT_TRUE(QFileInfo(tables() + n).isFile()) << n;
        }
}

TEST_F(FirstRun, TemplatesComeFromTheUserThenFromWhatShipsInTheLanguage) {
    struct Case {
        const char* what;
        QString language;
        bool userTemplate;
        bool shipped;
        int rows;
        const char* belgium;  // CYDESCR of BE, nullptr: no such row
    };
    // The expected name of BE tells which template was used: Belgium, Belgique and Bélgica are the
    // shipped ones, while "Belgie" with just 2 rows can come only from the user's file written
    // below. Without a language letter the English template is used.
    const Case cases[] = {
        {"English", "E", false, true, 249, "Belgium"},
        {"French", "F", false, true, 249, "Belgique"},
        {"Spanish", "S", false, true, 249, "Bélgica"},
        {"no letter yet", "", false, true, 249, "Belgium"},
        {"the user's template wins", "F", true, true, 2, "Belgie"},
        {"nothing shipped", "E", false, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        QDir(tables()).removeRecursively();
        // Temp is where a user's template is looked for, so it must be emptied too, or the file of
        // one case would be used in the next.
        QDir(KELAPPOBJ()->GLOCTEMPDIR).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tables()));
        ASSERT_TRUE(QDir().mkpath(KELAPPOBJ()->GLOCTEMPDIR));
        KELAPPOBJ()->GLOCLANGUAGE = c.language;
        // No such folder is ever made, so this case finds no template at all and must still get an
        // empty, indexed table.
        kv::upkeep::setShippedFolder(c.shipped ? kShipped : program() + "nothing/");
        if (c.userTemplate) {
            // The name is in lower case, while the shipped template is COUNTRIES.DBF and the table
            // made is Countries.DBF; it has to be found all the same.
            const QString user = KELAPPOBJ()->GLOCTEMPDIR + "countries.dbf";
            QProcess p;
            p.start(
                "/usr/bin/python3",
                {"-c",
                 "import dbf, sys\n"
                 "t = dbf.Table(sys.argv[1], 'CYCODE C(2); CYDESCR C(60); CYDEACT L', dbf_type='db3', codepage='cp1252')\n"
                 "t.open(dbf.READ_WRITE)\n"
                 "t.append(('BE', 'Belgie', False)); t.append(('NL', 'Nederland', False))\n"
                 "t.close()\n",
                 user});
            p.waitForFinished(60000);
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        }
        // Taken after the user's template is written, so the comparison at the end of the loop
        // shows that it was neither erased nor joined by other files.
        const QString userBefore = names(KELAPPOBJ()->GLOCTEMPDIR).join(',');
        createAll();
        const QJsonArray rows = dbfRows(tables() + "Countries.DBF");
        EXPECT_EQ(rows.size(), c.rows) << c.what;
        QString be;
        for (const auto& r : rows)
            if (r.toObject()["CYCODE"] == "BE") be = r.toObject()["CYDESCR"].toString();
        // fromUtf8 because the expected names are UTF-8 literals with accents, as in Bélgica. With
        // no BE row `be` stays empty and equals the empty expectation.
        EXPECT_EQ(be, c.belgium ? QString::fromUtf8(c.belgium) : QString()) << c.what;
        EXPECT_TRUE(QFileInfo::exists(tables() + "Countries.CDX")) << c.what << ": indexed also when empty";
        EXPECT_EQ(names(KELAPPOBJ()->GLOCTEMPDIR).join(','), userBefore) << c.what << ": the template stays";
    }
    // Checked once after all cases: had making a table moved or emptied the template, this count
    // would no longer be 249.
    EXPECT_EQ(dbfRows(kShipped + "Templates/E/COUNTRIES.DBF").size(), 249) << "the shipped template stays";
}

// The choice lists show CSDESCFR, and a first run marks the one-time conversion of descriptions
// done: so the coordinate systems a first run makes must already hold the program's language there,
// with nothing left in CSDESCUK for a conversion to move.
TEST_F(FirstRun, CoordinateSystemsAreListedInTheLanguageOfTheProgram) {
    struct Case {
        const char* language;
        const char* belgium;  // BE-LAMB72 as the list shows it
        const char* utm;  // UTM01N
        const char* germany;  // DE-GK3
    };
    const Case cases[] = {
        {"E", "Belgian Lambert 72 (BD72)", "UTM zone 1 North (WGS 84)", "Germany Gauss-Krüger zone 3 (DHDN)"},
        // No Spanish descriptions: English.
        {"S", "Belgian Lambert 72 (BD72)", "UTM zone 1 North (WGS 84)", "Germany Gauss-Krüger zone 3 (DHDN)"},
        {"F", "Lambert belge 72 (BD72)", "UTM zone 1 Nord (WGS 84)", "Allemagne Gauss-Krüger zone 3 (DHDN)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The tables must go before each language: createFiles leaves existing tables alone, so
        // the coordinate systems of the first language would otherwise stay for all three.
        QDir(tables()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tables()));
        KELAPPOBJ()->GLOCLANGUAGE = QString::fromLatin1(c.language);
        createAll();
        std::map<QString, QString> listed;
        // The list pairs the shown text with its code; it is turned round here to look up by code.
        // Both are trimmed because values may be padded with blanks.
        for (const auto& [text, code] : kv::activeCoordinateSystems()) listed[code.trimmed()] = text.trimmed();
        // Lower bounds are used here and for the rows below: they keep a nearly empty table from
        // passing, yet leave room for adding systems.
        ASSERT_GT(listed.size(), 200u);
        // For a code that is not listed, operator[] gives an empty string, so a missing system
        // fails the comparison just like a wrong text.
        EXPECT_EQ(listed["BE-LAMB72"], QString::fromUtf8(c.belgium));
        EXPECT_EQ(listed["UTM01N"], QString::fromUtf8(c.utm));
        EXPECT_EQ(listed["DE-GK3"], QString::fromUtf8(c.germany));
        const QJsonArray rows = dbfRows(tables() + "CORSYS.DBF");
        // ASSERT, because the loop below would pass without checking anything if there were no
        // rows.
        ASSERT_GT(rows.size(), 300);
        for (const auto& r : rows) {
            EXPECT_FALSE(r.toObject()["CSDESCFR"].toString().isEmpty())
                << r.toObject()["CSCODE"].toString().toStdString();
            EXPECT_TRUE(r.toObject()["CSDESCUK"].toString().isEmpty())
                << r.toObject()["CSCODE"].toString().toStdString();
        }
    }
}

// The three shipped coordinate-system tables hold the same rows, each described in its language.
TEST(ShippedCoordinateSystems, EachLanguageHoldsEveryCodeWithItsDescription) {
    std::map<QString, QString> described[3];  // CSCODE -> CSDESCFR, for E, F and S
    const char* letters[] = {"E", "F", "S"};
    // Keyed by code, so the order of the rows in the three tables does not matter for the
    // comparisons.
    for (int i = 0; i < 3; ++i)
        for (const auto& r : dbfRows(kShipped + "Templates/" + letters[i] + "/CORSYS.DBF"))
            described[i][r.toObject()["CSCODE"].toString()] = r.toObject()["CSDESCFR"].toString();
    ASSERT_GT(described[0].size(), 300u);
    EXPECT_EQ(described[2], described[0]) << "Spanish is described in English";
    // Equal sizes here and the lookup of each English code below together prove that both tables
    // hold the same codes.
    ASSERT_EQ(described[1].size(), described[0].size());
    // A name may be the same in both languages, so the differences are counted and held to a
    // minimum instead of being demanded for each row.
    int differ = 0;
    for (const auto& [code, english] : described[0]) {
        // Must come before at(), which throws for an unknown code and would end the test without
        // naming it.
        ASSERT_TRUE(described[1].count(code)) << code.toStdString();
        differ += described[1].at(code) != english;
    }
    EXPECT_GT(differ, 250) << "the French table is described in French";
    EXPECT_EQ(described[1].at("CH-LV95"), QStringLiteral("Suisse MN95 (CH1903+)"));
    EXPECT_EQ(described[0].at("CH-LV95"), QStringLiteral("Switzerland LV95 (CH1903+)"));
}

TEST(ShippedCountries, EveryCodeOnceInEachLanguageActiveAndWithinSixtyCharacters) {
    std::set<QString> codes[3];
    const char* letters[] = {"E", "F", "S"};
    for (int i = 0; i < 3; ++i) {
        for (const auto& r : dbfRows(kShipped + "Templates/" + letters[i] + "/COUNTRIES.DBF")) {
            const QJsonObject o = r.toObject();
            // insert() returns false in `second` when the code is already in the set, so a code
            // that occurs twice is reported by name.
            EXPECT_TRUE(codes[i].insert(o["CYCODE"].toString()).second) << o["CYCODE"].toString().toStdString();
            EXPECT_FALSE(o["CYDEACT"].toBool());
            EXPECT_FALSE(o["CYDESCR"].toString().isEmpty());
            // 60 is the width of CYDESCR, and each Windows-1252 character takes one byte of it, so
            // counting characters is enough.
            EXPECT_LE(o["CYDESCR"].toString().size(), 60);
        }
    }
    EXPECT_EQ(codes[0].size(), 249u);
    EXPECT_EQ(codes[0], codes[1]);
    EXPECT_EQ(codes[0], codes[2]);
    for (const char* c : {"BE", "FR", "ES", "GB", "US", "AQ", "ZW"}) EXPECT_TRUE(codes[0].count(c)) << c;
}

// ---- the demonstration cave

// The shipped demonstration cave itself: what it must carry to show every part of the program.
TEST(ShippedDemo, OneCaveWithCountryCoordinatesTextsAndLinks) {
    const QJsonArray caves = dbfRows(kShipped + "Demo/demomain.dbf");
    ASSERT_EQ(caves.size(), 1);
    const QJsonObject cave = caves[0].toObject();
    for (const char* f : {"CANAME", "CANAMESYN", "CANUMBER", "CAPROVDEP", "CALOCAL", "CAMASSIF", "CAMAP", "CAXYMETHOD",
                          "CAZMETHOD", "CAEXPLNAME", "CAAUTHOR", "CAENTDATE", "CAMODDATE"})
        EXPECT_FALSE(cave[f].toString().isEmpty()) << f;
    for (const char* f : {"CADEPTH", "CADEPTH2", "CADEV", "CADEV2"}) EXPECT_GT(cave[f].toDouble(), 0) << f;
    // A first run makes the perspectives table without rows, so a perspective code here would
    // refer to nothing.
    EXPECT_EQ(cave["CATYPEENTR"].toString(), "");
    EXPECT_EQ(cave["CAPERSPECT"].toString(), "");
    // The length is checked too, because contains() alone would accept an empty status as well as
    // a run of letters like "O/".
    EXPECT_TRUE(QString("O/X*?").contains(cave["CASTATUS"].toString()) && cave["CASTATUS"].toString().size() == 1);
    // The stored precision must be one of the values the choice list offers, not the text shown
    // for it.
    bool precision = false;
    for (const auto& [text, value] : MYAPP().FILLCBCACORPREC()) precision |= value == cave["CACORPREC"].toString();
    EXPECT_TRUE(precision) << cave["CACORPREC"].toString().toStdString();

    bool country = false;
    for (const auto& r : dbfRows(kShipped + "Templates/E/COUNTRIES.DBF"))
        country |= r.toObject()["CYCODE"] == cave["CACYCODE"];
    EXPECT_TRUE(country);
    // ASSERT, because the limits of latitude and longitude further down make sense only for a cave
    // in this country.
    ASSERT_EQ(cave["CACYCODE"].toString(), "BE") << "the box below is Belgium's";

    // The coordinates convert from their system of the shipped template to a point in Belgium.
    QJsonObject system;
    for (const auto& r : dbfRows(kShipped + "Templates/E/CORSYS.DBF"))
        if (r.toObject()["CSCODE"] == cave["CACORSYS"]) system = r.toObject();
    // The object stays empty when no row has the cave's code, and the conversion below would then
    // run on empty parameters.
    ASSERT_FALSE(system.isEmpty()) << cave["CACORSYS"].toString().toStdString();
    // The conversion reads its data from the source tree during this test. The hook is taken away
    // again right after the call, so later tests do not inherit it.
    kv::setCoordConvertFolder([] { return QStringLiteral(KV_SOURCE_DIR "/data"); });
    // The results come back through these strings, which are handed over filled with blanks to a
    // fixed length of 30, 30 and 3 characters.
    QString lat(30, ' '), lon(30, ' '), third(3, ' ');
    // Coordinates are handed over as text in whole thousandths: 12.345 becomes "12345". Rounding
    // matters because a product like 12.345 * 1000 can come out just below the whole number and
    // would lose one when cut.
    const auto thousandths = [](double v) { return QString::number(qRound64(v * 1000)); };
    // The return value 0 stands for a conversion that worked; only then do lat and lon mean
    // anything.
    EXPECT_EQ(COORDCONVERT(system["CSCONVCDE"].toString(), "WGS84", thousandths(cave["CAXCOORD"].toDouble()),
                           thousandths(cave["CAYCOORD"].toDouble()), lat, lon, system["CSINDEX"].toInt(), third, 0),
              0);
    kv::setCoordConvertFolder(nullptr);
    // A rough box in degrees around the country. It catches swapped axes or a wrong system, not
    // small errors of the conversion.
    EXPECT_GT(lat.toDouble(), 49.5);
    EXPECT_LT(lat.toDouble(), 51.5);
    EXPECT_GT(lon.toDouble(), 2.5);
    EXPECT_LT(lon.toDouble(), 6.4);

    // Texts in six or more memo fields, with accents and CR LF paragraphs, one over 2 KB.
    int memos = 0, accented = 0, paragraphs = 0, longest = 0;
    for (const QString& f : cave.keys()) {
        static const std::set<QString> kMemo = {
            "CACORINFO", "CAHISTORY", "CADESCPOS", "CADESCRIP", "CATODO",    "CASVYCODE", "CABIBLIO", "CAEQUIP",
            "CAHYDRO",   "CASIFONS",  "CAMETINF",  "CAMETINF2", "CAINTREST", "CAPROTECT", "CAREMARK", "CAACCESS"};
        const QString text = cave[f].toString();
        if (!kMemo.count(f) || text.isEmpty()) continue;
        ++memos;
        // A bool counts as 0 or 1, so this counts fields with at least one accent, not accents;
        // the next line does the same for paragraphs.
        accented += text.contains(QRegularExpression("[éèàçêûôïÉ]"));
        paragraphs += text.contains("\r\n");
        // Measured in bytes as the memo file stores them, one per character; in UTF-8 each accent
        // would count double and make the text look longer.
        longest = std::max(longest, int(text.toLatin1().size()));
    }
    EXPECT_GE(memos, 6);
    EXPECT_GE(accented, 6);
    EXPECT_GE(paragraphs, 3);
    EXPECT_GT(longest, 2048);
    QFile fpt(kShipped + "Demo/demomain.fpt");
    ASSERT_TRUE(fpt.open(QIODevice::ReadOnly));
    const QByteArray head = fpt.read(8);
    // The header of an FPT file holds the block size in bytes 6 and 7, high byte first: 0x00 0x40
    // gives 64. The casts to uchar keep a byte above 127 from turning negative.
    EXPECT_EQ((uchar(head[6]) << 8) | uchar(head[7]), 64) << "memo block size";

    // Links: PH, TP and DI pictures and one or two survey-data files, all of the cave, in ..\Demo\.
    std::multiset<QString> categories;
    // A multiset keeps duplicates, so the comparison after the loop demands exactly one picture of
    // each category, and a second PH would fail it.
    for (const auto& r : dbfRows(kShipped + "Demo/demoimag.dbf")) {
        const QJsonObject o = r.toObject();
        categories.insert(o["IMCATEG"].toString());
        // The links hang on the cave's internal key; with another key the program would have no
        // way to tell that the picture belongs to this cave.
        EXPECT_EQ(o["IMINTKEY"], cave["CAINTKEY"]);
        EXPECT_EQ(o["IMPATH"].toString(), "..\\Demo\\");
        EXPECT_TRUE(QFileInfo::exists(kShipped + "Demo/" + o["IMNAME"].toString()))
            << o["IMNAME"].toString().toStdString();
    }
    EXPECT_EQ(categories, (std::multiset<QString>{"DI", "PH", "TP"}));
    const QJsonArray surveys = dbfRows(kShipped + "Demo/demotopo.dbf");
    EXPECT_GE(surveys.size(), 1);
    EXPECT_LE(surveys.size(), 2);
    for (const auto& r : surveys) {
        const QJsonObject o = r.toObject();
        EXPECT_EQ(o["TPINTKEY"], cave["CAINTKEY"]);
        EXPECT_EQ(o["TPPATH"].toString(), "..\\Demo\\");
        EXPECT_TRUE(QFileInfo::exists(kShipped + "Demo/" + o["TPNAME"].toString()));
    }
}

TEST_F(FirstRun, AFirstRunHoldsTheShippedDemonstrationRowsAndTheirFiles) {
    createAll();
    // The program folder must not have the demonstration yet, so that what the import reads has to
    // come from the shipped folder.
    ASSERT_FALSE(KELISDIR(program() + "Demo"));
    EXPECT_TRUE(kv::upkeep::importDemoCave(nullptr));
    EXPECT_TRUE(script.boxes().empty());
    const struct {
        const char* live;
        const char* shipped;
    } pairs[] = {{"CaveMain.DBF", "demomain.dbf"}, {"CaveIMAG.DBF", "demoimag.dbf"}, {"CaveTopo.DBF", "demotopo.dbf"}};
    for (const auto& p : pairs) {
        // Whole rows are compared, memo texts and keys included, so a field lost or cut by the
        // import shows up.
        EXPECT_EQ(dbfRows(tables() + p.live), dbfRows(kShipped + "Demo/" + p.shipped)) << p.live;
        EXPECT_TRUE(QFileInfo::exists(kShipped + "Demo/" + p.shipped)) << "shipped files are never erased";
    }
    QFile fpt(tables() + "CaveMain.FPT");
    ASSERT_TRUE(fpt.open(QIODevice::ReadOnly));
    const QByteArray head = fpt.read(8);
    // The shipped memo file has blocks of 64, the live one of 33 (0x00 0x21). So the texts were
    // written anew into the table made by createFiles, and its file was not simply replaced.
    EXPECT_EQ((uchar(head[6]) << 8) | uchar(head[7]), 33) << "the memos moved into the program's block size";

    // The program folder got a copy; its tables went with the import, the linked files stay.
    const QStringList left = names(program() + "Demo");
    for (const char* gone : {"demomain.dbf", "demomain.fpt", "demoimag.dbf", "demotopo.dbf"})
        EXPECT_FALSE(left.contains(gone, Qt::CaseInsensitive)) << gone;
    // The paths are read from the imported rows, so this follows a link the way the stored row
    // gives it, into the program folder's own copy.
    for (const auto& r : dbfRows(tables() + "CaveIMAG.DBF"))
        EXPECT_TRUE(QFileInfo::exists(KELREL2ABSPATH(program(), r.toObject()["IMPATH"].toString()) +
                                      r.toObject()["IMNAME"].toString()));
    for (const auto& r : dbfRows(tables() + "CaveTopo.DBF"))
        EXPECT_TRUE(QFileInfo::exists(KELREL2ABSPATH(program(), r.toObject()["TPPATH"].toString()) +
                                      r.toObject()["TPNAME"].toString()));
    EXPECT_TRUE(QFileInfo::exists(tables() + "CaveMain.CDX")) << "re-indexed";

    EXPECT_FALSE(kv::upkeep::importDemoCave(nullptr)) << "a second call finds the set incomplete";
    // Still one cave: the refused second call did not add it again.
    EXPECT_EQ(dbfRows(tables() + "CaveMain.DBF").size(), 1);
}

TEST_F(FirstRun, WhatKeepsTheDemonstrationOut) {
    struct Case {
        const char* what;
        std::function<void(FirstRun&)> prepare;
        bool box;  // the open error 4023/4024
    };
    const QString demo = QStringLiteral("Demo/");
    // The first case also shows that a Demo folder already in the program folder is taken as it
    // is: the missing memo file is not fetched from the shipped folder, and the set counts as
    // incomplete. Only the missing cave table raises a box; the other reasons are passed over in
    // silence.
    const Case cases[] = {
        {"the memo file missing",
         [](FirstRun& t) {
             t.copyDemo();
             QFile::remove(t.program() + "Demo/demomain.fpt");
         },
         false},
        {"the cave table has caves",
         [](FirstRun& t) {
             t.copyDemo();
             // One cave of the user's own is enough to keep the demonstration out. The table is
             // closed again before the import opens it.
             xb::Table caves("cavemain", {xb::OpenMode::Shared});
             ASSERT_TRUE(caves.append());
             caves.putNumber("CAINTKEY", 1);
             caves.putString("CANAME", "Mine");
             caves.close();
         },
         false},
        {"nothing shipped and no Demo folder", [](FirstRun&) { kv::upkeep::setShippedFolder("/nonexistent/"); }, false},
        {"the cave table missing",
         [](FirstRun& t) {
             t.copyDemo();
             QFile::remove(t.tables() + "CaveMain.DBF");
         },
         true},
    };
    for (const Case& c : cases) {
        QDir(tables()).removeRecursively();
        QDir(program() + demo).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tables()));
        // Has to be set back before createAll(), which takes the templates from it: the third case
        // points it to a folder that does not exist.
        kv::upkeep::setShippedFolder(kShipped);
        createAll();
        // Runs after the tables are made, since some cases remove or fill one of them.
        c.prepare(*this);
        // Taken after prepare, which is what creates the Demo folder in most cases.
        const QStringList before = names(program() + demo);
        // 1 in the case with a cave of the user's own, otherwise 0. The existence check is needed
        // because dbfRows fails the test for a file that is not there.
        const qsizetype caves =
            QFileInfo::exists(tables() + "CaveMain.DBF") ? dbfRows(tables() + "CaveMain.DBF").size() : 0;
        script.clear();
        EXPECT_FALSE(kv::upkeep::importDemoCave(nullptr)) << c.what;
        EXPECT_EQ(names(program() + demo), before) << c.what << ": no demonstration file is erased";
        if (QFileInfo::exists(tables() + "CaveMain.DBF")) {
            EXPECT_EQ(dbfRows(tables() + "CaveMain.DBF").size(), caves) << c.what;
        }
        EXPECT_EQ(dbfRows(tables() + "CaveIMAG.DBF").size(), 0) << c.what;
        // ASSERT, so that boxes()[0] below is read only when there is a box.
        ASSERT_EQ(script.boxes().size(), c.box ? 1u : 0u) << c.what;
        if (c.box) {
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4023) + "\r\n" + KELTXT(4024) + "CAVEMAIN.DBF");
        }
    }
}

TEST_F(FirstRun, ThePlaceThatShipsTheDemonstrationKeepsIt) {
    // The program folder is the one that ships: the demonstration tables are read, not erased.
    const QString here = program() + "Demo/";
    copyDemo();
    // Source and program folder are now the same place, so no copy is made, and erasing the tables
    // after the import would destroy the shipped ones. There are no templates here, so the code
    // tables come out empty, which does not matter for this test.
    kv::upkeep::setShippedFolder(program());
    createAll();
    const QStringList before = names(here);
    EXPECT_TRUE(kv::upkeep::importDemoCave(nullptr));
    EXPECT_EQ(names(here), before);
    EXPECT_EQ(dbfRows(tables() + "CaveMain.DBF").size(), 1);
}

// ---- moving an older version's tables

class MoveData : public FirstRun {
public:
    // The tables folder is removed again, so the move starts as with an older version, which had
    // its tables directly in the program folder.
    void SetUp() override {
        FirstRun::SetUp();
        QDir(tables()).removeRecursively();
    }
    // A table file of the kind the move looks at: only its version byte counts.
    void table(const QString& folder, const QString& name, bool memo = false) {
        // 0xF5 marks a FoxPro table with a memo file, 0x03 one without. The name goes into the
        // content, so each table file has bytes of its own.
        touch(folder + name, QByteArray(1, memo ? '\xF5' : '\x03') + QByteArray("older table ") + name.toLatin1());
    }
    // A complete older set: the cave table with index, memo and .IA file, eight tables with an
    // index each, and the print selection, which has none.
    void olderInstallation() {
        table(program(), "CAVEMAIN.DBF", true);
        for (const char* f : {"CAVEMAIN.CDX", "CAVEMAIN.FPT", "CAVEMAIN.IA"}) touch(program() + f);
        for (const char* t :
             {"CAVEIMAG", "CAVEDOCS", "CAVETOPO", "EDITSTR", "CORSYS", "COUNTRIES", "PERSPECT", "TYPEENTR"}) {
            table(program(), QString(t) + ".DBF");
            touch(program() + t + ".CDX");
        }
        table(program(), "CAPRINT.DBF");
    }
    // Leaves out the settings file, which lies in the program folder but takes no part in the
    // move. The names come sorted, so lists from two folders can be compared directly.
    QStringList tableFiles(const QString& folder) const {
        QStringList all = names(folder);
        all.removeIf([](const QString& n) { return n == "Korvella.INI"; });
        return all;
    }
    QString defaultFolder() const { return QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder)); }
};

TEST_F(MoveData, AnOlderInstallationMovesWholeWithOneBox) {
    olderInstallation();
    const QStringList before = tableFiles(program());
    // The first function answers whether there is room, the second moves a file; left empty, the
    // move is done by the code's own means.
    kv::upkeep::checkMoveDataFiles(*KELAPPOBJ(), {[] { return true; }, {}});
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, "Info");
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3556) + tables());
    EXPECT_EQ(tableFiles(tables()), before);
    EXPECT_TRUE(tableFiles(program()).isEmpty()) << tableFiles(program()).join(' ').toStdString();
    // The program must go on with the new place, or tables opened by bare name would be looked for
    // where they no longer are.
    EXPECT_EQ(defaultFolder(), tables());
}

TEST_F(MoveData, EdgeCases) {
    using Files = QStringList;
    // `room` and `failOn` steer the two functions handed to the move; the remaining members say
    // what must be found afterwards. `programIsDefault` is set where the cave table could not
    // move: the program then works on with the tables where they lie.
    struct Case {
        const char* what;
        std::function<void(MoveData&)> prepare;
        bool room;
        QString failOn;  // the move of this file fails
        Files program, tables;  // what each folder holds afterwards; {"*"}: all it held before
        int boxes;
        bool programIsDefault;
    };
    const auto cavesIn = [](MoveData& t, const QString& folder) { t.table(folder, "CAVEMAIN.DBF", true); };
    const Case cases[] = {
        {"stale code tables of an older installation are erased",
         [&](MoveData& t) {
             // With a cave table already in the new place, the old COUNTRIES files are leftovers:
             // they are erased, index included and whatever their case, and the newer table stays
             // as it is.
             cavesIn(t, t.tables());
             t.table(t.tables(), "COUNTRIES.DBF");
             t.table(t.program(), "COUNTRIES.DBF");
             t.touch(t.program() + "countries.cdx");
         },
         true,
         {},
         {},
         {"CAVEMAIN.DBF", "COUNTRIES.DBF"},
         0,
         false},
        {"the print selection alone moves",
         [&](MoveData& t) {
             // Unlike the code tables above, CAPRINT.DBF is moved and not erased. Without a moved
             // cave table nothing is said about it.
             cavesIn(t, t.tables());
             t.table(t.program(), "CAPRINT.DBF");
         },
         true,
         {},
         {},
         {"CAPRINT.DBF", "CAVEMAIN.DBF"},
         0,
         false},
        {"no cave table anywhere: nothing moves",
         [&](MoveData& t) {
             // The cave table is what tells an older installation. Without one in either folder
             // the files stay where they are, without a box.
             t.table(t.program(), "CAVEIMAG.DBF");
             t.table(t.program(), "COUNTRIES.DBF");
         },
         true,
         {},
         {"CAVEIMAG.DBF", "COUNTRIES.DBF"},
         {},
         0,
         false},
        {"without index files the cave table still moves, in any case",
         [&](MoveData& t) {
             // The files keep their own spelling in the new folder, and a missing index does not
             // hold the cave table back.
             t.table(t.program(), "CaveMain.dbf", true);
             t.touch(t.program() + "cavemain.fpt");
         },
         true,
         {},
         {},
         {"CaveMain.dbf", "cavemain.fpt"},
         1,
         false},
        {"no room: nothing moves and nothing is said",
         [&](MoveData& t) { t.olderInstallation(); },
         false,
         {},
         {"*"},
         {},
         0,
         false},
        {"a cave table without its memo file stays, with every other table",
         [&](MoveData& t) {
             // The version byte of this table says that it has a memo file, but none lies beside
             // it. So the cave table does not move, and the others stay with it, because caves and
             // their links must not end up in different folders.
             cavesIn(t, t.program());
             t.touch(t.program() + "CAVEMAIN.CDX");
             t.table(t.program(), "CAVEIMAG.DBF");
         },
         true,
         {},
         {"CAVEIMAG.DBF", "CAVEMAIN.CDX", "CAVEMAIN.DBF"},
         {},
         2,
         true},
        {"a failed memo move takes the moved files back",
         [&](MoveData& t) { t.olderInstallation(); },
         true,
         "CAVEMAIN.FPT",
         {"*"},
         {},
         2,
         true},
        {"a failed index move of a link table is named and the rest goes on",
         [&](MoveData& t) {
             // The caves are already in the new place, so a failure with a link table is no reason
             // to take anything back. CAVEIMAG.DBF has moved, its index stays behind and is named
             // in the one box, and CAVETOPO.DBF still follows.
             cavesIn(t, t.tables());
             t.table(t.program(), "CAVEIMAG.DBF");
             t.touch(t.program() + "CAVEIMAG.CDX");
             t.table(t.program(), "CAVETOPO.DBF");
         },
         true,
         "CAVEIMAG.CDX",
         {"CAVEIMAG.CDX"},
         {"CAVEIMAG.DBF", "CAVEMAIN.DBF", "CAVETOPO.DBF"},
         1,
         false},
    };
    for (const Case& c : cases) {
        // The program folder itself is kept, with its settings file; only what the case before
        // left of its tables is erased.
        for (const QString& n : tableFiles(program())) QFile::remove(program() + n);
        QDir(tables()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tables()));
        // A case that ends with the program folder as default would otherwise hand that on to the
        // next one.
        xb::settings().defaultFolder = QFile::encodeName(tables()).toStdString();
        c.prepare(*this);
        // "*" is resolved after prepare and before the move, so it stands for exactly the files
        // the case started with.
        const Files expectProgram = c.program == Files{"*"} ? tableFiles(program()) : c.program;
        script.clear();
        const QString failOn = c.failOn;
        kv::upkeep::checkMoveDataFiles(*KELAPPOBJ(), {[&] { return c.room; },
                                                      [&](const QString& from, const QString& to) {
                                                          // For the named file the && stops before the rename,
                                                          // so the move reports failure and the file really
                                                          // stays where it was.
                                                          return QFileInfo(from).fileName() != failOn &&
                                                                 QFile::rename(from, to);
                                                      }});
        EXPECT_EQ(tableFiles(program()), expectProgram) << c.what;
        EXPECT_EQ(tableFiles(tables()), c.tables) << c.what;
        EXPECT_EQ(int(script.boxes().size()), c.boxes) << c.what;
        EXPECT_EQ(defaultFolder(), c.programIsDefault ? program() : tables()) << c.what;
        EXPECT_TRUE(KELISDIR(tables())) << c.what;
        if (c.boxes && c.failOn == "CAVEIMAG.CDX") {
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3557) + "  " + program() + "CAVEIMAG.CDX");
        }
        // Two boxes occur only where the cave table stays behind: the first about the file
        // concerned, the second with the bare text 3557.
        if (c.boxes == 2) {
            EXPECT_EQ(script.boxes()[1].request.text, KELTXT(3557)) << c.what;
        }
        if (c.programIsDefault) {
            EXPECT_TRUE(tableFiles(program()).contains("CAVEMAIN.DBF")) << c.what;
        }
    }
}

TEST_F(MoveData, TheTableFolderIsMadeWhenMissing) {
    // SetUp has removed the folder. With nothing to move it is made all the same, and silently.
    kv::upkeep::checkMoveDataFiles(*KELAPPOBJ(), {[] { return true; }, {}});
    EXPECT_TRUE(KELISDIR(tables()));
    EXPECT_TRUE(script.boxes().empty());
}

}  // namespace

namespace {

// ---- the build tool: what it refuses rather than cut or change

TEST(ShippedTablesTool, RefusesTextThatWouldNotGoInWhole) {
    struct Case {
        const char* what;
        const char* file;  // below data/
        const char* from;
        const char* to;
        const char* message;  // a part of what it says
    };
    // Each case changes one passage, and the message must name the cause. The long country name
    // has 61 characters, one more than the field holds, and the cave name has 56 where 50 fit. The
    // first case changes nothing and has no message, which means the tool must succeed.
    const Case cases[] = {
        {"as shipped", "demo/demomain.txt", "", "", nullptr},
        {"a country name of 61 characters", "countries_template.txt", "| Belgium ",
         "| Belgium of the sixty-one characters long name, made up here.. ", "countries_template.txt:"},
        {"a letter Windows-1252 lacks", "countries_template.txt", "| Belgique ", "| Бельгия ", "Windows-1252"},
        {"a cave name wider than its field", "demo/demomain.txt", "Trou de la Korvelle",
         "Trou de la Korvelle, the cave whose name runs past fifty", "CANAME is wider than 50"},
        {"a field the table lacks", "demo/demoimag.txt", "IMCATEG  = PH", "IMCATEGORY = PH", "no field IMCATEGORY"},
        {"a linked file that does not ship", "demo/demotopo.txt", "korvelle.svx", "missing.svx", "does not ship"},
        {"a memo without its end", "demo/demomain.txt", "garde forestier.\n>>", "garde forestier.\n", "closing >>"},
    };
    for (const Case& c : cases) {
        kvtest::TempFolder dir;
        // The shipped text, with the one change of the case.
        QStringList files = {"countries_template.txt", "corsys_template.txt"};
        // All demonstration files are copied, not only the text the case changes, because the tool
        // also checks that the linked files are there.
        for (const QString& n : QDir(QStringLiteral(KV_SOURCE_DIR "/data/demo")).entryList(QDir::Files))
            files << "demo/" + n;
        for (const QString& f : files) {
            QFile source(QStringLiteral(KV_SOURCE_DIR "/data/") + f);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << f.toStdString();
            QByteArray bytes = source.readAll();
            if (f == QLatin1String(c.file) && *c.from) {
                // Should the shipped text be reworded one day, the case stops here instead of
                // running the tool on unchanged input.
                ASSERT_TRUE(bytes.contains(c.from)) << c.what;
                // Replaces the first occurrence only, so a single entry is changed even when the
                // words come again later in the file.
                bytes.replace(bytes.indexOf(c.from), qstrlen(c.from), c.to);
            }
            dir.write("data/" + f, bytes);
        }
        QProcess tool;
        // Takes the folder to read and the folder to write. Both lie in the case's own temporary
        // folder, so the shipped tables used by the other tests are not touched.
        tool.start(QStringLiteral(KV_TOOLS_DIR "/mkshipped"), {dir.file("data"), dir.file("bin")});
        ASSERT_TRUE(tool.waitForFinished(60000)) << c.what;
        const QString said = QString::fromUtf8(tool.readAllStandardError());
        if (!c.message) {
            EXPECT_EQ(tool.exitCode(), 0) << said.toStdString();
            // Built anew from the same text, the table must have the same rows as the shipped one;
            // this also proves that the copied input is complete, so a refusal in the later cases
            // comes from their change.
            EXPECT_EQ(dbfRows(dir.file("bin/Demo/demomain.dbf")), dbfRows(kShipped + "Demo/demomain.dbf"));
            continue;
        }
        // Exactly 1, the tool's own refusal, so another nonzero code is not mistaken for it.
        EXPECT_EQ(tool.exitCode(), 1) << c.what;
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.message))) << c.what << ": " << said.toStdString();
    }
}

}  // namespace
