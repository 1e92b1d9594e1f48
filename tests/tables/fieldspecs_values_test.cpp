// Every field spec with its label, type, length and decimals, against the table structures the
// definitions create and the texts of the language libraries; every server binds each field of its
// table to its spec.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "common/editstr.h"
#include "common/texts.h"
#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "tables/fieldspecs.h"
#include "tables/servers.h"

namespace {

// Checks the field specs against one table of expected values, built by specRows and read by three
// of the four tests. The first test makes a spec from each row and compares its label, type and
// size with the row under the English library. The second repeats the captions with no library,
// then French, then Spanish. The last creates the tables, opens a server on each and compares the
// specs bound there with the structures and the rows. The language library is a global that
// captions depend on, so it has to be chosen before a spec is made, and the fixture restores it.
struct SpecRow {
    // Makes a fresh spec on each call, so the caption is taken from the library in force at that
    // moment, not when the row was built.
    std::function<std::unique_ptr<FIELDSPEC>()> make;
    // Class name as written in the row; used only to say in a failure message which row went
    // wrong.
    const char* cls;
    // Expected NAME of spec and label, and the table field it stands for. It can differ from the
    // class name: CAVEMAIN_CAMEMO carries CAINTREST, CORSYSSRV_CSDESCRFR carries CSDESCFR.
    const char* symbol;
    int text;  // caption text number; 0 for a fixed caption
    const char* caption;  // the English text, or the fixed caption
    // Empty in nearly all rows; CAOLDNR1, CYDEACT and KELMEMOFS are the ones with a text.
    const char* description;
    // Compared with case, and the spelling is not uniform: CAVEMAIN_CANAME stands beside
    // CAVEMAINSrv_canamesyn, so it cannot be derived from the class name.
    const char* help;
    // One xBase type letter: C, N, D, L or M. The rows keep D at length 8, L at 1 and M at 10.
    char type;
    // Full width of the field. For a number it includes the point and the decimals, so 12 with 4
    // decimals leaves seven places before the point.
    int length;
    // Zero except for the coordinates (4) and the depths and lengths (1), which are all of type N.
    int decimals;
    const char* table;  // empty for the general specs
};

// Writes the class once and uses it twice: in a lambda without captures that creates it, and as
// the text for messages. The other arguments fill the members from symbol to table in declaration
// order, so a new member of SpecRow must be matched in each row. The spec is deleted through a
// FIELDSPEC pointer, which for a derived class requires a virtual destructor.
#define ROW(CLS, ...)                                                         \
    SpecRow {                                                                 \
        [] { return std::unique_ptr<FIELDSPEC>(new CLS); }, #CLS, __VA_ARGS__ \
    }

// Hands out one shared, unchanging table, so pointers and references to its rows stay valid for
// the rest of the run.
const std::vector<SpecRow>& specRows() {
    // Built at the first call. It holds literals and factories but no specs, so it does not matter
    // which language library is loaded at that time.
    static const std::vector<SpecRow> rows = {
        ROW(CAVEMAIN_CAINTKEY, "CAINTKEY", 6008, "Internal_key", "", "CAVEMAIN_CAINTKEY", 'N', 9, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CANAME, "CANAME", 6009, "Cave_Name", "", "CAVEMAIN_CANAME", 'C', 50, 0, "CAVEMAIN"),
        ROW(CAVEMAINSRV_CANAMESYN, "CANAMESYN", 6055, "Synonym_name", "", "CAVEMAINSrv_canamesyn", 'C', 100, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CANUMBER, "CANUMBER", 6011, "Cave_Number", "", "CAVEMAIN_CANUMBER", 'C', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAOLDNR1, "CAOLDNR1", 6012, "Previous_Nr1", "Ancien no 1", "CAVEMAIN_CAOLDNR1", 'C', 10, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CAOLDNR2, "CAOLDNR2", 6013, "Previous_Nr2", "", "CAVEMAIN_CAOLDNR2", 'C', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAINSRV_CAINVNR, "CAINVNR", 6054, "Inventory_Nr", "", "CAVEMAINSrv_cainvnr", 'C', 15, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CASYSTEM, "CASYSTEM", 6017, "Cave_system", "", "CAVEMAIN_CASYSTEM", 'C', 50, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CACYCODE, "CACYCODE", 6014, "Country_Code", "", "CAVEMAIN_CACYCODE", 'C', 2, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAPROVDEP, "CAPROVDEP", 6015, "Province_dept", "", "CAVEMAIN_CAPROVDEP", 'C', 30, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CALOCAL, "CALOCAL", 6016, "Locality", "", "CAVEMAIN_CALOCAL", 'C', 50, 0, "CAVEMAIN"),
        ROW(CAVEMAINSRV_CAMASSIF, "CAMASSIF", 6056, "Massif", "", "CAVEMAINSrv_camassif", 'C', 40, 0, "CAVEMAIN"),
        ROW(CAVEMAINSRV_CAMAP, "CAMAP", 6050, "Map_Nr", "", "CAVEMAINSrv_camap", 'C', 15, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAAREA, "CAAREA", 6018, "Region_name", "", "CAVEMAIN_CAAREA", 'C', 40, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAZONE, "CAZONE", 6019, "Zone_code", "", "CAVEMAIN_CAZONE", 'C', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAXCOORD, "CAXCOORD", 6020, "X_Coord", "", "CAVEMAIN_CAXCOORD", 'N', 12, 4, "CAVEMAIN"),
        ROW(CAVEMAIN_CAYCOORD, "CAYCOORD", 6021, "Y_Coord", "", "CAVEMAIN_CAYCOORD", 'N', 12, 4, "CAVEMAIN"),
        ROW(CAVEMAIN_CAZCOORD, "CAZCOORD", 6022, "Z_Coord", "", "CAVEMAIN_CAZCOORD", 'N', 9, 4, "CAVEMAIN"),
        ROW(CAVEMAIN_CAZCARTO, "CAZCARTO", 6028, "Cartographic_Z", "", "CAVEMAIN_CAZCARTO", 'N', 9, 4, "CAVEMAIN"),
        ROW(CAVEMAIN_CAXYMETHOD, "CAXYMETHOD", 6023, "XY_coord_method", "", "CAVEMAIN_CAXYMETHOD", 'C', 50, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CAZMETHOD, "CAZMETHOD", 6024, "Z_coord_method", "", "CAVEMAIN_CAZMETHOD", 'C', 50, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CACORSYS, "CACORSYS", 6025, "Code_Coordinate_system", "", "CAVEMAIN_CACORSYS", 'C', 15, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CACORPREC, "CACORPREC", 6026, "Coord_precision", "", "CAVEMAIN_CACORPREC", 'C', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CADEPTH, "CADEPTH", 6034, "Depth_total", "", "CAVEMAIN_CADEPTH", 'N', 7, 1, "CAVEMAIN"),
        ROW(CAVEMAIN_CADEPTH2, "CADEPTH2", 6033, "Depth_partial", "", "CAVEMAIN_CADEPTH2", 'N', 7, 1, "CAVEMAIN"),
        ROW(CAVEMAIN_CADEV, "CADEV", 6036, "Length_total", "", "CAVEMAIN_CADEV", 'N', 8, 1, "CAVEMAIN"),
        ROW(CAVEMAIN_CADEV2, "CADEV2", 6035, "Length_partial", "", "CAVEMAIN_CADEV2", 'N', 8, 1, "CAVEMAIN"),
        ROW(CAVEMAIN_CASTATUS, "CASTATUS", 6037, "Status_explo", "", "CAVEMAIN_CASTATUS", 'C', 1, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAAIROBS, "CAAIROBS", 6038, "Airflow_observations", "", "CAVEMAIN_CAAIROBS", 'C', 50, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CAPERSPECT, "CAPERSPECT", 6039, "Perspectives", "", "CAVEMAIN_CAPERSPECT", 'C', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAWORKCODE, "CAWORKCODE", 6040, "Work_code", "", "CAVEMAIN_CAWORKCODE", 'C', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAWORKDESC, "CAWORKDESC", 6041, "Work_description", "", "CAVEMAIN_CAWORKDESC", 'C', 50, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CAEXPLNAME, "CAEXPLNAME", 6043, "1st_explorer", "", "CAVEMAIN_CAEXPLNAME", 'C', 50, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CATYPEENTR, "CATYPEENTR", 6044, "Type_entrance", "", "CAVEMAIN_CATypeEntr", 'C', 25, 0,
            "CAVEMAIN"),
        ROW(CAVEMAINSRV_CAAUTHOR, "CAAUTHOR", 6052, "Author_of_cave_record", "", "CAVEMAINSrv_caauthor", 'C', 40, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CAENTDATE, "CAENTDATE", 6010, "Creation_date", "", "", 'D', 8, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAMODDATE, "CAMODDATE", 6053, "Modification_date", "", "", 'D', 8, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CACONFID, "CACONFID", 6058, "Confidential_cave", "", "", 'L', 1, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CACORINFO, "CACORINFO", 6027, "Coord_info", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAHISTORY, "CAHISTORY", 6029, "Cave_history", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CADESCPOS, "CADESCPOS", 6030, "Locality_description", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CADESCRIP, "CADESCRIP", 6031, "Cave_description", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CATODO, "CATODO", 6032, "Things_to_do", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CASVYCODE, "CASVYCODE", 6042, "Surveys", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CABIBLIO, "CABIBLIO", 6045, "Bibliography", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAEQUIP, "CAEQUIP", 6046, "Rigging_descr", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAHYDRO, "CAHYDRO", 6047, "Geo_Hydrology_descr", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CASIFONS, "CASIFONS", 6048, "Sumps_Diving_info", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAMETINF, "CAMETINF", 6051, "Cave_length_info", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAMETINF2, "CAMETINF2", 6057, "Cave_depth_info", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAMEMO, "CAINTREST", 6060, "Intrests", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAPROTECT, "CAPROTECT", 6061, "Protection_measures", "", "CAVEMAIN_CAPROTECT", 'M', 10, 0,
            "CAVEMAIN"),
        ROW(CAVEMAIN_CAREMARK, "CAREMARK", 6059, "General_remarks", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEMAIN_CAACCESS, "CAACCESS", 6049, "Access_conditions", "", "", 'M', 10, 0, "CAVEMAIN"),
        ROW(CAVEIMAGSRV_IMINTKEY, "IMINTKEY", 0, "Imintkey", "", "CAVEIMAGSRV_imintkey", 'N', 9, 0, "CAVEIMAG"),
        ROW(CAVEIMAGSRV_IMCATEG, "IMCATEG", 0, "Imcateg", "", "CAVEIMAGSRV_imcateg", 'C', 2, 0, "CAVEIMAG"),
        ROW(CAVEIMAGSRV_IMDESCR, "IMDESCR", 0, "Imdescr", "", "CAVEIMAGSRV_imdescr", 'C', 80, 0, "CAVEIMAG"),
        ROW(CAVEIMAGSRV_IMNAME, "IMNAME", 0, "Imname", "", "CAVEIMAGSRV_imname", 'C', 100, 0, "CAVEIMAG"),
        ROW(CAVEIMAGSRV_IMDATE, "IMDATE", 0, "Imdate", "", "CAVEIMAGSRV_imdate", 'D', 8, 0, "CAVEIMAG"),
        ROW(CAVEIMAGSRV_IMAUTHOR, "IMAUTHOR", 0, "Imauthor", "", "CAVEIMAGSRV_imauthor", 'C', 60, 0, "CAVEIMAG"),
        ROW(CAVEIMAGSRV_IMPATH, "IMPATH", 0, "Impath", "", "CAVEIMAGSRV_impath", 'C', 254, 0, "CAVEIMAG"),
        ROW(CAVETOPOSRV_TPINTKEY, "TPINTKEY", 0, "Tpintkey", "", "CaveTopoSrv_TPIntkey", 'N', 9, 0, "CAVETOPO"),
        ROW(CAVETOPOSRV_TPDESCR, "TPDESCR", 0, "Tpdescr", "", "CaveTopoSrv_tpdescr", 'C', 80, 0, "CAVETOPO"),
        ROW(CAVETOPOSRV_TPNAME, "TPNAME", 0, "Tpname", "", "CaveTopoSrv_tpname", 'C', 100, 0, "CAVETOPO"),
        ROW(CAVETOPOSRV_TPDATE, "TPDATE", 0, "Tpdate", "", "CaveTopoSrv_tpdate", 'D', 8, 0, "CAVETOPO"),
        ROW(CAVETOPOSRV_TPAUTHOR, "TPAUTHOR", 0, "Tpauthor", "", "CaveTopoSrv_tpauthor", 'C', 60, 0, "CAVETOPO"),
        ROW(CAVETOPOSRV_TPTYPE, "TPTYPE", 0, "Tptype", "", "CaveTopoSrv_tptype", 'C', 60, 0, "CAVETOPO"),
        ROW(CAVETOPOSRV_TPPATH, "TPPATH", 0, "Tppath", "", "CaveTopoSrv_tppath", 'C', 254, 0, "CAVETOPO"),
        ROW(CAVEDOCSSRV_DCINTKEY, "DCINTKEY", 0, "Dcintkey", "", "CaveDocsSrv_DCintkey", 'N', 9, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCDESCR, "DCDESCR", 0, "Dcdescr", "", "CaveDocsSrv_DCDEscr", 'C', 80, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCNAME, "DCNAME", 0, "Dcname", "", "CaveDocsSrv_DCName", 'C', 100, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCDATE, "DCDATE", 0, "Dcdate", "", "CaveDocsSrv_DCDATE", 'D', 8, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCAUTHOR, "DCAUTHOR", 0, "Dcauthor", "", "CaveDocsSrv_DCAUTHOR", 'C', 60, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCWEBLINK, "DCWEBLINK", 0, "Dcweblink", "", "CaveDocsSrv_DCWEBLINK", 'L', 1, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCWEBURL, "DCWEBURL", 0, "Dcweburl", "", "CaveDocsSrv_DCWEBURL", 'C', 254, 0, "CAVEDOCS"),
        ROW(CAVEDOCSSRV_DCPATH, "DCPATH", 0, "Dcpath", "", "CaveDocsSrv_DCPath", 'C', 254, 0, "CAVEDOCS"),
        ROW(CAPRINTSRV_PRINTKEY, "PRINTKEY", 0, "Printkey", "", "CAPRINTSrv_printkey", 'N', 9, 0, "CAPRINT"),
        ROW(COUNTRIESSRV_CYCODE, "CYCODE", 6006, "Code", "", "countriesSrv_cycode", 'C', 2, 0, "COUNTRIES"),
        ROW(COUNTRIESSRV_CYDESCR, "CYDESCR", 6007, "Description", "", "countriesSrv_cydescr", 'C', 60, 0, "COUNTRIES"),
        ROW(COUNTRIESSRV_CYDEACT, "CYDEACT", 6003, "Deactivation", "x", "countriesSrv_CYDEACT", 'L', 1, 0, "COUNTRIES"),
        ROW(TYPEENTRSRV_TECODE, "TECODE", 6006, "Code", "", "TypeEntrSrv_TECode", 'C', 25, 0, "TYPEENTR"),
        ROW(TYPEENTRSRV_TEDESCFR, "TEDESCFR", 6001, "Description", "", "TypeEntrSrv_TEDEscFr", 'C', 45, 0, "TYPEENTR"),
        ROW(TYPEENTRSRV_TEDESCUK, "TEDESCUK", 6002, "Description", "", "TypeEntrSrv_TEDescUk", 'C', 45, 0, "TYPEENTR"),
        ROW(TYPEENTRSRV_TEDEACT, "TEDEACT", 6003, "Deactivation", "", "TypeEntrSrv_TEDeact", 'L', 1, 0, "TYPEENTR"),
        ROW(CORSYSSRV_CSCODE, "CSCODE", 6000, "Code_coordinate_system", "", "CorSysSrv_CSCode", 'C', 15, 0, "CORSYS"),
        ROW(CORSYSSRV_CSDESCRFR, "CSDESCFR", 6001, "Description", "", "CorSysSrv_CSDEscrFr", 'C', 45, 0, "CORSYS"),
        ROW(CORSYSSRV_CSDESCUK, "CSDESCUK", 6002, "Description", "", "CorSysSrv_CSDEscUK", 'C', 45, 0, "CORSYS"),
        ROW(CORSYSSRV_CSDEACT, "CSDEACT", 6003, "Deactivation", "", "CorSysSrv_CSDeact", 'L', 1, 0, "CORSYS"),
        ROW(CORSYSSRV_CSCONVCDE, "CSCONVCDE", 6004, "Code_Convertisseur", "", "CorSysSrv_csconvcde", 'C', 15, 0,
            "CORSYS"),
        ROW(CORSYSSRV_CSINDEX, "CSINDEX", 6005, "Index", "", "CorSysSrv_csindex", 'N', 3, 0, "CORSYS"),
        ROW(PERSPECTSRV_PPCODE, "PPCODE", 6006, "Code", "", "PerspectSrv_PPCODE", 'C', 10, 0, "PERSPECT"),
        ROW(PERSPECTSRV_PPDESCFR, "PPDESCFR", 6001, "Description", "", "PerspectSrv_PPDESCFR", 'C', 45, 0, "PERSPECT"),
        ROW(PERSPECTSRV_PPDESCUK, "PPDESCUK", 6002, "Description", "", "PerspectSrv_PPDESCUK", 'C', 45, 0, "PERSPECT"),
        ROW(PERSPECTSRV_PPDEACT, "PPDEACT", 6003, "Deactivation", "", "PerspectSrv_PPDEACT", 'L', 1, 0, "PERSPECT"),
        ROW(EDITSTRSRV_FWINDOW, "FWINDOW", 0, "Fwindow", "", "EDITSTRSrv_FWindow", 'C', 30, 0, "EDITSTR"),
        ROW(EDITSTRSRV_FCONTROL, "FCONTROL", 0, "Fcontrol", "", "EDITSTRSrv_FControl", 'C', 30, 0, "EDITSTR"),
        ROW(EDITSTRSRV_FSTRING, "FSTRING", 0, "Fstring", "", "EDITSTRSrv_Fstring", 'C', 150, 0, "EDITSTR"),
        ROW(EDITSTRSRV_FSTRDATE, "FSTRDATE", 0, "Fstrdate", "", "EDITSTRSrv_FStrDate", 'D', 8, 0, "EDITSTR"),
        ROW(KELDATEFS, "KELDATEFS", 0, "Datumveld", "", "", 'D', 8, 0, ""),
        ROW(KELLOGICFS, "VADMINONLY", 0, "Logical field", "", "", 'L', 1, 0, ""),
        ROW(KELMEMOFS, "KELMEMOFS", 0, "", "Memo field", "", 'M', 10, 0, ""),
    };
    return rows;
}

#undef ROW

// Lets a test swap the global language library freely. Google Test makes a new fixture object per
// test, so each one saves and restores for itself.
class FieldSpecs : public ::testing::Test {
protected:
    // Taken when the fixture is constructed, before the test body can change the handle.
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    // Runs also after a failed ASSERT in the body, so a test that stops early does not pass its
    // library on to the next one.
    void TearDown() override { LanguageLibraryHandle = saved; }
    // Returns void because ASSERT_NE contains a plain return. The file name is relative to the
    // program folder fixed at compile time.
    void load(const char* file) {
        QString error;
        // The global is set directly from the result, so specs made from here on read this
        // library.
        LanguageLibraryHandle =
            kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(file), &error);
        // Null counts as a failed load, and the reason given through error is printed with it.
        ASSERT_NE(LanguageLibraryHandle, nullptr) << error.toStdString();
    }
};

// Each row against a newly made spec. Values that differ between specs come from the row; those
// that are the same for all are written out as constants.
TEST_F(FieldSpecs, EverySpecHasItsValues) {
    // English, because the caption column holds the English texts; it must come before the first
    // make().
    load("KVEnglish.DLL");
    // Catches a row added or lost, which the loop below would not notice: 54 for CAVEMAIN, 44 for
    // the nine other tables and 3 general specs make 101.
    ASSERT_EQ(specRows().size(), 101u);
    for (const SpecRow& r : specRows()) {
        // Kept in a local so that the spec outlives the label reference used throughout the loop
        // body.
        const auto spec = r.make();
        const ::HYPERLABEL& l = spec->HYPERLABEL();
        EXPECT_EQ(l.NAME(), QString::fromLatin1(r.symbol)) << r.cls;
        // The name is reachable through the spec and through its label; both ways must agree.
        EXPECT_EQ(spec->NAME(), l.NAME()) << r.cls;
        EXPECT_EQ(l.CAPTION(), QString::fromLatin1(r.caption)) << r.cls;
        EXPECT_EQ(l.DESCRIPTION(), QString::fromLatin1(r.description)) << r.cls;
        EXPECT_EQ(l.HELPCONTEXT(), QString::fromLatin1(r.help)) << r.cls;
        EXPECT_EQ(spec->VALTYPE(), QString(QChar::fromLatin1(r.type))) << r.cls;
        EXPECT_EQ(spec->LENGTH(), r.length) << r.cls;
        EXPECT_EQ(spec->DECIMALS(), r.decimals) << r.cls;
        // From here to the validation check no row differs: no picture, a minimum length of -1,
        // not required, no range, no validation. A spec that is given one of these needs a column
        // of its own in SpecRow.
        EXPECT_TRUE(spec->PICTURE().isEmpty()) << r.cls;
        EXPECT_EQ(spec->MINLENGTH(), -1) << r.cls;
        EXPECT_FALSE(spec->REQUIRED()) << r.cls;
        // Fails if either bound is set, not only if both are.
        EXPECT_FALSE(spec->MINIMUM().isValid() || spec->MAXIMUM().isValid()) << r.cls;
        EXPECT_FALSE(spec->VALIDATION()) << r.cls;
        // Fixed captions have number 0 and no library text to compare with.
        if (r.text) {
            // Ties the number to the text. The literal caption was checked above, so number,
            // library text and literal must all agree.
            EXPECT_EQ(l.CAPTION(), KELTXTDIRECT(r.text)) << r.cls;
        }
    }
    // Each of the caption texts 6008 to 6061 serves exactly one cave field.
    std::set<int> caveTexts;
    // Wrapped in std::string to compare the characters; two const char* would compare addresses.
    for (const SpecRow& r : specRows())
        if (std::string(r.table) == "CAVEMAIN") caveTexts.insert(r.text);
    // A set drops duplicates, so two fields sharing a number would lower the count. With 6008 as
    // smallest and 6061 as largest, 54 different numbers (6061 - 6008 + 1) leave no gap.
    EXPECT_EQ(caveTexts.size(), 54u);
    EXPECT_EQ(*caveTexts.begin(), 6008);
    EXPECT_EQ(*caveTexts.rbegin(), 6061);
}

// Runs all rows three times, changing the library between runs. A caption remembered from an
// earlier construction would show up as a text of the wrong run.
TEST_F(FieldSpecs, CaptionsComeFromTheLibraryAtEachConstruction) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce. Null stands for the run without a library.
    for (const char* lib : {static_cast<const char*>(nullptr), "KVFrench.DLL", "KVSpanish.DLL"}) {
        if (lib) load(lib);
        else LanguageLibraryHandle = nullptr;
        for (const SpecRow& r : specRows()) {
            // Copied into a QString because the spec made here is destroyed at the end of this
            // statement.
            const QString caption = r.make()->HYPERLABEL().CAPTION();
            if (!r.text) {
                // Must read the same in all three runs: KELDATEFS stays "Datumveld" whatever the
                // language.
                EXPECT_EQ(caption, QString::fromLatin1(r.caption)) << r.cls << " " << (lib ? lib : "none");  // fixed
            } else if (!lib) {
                // Without a library the caption is T and the number. This is also where equal
                // texts come apart: TEDESCFR and TEDESCUK are both "Description" in English, but
                // T6001 and T6002 here.
                EXPECT_EQ(caption, QStringLiteral("T%1").arg(r.text)) << r.cls;  // no "$" behind it
            } else {
                EXPECT_EQ(caption, KELTXTDIRECT(r.text)) << r.cls << " " << lib;
                // Needed because the line above would also hold if the library lacked the text and
                // both sides gave "T6001". An ordinary caption beginning with T passes, since
                // toInt yields 0 for what is not a number.
                EXPECT_FALSE(caption.startsWith(u'T') && caption.mid(1).toInt() == r.text) << r.cls << " " << lib;
            }
        }
    }
    // The loop ends with the Spanish library in force; taking it away again must bring the numbers
    // back for specs constructed after it.
    LanguageLibraryHandle = nullptr;
    EXPECT_EQ(CAVEMAIN_CATYPEENTR().HYPERLABEL().CAPTION(), QStringLiteral("T6044"));
    EXPECT_EQ(COUNTRIESSRV_CYDEACT().HYPERLABEL().CAPTION(), QStringLiteral("T6003"));
}

// Two objects of one class carry equal labels, so a label identifies the kind of spec and not the
// control it serves.
TEST_F(FieldSpecs, EachControlGetsItsOwnInstance) {
    KELDATEFS entry, modified;
    EXPECT_NE(&entry, &modified);
    EXPECT_EQ(entry.HYPERLABEL(), modified.HYPERLABEL());
    // The name is the one set in the spec, not that of the class.
    EXPECT_EQ(KELLOGICFS().NAME(), QStringLiteral("VADMINONLY"));
    // The general memo spec has its text in the description and leaves the caption empty.
    EXPECT_TRUE(KELMEMOFS().HYPERLABEL().CAPTION().isEmpty());
}

// The structures come from the definitions; every field of every table is bound by its server to
// a spec of the field's type, length and decimals, and to the field-spec class of the row.
TEST_F(FieldSpecs, EveryFieldOfEveryTableHasItsSpec) {
    // Loaded before the servers and the comparison specs are made, so that both sides take their
    // captions from the same library.
    load("KVEnglish.DLL");
    // Declared before the servers and therefore destroyed after them, so they are gone before the
    // folder is.
    deftest::TableFolder folder;
    // All tables are created first; the servers constructed below are expected to find theirs and
    // report USED.
    for (const deftest::Structure& s : deftest::structures()) ASSERT_TRUE(s.create(folder.path())) << s.table;
    // Keyed by table name as the structures spell it. A new table in the definitions needs an
    // entry here.
    std::map<std::string, std::unique_ptr<DBSERVER>> servers;
    servers["CAVEMAIN"] = std::make_unique<CAVEMAINSRV>();
    servers["CAVEIMAG"] = std::make_unique<CAVEIMAGSRV>();
    servers["CAVETOPO"] = std::make_unique<CAVETOPOSRV>();
    servers["CAVEDOCS"] = std::make_unique<CAVEDOCSSRV>();
    servers["COUNTRIES"] = std::make_unique<COUNTRIESSRV>();
    servers["PERSPECT"] = std::make_unique<PERSPECTSRV>();
    servers["TYPEENTR"] = std::make_unique<TYPEENTRSRV>();
    servers["CORSYS"] = std::make_unique<CORSYSSRV>();
    servers["CAPRINT"] = std::make_unique<CAPRINTSRV>();
    servers["EDITSTR"] = std::make_unique<EDITSTRSRV>();
    for (const deftest::Structure& s : deftest::structures()) {
        // at() throws for a structure without a server, which fails the test; operator[] would
        // insert a null pointer and dereference it.
        DBSERVER& srv = *servers.at(s.table);
        ASSERT_TRUE(srv.USED()) << s.table;
        // Together with the lookup by name below, equal counts show that the server has no field
        // beyond the defined ones.
        ASSERT_EQ(srv.FCOUNT(), int(s.fields.size())) << s.table;
        ASSERT_EQ(srv.FIELDDESC().size(), s.fields.size()) << s.table;
        for (const deftest::Field& f : s.fields) {
            const QString name = QString::fromLatin1(f.name);
            // Looked up by name, so the order of the fields in the server plays no part.
            const std::shared_ptr<FIELDSPEC> spec = srv.FIELDSPEC(name);
            ASSERT_NE(spec, nullptr) << s.table << "." << f.name;
            // Type, length and decimals are compared with the structure here and with the row in
            // the first test, so a size changed in one place only fails one of them.
            EXPECT_EQ(spec->VALTYPE(), QString(QChar::fromLatin1(f.type))) << f.name;
            EXPECT_EQ(spec->LENGTH(), f.width) << f.name;
            EXPECT_EQ(spec->DECIMALS(), f.decimals) << f.name;
            EXPECT_EQ(spec->NAME(), name) << f.name;
            const SpecRow* row = nullptr;
            // Table and symbol must both match. The three general specs have an empty table name
            // and so never match a field here.
            for (const SpecRow& r : specRows())
                if (std::string(r.table) == s.table && name == QString::fromLatin1(r.symbol)) row = &r;
            // A field added to a definition without a row in specRows stops here, before row is
            // dereferenced.
            ASSERT_NE(row, nullptr) << f.name;
            // Type and size alone cannot tell specs apart: CAHISTORY and CATODO are both M, 10, 0.
            // The label of a newly made spec of the row's class settles which one is bound.
            EXPECT_EQ(spec->HYPERLABEL(), row->make()->HYPERLABEL()) << f.name << " bound to " << row->cls;
        }
    }
}

}  // namespace
