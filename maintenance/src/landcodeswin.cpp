/*
 * Ties the shared code list window to countries; ODBCOUNTRIES() casts unchecked, so codeServer()
 * must hold a COUNTRIESSRV.
 */
#include "maintenance/landcodeswin.h"

#include "tables/servers.h"

LANDCODESWIN::LANDCODESWIN(QWidget* owner) : kv::CodeListWindow(owner, kv::codes::Kind::Countries) {}

COUNTRIESSRV* LANDCODESWIN::ODBCOUNTRIES() const { return static_cast<COUNTRIESSRV*>(codeServer()); }
