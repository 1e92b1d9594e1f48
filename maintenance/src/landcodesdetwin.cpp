/*
 * Ties the shared code detail dialog to countries; NOMETHOD deliberately ignores its text.
 */
#include "maintenance/landcodesdetwin.h"

LANDCODESDETWIN::LANDCODESDETWIN(kv::CodeListWindow* owner, int, DBSERVER* server)
    : kv::CodeDetailDialog(owner, server, kv::codes::Kind::Countries) {}

void LANDCODESDETWIN::NOMETHOD(const QString&) {}
