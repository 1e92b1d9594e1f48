/*
 * Binds the cave table to its server: the constructor names the file and calls INIT, PREINIT
 * prepares the full-text key, and FIELDDESC and INDEXLIST describe the fields and orders. Field
 * names tie these parts together: each name in keyFields also stands in FIELDDESC. The helpers at
 * the end take any table server and build labels and the texts shown when a table does not open;
 * they only read the server they are given.
 */
#include "common/texts.h"
#include "tables/fieldspecs.h"
#include "tables/servers.h"

CAVEMAINSRV::CAVEMAINSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly,
                         const QVariant& driver) {
    // Must come before INIT, which opens the table under this name. tableOpenFailureText later
    // takes the file name from the same member.
    CNAME = QStringLiteral("CAVEMAIN.DBF");
    // Called in this constructor's body and not left to a base constructor: only from here on do
    // virtual calls reach this class's own PREINIT, FIELDDESC and INDEXLIST.
    INIT(::HYPERLABEL(QStringLiteral("CAVEMAINSRV"), QStringLiteral("CAVEMAIN"), {}, QStringLiteral("CAVEMAIN")), file,
         shared, readOnly, driver);
}

// Before the table opens: the text that the full-text index keeps for each cave.
void CAVEMAINSRV::PREINIT() {
    CDBFPATH.clear();
    // The order of the fields and the separator shape the text kept for each cave. An index built
    // with another list holds text of another layout, so a change to either calls for a rebuild of
    // the full-text index.
    S_SETFIELDKEY(keyFields(), kKeySeparator);
    S_OUTPUTTYPE = kOutputRecnos;
}

// The 17 character fields other than codes, status, methods and precision, then 15 of the 16 memos
// (not CAEQUIP).
const QStringList& CAVEMAINSRV::keyFields() {
    // Built once, on the first call, and shared by all servers of this class; the returned
    // reference stays valid while the program runs.
    static const QStringList fields = {
        QStringLiteral("CANAME"),     QStringLiteral("CANUMBER"),  QStringLiteral("CAOLDNR1"),
        QStringLiteral("CAOLDNR2"),   QStringLiteral("CAPROVDEP"), QStringLiteral("CALOCAL"),
        QStringLiteral("CASYSTEM"),   QStringLiteral("CAAREA"),    QStringLiteral("CAZONE"),
        QStringLiteral("CAMAP"),      QStringLiteral("CAAIROBS"),  QStringLiteral("CAWORKDESC"),
        QStringLiteral("CAEXPLNAME"), QStringLiteral("CAAUTHOR"),  QStringLiteral("CAINVNR"),
        QStringLiteral("CANAMESYN"),  QStringLiteral("CAMASSIF"),  QStringLiteral("CACORINFO"),
        QStringLiteral("CAHISTORY"),  QStringLiteral("CADESCPOS"), QStringLiteral("CADESCRIP"),
        QStringLiteral("CATODO"),     QStringLiteral("CASVYCODE"), QStringLiteral("CABIBLIO"),
        QStringLiteral("CAHYDRO"),    QStringLiteral("CASIFONS"),  QStringLiteral("CAMETINF"),
        QStringLiteral("CAMETINF2"),  QStringLiteral("CAREMARK"),  QStringLiteral("CAINTREST"),
        QStringLiteral("CAPROTECT"),  QStringLiteral("CAACCESS"),
    };
    return fields;
}

DBSERVER::FieldList CAVEMAINSRV::FIELDDESC() const {
    // Each row pairs a field name with the type that makes its spec, and the type cannot always be
    // derived from the name: CAMAP, CAAUTHOR, CAINVNR, CANAMESYN and CAMASSIF use CAVEMAINSRV_
    // types, and CAINTREST uses CAVEMAIN_CAMEMO.
    return fieldList({
        {"CAINTKEY", makeSpec<CAVEMAIN_CAINTKEY>},     {"CANAME", makeSpec<CAVEMAIN_CANAME>},
        {"CAENTDATE", makeSpec<CAVEMAIN_CAENTDATE>},   {"CANUMBER", makeSpec<CAVEMAIN_CANUMBER>},
        {"CAOLDNR1", makeSpec<CAVEMAIN_CAOLDNR1>},     {"CAOLDNR2", makeSpec<CAVEMAIN_CAOLDNR2>},
        {"CACYCODE", makeSpec<CAVEMAIN_CACYCODE>},     {"CAPROVDEP", makeSpec<CAVEMAIN_CAPROVDEP>},
        {"CALOCAL", makeSpec<CAVEMAIN_CALOCAL>},       {"CASYSTEM", makeSpec<CAVEMAIN_CASYSTEM>},
        {"CAAREA", makeSpec<CAVEMAIN_CAAREA>},         {"CAZONE", makeSpec<CAVEMAIN_CAZONE>},
        {"CAXCOORD", makeSpec<CAVEMAIN_CAXCOORD>},     {"CAYCOORD", makeSpec<CAVEMAIN_CAYCOORD>},
        {"CAZCOORD", makeSpec<CAVEMAIN_CAZCOORD>},     {"CAXYMETHOD", makeSpec<CAVEMAIN_CAXYMETHOD>},
        {"CAZMETHOD", makeSpec<CAVEMAIN_CAZMETHOD>},   {"CACORSYS", makeSpec<CAVEMAIN_CACORSYS>},
        {"CACORPREC", makeSpec<CAVEMAIN_CACORPREC>},   {"CACORINFO", makeSpec<CAVEMAIN_CACORINFO>},
        {"CAZCARTO", makeSpec<CAVEMAIN_CAZCARTO>},     {"CAHISTORY", makeSpec<CAVEMAIN_CAHISTORY>},
        {"CADESCPOS", makeSpec<CAVEMAIN_CADESCPOS>},   {"CADESCRIP", makeSpec<CAVEMAIN_CADESCRIP>},
        {"CATODO", makeSpec<CAVEMAIN_CATODO>},         {"CADEPTH", makeSpec<CAVEMAIN_CADEPTH>},
        {"CADEPTH2", makeSpec<CAVEMAIN_CADEPTH2>},     {"CADEV", makeSpec<CAVEMAIN_CADEV>},
        {"CADEV2", makeSpec<CAVEMAIN_CADEV2>},         {"CASTATUS", makeSpec<CAVEMAIN_CASTATUS>},
        {"CAAIROBS", makeSpec<CAVEMAIN_CAAIROBS>},     {"CAPERSPECT", makeSpec<CAVEMAIN_CAPERSPECT>},
        {"CAWORKCODE", makeSpec<CAVEMAIN_CAWORKCODE>}, {"CAWORKDESC", makeSpec<CAVEMAIN_CAWORKDESC>},
        {"CASVYCODE", makeSpec<CAVEMAIN_CASVYCODE>},   {"CAEXPLNAME", makeSpec<CAVEMAIN_CAEXPLNAME>},
        {"CATYPEENTR", makeSpec<CAVEMAIN_CATYPEENTR>}, {"CABIBLIO", makeSpec<CAVEMAIN_CABIBLIO>},
        {"CAEQUIP", makeSpec<CAVEMAIN_CAEQUIP>},       {"CAHYDRO", makeSpec<CAVEMAIN_CAHYDRO>},
        {"CASIFONS", makeSpec<CAVEMAIN_CASIFONS>},     {"CAACCESS", makeSpec<CAVEMAIN_CAACCESS>},
        {"CAMAP", makeSpec<CAVEMAINSRV_CAMAP>},        {"CAMETINF", makeSpec<CAVEMAIN_CAMETINF>},
        {"CAAUTHOR", makeSpec<CAVEMAINSRV_CAAUTHOR>},  {"CAMODDATE", makeSpec<CAVEMAIN_CAMODDATE>},
        {"CAINVNR", makeSpec<CAVEMAINSRV_CAINVNR>},    {"CANAMESYN", makeSpec<CAVEMAINSRV_CANAMESYN>},
        {"CAMASSIF", makeSpec<CAVEMAINSRV_CAMASSIF>},  {"CACONFID", makeSpec<CAVEMAIN_CACONFID>},
        {"CAREMARK", makeSpec<CAVEMAIN_CAREMARK>},     {"CAMETINF2", makeSpec<CAVEMAIN_CAMETINF2>},
        {"CAINTREST", makeSpec<CAVEMAIN_CAMEMO>},      {"CAPROTECT", makeSpec<CAVEMAIN_CAPROTECT>},
    });
}

// The declared orders are descriptions only: the tags in force are the ones the re-index builds.
DBSERVER::IndexList CAVEMAINSRV::INDEXLIST() const {
    // Pairs of order name and key expression. Most text keys append the cave's name and number, so
    // that caves with the same leading value, such as one zone, follow each other by name and then
    // by number. The coordinate keys go through str(), which gives text of fixed width, so that
    // two numbers can be joined into one key: XE sorts by X and then Y, XF the other way round.
    static const char* const orders[][2] = {
        {"cavemainx1", "upper(canumber)"},
        {"cavemainx2", "caintkey"},
        {"cavemainx3", "Upper(cazone)+ Upper(caname)+upper(canumber)"},
        {"cavemainx4", "upper(caname)"},
        {"cavemainx5", "Upper(Casystem)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainx6", "CaDepth"},
        {"cavemainx7", "Cadev"},
        {"cavemainx8", "Upper(CaLocal)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainx9", "Upper(CAOldNr)"},
        {"cavemainxA", "CaProvDep+ caname+Upper(CaNumber)"},
        {"cavemainxB", "Upper(CaArea)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainxC", "Upper(cacycode)+ Upper(caname)+upper(canumber)"},
        {"cavemainXD", "Upper(caPerspect)+ Upper(caname)+upper(canumber)"},
        {"cavemainXE", "str(caXcoord)+str(caYcoord)"},
        {"cavemainXF", "str(caYcoord)+str(caXcoord)"},
        {"cavemainXG", "Upper(CaCorSys)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainXH", "Upper(CaExplName)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainXI", "Upper(CaMassif)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainXJ", "Upper(CaTypeEntr)+ Upper(caname)+Upper(CaNumber)"},
        {"cavemainXK", "str(caZcoord)"},
    };
    // Named with its extension, unlike the index files of the code tables, which a new server does
    // not attach.
    IndexBag bag{QStringLiteral("CAVEMAIN.CDX"), {}, {}};
    for (const auto& o : orders) {
        const QString name = QString::fromLatin1(o[0]);
        // Every order leaves deleted records out. The condition of cavemainXG differs from the
        // others in letter case only, which has no effect on its meaning; the comparison that
        // picks it is case-sensitive and relies on the spelling in the list above.
        bag.orders.push_back({name, true, true, QString::fromLatin1(o[1]),
                              name == u"cavemainXG" ? QStringLiteral("!DEleted()") : QStringLiteral("!Deleted()")});
    }
    return {bag};
}

namespace kv {

::HYPERLABEL serverLabel(const char* name, const char* caption) {
    // The caption is passed twice, as second and as fourth part, with the third left empty: the
    // same form that the constructor above writes out by hand.
    return ::HYPERLABEL(QString::fromLatin1(name), QString::fromLatin1(caption), {}, QString::fromLatin1(caption));
}

QString openFailureText(const DBSERVER& server) {
    // Uses the label name, which is the class name here: a cave server gives "CAVEMAINSRV.DBF",
    // where tableOpenFailureText gives "CAVEMAIN.DBF".
    return KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + server.HYPERLABEL().NAME() + QStringLiteral(".DBF");
}

QString tableOpenFailureText(const DBSERVER& server) {
    QString file = server.CNAME.trimmed();
    // A server without a table name still gets a usable message, with its label name in place of
    // the file name.
    if (file.isEmpty()) file = server.HYPERLABEL().NAME();
    // Cuts the extension so that it is not doubled below: "CAVEMAIN.DBF" has its last dot at 8 and
    // becomes "CAVEMAIN". A name without a dot gives -1 and stays whole, and a dot at 0 is left
    // alone because cutting there would leave nothing.
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot > 0) file.truncate(dot);
    // Upper case evens out the servers' spellings: "Caprint" is shown as "CAPRINT.DBF".
    return KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + file.toUpper() + QStringLiteral(".DBF");
}

}  // namespace kv
