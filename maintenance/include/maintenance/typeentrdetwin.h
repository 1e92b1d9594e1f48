#pragma once
// The detail dialog of the types of entrances.
#include "maintenance/codedetaildialog.h"

class TYPEENTRDETWIN : public kv::CodeDetailDialog {
    Q_OBJECT
public:
    // owner: the list window, whose server the dialog writes through; id: none (0).
    TYPEENTRDETWIN(kv::CodeListWindow* owner, int id, DBSERVER* server);
};
