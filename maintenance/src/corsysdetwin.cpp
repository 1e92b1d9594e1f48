/*
 * Ties the shared code detail dialog to coordinate systems; the int goes unused.
 */
#include "maintenance/corsysdetwin.h"

CORSYSDETWIN::CORSYSDETWIN(kv::CodeListWindow* owner, int, DBSERVER* server)
    : kv::CodeDetailDialog(owner, server, kv::codes::Kind::CoordinateSystems) {}
