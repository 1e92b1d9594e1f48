#pragma once
// The detail dialog of the perspectives.
#include "maintenance/codedetaildialog.h"

class PERSPECTDETWIN : public kv::CodeDetailDialog {
    Q_OBJECT
public:
    // owner: the list window, whose server the dialog writes through; id: none (0).
    PERSPECTDETWIN(kv::CodeListWindow* owner, int id, DBSERVER* server);
};
