#include "tables/choicelists.h"

#include "tables/servers.h"

namespace {

struct Columns {
    const char* code;
    const char* description;
    const char* deactivated;
    bool codeInText;  // the display text is code + " - " + description
};

// The server's own index file and its first order; record order when the file is missing or does
// not attach.
bool selectIndexOrder(DBSERVER& server) {
    if (server.ORDERINFO(DBSERVER::DBOI_NUMBER).toInt() > 0) return true;
    for (const DBSERVER::IndexBag& bag : server.INDEXLIST()) {
        if (bag.orders.empty()) continue;
        if (server.SETINDEX(bag.folder + bag.file) && server.SETORDER(bag.orders.front().name)) return true;
    }
    server.SETORDER(0);
    return false;
}

// One pass in the current order. False when a move failed or an index order came round to more
// rows than the table has (a broken index file); what was read then is not to be trusted.
bool readRows(DBSERVER& server, const Columns& c, bool indexed, kv::ChoiceList& out) {
    out.clear();
    const int code = server.FIELDPOS(QString::fromLatin1(c.code));
    const int description = server.FIELDPOS(QString::fromLatin1(c.description));
    const int deactivated = server.FIELDPOS(QString::fromLatin1(c.deactivated));
    const qint64 rows = server.RECCOUNT();
    qint64 visited = 0;
    if (!server.GOTOP() && !server.ATEOF()) return false;
    while (!server.ATEOF()) {
        if (indexed && ++visited > rows) return false;
        // The index leaves deleted rows out, record order does not: test them either way.
        if (!server.DELETED() && !server.FIELDGET(deactivated).toBool()) {
            const QString value = server.FIELDGET(code).toString();
            const QString text = server.FIELDGET(description).toString();
            out.emplace_back(c.codeInText ? value + QStringLiteral(" - ") + text : text, value);
        }
        if (!server.SKIP() && !server.ATEOF()) return false;
    }
    return true;
}

template <class Server>
kv::ChoiceList activeCodes(const Columns& c) {
    kv::ChoiceList list;
    Server server;
    if (server.NETERR() || !server.USED()) return list;
    const bool indexed = selectIndexOrder(server);
    if (!readRows(server, c, indexed, list) && indexed && server.SETORDER(0)) readRows(server, c, false, list);
    server.CLOSE();
    return list;
}

}  // namespace

kv::ChoiceList kv::activeCountries() { return activeCodes<COUNTRIESSRV>({"CYCODE", "CYDESCR", "CYDEACT", true}); }

kv::ChoiceList kv::activeEntranceTypes() { return activeCodes<TYPEENTRSRV>({"TECODE", "TEDESCFR", "TEDEACT", false}); }

kv::ChoiceList kv::activeCoordinateSystems() {
    return activeCodes<CORSYSSRV>({"CSCODE", "CSDESCFR", "CSDEACT", false});
}

kv::ChoiceList kv::activePerspectives() { return activeCodes<PERSPECTSRV>({"PPCODE", "PPDESCFR", "PPDEACT", false}); }
