/*
 * Describes the three link tables, for images, topos and documents, to the table layer. As with
 * the code tables, each constructor sets CNAME before it calls INIT, FIELDDESC ties columns to
 * spec classes, and INDEXLIST names the index file and its orders. linkIndex builds the same shape
 * for all three: first an order on the numeric key column, then one on the name column.
 */
#include "tables/fieldspecs.h"
#include "tables/servers.h"

namespace {

// The two declared orders of a link table's index file.
DBSERVER::IndexList linkIndex(const char* bag, const char* x1, const char* key1, const char* x2, const char* key2) {
    // Both orders sit in the one index file and carry the same condition, so deleted records are
    // left out of either. Their sequence counts: the key order is first and the name order second,
    // as in the tag arrays of reindex.cpp.
    return {{QString::fromLatin1(bag),
             {},
             {{QString::fromLatin1(x1), true, true, QString::fromLatin1(key1), QStringLiteral("!Deleted()")},
              {QString::fromLatin1(x2), true, true, QString::fromLatin1(key2), QStringLiteral("!Deleted()")}}}};
}

}  // namespace

CAVEIMAGSRV::CAVEIMAGSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                         const QVariant& driver) {
    CNAME = QStringLiteral("CAVEIMAG.DBF");
    INIT(kv::serverLabel("CAVEIMAGSRV", "CAVEIMAGSRV"), file, shared, readOnly, driver);
}

DBSERVER::FieldList CAVEIMAGSRV::FIELDDESC() const {
    // The names follow the column sequence of kCaveImag in definitions.cpp. Each makeSpec is
    // handed over uncalled, as a function that can make the spec.
    return fieldList({{"IMINTKEY", makeSpec<CAVEIMAGSRV_IMINTKEY>},
                      {"IMCATEG", makeSpec<CAVEIMAGSRV_IMCATEG>},
                      {"IMDESCR", makeSpec<CAVEIMAGSRV_IMDESCR>},
                      {"IMNAME", makeSpec<CAVEIMAGSRV_IMNAME>},
                      {"IMDATE", makeSpec<CAVEIMAGSRV_IMDATE>},
                      {"IMAUTHOR", makeSpec<CAVEIMAGSRV_IMAUTHOR>},
                      {"IMPATH", makeSpec<CAVEIMAGSRV_IMPATH>}});
}

DBSERVER::IndexList CAVEIMAGSRV::INDEXLIST() const {
    // The index file is named with its extension here, unlike those of the code tables. The
    // rebuild also makes a third tag, CAVEIMAGX3, on path and name, which is not declared in this
    // list.
    return linkIndex("CAVEIMAG.CDX", "caveImagX1", "IMintkey", "caveimagx2", "imname");
}

CAVETOPOSRV::CAVETOPOSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                         const QVariant& driver) {
    CNAME = QStringLiteral("CaveTopo.dbf");
    INIT(kv::serverLabel("CAVETOPOSRV", "CaveTopoSrv"), file, shared, readOnly, driver);
}

DBSERVER::FieldList CAVETOPOSRV::FIELDDESC() const {
    // TPTYPE exists in this link table alone; it sits between author and path, as in kCaveTopo.
    return fieldList({{"TPINTKEY", makeSpec<CAVETOPOSRV_TPINTKEY>},
                      {"TPDESCR", makeSpec<CAVETOPOSRV_TPDESCR>},
                      {"TPNAME", makeSpec<CAVETOPOSRV_TPNAME>},
                      {"TPDATE", makeSpec<CAVETOPOSRV_TPDATE>},
                      {"TPAUTHOR", makeSpec<CAVETOPOSRV_TPAUTHOR>},
                      {"TPTYPE", makeSpec<CAVETOPOSRV_TPTYPE>},
                      {"TPPATH", makeSpec<CAVETOPOSRV_TPPATH>}});
}

DBSERVER::IndexList CAVETOPOSRV::INDEXLIST() const {
    // The order names differ from the rebuilt tags CAVETOPOX1 and CAVETOPOX2 only in case. They
    // have ten characters, so nothing is cut off as it is with the country order.
    return linkIndex("CAVETOPO.CDX", "CavetopoX1", "TPintkey", "cavetopox2", "tpname");
}

CAVEDOCSSRV::CAVEDOCSSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                         const QVariant& driver) {
    CNAME = QStringLiteral("CaveDocs.dbf");
    INIT(kv::serverLabel("CAVEDOCSSRV", "CaveDocsSrv"), file, shared, readOnly, driver);
}

DBSERVER::FieldList CAVEDOCSSRV::FIELDDESC() const {
    // Only documents have the web-link pair: DCWEBLINK is a logical column and DCWEBURL a text of
    // 254 characters, the same width as DCPATH.
    return fieldList({{"DCINTKEY", makeSpec<CAVEDOCSSRV_DCINTKEY>},
                      {"DCDESCR", makeSpec<CAVEDOCSSRV_DCDESCR>},
                      {"DCNAME", makeSpec<CAVEDOCSSRV_DCNAME>},
                      {"DCDATE", makeSpec<CAVEDOCSSRV_DCDATE>},
                      {"DCAUTHOR", makeSpec<CAVEDOCSSRV_DCAUTHOR>},
                      {"DCWEBLINK", makeSpec<CAVEDOCSSRV_DCWEBLINK>},
                      {"DCWEBURL", makeSpec<CAVEDOCSSRV_DCWEBURL>},
                      {"DCPATH", makeSpec<CAVEDOCSSRV_DCPATH>}});
}

DBSERVER::IndexList CAVEDOCSSRV::INDEXLIST() const {
    // A renamed key or name column must be changed here too, as well as in the field array, the
    // spec and the tag array, because these key expressions are plain text that the compiler does
    // not check.
    return linkIndex("CAVEDOCS.CDX", "cavedocsx1", "dcintkey", "cavedocsx2", "dcname");
}
