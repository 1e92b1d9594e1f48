#pragma once
// The detail dialog of the coordinate systems.
#include "maintenance/codedetaildialog.h"

class CORSYSDETWIN : public kv::CodeDetailDialog {
    Q_OBJECT
public:
    // owner: the list window, whose server the dialog writes through; id: none (0).
    CORSYSDETWIN(kv::CodeListWindow* owner, int id, DBSERVER* server);
};
