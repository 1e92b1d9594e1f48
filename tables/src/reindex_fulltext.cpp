// The full-text rebuild of the cave table through its server, for the program to install.
#include "tables/definitions.h"
#include "tables/servers.h"

bool kv::caveServerFullTextRebuild() {
    // Opened shared with its defaults, as every cave server; the re-index no longer holds the table.
    CAVEMAINSRV server;
    if (!server.USED()) return false;
    const bool ok = server.S_BUILD();
    server.CLOSE();
    return ok;
}
