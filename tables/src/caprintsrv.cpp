/*
 * Opens the one-field print selection, in record order and without an INDEXLIST of its own; its
 * name and order are set before INIT runs.
 */
#include "tables/fieldspecs.h"
#include "tables/servers.h"

CAPRINTSRV::CAPRINTSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly, const QVariant& driver) {
    CNAME = QStringLiteral("Caprint");
    NORDER = 0;
    INIT(::HYPERLABEL(QStringLiteral("CAPRINTSRV"), QStringLiteral("CAPRINTSrv"), {}, QStringLiteral("CAPRINTSrv")),
         file, shared, readOnly, driver);
}

DBSERVER::FieldList CAPRINTSRV::FIELDDESC() const { return fieldList({{"PRINTKEY", makeSpec<CAPRINTSRV_PRINTKEY>}}); }
