// The real start-up in processes of its own: a first run killed at every write point starts again
// into a sound folder with the demonstration cave; two sessions on one folder, a crash of either
// repaired at the next start whichever closes last, and no re-index under a session still running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/appobject.h"
#include "common/settings.h"
#include "common/texts.h"
#include "shell/hoofdshellwin.h"
#include "shell/korvellaapp.h"
#include "shell/upkeep_firstrun.h"
#include "tests/support/qt_test.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

int g_points = 0, g_killAt = 0;
std::vector<std::string> g_seen;  // kind and file of each point, while they are listed
void killAtPoint(xb::WritePoint kind, const char* path, uint64_t offset, std::size_t) {
    if (++g_points == g_killAt) ::_exit(42);
    if (g_killAt == 0) g_seen.push_back(std::to_string(int(kind)) + " " + std::to_string(offset) + " " + path);
}

// The live records of the tables, as a line the test compares.
std::string recordCounts() {
    std::string line = "records:";
    for (const char* table :
         {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS", "COUNTRIES", "PERSPECT", "TYPEENTR", "CORSYS"}) {
        xb::Table t(table, {xb::OpenMode::Shared});
        int n = -1;
        if (t.used()) {
            n = 0;
            for (uint32_t r = 1; r <= t.recCount(); ++r) {
                t.goTo(r);
                n += t.deleted() ? 0 : 1;
            }
        }
        line += std::string(" ") + table + "=" + std::to_string(n);
    }
    return line;
}

// `--kv-child kv-start HOME KILL_AT END`: the program's start on the program folder HOME, every box
// answered by its default button and printed ("box: caption | text"). KILL_AT > 0: killed at that
// write point; 0: every point listed ("point: KIND FILE") once the message loop is reached, and the
// tables' record counts ("records: ..."). END: "crash" ends there
// without the close, "close" closes through the confirmed close, "wait" prints "running" and waits
// for a line on its input ("close" or "crash").
int startChild(int argc, char** argv) {
    if (argc != 4) return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    const std::string end = argv[3];
    g_killAt = std::atoi(argv[2]);
    const QString runtime = home + QStringLiteral("/../run%1").arg(::getpid());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KORVELLA_HOME", QFile::encodeName(home));
    int qargc = 1;
    QApplication qapp(qargc, argv);
    kv::setLanguageFolder(QStringLiteral(KV_PROGRAM_DIR));
    kv::upkeep::setShippedFolder(QStringLiteral(KV_PROGRAM_DIR));
    xb::setWritePointKindHook(killAtPoint);
    winlib::ModalScript script;
    std::size_t printed = 0;
    auto printBoxes = [&] {
        for (; printed < script.boxes().size(); ++printed) {
            const winlib::BoxRequest& b = script.boxes()[printed].request;
            std::cout << "box: " << b.caption.toStdString() << " | " << b.text.toStdString() << std::endl;
        }
    };
    auto app = std::make_unique<KORVELLAAPP>();
    app->messageLoop = [&] {
        printBoxes();
        for (const std::string& point : g_seen) std::cout << "point: " << point << "\n";
        std::cout << recordCounts() << std::endl;
        const QString tables = KELAPPOBJ()->GLOCDBFFILESPATH;
        std::cout << "files: "
                  << QDir(tables).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString()
                  << std::endl;
        if (end == "crash") ::_exit(0);
        if (end == "wait") {
            std::cout << "running" << std::endl;
            std::string line;
            std::getline(std::cin, line);
            if (line != "close") ::_exit(0);
        }
        auto* main = qobject_cast<HOOFDSHELLWIN*>(KELAPPOBJ()->GLOOSHELL.data());
        if (main) main->close();
        return 0;
    };
    const int result = START(std::move(app));
    printBoxes();
    std::cout << "result: " << result << std::endl;
    return result;
}
const kvtest::ChildCommand kStart("kv-start", startChild);

struct Outcome {
    int exitCode = -1;
    QString out;
    bool has(const QString& what) const { return out.contains(what); }
    int count(const QString& what) const { return int(out.count(what)); }
};

class Child {
public:
    // readOnly: a folder the child sees write-protected, a read-only bind mount in a mount namespace
    // of its own (permissions would not stop a test run as root).
    Child(const QString& home, int killAt, const char* end, const QString& readOnly = QString()) {
        const QStringList args{QStringLiteral("--kv-child"), QStringLiteral("kv-start"), home, QString::number(killAt),
                               QString::fromLatin1(end)};
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments(args);
        if (!readOnly.isEmpty()) {
            p.setProgram(QStringLiteral("/usr/bin/unshare"));
            p.setArguments(
                QStringList{
                    ::geteuid() == 0 ? QStringLiteral("-m") : QStringLiteral("-Urm"), QStringLiteral("sh"),
                    QStringLiteral("-c"),
                    QStringLiteral(
                        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\""),
                    QStringLiteral("sh"), readOnly, QCoreApplication::applicationFilePath()} +
                args);
        }
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start();
    }
    // Waits for "running" on its output.
    bool running() {
        while (!out.contains("running")) {
            if (!p.waitForReadyRead(60000)) return false;
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return true;
    }
    Outcome finish(const char* line = nullptr) {
        if (line) {
            p.write(QByteArray(line) + "\n");
            p.closeWriteChannel();
        }
        EXPECT_TRUE(p.waitForFinished(120000));
        out += QString::fromUtf8(p.readAllStandardOutput());
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, out};
    }

private:
    QProcess p;
    QString out;
};

Outcome start(const QString& home, int killAt, const char* end) { return Child(home, killAt, end).finish(); }

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Crash : public ::testing::Test {
protected:
    void SetUp() override { home = folder.path() + QStringLiteral("/prog"); }
    // A program folder with nothing but the language and the splash switched off.
    static void fresh(const QString& where) {
        QDir(where).removeRecursively();
        QDir().mkpath(where);
        QFile f(where + QStringLiteral("/Korvella.INI"));
        if (f.open(QIODevice::WriteOnly)) f.write("[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n");
    }
    kvtest::TempFolder folder;
    QString home;
};

QString line(const Outcome& o, const QString& head) {
    const qsizetype at = o.out.indexOf(head);
    return at < 0 ? QString() : o.out.mid(at).section(u'\n', 0, 0);
}

// One write point as the listing names it: "KIND OFFSET PATH".
struct Point {
    int kind = 0;
    uint64_t offset = 0;
    QString file;  // the name without its folders
    QString text() const { return QString::number(kind) + u' ' + QString::number(offset) + u' ' + file; }
    bool sameRun(const Point& o) const { return kind == o.kind && file == o.file; }
};

Point parsePoint(const QString& line) {
    Point p;
    p.kind = line.section(u' ', 0, 0).toInt();
    p.offset = line.section(u' ', 1, 1).toULongLong();
    p.file = line.section(u'/', -1);
    return p;
}

// A point's kind, whether it writes a file's first bytes (its header: counts, next free block, the
// index header), and its file with the table's name left out: the eight tables and the input
// history go through the same steps, so the same step on another table is the same point.
QString stepOf(const Point& p) {
    static const QRegularExpression table(
        QStringLiteral("^(CAVEMAIN|CAVEIMAG|CAVETOPO|CAVEDOCS|COUNTRIES|PERSPECT|TYPEENTR|CORSYS|EDITSTR)"),
        QRegularExpression::CaseInsensitiveOption);
    const bool header =
        (p.kind == int(xb::WritePoint::Write) || p.kind == int(xb::WritePoint::Truncate)) && p.offset < 32;
    return QString::number(p.kind) + (header ? u'h' : u' ') + QString(p.file).replace(table, QStringLiteral("T"));
}

// The points a kill walk visits, up to the end of the first run's mark: the first time each step
// follows another (a change of kind or file, header writes included, taken once for all tables),
// each file's first write, each file's first rename and unlink, every point on the mark, and one
// more inside each long run of one kind on one file, drawn with a fixed seed so that every run of
// the test kills at the same points. KV_KILL_EVERY=1 visits every point.
std::vector<int> pointsToKill(const std::vector<Point>& points) {
    constexpr int kWrite = int(xb::WritePoint::Write), kTruncate = int(xb::WritePoint::Truncate);
    constexpr int kRename = int(xb::WritePoint::Rename), kUnlink = int(xb::WritePoint::Unlink);
    const QString mark = QStringLiteral("KVFIRSTRUN.TMP");
    std::size_t last = points.size();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].kind == kUnlink && points[i].file == mark) last = i + 1;
    const bool every = qEnvironmentVariableIntValue("KV_KILL_EVERY") == 1;
    std::vector<bool> chosen(last, every);
    std::set<std::pair<QString, QString>> transitions;
    std::set<QString> written, renamedOrUnlinked;
    QString before;
    for (std::size_t i = 0; i < last; ++i) {
        const Point& p = points[i];
        const QString step = stepOf(p);
        if (transitions.insert({before, step}).second) chosen[i] = true;
        before = step;
        if ((p.kind == kWrite || p.kind == kTruncate) && written.insert(p.file).second) chosen[i] = true;
        if ((p.kind == kRename || p.kind == kUnlink) && renamedOrUnlinked.insert(p.text()).second) chosen[i] = true;
        if (p.file == mark) chosen[i] = true;
    }
    std::mt19937 draw(23);
    for (std::size_t begin = 0; begin < last;) {
        std::size_t end = begin + 1;
        while (end < last && points[end].sameRun(points[begin])) ++end;
        if (end - begin > 8) chosen[begin + 1 + draw() % (end - begin - 2)] = true;
        begin = end;
    }
    std::vector<int> out;
    for (std::size_t i = 0; i < last; ++i)
        if (chosen[i]) out.push_back(int(i + 1));
    return out;
}

TEST_F(Crash, AFirstRunKilledAtEveryWritePointStartsAgainIntoASoundFolderWithTheDemonstrationCave) {
    fresh(home);
    const Outcome whole = start(home, 0, "crash");
    ASSERT_EQ(whole.exitCode, 0) << whole.out.toStdString();
    std::vector<Point> points;
    for (const QString& l : whole.out.split(u'\n'))
        if (l.startsWith(QStringLiteral("point: "))) points.push_back(parsePoint(l.mid(7)));
    const QString sound = line(whole, QStringLiteral("records:"));
    ASSERT_TRUE(sound.contains(QStringLiteral("CAVEMAIN=1 "))) << sound.toStdString();
    ASSERT_FALSE(sound.contains(QStringLiteral("=-1"))) << sound.toStdString();
    const QString files = line(whole, QStringLiteral("files:"));
    std::vector<int> walk = pointsToKill(points);
    ASSERT_GT(walk.size(), 100u);
#if defined(__SANITIZE_ADDRESS__)
    // Each start costs several times as much under the sanitizers, which look for memory faults; a
    // third of the points shows those as well, and the plain build walks them all.
    std::vector<int> share;
    for (std::size_t i = 0; i < walk.size(); i += 3) share.push_back(walk[i]);
    walk.swap(share);
#endif

    // Several folders at a time, each killed once and started again.
    std::atomic<std::size_t> next{0};
    std::atomic<int> halfMade{0};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    auto worker = [&](int slot) {
        const QString own = folder.path() + QStringLiteral("/walk%1/prog").arg(slot);
        for (std::size_t i = next++; i < walk.size(); i = next++) {
            const int at = walk[i];
            auto fail = [&](const std::string& why, const Outcome& o) {
                const std::lock_guard<std::mutex> lock(failuresMutex);
                failures.push_back("killed at point " + std::to_string(at) + " (" +
                                   points[at - 1].text().toStdString() + "): " + why + "\n" + o.out.toStdString());
            };
            fresh(own);
            const Outcome killed = start(own, at, "crash");
            if (killed.exitCode != 42) fail("not killed", killed);
            halfMade += QFileInfo::exists(own + QStringLiteral("/DBFFiles/KVFIRSTRUN.TMP")) ? 1 : 0;
            const Outcome again = start(own, 0, "close");
            if (again.exitCode != 0) fail("the next start ended", again);
            else if (line(again, QStringLiteral("records:")) != sound)
                fail("the tables are not the first run's", again);
            else if (again.has(QStringLiteral("box: File Control")) &&
                     !again.has(QStringLiteral("box: First run of Korvella")))
                fail("made again without the demonstration cave", again);
            else if (QFileInfo::exists(own + QStringLiteral("/DBFFiles/KVFIRSTRUN.TMP"))) fail("the mark stays", again);
            else if (line(again, QStringLiteral("files:")) != files)
                fail("other files than a first run's: " + files.toStdString(), again);
            const std::lock_guard<std::mutex> lock(failuresMutex);
            if (failures.size() > 3) return;
        }
    };
    std::vector<std::thread> threads;
    for (int slot = 0; slot < 6; ++slot) threads.emplace_back(worker, slot);
    for (std::thread& t : threads) t.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    std::cout << "first run: " << points.size() << " write points, " << walk.size() << " killed, " << halfMade.load()
              << " left half-made and made again" << std::endl;
}

TEST_F(Crash, TwoSessionsOnOneFolderACrashOfEitherIsRepairedAtTheNextStartWhicheverClosesLast) {
    struct Case {
        const char* what;
        const char* firstEnds;  // the session started first
        const char* secondEnds;
        bool secondEndsFirst;
        bool repaired;  // at the next start
    };
    const Case cases[] = {
        {"the first crashes, the second closes last", "crash", "close", false, true},
        {"the second crashes, the first closes last", "close", "crash", true, true},
        {"the first closes, then the second crashes", "close", "crash", false, true},
        {"both close", "close", "close", false, false},
        {"both crash", "crash", "crash", true, true},
    };
    const QString reindex = QStringLiteral("box: Re-indexation");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh(home);
        ASSERT_EQ(start(home, 0, "close").exitCode, 0);  // the first run
        ASSERT_EQ(start(home, 0, "close").exitCode, 0);  // its re-index, then a clean close
        Child first(home, 0, "wait");
        ASSERT_TRUE(first.running());
        Child second(home, 0, "wait");
        ASSERT_TRUE(second.running());
        Outcome firstRun, secondRun;
        if (c.secondEndsFirst) {
            secondRun = second.finish(c.secondEnds);
            firstRun = first.finish(c.firstEnds);
        } else {
            firstRun = first.finish(c.firstEnds);
            secondRun = second.finish(c.secondEnds);
        }
        EXPECT_FALSE(firstRun.has(reindex)) << firstRun.out.toStdString();
        // The second start finds the first running: no re-index under it, no false lock boxes.
        EXPECT_FALSE(secondRun.has(reindex)) << secondRun.out.toStdString();
        EXPECT_FALSE(secondRun.has(QStringLiteral("open somewhere"))) << secondRun.out.toStdString();
        const Outcome next = start(home, 0, "close");
        EXPECT_EQ(next.has(reindex), c.repaired) << next.out.toStdString();
        const Outcome after = start(home, 0, "close");
        EXPECT_FALSE(after.has(reindex)) << "the repair is made once: " << after.out.toStdString();
    }
}

// A table folder emptied after Korvella ran from it is no first run: the box says so, No is its
// default, and nothing is made; a folder that never held tables is a first run as before.
TEST_F(Crash, AnEmptiedTableFolderIsSaidAndNothingIsMadeUnlessTheUserSaysSo) {
    fresh(home);
    ASSERT_EQ(start(home, 0, "close").exitCode, 0);
    const QString tables = home + QStringLiteral("/DBFFiles");
    for (const QString& n : QDir(tables).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::remove(tables + u'/' + n));
    QDir(home + QStringLiteral("/KVSave")).removeRecursively();
    const Outcome o = start(home, 0, "close");
    EXPECT_EQ(o.exitCode, 1) << o.out.toStdString();
    EXPECT_TRUE(o.has(QStringLiteral("box: File Control | The table folder ") + tables +
                      QStringLiteral("/ holds no cave table, but the settings say")))
        << o.out.toStdString();
    EXPECT_EQ(QDir(tables).entryList(QDir::Files), QStringList()) << "nothing made";
}

// What a killed session left goes at the next start, never while another session runs.
TEST_F(Crash, LeftoversGoAtTheNextStartOnlyWhenNoOtherSessionRuns) {
    fresh(home);
    ASSERT_EQ(start(home, 0, "close").exitCode, 0);
    ASSERT_EQ(start(home, 0, "close").exitCode, 0);
    const QStringList leftovers = {
        home + QStringLiteral("/Korvella.INI.99999-0.tmp"), home + QStringLiteral("/KVWRITE.AbC123"),
        home + QStringLiteral("/DBFFiles/CAVEMAIN.CDX.new"), home + QStringLiteral("/Temp/.kvcopy-xYz789")};
    auto remaining = [&] {
        int n = 0;
        for (const QString& path : leftovers) n += QFileInfo::exists(path) ? 1 : 0;
        return n;
    };
    {
        Child first(home, 0, "wait");
        ASSERT_TRUE(first.running());
        for (const QString& path : leftovers) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        }
        EXPECT_EQ(start(home, 0, "close").exitCode, 0);
        EXPECT_EQ(remaining(), 4) << "another session runs";
        EXPECT_EQ(first.finish("close").exitCode, 0);
    }
    ASSERT_EQ(start(home, 0, "close").exitCode, 0);
    EXPECT_EQ(remaining(), 0);
}

TEST_F(Crash, AWriteProtectedFolderIsSaidOnceNamingIt) {
    fresh(home);
    ASSERT_EQ(start(home, 0, "close").exitCode, 0);
    for (const QString& locked : {home, home + QStringLiteral("/DBFFiles")}) {
        SCOPED_TRACE(locked.toStdString());
        const QByteArray ini = bytesOf(home + QStringLiteral("/Korvella.INI"));
        const Outcome o = Child(home, 0, "close", locked).finish();
        EXPECT_EQ(o.exitCode, 1) << o.out.toStdString();
        EXPECT_EQ(o.count(QStringLiteral("box: ")), 1) << o.out.toStdString();
        EXPECT_TRUE(o.has(QStringLiteral("The folder ") + locked + QStringLiteral("/ is write-protected")))
            << o.out.toStdString();
        EXPECT_EQ(bytesOf(home + QStringLiteral("/Korvella.INI")), ini);
    }
}

}  // namespace
