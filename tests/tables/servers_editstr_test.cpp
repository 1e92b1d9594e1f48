// The input-history table through the application object: creation, the re-index of its one tag,
// open and close, the lookups of the autocomplete controls, and the tag as an outside reader sees it.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/appobject.h"
#include "common/editstr.h"
#include "definitions_fixture_test.h"
#include "winlib/pump.h"

namespace {

class InputHistory : public ::testing::Test {
protected:
    deftest::TableFolder folder;
    KELTOPAPP* app = nullptr;

    void SetUp() override { app = kv::registerAppObject(std::make_unique<MYAPP>()); }
    void TearDown() override { kv::releaseAppObject(); }

    bool exists(const char* name) const { return QFile::exists(folder.path() + QString::fromLatin1(name)); }
    std::string file(const char* name) const { return folder.file(name); }
    // xbtool's own check of the bag against the table: its exit status and what it printed.
    std::pair<int, QString> checkcdx() const {
        QProcess p;
        p.setWorkingDirectory(folder.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(KV_TOOLS_DIR "/xbtool"), {QStringLiteral("checkcdx"), QStringLiteral("EDITSTR.DBF")});
        if (!p.waitForFinished(60000)) return {-1, QStringLiteral("xbtool did not run")};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
    }
    static bool structuralFlag() {
        xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
        xb::Table t("EDITSTR", {xb::OpenMode::Shared, true});
        return t.used() && t.structuralFlag();
    }
    // A table of three rows, one marked deleted, with its index; the server closed.
    void threeRowsOneDeleted() {
        ASSERT_TRUE(app->EDITSTRSRVOPEN());
        EDITSTRSRV& srv = *app->GLOOEDITSTRSRV;
        for (const char* s : {"Ramales", "Arredondo", "Matienzo"})
            store(srv, QStringLiteral("W"), QStringLiteral("C"), QString::fromLatin1(s));
        srv.GOTO(2);
        ASSERT_TRUE(srv.DELETE());
        ASSERT_TRUE(srv.COMMIT());
        app->EDITSTRSRVCLOSE();
    }
    // Stores a string as a history control does: seek the full key, append when it is missing.
    static void store(EDITSTRSRV& srv, const QString& window, const QString& control, const QString& text) {
        const QString s = text.trimmed().left(150);
        const QString key =
            window.toUpper().leftJustified(30) + control.toUpper().leftJustified(30) + s.toUpper().leftJustified(150);
        if (srv.SEEK(key)) return;
        ASSERT_TRUE(srv.APPEND());
        srv.setFWINDOW(window.toUpper());
        srv.setFCONTROL(control.toUpper());
        srv.setFSTRING(s);
        srv.setFSTRDATE(QDate::currentDate());
        ASSERT_TRUE(srv.COMMIT());
    }
    // The strings of one control in index order.
    static QStringList strings(EDITSTRSRV& srv, const QString& window, const QString& control) {
        QStringList out;
        const QString prefix = window.toUpper().leftJustified(30) + control.toUpper().leftJustified(30);
        for (bool ok = srv.SEEK(prefix); ok && !srv.ATEOF(); srv.SKIP()) {
            if ((srv.FWINDOW().toString() + srv.FCONTROL().toString()).toUpper() != prefix) break;
            out << srv.FSTRING().toString().trimmed();
        }
        return out;
    }
};

TEST_F(InputHistory, FirstStartCreatesTableAndIndexAndOpensTheServer) {
    ASSERT_FALSE(exists("EDITSTR.DBF"));
    EXPECT_TRUE(app->EDITSTRSRVOPEN());
    EXPECT_TRUE(exists("EDITSTR.DBF"));
    EXPECT_TRUE(exists("EDITSTR.CDX"));
    ASSERT_NE(app->GLOOEDITSTRSRV, nullptr);
    EDITSTRSRV& srv = *app->GLOOEDITSTRSRV;
    EXPECT_TRUE(srv.USED());
    EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("EDITSTRX1"));
    EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_EXPRESSION).toString(),
              QStringLiteral("upper(fwindow)+upper(fcontrol)+upper(fstring)"));
    EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_CONDITION).toString(), QStringLiteral("!DELETED()"));
    EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_KEYSIZE).toInt(), 210);
    EXPECT_EQ(srv.RECCOUNT(), 0);
    EXPECT_EQ(srv.table().layout().recordLength(), 219u);
    EXPECT_EQ(srv.FIELDNAME(4), QStringLiteral("FSTRING"));
    EXPECT_FALSE(xb::settings().autoOpenStructural);
}

TEST_F(InputHistory, ATableWithoutItsIndexIsPackedAndIndexedAtOpen) {
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    {
        EDITSTRSRV& srv = *app->GLOOEDITSTRSRV;
        store(srv, QStringLiteral("CaveDetPag1Win"), QStringLiteral("SleCaLocal"), QStringLiteral("Ramales"));
        store(srv, QStringLiteral("CaveDetPag1Win"), QStringLiteral("SleCaLocal"), QStringLiteral("Arredondo"));
        srv.GOTO(1);
        ASSERT_TRUE(srv.DELETE());
        ASSERT_TRUE(srv.COMMIT());
    }
    app->EDITSTRSRVCLOSE();
    ASSERT_TRUE(QFile::remove(folder.path() + QStringLiteral("EDITSTR.CDX")));
    EXPECT_TRUE(app->EDITSTRSRVOPEN());
    ASSERT_NE(app->GLOOEDITSTRSRV, nullptr);
    EDITSTRSRV& srv = *app->GLOOEDITSTRSRV;
    EXPECT_EQ(srv.RECCOUNT(), 1);  // the deleted row is gone
    EXPECT_EQ(strings(srv, QStringLiteral("cavedetpag1win"), QStringLiteral("slecalocal")), QStringList{"Arredondo"});
}

TEST_F(InputHistory, LookupsPerWindowAndControlAndByPrefix) {
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    EDITSTRSRV& srv = *app->GLOOEDITSTRSRV;
    const QString w = QStringLiteral("CaveDetPag1Win"), other = QStringLiteral("ImageEditWin");
    for (const char* s : {"Sima de la Cueva", "  cueva del Moro ", "Cueva Grande", "Torca"})
        store(srv, w, QStringLiteral("SleCaName"), QString::fromLatin1(s));
    store(srv, w, QStringLiteral("SleCaName"), QStringLiteral("CUEVA GRANDE"));  // the same key: not stored again
    store(srv, w, QStringLiteral("SleCaLocal"), QStringLiteral("Cueva"));
    store(srv, other, QStringLiteral("SleCaName"), QStringLiteral("Cueva Negra"));
    store(srv, w, QStringLiteral("SleCaName"), QString(200, u'x'));  // cut to 150
    EXPECT_EQ(srv.RECCOUNT(), 7);
    EXPECT_EQ(strings(srv, w, QStringLiteral("SleCaName")),
              (QStringList{"cueva del Moro", "Cueva Grande", "Sima de la Cueva", "Torca", QString(150, u'x')}));
    EXPECT_EQ(strings(srv, QStringLiteral("imageeditwin"), QStringLiteral("slecaname")), QStringList{"Cueva Negra"});
    // Type-ahead: the first stored string that begins with the typed text, in any case.
    const QString prefix = w.toUpper().leftJustified(30) + QStringLiteral("SLECANAME").leftJustified(30);
    EXPECT_TRUE(srv.SEEK(prefix + QStringLiteral("cueva g").toUpper()));
    EXPECT_EQ(srv.FSTRING().toString().trimmed(), QStringLiteral("Cueva Grande"));
    EXPECT_TRUE(srv.SEEK(prefix + QStringLiteral("S")));
    EXPECT_EQ(srv.FSTRING().toString().trimmed(), QStringLiteral("Sima de la Cueva"));
    EXPECT_FALSE(srv.SEEK(prefix + QStringLiteral("Z")));
    srv.GOTOP();
    EXPECT_EQ(srv.FSTRDATE(), QVariant(QDate::currentDate()));
}

TEST_F(InputHistory, ReindexAndCloseEdgeCases) {
    // No table: true, and the server field is left as it is.
    EXPECT_TRUE(app->EDITSTRSRVREINDEX());
    EXPECT_EQ(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_FALSE(exists("EDITSTR.DBF"));
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    store(*app->GLOOEDITSTRSRV, QStringLiteral("W"), QStringLiteral("C"), QStringLiteral("one"));
    store(*app->GLOOEDITSTRSRV, QStringLiteral("W"), QStringLiteral("C"), QStringLiteral("two"));
    app->GLOOEDITSTRSRV->GOTOP();
    ASSERT_TRUE(app->GLOOEDITSTRSRV->DELETE());
    ASSERT_TRUE(app->GLOOEDITSTRSRV->COMMIT());
    // The maintenance window has the table open: the re-index cannot have it and changes nothing.
    {
        EDITSTRSRV maintenance;
        ASSERT_TRUE(maintenance.USED());
        EXPECT_FALSE(app->EDITSTRSRVREINDEX());
        ASSERT_NE(app->GLOOEDITSTRSRV, nullptr);  // reopened on the old index
        EXPECT_TRUE(app->GLOOEDITSTRSRV->USED());
        EXPECT_EQ(app->GLOOEDITSTRSRV->RECCOUNT(), 2);
        EXPECT_EQ(strings(*app->GLOOEDITSTRSRV, QStringLiteral("W"), QStringLiteral("C")), QStringList{"two"});
    }
    EXPECT_TRUE(app->EDITSTRSRVREINDEX());
    ASSERT_NE(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_EQ(app->GLOOEDITSTRSRV->RECCOUNT(), 1);
    EXPECT_FALSE(xb::settings().autoOpenStructural);
    // Close twice: the second changes nothing.
    const std::weak_ptr<EDITSTRSRV> last = app->GLOOEDITSTRSRV;
    app->EDITSTRSRVCLOSE();
    EXPECT_EQ(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_TRUE(last.expired());
    app->EDITSTRSRVCLOSE();
    EXPECT_EQ(app->GLOOEDITSTRSRV, nullptr);
    // A new server replaces the one before: the old one is released and closed.
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    const std::weak_ptr<EDITSTRSRV> first = app->GLOOEDITSTRSRV;
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    EXPECT_TRUE(first.expired());
}

TEST_F(InputHistory, ATableThatCannotBeCreatedOpensNothing) {
    // A folder of the table's name stands in the way.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("EDITSTR.DBF")));
    EXPECT_FALSE(app->EDITSTRSRVOPEN());
    EXPECT_EQ(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_FALSE(xb::settings().autoOpenStructural);
}

// The re-index the re-index run calls: the table packed, one sound bag under the table's name that
// xbtool accepts, the header flag of a structural index set, and nothing of a killed run left over.
TEST_F(InputHistory, ReindexLeavesASoundStructuralBag) {
    threeRowsOneDeleted();
    // A killed earlier run left its unfinished bag behind.
    {
        QFile stale(folder.path() + QStringLiteral("EDITSTR.CDX.new"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(1024, 'x'));
    }
    const std::uint64_t pumpsBefore = winlib::pumpCount();
    ASSERT_TRUE(app->EDITSTRSRVREINDEX()) << kv::lastEditStrReindexError();
    EXPECT_TRUE(kv::lastEditStrReindexError().empty());
    EXPECT_GT(winlib::pumpCount(), pumpsBefore) << "the waiting events are let through";
    ASSERT_NE(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_EQ(app->GLOOEDITSTRSRV->RECCOUNT(), 2);
    EXPECT_EQ(strings(*app->GLOOEDITSTRSRV, QStringLiteral("w"), QStringLiteral("c")),
              (QStringList{"Matienzo", "Ramales"}));
    app->EDITSTRSRVCLOSE();
    EXPECT_FALSE(exists("EDITSTR.CDX.new"));
    EXPECT_TRUE(structuralFlag());
    const auto [status, out] = checkcdx();
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("EDITSTR.CDX: 1 tags ok\n"));
}

// An old index file the re-index cannot erase or replace: false with a reason that names it, the
// old file as it was (never a tag built into it), no new bag left beside it, and the rows packed.
TEST_F(InputHistory, AnIndexFileThatCannotBeReplacedFailsTheReindex) {
    struct Case {
        const char* name;
        // Puts the obstacle in place; false when this process may not (the case is then left out).
        std::function<bool(const std::string& cdx)> block;
        std::function<void(const std::string& cdx)> unblock;
        bool packMayFail;
    };
    const auto setImmutable = [](const std::string& path, bool on) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    };
    const std::vector<Case> cases = {
        {"a folder in its place",
         [](const std::string& cdx) {
             std::filesystem::remove(cdx);
             return std::filesystem::create_directories(cdx + "/inside");
         },
         [](const std::string& cdx) { std::filesystem::remove_all(cdx); }, false},
        // Immutable (needs CAP_LINUX_IMMUTABLE): the pack already refuses to mark it.
        {"a file that cannot be erased", [&](const std::string& cdx) { return setImmutable(cdx, true); },
         [&](const std::string& cdx) { setImmutable(cdx, false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv::releaseAppObject();
        app = kv::registerAppObject(std::make_unique<MYAPP>());
        std::filesystem::remove_all(folder.file("EDITSTR.CDX"));
        std::filesystem::remove(folder.file("EDITSTR.DBF"));
        threeRowsOneDeleted();
        const std::string cdx = file("EDITSTR.CDX");
        if (!c.block(cdx)) {
            RecordProperty(c.name, "left out: this process may not set the obstacle");
            continue;
        }
        const QByteArray blocked = std::filesystem::is_regular_file(cdx) ? deftest::readAll(cdx) : QByteArray();
        EXPECT_FALSE(app->EDITSTRSRVREINDEX());
        const std::string why = kv::lastEditStrReindexError();
        app->EDITSTRSRVCLOSE();
        const bool stillThere = std::filesystem::exists(cdx);
        const QByteArray after = std::filesystem::is_regular_file(cdx) ? deftest::readAll(cdx) : QByteArray();
        c.unblock(cdx);
        EXPECT_NE(why.find("EDITSTR.CDX"), std::string::npos) << why;
        EXPECT_TRUE(stillThere);
        EXPECT_EQ(after, blocked) << "nothing was built into the old file";
        EXPECT_FALSE(exists("EDITSTR.CDX.new"));
        xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
        xb::Table t("EDITSTR", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        // The pack marks the old file first, so an obstacle to writing it stops the pack too.
        EXPECT_TRUE(t.recCount() == 2u || (t.recCount() == 3u && c.packMayFail)) << t.recCount() << " rows, " << why;
    }
    EXPECT_FALSE(xb::settings().autoOpenStructural);
}

// Perl's XBase::Index reads the tag's keys back: upper-cased window, control and string of every
// row not deleted, in key order.
TEST_F(InputHistory, AnOutsideReaderSeesTheTag) {
    ASSERT_TRUE(app->EDITSTRSRVOPEN());
    EDITSTRSRV& srv = *app->GLOOEDITSTRSRV;
    store(srv, QStringLiteral("w2"), QStringLiteral("c"), QStringLiteral("Beta"));
    store(srv, QStringLiteral("w1"), QStringLiteral("c"), QStringLiteral("gamma"));
    store(srv, QStringLiteral("w1"), QStringLiteral("c"), QStringLiteral("Alpha"));
    store(srv, QStringLiteral("w1"), QStringLiteral("c"), QStringLiteral("gone"));
    ASSERT_TRUE(srv.DELETE());
    ASSERT_TRUE(srv.COMMIT());
    ASSERT_TRUE(app->EDITSTRSRVREINDEX());
    app->EDITSTRSRVCLOSE();
    const auto out = deftest::runPeer(
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-MXBase::Index"), QStringLiteral("-e"),
         QStringLiteral(
             "my $i = XBase::Index->new($ARGV[0], tag => 'EDITSTRX1', type => 'C') or die XBase::Index->errstr;"
             "$i->prepare_select; while (my @d = $i->fetch) { $d[0] =~ s/ +$//; print \"$d[0]|$d[1]\\n\" }"),
         folder.path() + QStringLiteral("EDITSTR.CDX")});
    ASSERT_TRUE(out.has_value());
    const QString key = QStringLiteral("W1").leftJustified(30) + QStringLiteral("C").leftJustified(30);
    EXPECT_EQ(QString::fromLatin1(*out), key + QStringLiteral("ALPHA|3\n") + key + QStringLiteral("GAMMA|2\n") +
                                             QStringLiteral("W2").leftJustified(30) +
                                             QStringLiteral("C").leftJustified(30) + QStringLiteral("BETA|1\n"));
}

}  // namespace
