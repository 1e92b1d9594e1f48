/*
 * Describes four code tables to the table layer: countries, TypeEntr, CorSys and Perspect. Each
 * constructor first stores its table's file name in CNAME and then hands its four arguments, with
 * a label, to INIT. FIELDDESC pairs the column names with the spec classes defined in
 * fieldspecs.cpp, and INDEXLIST declares one order on the code column through codeIndex. The
 * column names must stay equal to those the tables are created with in definitions.cpp.
 */
#include "tables/fieldspecs.h"
#include "tables/servers.h"

namespace {

// One declared order in an index file named without extension.
DBSERVER::IndexList codeIndex(const char* bag, const char* order, const char* key) {
    // One index file holding one order; the last item is the order's condition, which leaves
    // deleted records out. The names arrive as plain pointers, so they are converted at run time,
    // since QStringLiteral takes only literals.
    return {{QString::fromLatin1(bag),
             {},
             {{QString::fromLatin1(order), true, true, QString::fromLatin1(key), QStringLiteral("!Deleted()")}}}};
}

}  // namespace

COUNTRIESSRV::COUNTRIESSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                           const QVariant& driver) {
    CNAME = QStringLiteral("countries.dbf");
    INIT(kv::serverLabel("COUNTRIESSRV", "countriesSrv"), file, shared, readOnly, driver);
}

DBSERVER::FieldList COUNTRIESSRV::FIELDDESC() const {
    return fieldList({{"CYCODE", makeSpec<COUNTRIESSRV_CYCODE>},
                      {"CYDESCR", makeSpec<COUNTRIESSRV_CYDESCR>},
                      {"CYDEACT", makeSpec<COUNTRIESSRV_CYDEACT>}});
}

// The order name has eleven characters, while the rebuild in reindex.cpp creates the tag
// COUNTRIESX with ten; the match rests on the first ten, so those must stay the same in both
// places.
DBSERVER::IndexList COUNTRIESSRV::INDEXLIST() const { return codeIndex("COUNTRIES", "countriesX1", "cycode"); }

TYPEENTRSRV::TYPEENTRSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                         const QVariant& driver) {
    CNAME = QStringLiteral("TypeEntr.dbf");
    INIT(kv::serverLabel("TYPEENTRSRV", "TypeEntrSrv"), file, shared, readOnly, driver);
}

DBSERVER::FieldList TYPEENTRSRV::FIELDDESC() const {
    return fieldList({{"TECODE", makeSpec<TYPEENTRSRV_TECODE>},
                      {"TEDESCFR", makeSpec<TYPEENTRSRV_TEDESCFR>},
                      {"TEDESCUK", makeSpec<TYPEENTRSRV_TEDESCUK>},
                      {"TEDEACT", makeSpec<TYPEENTRSRV_TEDEACT>}});
}

DBSERVER::IndexList TYPEENTRSRV::INDEXLIST() const { return codeIndex("TypeEntr", "TypeEntrX1", "TECode"); }

CORSYSSRV::CORSYSSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly, const QVariant& driver) {
    CNAME = QStringLiteral("CorSys.dbf");
    INIT(kv::serverLabel("CORSYSSRV", "CorSysSrv"), file, shared, readOnly, driver);
}

DBSERVER::FieldList CORSYSSRV::FIELDDESC() const {
    // The class for CSDESCFR is spelled CSDESCRFR, with one more R. The string is the column name
    // and must keep the table's spelling, whatever the class is called.
    return fieldList({{"CSCODE", makeSpec<CORSYSSRV_CSCODE>},
                      {"CSDESCFR", makeSpec<CORSYSSRV_CSDESCRFR>},
                      {"CSDESCUK", makeSpec<CORSYSSRV_CSDESCUK>},
                      {"CSDEACT", makeSpec<CORSYSSRV_CSDEACT>},
                      {"CSCONVCDE", makeSpec<CORSYSSRV_CSCONVCDE>},
                      {"CSINDEX", makeSpec<CORSYSSRV_CSINDEX>}});
}

DBSERVER::IndexList CORSYSSRV::INDEXLIST() const { return codeIndex("CorSys", "CorSysX1", "CSCode"); }

PERSPECTSRV::PERSPECTSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                         const QVariant& driver) {
    // This name carries no extension, unlike those of the other three tables.
    CNAME = QStringLiteral("Perspect");
    INIT(kv::serverLabel("PERSPECTSRV", "PerspectSrv"), file, shared, readOnly, driver);
}

DBSERVER::FieldList PERSPECTSRV::FIELDDESC() const {
    return fieldList({{"PPCODE", makeSpec<PERSPECTSRV_PPCODE>},
                      {"PPDESCFR", makeSpec<PERSPECTSRV_PPDESCFR>},
                      {"PPDESCUK", makeSpec<PERSPECTSRV_PPDESCUK>},
                      {"PPDEACT", makeSpec<PERSPECTSRV_PPDEACT>}});
}

DBSERVER::IndexList PERSPECTSRV::INDEXLIST() const { return codeIndex("perspect", "perspectx1", "ppcode"); }
