// The link maintenance run against a temporary folder tree: move, copy and update; a missing
// source, targets of 256 and 257 characters, a name collision (also in another letter case), a
// file shared by two links, names that would leave the destination, a symlinked source, the same
// file under another spelling, a failed link write, a record another program holds, and a kill
// between the copy and the removal of the source. Also the destination checks.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>

#include "common/files.h"
#include "common/linkfiles.h"
#include "maintenance/linkkind.h"
#include "maintenance/worklinksrun.h"
#include "tables/servers.h"
#include "tests/maintenance/worklinks_fixture.h"
#include "xbase/fileio.h"

namespace {

using worklinkstest::LinkRow;
using worklinkstest::WorkLinksTest;
using Action = kv::WorkLinksRun::Action;

class WorkLinksRunTest : public WorkLinksTest {
protected:
    QString dest;
    QStringList messages;

    void SetUp() override {
        WorkLinksTest::SetUp();
        dest = outside.path() + QStringLiteral("/dest/");
        QDir().mkpath(dest);
    }
    // The image run over these records, its messages kept.
    int runImages(Action action, const std::vector<int>& recnos, const QString& destination, bool readOnly = false) {
        CAVEIMAGSRV writer(QVariant(), QVariant(true), QVariant(readOnly));
        EXPECT_TRUE(writer.USED());
        kv::WorkLinksRun run(kv::LinkKind::images(), writer, program, destination, action);
        run.report = [this](const QString& text) { messages << text; };
        return run.run(recnos);
    }
    // The file the record's link names now.
    QString linked(int recno) const {
        return kv::linkFile(program, QString::fromStdString(storedFolder("CAVEIMAG", "IMPATH", recno)),
                            QString::fromStdString(storedFolder("CAVEIMAG", "IMNAME", recno)));
    }
    QString refusal(const QString& name) const { return KELTXT(4070) + QStringLiteral("\r\n") + name; }
};

// One link under the program folder, one action, one destination: what the link, the source and
// the target hold afterwards, and what was said.
TEST_F(WorkLinksRunTest, EachActionOnOneLink) {
    enum class Src { File, Missing, Symlink };
    enum class Dst { Empty, Other, OtherCase, AliasOfSource };
    struct Case {
        const char* what;
        Action action;
        std::string name;
        Src source;
        Dst target;
        bool linkMoves;  // the link names the destination afterwards
        bool sourceStays;
        const char* targetHolds;  // "<none>" when there is none
        bool refused;
    };
    const Case cases[] = {
        {"move", Action::Move, "a.jpg", Src::File, Dst::Empty, true, false, "SOURCE", false},
        {"copy", Action::Copy, "a.jpg", Src::File, Dst::Empty, true, true, "SOURCE", false},
        {"update", Action::Update, "a.jpg", Src::File, Dst::Empty, true, true, "<none>", false},
        {"move, missing source", Action::Move, "a.jpg", Src::Missing, Dst::Empty, false, false, "<none>", false},
        {"copy, missing source", Action::Copy, "a.jpg", Src::Missing, Dst::Empty, false, false, "<none>", false},
        {"update, missing source", Action::Update, "a.jpg", Src::Missing, Dst::Empty, true, false, "<none>", false},
        {"move onto another file", Action::Move, "a.jpg", Src::File, Dst::Other, false, true, "OTHER", true},
        {"copy onto another file", Action::Copy, "a.jpg", Src::File, Dst::Other, false, true, "OTHER", true},
        {"move onto another case", Action::Move, "a.jpg", Src::File, Dst::OtherCase, false, true, "<none>", true},
        {"move, symlink source", Action::Move, "l.jpg", Src::Symlink, Dst::Empty, false, true, "<none>", true},
        {"move, ..\\x", Action::Move, "..\\x", Src::Missing, Dst::Empty, false, false, "<none>", true},
        {"move, a/b", Action::Move, "a/b", Src::Missing, Dst::Empty, false, false, "<none>", true},
        {"update, a/b", Action::Update, "a/b", Src::Missing, Dst::Empty, false, false, "<none>", true},
        {"move onto the same file", Action::Move, "a.jpg", Src::File, Dst::AliasOfSource, false, true, "SOURCE", false},
        {"update onto the same file", Action::Update, "a.jpg", Src::File, Dst::AliasOfSource, false, true, "SOURCE",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(program + QStringLiteral("LINKS")).removeRecursively();
        QDir(dest).removeRecursively();
        QFile::remove(outside.path() + QStringLiteral("/alias"));
        QDir().mkpath(dest);
        QDir().mkpath(program + QStringLiteral("LINKS"));
        messages.clear();
        makeLinks({{"..\\LINKS\\", c.name}});
        const QString name = QString::fromStdString(c.name);
        const QString source = program + QStringLiteral("LINKS/") + name;
        if (c.source == Src::File) writeFile(source, "SOURCE");
        if (c.source == Src::Symlink) {
            writeFile(program + QStringLiteral("LINKS/real.jpg"), "SOURCE");
            ASSERT_TRUE(QFile::link(program + QStringLiteral("LINKS/real.jpg"), source));
        }
        QString destination = dest;
        if (c.target == Dst::Other) writeFile(dest + name, "OTHER");
        if (c.target == Dst::OtherCase) writeFile(dest + name.toUpper(), "OTHER");
        if (c.target == Dst::AliasOfSource) {
            destination = outside.path() + QStringLiteral("/alias/");
            ASSERT_TRUE(QFile::link(program + QStringLiteral("LINKS"), outside.path() + QStringLiteral("/alias")));
        }
        const std::string before = storedFolder("CAVEIMAG", "IMPATH", 1);
        runImages(c.action, {1}, destination);
        EXPECT_EQ(messages, c.refused ? QStringList{refusal(name)} : QStringList{});
        const std::string after = c.linkMoves ? KELABS2RELPATH(program, dest).toStdString() : before;
        EXPECT_EQ(storedFolder("CAVEIMAG", "IMPATH", 1), after);
        if (c.source != Src::Missing) {
            EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
        }
        const QString target = c.target == Dst::AliasOfSource ? source : dest + name;
        EXPECT_EQ(readFile(target), QByteArray(c.targetHolds));
        if (c.linkMoves && c.action != Action::Update) {
            EXPECT_EQ(readFile(linked(1)), QByteArray("SOURCE"));
        }
    }
}

// Targets of 256 characters are done, 257 refused with 4055 and 4255, the other rows going on.
TEST_F(WorkLinksRunTest, TargetsUpTo256Characters) {
    QString folder = outside.path() + u'/';
    const int room = 256 - int(folder.size()) - 1 - 5;  // the separator and "x.jpg"
    ASSERT_GT(room, 10);
    folder += QString(room, u'd') + u'/';
    QDir().mkpath(folder);
    ASSERT_EQ((folder + QStringLiteral("x.jpg")).size(), 256);
    makeLinks({{"..\\LINKS\\", "x.jpg"}, {"..\\LINKS\\", "xx.jpg"}, {"..\\LINKS\\", "y.jpg"}});
    for (const char* n : {"x.jpg", "xx.jpg", "y.jpg"}) writeFile(program + QStringLiteral("LINKS/") + QLatin1String(n));
    EXPECT_EQ(runImages(Action::Move, {1, 2, 3}, folder), 2);
    EXPECT_EQ(messages, QStringList{KELTXT(4055) + QStringLiteral("  ") + KELTXT(4255)});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("x.jpg")));
    EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("LINKS/xx.jpg")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("y.jpg")));
    EXPECT_EQ(storedFolder("CAVEIMAG", "IMPATH", 2), "..\\LINKS\\");
}

// Two links to one file: the first moves it, the second only follows; for a copy the same.
TEST_F(WorkLinksRunTest, AFileSharedByTwoLinksMovesOnce) {
    for (Action action : {Action::Move, Action::Copy}) {
        SCOPED_TRACE(int(action));
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        messages.clear();
        makeLinks({{"..\\LINKS\\", "s.jpg", 1}, {"..\\links\\", "S.JPG", 2}});
        writeFile(program + QStringLiteral("LINKS/s.jpg"), "SHARED");
        EXPECT_EQ(runImages(action, {1, 2}, dest), 2);
        EXPECT_EQ(messages, QStringList{});
        EXPECT_EQ(readFile(linked(1)), QByteArray("SHARED"));
        EXPECT_EQ(linked(1), dest + QStringLiteral("s.jpg"));
        // The second spells the name otherwise: its link resolves to the one file all the same.
        EXPECT_EQ(readFile(linked(2)), QByteArray("SHARED"));
        EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(QFileInfo::exists(program + QStringLiteral("LINKS/s.jpg")), action == Action::Copy);
    }
}

// A link write that fails takes the copy back: the source and the link stay as they were.
TEST_F(WorkLinksRunTest, AFailedLinkWriteRemovesTheCopy) {
    for (Action action : {Action::Move, Action::Copy}) {
        SCOPED_TRACE(int(action));
        messages.clear();
        makeLinks({{"..\\LINKS\\", "a.jpg"}});
        writeFile(program + QStringLiteral("LINKS/a.jpg"), "SOURCE");
        EXPECT_EQ(runImages(action, {1}, dest, /*readOnly=*/true), 0);
        EXPECT_EQ(messages, QStringList{refusal(QStringLiteral("a.jpg"))});
        EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("a.jpg")));
        EXPECT_EQ(readFile(program + QStringLiteral("LINKS/a.jpg")), QByteArray("SOURCE"));
        EXPECT_EQ(storedFolder("CAVEIMAG", "IMPATH", 1), "..\\LINKS\\");
    }
}

// A record another program holds gives 4070 and its name, nothing moves, the next row goes on.
TEST_F(WorkLinksRunTest, ARecordHeldElsewhereIsSkipped) {
    makeLinks({{"..\\LINKS\\", "held.jpg"}, {"..\\LINKS\\", "free.jpg"}});
    writeFile(program + QStringLiteral("LINKS/held.jpg"), "HELD");
    writeFile(program + QStringLiteral("LINKS/free.jpg"), "FREE");
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--kv-child"), QStringLiteral("lock-record"), dbf,
                                                   QStringLiteral("CAVEIMAG"), QStringLiteral("1")});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    ASSERT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("locked"));
    EXPECT_EQ(runImages(Action::Move, {1, 2}, dest), 1);
    child.closeWriteChannel();
    child.waitForFinished(10000);
    EXPECT_EQ(messages, QStringList{refusal(QStringLiteral("held.jpg"))});
    EXPECT_EQ(readFile(program + QStringLiteral("LINKS/held.jpg")), QByteArray("HELD"));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("held.jpg")));
    EXPECT_EQ(storedFolder("CAVEIMAG", "IMPATH", 1), "..\\LINKS\\");
    EXPECT_EQ(readFile(linked(2)), QByteArray("FREE"));
}

// An update of more rows than one commit group, one record held elsewhere: that row alone is
// refused, every other reads back updated, and nothing stays locked afterwards.
TEST_F(WorkLinksRunTest, AnUpdateOfManyRowsCommitsThemAll) {
    std::vector<LinkRow> rows;
    constexpr int kRows = 2100;  // past one group's row limit
    for (int i = 1; i <= kRows; ++i) rows.push_back({"..\\LINKS\\", "n" + std::to_string(i) + ".jpg"});
    makeLinks(rows);
    std::vector<int> recnos;
    for (int r = 1; r <= kRows; ++r) recnos.push_back(r);
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--kv-child"), QStringLiteral("lock-record"), dbf,
                                                   QStringLiteral("CAVEIMAG"), QStringLiteral("300")});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    CAVEIMAGSRV writer(QVariant(), QVariant(true));
    kv::WorkLinksRun run(kv::LinkKind::images(), writer, program, dest, Action::Update);
    run.report = [this](const QString& text) { messages << text; };
    EXPECT_EQ(run.run(recnos), kRows - 1);
    child.closeWriteChannel();
    child.waitForFinished(10000);
    EXPECT_EQ(messages, QStringList{refusal(QStringLiteral("n300.jpg"))});
    const std::string stored = KELABS2RELPATH(program, dest).toStdString();
    for (int r = 1; r <= kRows; ++r)
        ASSERT_EQ(storedFolder("CAVEIMAG", "IMPATH", r), r == 300 ? "..\\LINKS\\" : stored) << r;
    // The writer still open holds none of them (the engine's locks conflict within one process).
    xb::Table t("CAVEIMAG", {xb::OpenMode::Shared});
    for (int r : {1, 2000, 2001, kRows}) EXPECT_TRUE(t.rlock(uint32_t(r))) << r;
}

std::string g_source;
void killAtSourceRemoval(xb::WritePoint kind, const char* path, uint64_t, std::size_t) {
    if (kind == xb::WritePoint::Unlink && g_source == path) ::_exit(42);
}

// move-killed PROGRAM DEST: the move of record 1, killed as the source is about to go.
int moveKilled(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString program = QString::fromLocal8Bit(argv[1]);
    MYAPP* a = kv::registerAppObject(std::make_unique<MYAPP>());
    a->GLOCPROGRAMDIR = program;
    a->GLOCDBFFILESPATH = program + QStringLiteral("DBFFiles/");
    a->GLOCTEMPDIR = program + QStringLiteral("Temp/");
    kvtest::UsingLanguage english("KVEnglish.DLL");
    xb::settings().defaultFolder = QFile::encodeName(a->GLOCDBFFILESPATH).toStdString();
    g_source = std::string(argv[1]) + "LINKS/k.jpg";
    xb::setWritePointKindHook(killAtSourceRemoval);
    CAVEIMAGSRV writer(QVariant(), QVariant(true));
    kv::WorkLinksRun run(kv::LinkKind::images(), writer, program, QString::fromLocal8Bit(argv[2]),
                         kv::WorkLinksRun::Action::Move);
    run.report = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); };
    run.run({1});
    return 0;
}
const kvtest::ChildCommand kMoveKilled("move-killed", moveKilled);

// Killed between the copy and the removal: two copies, and the link names the one that stays.
TEST_F(WorkLinksRunTest, AKillBeforeTheSourceGoesLeavesTwoCopies) {
    makeLinks({{"..\\LINKS\\", "k.jpg"}});
    writeFile(program + QStringLiteral("LINKS/k.jpg"), "KEPT");
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--kv-child"), QStringLiteral("move-killed"), program, dest});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 42) << child.readAllStandardError().toStdString();
    EXPECT_EQ(readFile(program + QStringLiteral("LINKS/k.jpg")), QByteArray("KEPT"));
    EXPECT_EQ(readFile(dest + QStringLiteral("k.jpg")), QByteArray("KEPT"));
    EXPECT_EQ(linked(1), dest + QStringLiteral("k.jpg"));
}

// The destination checks, each with its text; accepted ones give an empty text.
TEST_F(WorkLinksRunTest, DestinationChecks) {
    QDir().mkpath(dbf + QStringLiteral("sub"));
    QDir().mkpath(program + QStringLiteral("Photos"));
    QString deep = outside.path() + u'/';
    deep += QString(254 - int(deep.size()), u'p');  // 255 characters with the separator
    QDir().mkpath(deep);
    QString fits = outside.path() + u'/';
    fits += QString(253 - int(fits.size()), u'q');  // 254
    QDir().mkpath(fits);
    QString noSlash = program;
    noSlash.chop(1);
    const QString bad = KELTXT(4187);
    struct Case {
        QString destination;
        QString text;
    };
    const Case cases[] = {
        {QString(), KELTXT(4164)},
        {QStringLiteral("   "), KELTXT(4164)},
        {outside.path() + QStringLiteral("/nowhere/"), bad},
        {program, bad},
        {noSlash, bad},
        {QStringLiteral("  ") + program.toUpper() + QStringLiteral(" "), bad},
        {program + QStringLiteral("Temp"), bad},
        {program + QStringLiteral("DBFFiles/sub/"), bad},
        {program + QStringLiteral("KVSave/"), bad},
        {deep, bad},
        {fits, QString()},
        {dest, QString()},
        {program + QStringLiteral("Photos"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        EXPECT_EQ(kv::WorkLinksRun::checkDestination(c.destination, program), c.text);
    }
    EXPECT_EQ(KELABS2RELPATH(program, program + QStringLiteral("Photos/")), QStringLiteral("..\\PHOTOS\\"));
}

}  // namespace
