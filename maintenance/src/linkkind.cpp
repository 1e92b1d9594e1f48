/*
 * Describes the three kinds of link as constant records built on first use and shared by
 * reference, each with its table, index, field names and a function that opens its server, so a
 * caller can work on a kind without naming the server class.
 */
#include "maintenance/linkkind.h"

#include "tables/servers.h"

namespace kv {
namespace {

template <class Server>
std::unique_ptr<DBSERVER> openShared() {
    return std::make_unique<Server>(QVariant(), QVariant(true));
}

}  // namespace

const LinkKind& LinkKind::images() {
    static const LinkKind kind{
        "RBIMAGES", 1012,     "CAVEIMAG.DBF", "CAVEIMAG.CDX", "CaveImagX3", "CAVEIMAG.CDX",          "CaveImagX1",
        "IMPATH",   "IMNAME", "IMDESCR",      "IMINTKEY",     "",           &openShared<CAVEIMAGSRV>};
    return kind;
}

const LinkKind& LinkKind::surveyData() {
    // The values are matched by position, so their order must follow the members of LinkKind.
    static const LinkKind kind{
        "RBTOPO", 1013,     "CAVETOPO.DBF", "CAVETOPO.CDX", "CaveTopoX3", "CAVETopo.CDX",          "CaveTopoX1",
        "TPPATH", "TPNAME", "TPDESCR",      "TPINTKEY",     "",           &openShared<CAVETOPOSRV>};
    return kind;
}

const LinkKind& LinkKind::documents() {
    // Only this kind fills the text before the opener: an xBase condition that holds for rows
    // whose DCWeblink is false.
    static const LinkKind kind{
        "RBDOCS", 1014,     "CAVEDOCS.DBF", "CAVEDOCS.CDX", "CaveDocsX3", "CAVEDocs.CDX",          "CaveDocsX1",
        "DCPATH", "DCNAME", "DCDESCR",      "DCINTKEY",     "!DCWeblink", &openShared<CAVEDOCSSRV>};
    return kind;
}

}  // namespace kv
