/*
 * Defines the constructors of the field spec classes, which give a column its label, caption, help
 * context, type, length and decimals. KV_SPEC writes one constructor per line and passes these
 * values to FIELDSPEC; the type of its caption argument picks one of the two caption helpers. The
 * servers name these classes in FIELDDESC through makeSpec. Type and size are written a second
 * time in the field arrays of definitions.cpp, so a change of width has to be made in both. The
 * symbol, not the class name, carries the column name: CAVEMAIN_CAMEMO describes CAINTREST.
 */
#include "tables/fieldspecs.h"

#include "common/texts.h"

namespace {

// Chosen when KV_SPEC gets a number, and run each time such a spec is constructed, not once at
// program start. For CYCODE the call is caption(6006), which returns KELTXTDIRECT(6006). Code
// tables share numbers, so a changed text shows in several of them: 6006 serves CYCODE, TECODE and
// PPCODE, and 6003 serves the four DEACT columns. The cave columns use 6008 to 6061, but not in
// column order: CADEPTH has 6034 and CADEPTH2 has 6033, so a number can't be worked out from a
// neighbour's.
QString caption(int textNumber) { return KELTXTDIRECT(textNumber); }
// Chosen when KV_SPEC gets a quoted text, as the link tables, the print selection and the specs
// bound to no table do; "Imname" becomes the caption as it stands, without a lookup by number.
// Without this overload those lines would not compile, because a string literal does not convert
// to int. Latin-1 turns each byte into one character, so a letter outside ASCII that the source
// holds as two UTF-8 bytes would come out as two wrong characters. The pointer is a run-time
// parameter, which rules out QStringLiteral here.
QString caption(const char* fixed) { return QString::fromLatin1(fixed); }

}  // namespace

// class, label name, caption (a text number or a fixed text), description, help context, type, length, decimals
#define KV_SPEC(CLS, SYMBOL, CAPTION, DESCRIPTION, HELP, TYPE, LENGTH, DECIMALS)                                     \
    CLS::CLS()                                                                                                       \
        : FIELDSPEC(::HYPERLABEL(QStringLiteral(SYMBOL), caption(CAPTION), DESCRIPTION, HELP), QStringLiteral(TYPE), \
                    LENGTH, DECIMALS) {}

// Cave table
KV_SPEC(CAVEMAIN_CAINTKEY, "CAINTKEY", 6008, QString(), QStringLiteral("CAVEMAIN_CAINTKEY"), "N", 9, 0)
KV_SPEC(CAVEMAIN_CANAME, "CANAME", 6009, QString(), QStringLiteral("CAVEMAIN_CANAME"), "C", 50, 0)
KV_SPEC(CAVEMAINSRV_CANAMESYN, "CANAMESYN", 6055, QString(), QStringLiteral("CAVEMAINSrv_canamesyn"), "C", 100, 0)
KV_SPEC(CAVEMAIN_CANUMBER, "CANUMBER", 6011, QString(), QStringLiteral("CAVEMAIN_CANUMBER"), "C", 10, 0)
KV_SPEC(CAVEMAIN_CAOLDNR1, "CAOLDNR1", 6012, QStringLiteral("Ancien no 1"), QStringLiteral("CAVEMAIN_CAOLDNR1"), "C",
        10, 0)
KV_SPEC(CAVEMAIN_CAOLDNR2, "CAOLDNR2", 6013, QString(), QStringLiteral("CAVEMAIN_CAOLDNR2"), "C", 10, 0)
KV_SPEC(CAVEMAINSRV_CAINVNR, "CAINVNR", 6054, QString(), QStringLiteral("CAVEMAINSrv_cainvnr"), "C", 15, 0)
KV_SPEC(CAVEMAIN_CASYSTEM, "CASYSTEM", 6017, QString(), QStringLiteral("CAVEMAIN_CASYSTEM"), "C", 50, 0)
KV_SPEC(CAVEMAIN_CACYCODE, "CACYCODE", 6014, QString(), QStringLiteral("CAVEMAIN_CACYCODE"), "C", 2, 0)
KV_SPEC(CAVEMAIN_CAPROVDEP, "CAPROVDEP", 6015, QString(), QStringLiteral("CAVEMAIN_CAPROVDEP"), "C", 30, 0)
KV_SPEC(CAVEMAIN_CALOCAL, "CALOCAL", 6016, QString(), QStringLiteral("CAVEMAIN_CALOCAL"), "C", 50, 0)
KV_SPEC(CAVEMAINSRV_CAMASSIF, "CAMASSIF", 6056, QString(), QStringLiteral("CAVEMAINSrv_camassif"), "C", 40, 0)
KV_SPEC(CAVEMAINSRV_CAMAP, "CAMAP", 6050, QString(), QStringLiteral("CAVEMAINSrv_camap"), "C", 15, 0)
KV_SPEC(CAVEMAIN_CAAREA, "CAAREA", 6018, QString(), QStringLiteral("CAVEMAIN_CAAREA"), "C", 40, 0)
KV_SPEC(CAVEMAIN_CAZONE, "CAZONE", 6019, QString(), QStringLiteral("CAVEMAIN_CAZONE"), "C", 10, 0)
KV_SPEC(CAVEMAIN_CAXCOORD, "CAXCOORD", 6020, QString(), QStringLiteral("CAVEMAIN_CAXCOORD"), "N", 12, 4)
KV_SPEC(CAVEMAIN_CAYCOORD, "CAYCOORD", 6021, QString(), QStringLiteral("CAVEMAIN_CAYCOORD"), "N", 12, 4)
KV_SPEC(CAVEMAIN_CAZCOORD, "CAZCOORD", 6022, QString(), QStringLiteral("CAVEMAIN_CAZCOORD"), "N", 9, 4)
KV_SPEC(CAVEMAIN_CAZCARTO, "CAZCARTO", 6028, QString(), QStringLiteral("CAVEMAIN_CAZCARTO"), "N", 9, 4)
KV_SPEC(CAVEMAIN_CAXYMETHOD, "CAXYMETHOD", 6023, QString(), QStringLiteral("CAVEMAIN_CAXYMETHOD"), "C", 50, 0)
KV_SPEC(CAVEMAIN_CAZMETHOD, "CAZMETHOD", 6024, QString(), QStringLiteral("CAVEMAIN_CAZMETHOD"), "C", 50, 0)
KV_SPEC(CAVEMAIN_CACORSYS, "CACORSYS", 6025, QString(), QStringLiteral("CAVEMAIN_CACORSYS"), "C", 15, 0)
KV_SPEC(CAVEMAIN_CACORPREC, "CACORPREC", 6026, QString(), QStringLiteral("CAVEMAIN_CACORPREC"), "C", 10, 0)
KV_SPEC(CAVEMAIN_CADEPTH, "CADEPTH", 6034, QString(), QStringLiteral("CAVEMAIN_CADEPTH"), "N", 7, 1)
KV_SPEC(CAVEMAIN_CADEPTH2, "CADEPTH2", 6033, QString(), QStringLiteral("CAVEMAIN_CADEPTH2"), "N", 7, 1)
KV_SPEC(CAVEMAIN_CADEV, "CADEV", 6036, QString(), QStringLiteral("CAVEMAIN_CADEV"), "N", 8, 1)
KV_SPEC(CAVEMAIN_CADEV2, "CADEV2", 6035, QString(), QStringLiteral("CAVEMAIN_CADEV2"), "N", 8, 1)
KV_SPEC(CAVEMAIN_CASTATUS, "CASTATUS", 6037, QString(), QStringLiteral("CAVEMAIN_CASTATUS"), "C", 1, 0)
KV_SPEC(CAVEMAIN_CAAIROBS, "CAAIROBS", 6038, QString(), QStringLiteral("CAVEMAIN_CAAIROBS"), "C", 50, 0)
KV_SPEC(CAVEMAIN_CAPERSPECT, "CAPERSPECT", 6039, QString(), QStringLiteral("CAVEMAIN_CAPERSPECT"), "C", 10, 0)
KV_SPEC(CAVEMAIN_CAWORKCODE, "CAWORKCODE", 6040, QString(), QStringLiteral("CAVEMAIN_CAWORKCODE"), "C", 10, 0)
KV_SPEC(CAVEMAIN_CAWORKDESC, "CAWORKDESC", 6041, QString(), QStringLiteral("CAVEMAIN_CAWORKDESC"), "C", 50, 0)
KV_SPEC(CAVEMAIN_CAEXPLNAME, "CAEXPLNAME", 6043, QString(), QStringLiteral("CAVEMAIN_CAEXPLNAME"), "C", 50, 0)
KV_SPEC(CAVEMAIN_CATYPEENTR, "CATYPEENTR", 6044, QString(), QStringLiteral("CAVEMAIN_CATypeEntr"), "C", 25, 0)
KV_SPEC(CAVEMAINSRV_CAAUTHOR, "CAAUTHOR", 6052, QString(), QStringLiteral("CAVEMAINSrv_caauthor"), "C", 40, 0)
KV_SPEC(CAVEMAIN_CAENTDATE, "CAENTDATE", 6010, QString(), QString(), "D", 8, 0)
KV_SPEC(CAVEMAIN_CAMODDATE, "CAMODDATE", 6053, QString(), QString(), "D", 8, 0)
KV_SPEC(CAVEMAIN_CACONFID, "CACONFID", 6058, QString(), QString(), "L", 1, 0)
KV_SPEC(CAVEMAIN_CACORINFO, "CACORINFO", 6027, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAHISTORY, "CAHISTORY", 6029, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CADESCPOS, "CADESCPOS", 6030, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CADESCRIP, "CADESCRIP", 6031, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CATODO, "CATODO", 6032, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CASVYCODE, "CASVYCODE", 6042, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CABIBLIO, "CABIBLIO", 6045, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAEQUIP, "CAEQUIP", 6046, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAHYDRO, "CAHYDRO", 6047, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CASIFONS, "CASIFONS", 6048, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAMETINF, "CAMETINF", 6051, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAMETINF2, "CAMETINF2", 6057, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAMEMO, "CAINTREST", 6060, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAPROTECT, "CAPROTECT", 6061, QString(), QStringLiteral("CAVEMAIN_CAPROTECT"), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAREMARK, "CAREMARK", 6059, QString(), QString(), "M", 10, 0)
KV_SPEC(CAVEMAIN_CAACCESS, "CAACCESS", 6049, QString(), QString(), "M", 10, 0)

// Link tables
KV_SPEC(CAVEIMAGSRV_IMINTKEY, "IMINTKEY", "Imintkey", QString(), QStringLiteral("CAVEIMAGSRV_imintkey"), "N", 9, 0)
KV_SPEC(CAVEIMAGSRV_IMCATEG, "IMCATEG", "Imcateg", QString(), QStringLiteral("CAVEIMAGSRV_imcateg"), "C", 2, 0)
KV_SPEC(CAVEIMAGSRV_IMDESCR, "IMDESCR", "Imdescr", QString(), QStringLiteral("CAVEIMAGSRV_imdescr"), "C", 80, 0)
KV_SPEC(CAVEIMAGSRV_IMNAME, "IMNAME", "Imname", QString(), QStringLiteral("CAVEIMAGSRV_imname"), "C", 100, 0)
KV_SPEC(CAVEIMAGSRV_IMDATE, "IMDATE", "Imdate", QString(), QStringLiteral("CAVEIMAGSRV_imdate"), "D", 8, 0)
KV_SPEC(CAVEIMAGSRV_IMAUTHOR, "IMAUTHOR", "Imauthor", QString(), QStringLiteral("CAVEIMAGSRV_imauthor"), "C", 60, 0)
KV_SPEC(CAVEIMAGSRV_IMPATH, "IMPATH", "Impath", QString(), QStringLiteral("CAVEIMAGSRV_impath"), "C", 254, 0)
KV_SPEC(CAVETOPOSRV_TPINTKEY, "TPINTKEY", "Tpintkey", QString(), QStringLiteral("CaveTopoSrv_TPIntkey"), "N", 9, 0)
KV_SPEC(CAVETOPOSRV_TPDESCR, "TPDESCR", "Tpdescr", QString(), QStringLiteral("CaveTopoSrv_tpdescr"), "C", 80, 0)
KV_SPEC(CAVETOPOSRV_TPNAME, "TPNAME", "Tpname", QString(), QStringLiteral("CaveTopoSrv_tpname"), "C", 100, 0)
KV_SPEC(CAVETOPOSRV_TPDATE, "TPDATE", "Tpdate", QString(), QStringLiteral("CaveTopoSrv_tpdate"), "D", 8, 0)
KV_SPEC(CAVETOPOSRV_TPAUTHOR, "TPAUTHOR", "Tpauthor", QString(), QStringLiteral("CaveTopoSrv_tpauthor"), "C", 60, 0)
KV_SPEC(CAVETOPOSRV_TPTYPE, "TPTYPE", "Tptype", QString(), QStringLiteral("CaveTopoSrv_tptype"), "C", 60, 0)
KV_SPEC(CAVETOPOSRV_TPPATH, "TPPATH", "Tppath", QString(), QStringLiteral("CaveTopoSrv_tppath"), "C", 254, 0)
KV_SPEC(CAVEDOCSSRV_DCINTKEY, "DCINTKEY", "Dcintkey", QString(), QStringLiteral("CaveDocsSrv_DCintkey"), "N", 9, 0)
KV_SPEC(CAVEDOCSSRV_DCDESCR, "DCDESCR", "Dcdescr", QString(), QStringLiteral("CaveDocsSrv_DCDEscr"), "C", 80, 0)
KV_SPEC(CAVEDOCSSRV_DCNAME, "DCNAME", "Dcname", QString(), QStringLiteral("CaveDocsSrv_DCName"), "C", 100, 0)
KV_SPEC(CAVEDOCSSRV_DCDATE, "DCDATE", "Dcdate", QString(), QStringLiteral("CaveDocsSrv_DCDATE"), "D", 8, 0)
KV_SPEC(CAVEDOCSSRV_DCAUTHOR, "DCAUTHOR", "Dcauthor", QString(), QStringLiteral("CaveDocsSrv_DCAUTHOR"), "C", 60, 0)
KV_SPEC(CAVEDOCSSRV_DCWEBLINK, "DCWEBLINK", "Dcweblink", QString(), QStringLiteral("CaveDocsSrv_DCWEBLINK"), "L", 1, 0)
KV_SPEC(CAVEDOCSSRV_DCWEBURL, "DCWEBURL", "Dcweburl", QString(), QStringLiteral("CaveDocsSrv_DCWEBURL"), "C", 254, 0)
KV_SPEC(CAVEDOCSSRV_DCPATH, "DCPATH", "Dcpath", QString(), QStringLiteral("CaveDocsSrv_DCPath"), "C", 254, 0)

// Print selection
KV_SPEC(CAPRINTSRV_PRINTKEY, "PRINTKEY", "Printkey", QString(), QStringLiteral("CAPRINTSrv_printkey"), "N", 9, 0)

// Code tables
KV_SPEC(COUNTRIESSRV_CYCODE, "CYCODE", 6006, QString(), QStringLiteral("countriesSrv_cycode"), "C", 2, 0)
KV_SPEC(COUNTRIESSRV_CYDESCR, "CYDESCR", 6007, QString(), QStringLiteral("countriesSrv_cydescr"), "C", 60, 0)
KV_SPEC(COUNTRIESSRV_CYDEACT, "CYDEACT", 6003, QStringLiteral("x"), QStringLiteral("countriesSrv_CYDEACT"), "L", 1, 0)
KV_SPEC(TYPEENTRSRV_TECODE, "TECODE", 6006, QString(), QStringLiteral("TypeEntrSrv_TECode"), "C", 25, 0)
KV_SPEC(TYPEENTRSRV_TEDESCFR, "TEDESCFR", 6001, QString(), QStringLiteral("TypeEntrSrv_TEDEscFr"), "C", 45, 0)
KV_SPEC(TYPEENTRSRV_TEDESCUK, "TEDESCUK", 6002, QString(), QStringLiteral("TypeEntrSrv_TEDescUk"), "C", 45, 0)
KV_SPEC(TYPEENTRSRV_TEDEACT, "TEDEACT", 6003, QString(), QStringLiteral("TypeEntrSrv_TEDeact"), "L", 1, 0)
KV_SPEC(CORSYSSRV_CSCODE, "CSCODE", 6000, QString(), QStringLiteral("CorSysSrv_CSCode"), "C", 15, 0)
KV_SPEC(CORSYSSRV_CSDESCRFR, "CSDESCFR", 6001, QString(), QStringLiteral("CorSysSrv_CSDEscrFr"), "C", 45, 0)
KV_SPEC(CORSYSSRV_CSDESCUK, "CSDESCUK", 6002, QString(), QStringLiteral("CorSysSrv_CSDEscUK"), "C", 45, 0)
KV_SPEC(CORSYSSRV_CSDEACT, "CSDEACT", 6003, QString(), QStringLiteral("CorSysSrv_CSDeact"), "L", 1, 0)
KV_SPEC(CORSYSSRV_CSCONVCDE, "CSCONVCDE", 6004, QString(), QStringLiteral("CorSysSrv_csconvcde"), "C", 15, 0)
KV_SPEC(CORSYSSRV_CSINDEX, "CSINDEX", 6005, QString(), QStringLiteral("CorSysSrv_csindex"), "N", 3, 0)
KV_SPEC(PERSPECTSRV_PPCODE, "PPCODE", 6006, QString(), QStringLiteral("PerspectSrv_PPCODE"), "C", 10, 0)
KV_SPEC(PERSPECTSRV_PPDESCFR, "PPDESCFR", 6001, QString(), QStringLiteral("PerspectSrv_PPDESCFR"), "C", 45, 0)
KV_SPEC(PERSPECTSRV_PPDESCUK, "PPDESCUK", 6002, QString(), QStringLiteral("PerspectSrv_PPDESCUK"), "C", 45, 0)
KV_SPEC(PERSPECTSRV_PPDEACT, "PPDEACT", 6003, QString(), QStringLiteral("PerspectSrv_PPDEACT"), "L", 1, 0)

// General, bound to no table
KV_SPEC(KELDATEFS, "KELDATEFS", "Datumveld", QString(), QString(), "D", 8, 0)
KV_SPEC(KELLOGICFS, "VADMINONLY", "Logical field", QString(), QString(), "L", 1, 0)
KV_SPEC(KELMEMOFS, "KELMEMOFS", "", QStringLiteral("Memo field"), QString(), "M", 10, 0)

#undef KV_SPEC
