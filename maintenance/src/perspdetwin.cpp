/*
 * Ties the shared code detail dialog to perspectives; the int goes unused.
 */
#include "maintenance/perspdetwin.h"

PERSPECTDETWIN::PERSPECTDETWIN(kv::CodeListWindow* owner, int, DBSERVER* server)
    : kv::CodeDetailDialog(owner, server, kv::codes::Kind::Perspectives) {}
