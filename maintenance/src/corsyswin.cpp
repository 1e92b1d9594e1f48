/*
 * Ties the shared code list window to coordinate systems; ODBCORSYS() casts unchecked, so
 * codeServer() must hold a CORSYSSRV.
 */
#include "maintenance/corsyswin.h"

#include "tables/servers.h"

CORSYSWIN::CORSYSWIN(QWidget* owner) : kv::CodeListWindow(owner, kv::codes::Kind::CoordinateSystems) {}

CORSYSSRV* CORSYSWIN::ODBCORSYS() const { return static_cast<CORSYSSRV*>(codeServer()); }
