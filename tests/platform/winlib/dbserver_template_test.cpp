// The data-server template over the table engine: construction (defaults, sharing, file argument,
// label, field binding, index attach, default order), open failures, and the field values as
// QVariant with the Windows-1252 bytes underneath.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "dbserver_fixture_test.h"
#include "winlib/dbserver.h"

namespace {

class NAMESPEC : public FIELDSPEC {
public:
    NAMESPEC()
        : FIELDSPEC(::HYPERLABEL(QStringLiteral("NAME"), QStringLiteral("Name"), {}, QStringLiteral("help")),
                    QStringLiteral("C"), 20, 0) {}
};
class KEYSPEC : public FIELDSPEC {
public:
    KEYSPEC() : FIELDSPEC(::HYPERLABEL(QStringLiteral("KEY")), QStringLiteral("N"), 9, 0) {}
};

// A table server made by the template: CNAME and bag as the test gives them.
class PLACESRV : public DBSERVER {
public:
    static inline QString bag = QStringLiteral("PLACES.CDX");
    static inline std::vector<QString> calls;

    explicit PLACESRV(const QVariant& file = {}, const QVariant& shared = {}, const QVariant& readOnly = {}) {
        CNAME = QStringLiteral("Places.dbf");
        INIT(::HYPERLABEL(QStringLiteral("PLACESRV"), QStringLiteral("PlacesSrv"), {}, QStringLiteral("PlacesSrv")),
             file, shared, readOnly, {});
    }
    FieldList FIELDDESC() const override {
        return fieldList({{"KEY", makeSpec<KEYSPEC>}, {"NAME", makeSpec<NAMESPEC>}, {"MISSING", makeSpec<NAMESPEC>}});
    }
    IndexList INDEXLIST() const override {
        return {
            {bag, {}, {{QStringLiteral("placesx1"), true, true, QStringLiteral("key"), QStringLiteral("!Deleted()")}}}};
    }
    void PREINIT() override { calls.push_back(QStringLiteral("PREINIT used=%1").arg(USED())); }
    void POSTINIT() override { calls.push_back(QStringLiteral("POSTINIT used=%1").arg(USED())); }
    KV_SERVER_FIELD(NAME)
    KV_SERVER_FIELD(KEY)
};

using dbtest::fs;

class ServerTemplate : public dbtest::TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        PLACESRV::bag = QStringLiteral("PLACES.CDX");
        PLACESRV::calls.clear();
    }
    // PLACES.DBF with records (key, name), the third deleted; tag PLACESX1 on KEY, FOR !DELETED().
    void makePlaces(bool withIndex = true) {
        xb::Table::create(fs(path("PLACES.DBF")), {{"KEY", 'N', 9, 0},
                                                   {"NAME", 'C', 20, 0},
                                                   {"NOTE", 'M', 10, 0},
                                                   {"SEEN", 'D', 8, 0},
                                                   {"OPEN", 'L', 1, 0},
                                                   {"DEPTH", 'N', 7, 1}});
        xb::Table t(fs(path("PLACES.DBF")), {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        const std::pair<int, const char*> rows[] = {{30, "Sima"}, {10, "Cueva"}, {5, "Deleted"}, {20, "Torca"}};
        for (auto [k, n] : rows) {
            ASSERT_TRUE(t.append());
            t.putNumber("KEY", k);
            t.putString("NAME", n);
        }
        t.goTo(3);
        t.deleteRecord();
        if (withIndex) t.createTag(fs(path("PLACES.CDX")), {"PLACESX1", "KEY", "!DELETED()", false});
        t.close();
    }
};

TEST_F(ServerTemplate, ConstructionOpensBindsAttachesAndSelectsOrderOne) {
    makePlaces();
    PLACESRV srv;
    ASSERT_TRUE(srv.USED());
    EXPECT_FALSE(srv.NETERR());
    EXPECT_EQ(srv.STATUS(), nullptr);
    EXPECT_EQ(srv.HYPERLABEL(),
              ::HYPERLABEL(QStringLiteral("PLACESRV"), QStringLiteral("PlacesSrv"), {}, QStringLiteral("PlacesSrv")));
    EXPECT_EQ(PLACESRV::calls,
              (std::vector<QString>{QStringLiteral("PREINIT used=0"), QStringLiteral("POSTINIT used=1")}));
    // Bound field specs; a field of the list that the table lacks is passed over.
    ASSERT_NE(srv.FIELDSPEC(QStringLiteral("name")), nullptr);
    EXPECT_EQ(srv.FIELDSPEC(QStringLiteral("NAME"))->HYPERLABEL().CAPTION(), QStringLiteral("Name"));
    EXPECT_EQ(srv.FIELDSPEC(QStringLiteral("KEY"))->VALTYPE(), QStringLiteral("N"));
    EXPECT_EQ(srv.FIELDSPEC(QStringLiteral("NOTE")), nullptr);
    EXPECT_EQ(srv.FIELDSPEC(srv.FIELDPOS(QStringLiteral("NAME"))), srv.FIELDSPEC(QStringLiteral("NAME")));
    // Order 1 selected: the first record in key order that is not deleted.
    EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("PLACESX1"));
    EXPECT_EQ(srv.RECNO(), 2);  // key 10
    std::vector<qlonglong> keys;
    for (; !srv.ATEOF(); srv.SKIP()) keys.push_back(srv.KEY().toLongLong());
    EXPECT_EQ(keys, (std::vector<qlonglong>{10, 20, 30}));
    // Every read of the field list makes new field specs with equal values.
    const auto a = srv.FIELDDESC(), b = srv.FIELDDESC();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NE(a[1].spec, b[1].spec);
    EXPECT_EQ(a[1].spec->HYPERLABEL(), b[1].spec->HYPERLABEL());
    EXPECT_EQ(a[1].symbol, QStringLiteral("NAME"));
}

TEST_F(ServerTemplate, OnlyAFileOfExactlyTheBagNameIsAttached) {
    struct Case {
        const char* bag;
        bool indexFile;
        int firstRecno;  // where the new server stands
        const char* order;
    };
    const Case cases[] = {
        {"PLACES.CDX", true, 2, "PLACESX1"},
        {"places.cdx", true, 2, "PLACESX1"},  // names match without regard to case
        {"PLACES", true, 1, ""},  // no extension is added: not found, record order
        {"PLACES.CDX", false, 1, ""},  // no index file
    };
    for (const Case& c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        makePlaces(c.indexFile);
        PLACESRV::bag = QString::fromLatin1(c.bag);
        PLACESRV srv;
        ASSERT_TRUE(srv.USED()) << c.bag;
        EXPECT_EQ(srv.RECNO(), c.firstRecno) << c.bag;
        EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QString::fromLatin1(c.order)) << c.bag;
        if (c.indexFile && c.firstRecno == 1) {
            // The user attaches the file itself, named with or without extension, in any case.
            EXPECT_TRUE(srv.SETINDEX(QStringLiteral("Places")));
            EXPECT_TRUE(srv.SETORDER(QStringLiteral("placesX1")));
            EXPECT_TRUE(srv.SETINDEX(QStringLiteral("PLACES.CDX")));  // again: still there
            EXPECT_TRUE(srv.SETORDER(1));
            EXPECT_TRUE(srv.GOTOP());
            EXPECT_EQ(srv.KEY().toInt(), 10);
        }
        if (!c.indexFile) {
            // Record order shows the deleted record too.
            srv.GOTO(3);
            EXPECT_TRUE(srv.DELETED());
            EXPECT_FALSE(srv.SETINDEX(QStringLiteral("PLACES")));
            ASSERT_NE(srv.STATUS(), nullptr);
            EXPECT_FALSE(srv.STATUS()->CAPTION().isEmpty());
        }
    }
}

TEST_F(ServerTemplate, ATableThatCannotBeOpenedGivesAServerNotInUse) {
    PLACESRV srv;  // no PLACES.DBF
    EXPECT_FALSE(srv.USED());
    EXPECT_TRUE(srv.NETERR());
    EXPECT_EQ(srv.HYPERLABEL().NAME(), QStringLiteral("PLACESRV"));
    EXPECT_EQ(PLACESRV::calls.back(), QStringLiteral("POSTINIT used=0"));
    EXPECT_EQ(srv.FCOUNT(), 0);
    EXPECT_EQ(srv.FIELDSPEC(QStringLiteral("NAME")), nullptr);
    EXPECT_TRUE(srv.ATEOF());
    // Operations refuse quietly with a reason.
    EXPECT_FALSE(srv.GOTOP());
    EXPECT_FALSE(srv.APPEND());
    EXPECT_FALSE(srv.NAME().isValid());
    ASSERT_NE(srv.STATUS(), nullptr);
}

TEST_F(ServerTemplate, SharingFollowsTheArgumentOrTheProcessSwitch) {
    makePlaces();
    struct Case {
        QVariant shared;
        bool exclusiveSwitch;
        bool secondOpens;
    };
    const Case cases[] = {
        {QVariant(), false, true},
        {QVariant(QStringLiteral("yes")), false, true},  // not a logical value: the switch decides
        {QVariant(QStringLiteral("yes")), true, false},
        {QVariant(false), false, false},  // false: exclusive whatever the switch
        {QVariant(true), true, true},
    };
    for (const Case& c : cases) {
        std::optional<PLACESRV> first;
        {
            xb::SettingGuard<bool> ex(xb::settings().exclusiveDefault, c.exclusiveSwitch);
            first.emplace(QVariant(), c.shared);
        }
        ASSERT_TRUE(first->USED());
        PLACESRV second;
        EXPECT_EQ(second.USED(), c.secondOpens) << c.shared.toString().toStdString() << c.exclusiveSwitch;
        EXPECT_EQ(second.NETERR(), !c.secondOpens);
    }
    // Read-only: writes are refused.
    PLACESRV ro(QVariant(), QVariant(), QVariant(true));
    ASSERT_TRUE(ro.USED());
    EXPECT_FALSE(ro.APPEND());
}

TEST_F(ServerTemplate, AFileArgumentInAnotherFolderMovesTheDefaults) {
    QTemporaryDir other;
    xb::settings().defaultFolder = fs(other.path());
    makePlaces();  // still into dir: makePlaces names the full path
    PLACESRV srv(path("PLACES.DBF"));
    ASSERT_TRUE(srv.USED());
    EXPECT_EQ(srv.CDBFPATH, dir.path() + u'/');
    EXPECT_EQ(srv.CNAME, QStringLiteral("PLACES.DBF"));
    // The index file was looked for in that folder, not in the default one.
    EXPECT_EQ(srv.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("PLACESX1"));
    // A folder alone names the default file name in it.
    PLACESRV byFolder(dir.path() + u'/');
    EXPECT_TRUE(byFolder.USED());
    EXPECT_EQ(byFolder.CNAME, QStringLiteral("Places.dbf"));
}

TEST_F(ServerTemplate, FieldValuesCrossAsQVariantsOverWindows1252) {
    makePlaces();
    PLACESRV srv;
    ASSERT_TRUE(srv.APPEND());
    const int rec = srv.RECNO();
    struct Case {
        const char* field;
        QVariant put;
        QVariant get;
    };
    const Case cases[] = {
        {"NAME", QStringLiteral("Grotte Élise €"), QStringLiteral("Grotte Élise €      ")},
        {"NAME", QStringLiteral("Cave with a name longer than twenty"), QStringLiteral("Cave with a name lon")},
        {"NAME", QStringLiteral("Пещера"), QStringLiteral("??????              ")},  // no 1252 form
        {"KEY", 42, qlonglong(42)},
        {"KEY", QVariant(), qlonglong(0)},
        {"DEPTH", -12.25, -12.3},  // rounded half away from zero at the field's decimal
        {"SEEN", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {"SEEN", QDate(), QDate()},
        {"OPEN", true, true},
        {"OPEN", false, false},
        {"NOTE", QStringLiteral("Line 1\r\nLigne 2 àé"), QStringLiteral("Line 1\r\nLigne 2 àé")},
    };
    for (const Case& c : cases) {
        const QString f = QString::fromLatin1(c.field);
        EXPECT_TRUE(srv.FIELDPUT(f, c.put).isValid()) << c.field;
        EXPECT_EQ(srv.FIELDGET(f), c.get) << c.field;
    }
    EXPECT_TRUE(srv.setNAME(QStringLiteral("Cañón")).isValid());
    ASSERT_TRUE(srv.COMMIT());
    // The bytes in the file are Windows-1252.
    EXPECT_EQ(std::string(srv.table().getRaw("NAME")).substr(0, 5), std::string("Ca\xf1\xf3n"));
    // Refused writes give an invalid value and a reason; the field keeps its value.
    EXPECT_FALSE(srv.FIELDPUT(QStringLiteral("KEY"), QStringLiteral("abc")).isValid());
    EXPECT_FALSE(srv.FIELDPUT(QStringLiteral("KEY"), 1e12).isValid());  // does not fit N 9
    EXPECT_FALSE(srv.FIELDPUT(QStringLiteral("NOSUCH"), 1).isValid());
    EXPECT_FALSE(srv.FIELDGET(QStringLiteral("NOSUCH")).isValid());
    ASSERT_NE(srv.STATUS(), nullptr);
    srv.GOTO(rec);
    EXPECT_EQ(srv.KEY(), qlonglong(0));
    EXPECT_EQ(srv.NAME(), QStringLiteral("Cañón               "));
}

// An independent reader sees the values as written.
TEST_F(ServerTemplate, DbfreadReadsWhatTheServerWrote) {
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import dbfread")});
    // The peer is installed by scripts/setup.sh: without it this fails.
    ASSERT_TRUE(probe.waitForFinished(20000));
    ASSERT_EQ(probe.exitCode(), 0) << "python3-dbfread: " << probe.readAllStandardError().toStdString();
    makePlaces(false);
    {
        PLACESRV srv;
        ASSERT_TRUE(srv.APPEND());
        srv.setKEY(7);
        srv.setNAME(QStringLiteral("Sima del Águila"));
        srv.FIELDPUT(QStringLiteral("NOTE"), QStringLiteral("Pozo de 30 m, cañón"));
        srv.FIELDPUT(QStringLiteral("SEEN"), QDate(1999, 12, 31));
        srv.FIELDPUT(QStringLiteral("OPEN"), true);
        srv.FIELDPUT(QStringLiteral("DEPTH"), 102.5);
        ASSERT_TRUE(srv.COMMIT());
    }
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys, dbfread\n"
                                    "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
                                    "r = t.records[-1]\n"
                                    "sys.stdout.buffer.write(('%s|%s|%s|%s|%s|%s' % (r['KEY'], r['NAME'], r['NOTE'], "
                                    "r['SEEN'], r['OPEN'], r['DEPTH'])).encode('utf-8'))\n"),
                     path("PLACES.DBF")});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("7|Sima del Águila|Pozo de 30 m, cañón|1999-12-31|True|102.5"));
}

}  // namespace
