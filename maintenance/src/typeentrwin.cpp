/*
 * List window for entrance types, with its code server given as TYPEENTRSRV.
 */
#include "maintenance/typeentrwin.h"

#include "tables/servers.h"

TYPEENTRWIN::TYPEENTRWIN(QWidget* owner) : kv::CodeListWindow(owner, kv::codes::Kind::EntranceTypes) {}

TYPEENTRSRV* TYPEENTRWIN::ODBTYPEENTR() const { return static_cast<TYPEENTRSRV*>(codeServer()); }
