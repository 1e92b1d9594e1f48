/*
 * Detail dialog for one entrance type; kv::CodeDetailDialog does the work.
 */
#include "maintenance/typeentrdetwin.h"

TYPEENTRDETWIN::TYPEENTRDETWIN(kv::CodeListWindow* owner, int, DBSERVER* server)
    : kv::CodeDetailDialog(owner, server, kv::codes::Kind::EntranceTypes) {}
