// Opening linked files and addresses from the link pages: the viewers get the absolute file as
// their one argument, whatever its name holds; the survey viewer per extension; documents and web
// addresses through the desktop's opener, with its failures reported; the rules under them.
#include <gtest/gtest.h>

#include "common/linkfiles.h"
#include "common/settings.h"
#include "tests/cavedetail/linkpages_fixture_test.h"
#include "winlib/inifile.h"

namespace {

using linktest::LinkPageTest;
using linktest::LinkRow;

// A name a shell would take apart.
const char* const kOddName = "a \"b\" $(touch pwned); c`id`.jpg";

// The image viewer: found by its absolute path, or as a bare name in the table folder first and
// then on PATH; otherwise 4060 and nothing starts. Started with the absolute file as its only
// argument, also for a name with quotes, "$( )" and ";", and for a missing file (a red row).
TEST_F(LinkPageTest, TheImageViewerGetsTheFileAsItsOneArgument) {
    const QString odd = linkedFile(QString::fromUtf8(kOddName));
    linkedFile(QStringLiteral("big.jpg"));
    const QString inTables = writeScript(QStringLiteral("DBFFiles/tableviewer"), 0);
    writeScript(QStringLiteral("bin/pathviewer"), 0);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path() + QStringLiteral("/bin")) + ':' + savedPath);
    makeLinks({{"..\\LINKS\\", kOddName}, {"..\\links\\", "BIG.jpg"}, {"..\\LINKS\\", "gone.jpg"}});
    auto* images = openPage<CAVEDETPAG4WIN>();
    ASSERT_TRUE(images);
    struct Case {
        QString viewer;
        int recno;
        QStringList argv;  // empty: 4060
    };
    const Case cases[] = {
        {recorder, 1, {odd, QStringLiteral("--")}},
        {QStringLiteral("tableviewer"), 2, {links + QStringLiteral("big.jpg"), QStringLiteral("--")}},
        {QStringLiteral("pathviewer"), 3, {links + QStringLiteral("gone.jpg"), QStringLiteral("--")}},
        {QStringLiteral("noviewer"), 1, {}},
        {folder.path() + QStringLiteral("/bin/missing"), 1, {}},
        {links, 1, {}},
        {QString(), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewer.toStdString());
        KELAPPOBJ()->GLOCEXTERNALVIEWER = c.viewer;
        ASSERT_TRUE(selectRecord(*images, c.recno));
        script.clear();
        images->PBEXTVIEW();
        if (c.argv.isEmpty()) {
            EXPECT_EQ(boxTexts(), QStringList{KELTXT(4060)});
            EXPECT_TRUE(recorded(300).isEmpty());
        } else {
            EXPECT_TRUE(script.boxes().empty());
            EXPECT_EQ(recorded(), c.argv);
        }
    }
    qputenv("PATH", savedPath);
    EXPECT_TRUE(QFileInfo::exists(inTables));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(links + QStringLiteral("pwned")));
}

// The survey viewer of the extension: any case of name and key, the text after the last dot; no
// dot gives 4071; no key or an empty one 4073 with the extension, the key then written back
// empty; a key the settings file cannot hold 4073 with nothing written; a viewer that is not
// there 4072.
TEST_F(LinkPageTest, TheSurveyViewerIsChosenByTheExtension) {
    ini().writeString(kv::ini::kSurveyViewers, QStringLiteral("dat"), recorder);
    ini().writeString(kv::ini::kSurveyViewers, QStringLiteral("TH"), QStringLiteral("nosuchviewer"));
    ini().writeString(kv::ini::kSurveyViewers, QStringLiteral("SVX"), QString());
    struct Case {
        const char* name;
        QString box;  // empty: started
        const char* keyWritten;  // a key that must exist afterwards
    };
    const std::vector<Case> cases = {
        {"x.dat", {}, nullptr},
        {"X.DAT", {}, nullptr},
        {"survey.v2.Dat", {}, nullptr},
        {"  spaced.dat  ", {}, nullptr},
        {"noext", KELTXT(4071), nullptr},
        {"name.", KELTXT(4073), nullptr},
        {"cave.svx", KELTXT(4073) + QStringLiteral("SVX"), "SVX"},
        {"cave.plt", KELTXT(4073) + QStringLiteral("PLT"), "PLT"},
        {"cave.th", KELTXT(4072), nullptr},
        {"odd.a=b", KELTXT(4073) + QStringLiteral("A=B"), nullptr},
        {"odd.[x", KELTXT(4073) + QStringLiteral("[X"), nullptr},
    };
    std::vector<LinkRow> rows;
    for (const Case& c : cases) rows.push_back({"..\\LINKS\\", c.name});
    makeLinks({}, rows);
    auto* topo = openPage<CAVEDETPAG5WIN>();
    ASSERT_TRUE(topo);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(selectRecord(*topo, int(i + 1)));
        script.clear();
        topo->PBEXTVIEW();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(script.boxes().empty());
            EXPECT_EQ(recorded(), (QStringList{links + QString::fromLatin1(c.name).trimmed(), QStringLiteral("--")}));
        } else {
            EXPECT_EQ(boxTexts(), QStringList{c.box});
            EXPECT_TRUE(recorded(200).isEmpty());
        }
        if (c.keyWritten) {
            EXPECT_EQ(ini().profileString(kv::ini::kSurveyViewers, QString::fromLatin1(c.keyWritten)), QString());
        }
    }
    const QStringList keys = ini().keys(kv::ini::kSurveyViewers);
    for (const QString& k : keys)
        EXPECT_FALSE(k.contains(u'=') || k.startsWith(u'[') || k.isEmpty()) << k.toStdString();
}

// Documents: a missing file 4061; a program or a launcher only after the question, No handing
// nothing over; the opener's failures: 3 or 4 is 4062, anything else 4052, none started 4052.
TEST_F(LinkPageTest, DocumentsOpenThroughTheOpenerAfterTheirChecks) {
    const QString pdf = linkedFile(QStringLiteral("plan.pdf"));
    const QString launcher = linkedFile(QStringLiteral("run me.desktop"), "[Desktop Entry]\nExec=touch pwned\n");
    const QString program = writeScript(QStringLiteral("LINKS/tool.sh"), 0);
    makeLinks({}, {},
              {{"..\\LINKS\\", "plan.pdf"},
               {"..\\LINKS\\", "gone.pdf"},
               {"..\\LINKS\\", "run me.desktop"},
               {"..\\LINKS\\", "tool.sh"}});
    auto* docs = openPage<CAVEDETPAG6WIN>();
    ASSERT_TRUE(docs);
    const QString question = QStringLiteral("\"%1\" can start a program. Open it anyway?");
    struct Case {
        int recno;
        int answer;  // to the question, 0 for none
        QStringList boxes;
        QStringList argv;
    };
    const Case cases[] = {
        {1, 0, {}, {pdf, QStringLiteral("--")}},
        {2, 0, {KELTXT(4061)}, {}},
        {3, winlib::BoxNo, {question.arg(QStringLiteral("run me.desktop"))}, {}},
        {3, winlib::BoxYes, {question.arg(QStringLiteral("run me.desktop"))}, {launcher, QStringLiteral("--")}},
        {4, winlib::BoxNo, {question.arg(QStringLiteral("tool.sh"))}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recno);
        ASSERT_TRUE(selectRecord(*docs, c.recno));
        script.clear();
        if (c.answer) script.answer(c.answer);
        docs->PBEXTVIEW();
        EXPECT_EQ(boxTexts(), c.boxes);
        if (c.answer) {
            EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Attention"));
        }
        EXPECT_EQ(recorded(c.argv.isEmpty() ? 300 : 5000), c.argv);
    }
    EXPECT_TRUE(QFileInfo::exists(program));
    // The opener's own answers, read when it ends.
    struct Exit {
        int code;
        QString box;
    };
    for (const Exit& e : {Exit{3, KELTXT(4062)}, Exit{4, KELTXT(4062)}, Exit{1, KELTXT(4052)}, Exit{2, KELTXT(4052)}}) {
        SCOPED_TRACE(e.code);
        winlib::setDesktopOpener(writeScript(QStringLiteral("bin/opener%1").arg(e.code), e.code));
        ASSERT_TRUE(selectRecord(*docs, 1));
        script.clear();
        docs->PBEXTVIEW();
        EXPECT_TRUE(script.boxes().empty()) << "never waited for";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !script.boxes().empty(); }, 5000));
        EXPECT_EQ(boxTexts(), QStringList{e.box});
        recorded();
    }
    winlib::setDesktopOpener(folder.path() + QStringLiteral("/bin/none"));
    script.clear();
    docs->PBEXTVIEW();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !script.boxes().empty(); }, 5000));
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4052)});
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

// Web links: an address the desktop shows goes to the opener encoded, as one argument; a local
// file, a script or a share is refused with 4052 and nothing is handed over.
TEST_F(LinkPageTest, WebLinksHandOverOnlyWebAddresses) {
    struct Case {
        const char* stored;
        const char* handed;  // nullptr: 4052
    };
    const Case cases[] = {
        {"www.example.org/a b?q=1;x", "http://www.example.org/a%20b?q=1;x"},
        {"https://example.org/x\"y$(id)", "https://example.org/x%22y$(id)"},
        {"HTTP://Example.org", "http://example.org"},
        {"ftp://ftp.example.org/f", "ftp://ftp.example.org/f"},
        {"mailto:caver@example.org", "mailto:caver@example.org"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://server/share", nullptr},
        {"example.org", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    std::vector<LinkRow> rows;
    for (const Case& c : cases) rows.push_back({"", "", 1, true, c.stored});
    makeLinks({}, {}, rows);
    auto* docs = openPage<CAVEDETPAG6WIN>();
    ASSERT_TRUE(docs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(kv::webLinkUrl(QString::fromUtf8(c.stored)), c.handed ? QString::fromUtf8(c.handed) : QString());
        ASSERT_TRUE(selectRecord(*docs, int(i + 1)));
        script.clear();
        docs->PBEXTVIEW();
        if (c.handed) {
            EXPECT_EQ(recorded(), (QStringList{QString::fromUtf8(c.handed), QStringLiteral("--")}));
            EXPECT_TRUE(script.boxes().empty());
        } else {
            EXPECT_EQ(boxTexts(), QStringList{KELTXT(4052)});
            EXPECT_TRUE(recorded(200).isEmpty());
        }
    }
}

// The rules under the pages: the trash rule and the link's file.
TEST_F(LinkPageTest, LinkFilesResolveInTheProgramAndTableFolders) {
    const QString big = linkedFile(QStringLiteral("big.jpg"));
    folder.write(QStringLiteral("DBFFiles/bare.jpg"), "x");
    QDir().mkpath(links + QStringLiteral("Sub"));
    struct Case {
        const char* path;
        const char* name;
        QString file, trashable;
        bool exists;
    };
    const QString bare = dbf + QStringLiteral("bare.jpg");
    const Case cases[] = {
        {"..\\LINKS\\", "big.jpg", big, big, true}, {"..\\links\\", "Big.JPG", big, big, true},
        {"", "bare.jpg", bare, {}, true},           {"..\\LINKS\\", "Sub", links + QStringLiteral("Sub"), {}, false},
        {"..\\LINKS\\", "", {}, {}, false},         {"..\\..\\", "big.jpg", {}, {}, false},
        {"C:\\LINKS\\", "big.jpg", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "|" + c.name);
        const QString path = QString::fromLatin1(c.path), name = QString::fromLatin1(c.name);
        EXPECT_EQ(kv::linkFile(program, path, name), c.file);
        EXPECT_EQ(kv::trashableLinkFile(program, path, name), c.trashable);
        EXPECT_EQ(kv::linkFileExists(program, path, name), c.exists);
    }
}

}  // namespace
