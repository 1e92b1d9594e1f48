// The table servers: their defaults, labels, field and index lists, how they open (index file,
// order, first record) and the message their users show when a table cannot be opened.
#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>

#include "common/editstr.h"
#include "common/texts.h"
#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "winlib/modal.h"

namespace {

// What one server is expected to declare. The texts are compared exactly, so they keep each
// server's own mix of capitals and its own choice of giving a file extension or not.
struct ServerRow {
    const char* cls;
    // Makes a new server on each call. The server opens its table while being constructed, so the
    // tables must be in place, or missing on purpose, before this is called.
    std::function<std::unique_ptr<DBSERVER>()> make;
    const char* cname;
    // The order selected by default; 0 means record order, as for the one server without an index.
    int norder;
    const char* caption;  // also the help context
    const char* bag;  // "" without one
    // Compared with FIELDDESC() position by position, so the order counts and not just the names.
    std::vector<const char*> fields;
};

// Expands to two initialisers, the class name as text for cls and the factory for make. Both come
// from the same word, so name and class cannot drift apart.
#define SERVER(CLS) #CLS, [] { return std::unique_ptr<DBSERVER>(new CLS); }

// Built on the first call and shared by the tests that loop over the servers. A row added here is
// covered by both the defaults test and the open failure test.
const std::vector<ServerRow>& serverRows() {
    static const std::vector<ServerRow> rows = {
        {SERVER(CAVEMAINSRV),
         "CAVEMAIN.DBF",
         1,
         "CAVEMAIN",
         "CAVEMAIN.CDX",
         {"CAINTKEY",   "CANAME",     "CAENTDATE", "CANUMBER",   "CAOLDNR1",   "CAOLDNR2",  "CACYCODE",  "CAPROVDEP",
          "CALOCAL",    "CASYSTEM",   "CAAREA",    "CAZONE",     "CAXCOORD",   "CAYCOORD",  "CAZCOORD",  "CAXYMETHOD",
          "CAZMETHOD",  "CACORSYS",   "CACORPREC", "CACORINFO",  "CAZCARTO",   "CAHISTORY", "CADESCPOS", "CADESCRIP",
          "CATODO",     "CADEPTH",    "CADEPTH2",  "CADEV",      "CADEV2",     "CASTATUS",  "CAAIROBS",  "CAPERSPECT",
          "CAWORKCODE", "CAWORKDESC", "CASVYCODE", "CAEXPLNAME", "CATYPEENTR", "CABIBLIO",  "CAEQUIP",   "CAHYDRO",
          "CASIFONS",   "CAACCESS",   "CAMAP",     "CAMETINF",   "CAAUTHOR",   "CAMODDATE", "CAINVNR",   "CANAMESYN",
          "CAMASSIF",   "CACONFID",   "CAREMARK",  "CAMETINF2",  "CAINTREST",  "CAPROTECT"}},
        {SERVER(CAVEIMAGSRV),
         "CAVEIMAG.DBF",
         1,
         "CAVEIMAGSRV",
         "CAVEIMAG.CDX",
         {"IMINTKEY", "IMCATEG", "IMDESCR", "IMNAME", "IMDATE", "IMAUTHOR", "IMPATH"}},
        {SERVER(CAVETOPOSRV),
         "CaveTopo.dbf",
         1,
         "CaveTopoSrv",
         "CAVETOPO.CDX",
         {"TPINTKEY", "TPDESCR", "TPNAME", "TPDATE", "TPAUTHOR", "TPTYPE", "TPPATH"}},
        {SERVER(CAVEDOCSSRV),
         "CaveDocs.dbf",
         1,
         "CaveDocsSrv",
         "CAVEDOCS.CDX",
         {"DCINTKEY", "DCDESCR", "DCNAME", "DCDATE", "DCAUTHOR", "DCWEBLINK", "DCWEBURL", "DCPATH"}},
        {SERVER(COUNTRIESSRV), "countries.dbf", 1, "countriesSrv", "COUNTRIES", {"CYCODE", "CYDESCR", "CYDEACT"}},
        {SERVER(TYPEENTRSRV),
         "TypeEntr.dbf",
         1,
         "TypeEntrSrv",
         "TypeEntr",
         {"TECODE", "TEDESCFR", "TEDESCUK", "TEDEACT"}},
        {SERVER(CORSYSSRV),
         "CorSys.dbf",
         1,
         "CorSysSrv",
         "CorSys",
         {"CSCODE", "CSDESCFR", "CSDESCUK", "CSDEACT", "CSCONVCDE", "CSINDEX"}},
        {SERVER(PERSPECTSRV), "Perspect", 1, "PerspectSrv", "perspect", {"PPCODE", "PPDESCFR", "PPDESCUK", "PPDEACT"}},
        {SERVER(CAPRINTSRV), "Caprint", 0, "CAPRINTSrv", "", {"PRINTKEY"}},
        {SERVER(EDITSTRSRV), "EDITSTR.dbf", 1, "EDITSTRSrv", "EDITSTR", {"FWINDOW", "FCONTROL", "FSTRDATE", "FSTRING"}},
    };
    return rows;
}

#undef SERVER

// Gives each test an empty table folder, English texts and a record of the message boxes. The
// language library and the full-text rebuild are global, so both are set before the test and put
// back after it.
class Servers : public ::testing::Test {
protected:
    deftest::TableFolder folder;
    // Taken while the fixture is constructed, which is before SetUp replaces the handle.
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    winlib::ModalScript boxes;

    void SetUp() override {
        // The tests compare whole messages and captions with English text, so the language must
        // not depend on what ran before.
        LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL"));
        // A failure here skips the test body, but TearDown still runs and puts the saved handle
        // back.
        ASSERT_NE(LanguageLibraryHandle, nullptr);
        kv::setFullTextRebuild(kv::caveServerFullTextRebuild);
    }
    void TearDown() override {
        LanguageLibraryHandle = saved;
        kv::setFullTextRebuild({});
    }
    void createAll() {
        // Leaves this helper at the first table that fails. The test itself goes on, and its own
        // checks of USED() then report the gap.
        for (const deftest::Structure& s : deftest::structures()) ASSERT_TRUE(s.create(folder.path())) << s.table;
    }
};

TEST_F(Servers, DefaultsLabelsAndLists) {
    createAll();
    for (const ServerRow& r : serverRows()) {
        // Lives for one pass of the loop, so each table is closed again before the next server is
        // made.
        const auto srv = r.make();
        ASSERT_TRUE(srv->USED()) << r.cls;
        EXPECT_FALSE(srv->NETERR()) << r.cls;
        // Compared with its case: "CaveTopo.dbf" is the default as the server holds it, not the
        // name of the file on disk.
        EXPECT_EQ(srv->CNAME, QString::fromLatin1(r.cname)) << r.cls;
        EXPECT_TRUE(srv->CDBFPATH.isEmpty()) << r.cls;
        EXPECT_EQ(srv->NORDER, r.norder) << r.cls;
        EXPECT_EQ(srv->XDRIVER, QVariant(QStringLiteral("DBFCDX"))) << r.cls;
        EXPECT_FALSE(srv->LREADONLYMODE) << r.cls;
        const QString caption = QString::fromLatin1(r.caption);
        // The leading :: names the global HYPERLABEL and not the server's method of that name. The
        // description is empty and the caption serves again as help context, so CAVETOPOSRV gives
        // "CaveTopoSrv" in both places.
        EXPECT_EQ(srv->HYPERLABEL(), ::HYPERLABEL(QString::fromLatin1(r.cls), caption, {}, caption)) << r.cls;
        const auto list = srv->FIELDDESC();
        // Fatal because the loop below uses the same index for both lists.
        ASSERT_EQ(list.size(), r.fields.size()) << r.cls;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].name, QString::fromLatin1(r.fields[i])) << r.cls;
            EXPECT_EQ(list[i].symbol, list[i].name) << r.cls;
            EXPECT_EQ(list[i].spec->NAME(), list[i].name) << r.cls;
        }
        const auto bags = srv->INDEXLIST();
        // Tests the first character: an empty bag name means that the server must list no index at
        // all.
        if (*r.bag) {
            ASSERT_EQ(bags.size(), 1u) << r.cls;
            // The declared name is kept as it is, with or without an extension. That decides
            // whether the index is attached at the open: "CAVEDOCS.CDX" is, "COUNTRIES" is not.
            EXPECT_EQ(bags[0].file, QString::fromLatin1(r.bag)) << r.cls;
            EXPECT_TRUE(bags[0].folder.isEmpty()) << r.cls;
            for (const auto& o : bags[0].orders) EXPECT_TRUE(o.flag1 && o.flag2) << r.cls;
        } else {
            EXPECT_TRUE(bags.empty()) << r.cls;
        }
        // No index file yet: record order.
        EXPECT_EQ(srv->ORDERINFO(DBSERVER::DBOI_NUMBER).toInt(), 0) << r.cls;
    }
    // A cave server's memo CAINTREST carries CAVEMAIN_CAMEMO.
    CAVEMAINSRV caves;
    EXPECT_EQ(caves.FIELDSPEC(QStringLiteral("CAINTREST"))->HYPERLABEL().CAPTION(), QStringLiteral("Intrests"));
    EXPECT_EQ(caves.INDEXLIST()[0].orders.size(), 20u);
    // Opening tables whose index files do not exist yet must not raise a message.
    EXPECT_TRUE(boxes.boxes().empty());
}

// No table is created here. A server that cannot open its table is still constructed, and its user
// learns of it from USED() and NETERR(), not from an exception or a message box.
TEST_F(Servers, ATableThatCannotBeOpenedNamesItsServer) {
    for (const ServerRow& r : serverRows()) {
        const auto srv = r.make();  // an empty table folder
        EXPECT_FALSE(srv->USED()) << r.cls;
        EXPECT_TRUE(srv->NETERR()) << r.cls;
        // Without a table there are no field specs either, so the null has to be expected before
        // using the result.
        EXPECT_EQ(srv->FIELDSPEC(QString::fromLatin1(r.fields[0])), nullptr) << r.cls;
        // The text ends in the class name plus .DBF: "CAVEMAINSRV.DBF", although the table is
        // CAVEMAIN.DBF.
        EXPECT_EQ(kv::openFailureText(*srv), QStringLiteral("Error description: \r\nCan't open a file!") +
                                                 QString::fromLatin1(r.cls) + QStringLiteral(".DBF"))
            << r.cls;
    }
    EXPECT_EQ(kv::openFailureText(CAVEDOCSSRV()),
              QStringLiteral("Error description: \r\nCan't open a file!CAVEDOCSSRV.DBF"));
    // The link windows name the table's file.
    EXPECT_EQ(kv::tableOpenFailureText(CAVEIMAGSRV()),
              QStringLiteral("Error description: \r\nCan't open a file!CAVEIMAG.DBF"));
    // The table's name appears in capitals although the server's default is "CaveTopo.dbf".
    EXPECT_EQ(kv::tableOpenFailureText(CAVETOPOSRV()),
              QStringLiteral("Error description: \r\nCan't open a file!CAVETOPO.DBF"));
    EXPECT_EQ(kv::tableOpenFailureText(CAVEDOCSSRV()),
              QStringLiteral("Error description: \r\nCan't open a file!CAVEDOCS.DBF"));
    EXPECT_TRUE(boxes.boxes().empty()) << "the server itself shows nothing";
}

TEST_F(Servers, LinkServersOpenInCaveKeyOrderOnceTheIndexIsBuilt) {
    createAll();
    {
        // The block closes this server again, which the re-index further down depends on.
        CAVEDOCSSRV docs;
        // Out of key order, with key 2 twice, so that record order and index order cannot be
        // mistaken for each other.
        const std::pair<int, const char*> rows[] = {
            {7, "g.pdf"}, {2, "b.pdf"}, {9, "z.pdf"}, {2, "a.pdf"}, {1, "x.pdf"}};
        for (auto [key, name] : rows) {
            ASSERT_TRUE(docs.APPEND());
            docs.setDCINTKEY(key);
            docs.setDCNAME(QString::fromLatin1(name));
            docs.setDCPATH(QStringLiteral("..\\DOCS\\"));
        }
        // Record 5 is the link with key 1. It would be first in key order, so its absence later is
        // easy to see.
        docs.GOTO(5);
        ASSERT_TRUE(docs.DELETE());
        ASSERT_TRUE(docs.COMMIT());
    }
    // Starts where the server stands and does not go to the top, so it also checks the position
    // after an open. It leaves the server at the end of file, and a second walk needs a GOTOP
    // first.
    const auto keys = [](DBSERVER& s) {
        std::vector<int> out;
        for (; !s.ATEOF(); s.SKIP()) out.push_back(s.FIELDGET(1).toInt());
        return out;
    };
    {
        CAVEDOCSSRV docs;  // no index file: record order, the deleted link too
        ASSERT_TRUE(docs.USED());
        EXPECT_EQ(docs.RECNO(), 1);
        // The final 1 is the deleted link: marking a record does not hide it while no index
        // filters it out.
        EXPECT_EQ(keys(docs), (std::vector<int>{7, 2, 9, 2, 1}));
    }
    // Must come after the block above, since an open server would make it fail.
    ASSERT_TRUE(REINDEXCAVEDOCS());  // packs: the deleted link goes
    CAVEDOCSSRV docs;
    // Nothing was attached by hand: the constructor found CAVEDOCS.CDX and selected its first tag.
    EXPECT_EQ(docs.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("CAVEDOCSX1"));
    // The records 7, 2, 9, 2 sorted by cave key, with the key 1 gone after the pack. As keys()
    // does not go to the top, this also shows that the server opened on the first key.
    EXPECT_EQ(keys(docs), (std::vector<int>{2, 2, 7, 9}));
    // Attached once more, the third tag (not declared in the index list) is there to select.
    ASSERT_TRUE(docs.SETINDEX(QStringLiteral("CAVEDOCS.CDX")));
    ASSERT_TRUE(docs.SETORDER(QStringLiteral("CaveDocsX3")));
    EXPECT_EQ(docs.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("CAVEDOCSX3"));
    docs.GOTOP();
    // The links all have the same DCPATH, and a.pdf is the lowest name among them although it was
    // entered fourth.
    EXPECT_EQ(docs.DCNAME().toString().trimmed(), QStringLiteral("a.pdf"));
    // Scoped to one cave, as a detail page does.
    ASSERT_TRUE(docs.SETORDER(QStringLiteral("CaveDocsX1")));
    // Both ends of the scope are included, so the same key at top and bottom leaves just the links
    // of cave 2.
    docs.setORDERSCOPE(DBSERVER::TOPSCOPE, 2);
    docs.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, 2);
    // Moves to the first record inside the scope; the server still stands where the previous order
    // left it.
    docs.GOTOP();
    // The scope's end counts as end of file, so the walk stops before the keys 7 and 9.
    EXPECT_EQ(keys(docs), (std::vector<int>{2, 2}));
    // The mixed-case default names open the tables.
    CAVETOPOSRV topo;
    EXPECT_TRUE(topo.USED());
    EXPECT_TRUE(topo.FILESPEC().endsWith(QStringLiteral("CAVETOPO.DBF")));
}

TEST_F(Servers, CodeServersReadInRecordOrderUntilTheirUserAttachesTheIndex) {
    createAll();
    {
        COUNTRIESSRV c;
        // Becomes records 1 to 4 in this order. Nothing is deleted before the re-index, so its
        // pack leaves the numbers as they are.
        for (const char* code : {"FR", "BE", "XX", "AT"}) {
            ASSERT_TRUE(c.APPEND());
            c.setCYCODE(QString::fromLatin1(code));
        }
        ASSERT_TRUE(c.COMMIT());
        CORSYSSRV cs;
        for (const char* code : {"UTM30", "LB3", "GK"}) {
            ASSERT_TRUE(cs.APPEND());
            cs.setCSCODE(QString::fromLatin1(code));
        }
        ASSERT_TRUE(cs.COMMIT());
    }
    // Both servers of the block above are closed by now, so the re-indexes can have the tables for
    // themselves.
    ASSERT_TRUE(REINDEXCOUNTRIES());
    ASSERT_TRUE(REINDEXCORSYS());
    {
        COUNTRIESSRV c;  // as the maintenance window deletes: with the index attached
        ASSERT_TRUE(c.SETINDEX(QStringLiteral("Countries")));
        // Record 3 is XX.
        c.GOTO(3);
        ASSERT_TRUE(c.DELETE());  // deleted since the last pack
        ASSERT_TRUE(c.COMMIT());
    }
    // Goes to the top first, unlike the walk in the link test, so it can be called again in any
    // position.
    const auto codes = [](DBSERVER& s) {
        QStringList out;
        for (s.GOTOP(); !s.ATEOF(); s.SKIP()) out << s.FIELDGET(1).toString().trimmed();
        return out;
    };
    COUNTRIESSRV c;
    EXPECT_EQ(c.ORDERINFO(DBSERVER::DBOI_NUMBER).toInt(), 0);  // "COUNTRIES" is no file name
    // Record order shows XX although it is deleted; the condition that leaves it out belongs to
    // the tag.
    EXPECT_EQ(codes(c), (QStringList{"FR", "BE", "XX", "AT"}));
    ASSERT_TRUE(c.SETINDEX(QStringLiteral("Countries")));
    ASSERT_TRUE(c.SETORDER(QStringLiteral("CountriesX1")));
    // The eleven characters asked for are cut to ten, which is the whole name of the tag.
    EXPECT_EQ(c.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("COUNTRIESX"));
    // Sorted by code and without XX, although the table was not packed since the deletion.
    EXPECT_EQ(codes(c), (QStringList{"AT", "BE", "FR"}));
    EXPECT_TRUE(c.SEEK(QStringLiteral("BE")));
    EXPECT_EQ(c.CYCODE(), QVariant(QStringLiteral("BE")));
    // With extension, bare, and in another case: each spelling must find the one index file. Each
    // pass uses a new server, so an index attached earlier cannot help.
    for (const char* bag : {"CorSys.CDX", "CorSys", "Corsys"}) {
        CORSYSSRV cs;
        ASSERT_TRUE(cs.SETINDEX(QString::fromLatin1(bag))) << bag;
        ASSERT_TRUE(cs.SETORDER(QStringLiteral("CorsysX1"))) << bag;
        // The code is filled up to 15 characters, so the seek compares the blanks after it too,
        // and not just a beginning.
        EXPECT_TRUE(cs.SEEK(QStringLiteral("LB3").leftJustified(15))) << bag;
        EXPECT_EQ(cs.CSCODE().toString().trimmed(), QStringLiteral("LB3")) << bag;
        EXPECT_EQ(codes(cs), (QStringList{"GK", "LB3", "UTM30"})) << bag;
    }
    // A table name gets its extension added at the open, while a bare index name as in
    // COUNTRIESSRV is passed over until the user attaches it.
    PERSPECTSRV p;  // "Perspect" has no extension
    EXPECT_TRUE(p.USED());
}

TEST_F(Servers, TheCaveServerStandsOnTheFirstCaveOfItsFirstTag) {
    createAll();
    {
        CAVEMAINSRV caves;
        // Two caves share the number A-9, with Cueva entered before Abrigo, so the name has to
        // settle their order against the record order.
        const std::pair<const char*, const char*> rows[] = {
            {"Torca", "B-2"}, {"Cueva", "A-9"}, {"Abrigo", "A-9"}, {"Sima", "A-1"}};
        for (auto [name, number] : rows) {
            ASSERT_TRUE(caves.APPEND());
            caves.setCANAME(QString::fromLatin1(name));
            caves.setCANUMBER(QString::fromLatin1(number));
        }
        // Torca, record 1. Deleting the first record tells a start in record order from a start on
        // a tag that skips deleted ones.
        caves.GOTO(1);
        ASSERT_TRUE(caves.DELETE());
        ASSERT_TRUE(caves.COMMIT());
        // Without CAVEMAIN.CDX: in use, no order, on record 1 although it is deleted.
        CAVEMAINSRV plain;
        EXPECT_TRUE(plain.USED());
        EXPECT_EQ(plain.ORDERINFO(DBSERVER::DBOI_NUMBER).toInt(), 0);
        EXPECT_EQ(plain.RECNO(), 1);
        EXPECT_TRUE(plain.DELETED());
    }
    {
        // The exclusive open works because the two servers of the block above have been closed.
        xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});  // the tags, without the pack's renumbering
        t.createTags("CAVEMAIN", {{"CAVEMAINX1", "upper(canumber)+Upper(caname)", "!DELETED()", false}});
    }
    CAVEMAINSRV caves;
    EXPECT_EQ(caves.ORDERINFO(DBSERVER::DBOI_NAME).toString(), QStringLiteral("CAVEMAINX1"));
    // The keys begin with A-1 SIMA, then A-9 ABRIGO and A-9 CUEVA; B-2 TORCA is deleted and not in
    // the tag. The start is therefore record 4.
    EXPECT_EQ(caves.CANAME().toString().trimmed(), QStringLiteral("Sima"));  // A-1, then A-9 by name
    caves.SKIP();
    // Abrigo is record 3 and Cueva record 2, so the name has decided and not the record number.
    EXPECT_EQ(caves.CANAME().toString().trimmed(), QStringLiteral("Abrigo"));
}

TEST_F(Servers, CaveKeyText) {
    createAll();
    CAVEMAINSRV caves;
    ASSERT_TRUE(caves.APPEND());
    caves.setCANAME(QStringLiteral("Cueva del Moro"));
    caves.setCANUMBER(QStringLiteral("e-12"));
    // The key text joins 32 fields with 31 separators. One stands between name and number, and the
    // other 30 belong to the fields still empty, which keep their places.
    EXPECT_EQ(caves.S_KEYTEXT(), QByteArray("CUEVA DEL MORO~E-12") + QByteArray(30, '~'));
    // Leading blanks stay, trailing ones go; fields outside the key change nothing.
    caves.setCANAME(QStringLiteral("  Grotte Noëlle   "));
    caves.setCAEQUIP(QStringLiteral("Rope 30 m"));
    caves.setCACYCODE(QStringLiteral("FR"));
    caves.setCAINTKEY(5);
    caves.setCASTATUS(QStringLiteral("X"));
    // The small ë becomes the capital in a single byte, CB, so upper-casing is not limited to
    // plain letters. The inner blank stays and the three at the end are gone.
    EXPECT_EQ(caves.S_KEYTEXT(), QByteArray("  GROTTE NO\xCBLLE~E-12") + QByteArray(30, '~'));
    // Every field of the key in its place.
    const QStringList& fields = CAVEMAINSRV::keyFields();
    // Fatal, because the number of separators and the loops below depend on it.
    ASSERT_EQ(fields.size(), 32);
    // A different value for each field, so that two fields swapped in the key would show.
    for (int i = 0; i < fields.size(); ++i) caves.FIELDPUT(fields[i], QStringLiteral("f%1").arg(i));
    QByteArray expected;
    // Builds F0~F1 and so on up to ~F31, with no separator before the first.
    for (int i = 0; i < fields.size(); ++i) expected += (i ? "~F" : "F") + QByteArray::number(i);
    EXPECT_EQ(caves.S_KEYTEXT(), expected);
    // The key texts above were all read before this, so they come from the current record's values
    // even while these are not committed.
    ASSERT_TRUE(caves.COMMIT());
}

TEST_F(Servers, PrintSelectionWriters) {
    createAll();
    // Opens a server of its own with the defaults, so a writer that holds the table exclusively
    // must be closed first. The table has no index, and the keys come back in the order in which
    // they were written.
    const auto keys = [] {
        CAPRINTSRV reader;
        std::vector<int> out;
        for (; !reader.ATEOF(); reader.SKIP()) out.push_back(reader.PRINTKEY().toInt());
        return out;
    };
    {
        // The print command: full path and false (exclusive), no automatic locking.
        CAPRINTSRV srv(folder.path() + QStringLiteral("CAPRINT.DBF"), false);
        ASSERT_TRUE(srv.USED());
        // Emptying the table with ZAP needs it exclusively, so the mode is checked before that.
        EXPECT_TRUE(srv.table().exclusive());
        srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
        ASSERT_TRUE(srv.ZAP());
        // Deliberately unsorted: the order of the selection has to survive the writing.
        for (int key : {31, 4, 17}) {
            ASSERT_TRUE(srv.APPEND());
            srv.setPRINTKEY(key);
        }
        ASSERT_TRUE(srv.COMMIT());
        ASSERT_TRUE(srv.UNLOCK());
        // Without the close the reader below could not open the table.
        srv.CLOSE();
    }
    EXPECT_EQ(keys(), (std::vector<int>{31, 4, 17}));
    {
        // The e-mail command: the exclusive-open setting on around the construction.
        std::optional<CAPRINTSRV> srv;
        {
            // The setting is back to its old value once the server exists. The optional lets the
            // server outlive this inner block, and the check below shows that it keeps the mode it
            // was opened with.
            xb::SettingGuard<bool> exclusive(xb::settings().exclusiveDefault, true);
            srv.emplace();
        }
        ASSERT_TRUE(srv->USED());
        EXPECT_TRUE(srv->table().exclusive());
        ASSERT_TRUE(srv->ZAP());
        ASSERT_TRUE(srv->APPEND());
        srv->setPRINTKEY(8);
        ASSERT_TRUE(srv->COMMIT());
    }
    // ZAP removed 31, 4 and 17, so the new selection replaces the old one and is not added to it.
    // The server closed at the end of its block.
    EXPECT_EQ(keys(), (std::vector<int>{8}));
    CAPRINTSRV reader;
    EXPECT_EQ(reader.ORDERINFO(DBSERVER::DBOI_NUMBER).toInt(), 0);
    EXPECT_EQ(reader.RECNO(), 1);
}

}  // namespace
