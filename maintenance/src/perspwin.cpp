/*
 * Ties the shared code list window to perspectives; ODBPERSPECT() casts unchecked, so codeServer()
 * must hold a PERSPECTSRV.
 */
#include "maintenance/perspwin.h"

#include "tables/servers.h"

PERSPECTWIN::PERSPECTWIN(QWidget* owner) : kv::CodeListWindow(owner, kv::codes::Kind::Perspectives) {}

PERSPECTSRV* PERSPECTWIN::ODBPERSPECT() const { return static_cast<PERSPECTSRV*>(codeServer()); }
