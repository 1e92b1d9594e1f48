#pragma once
// The detail dialog of the country codes.
#include "maintenance/codedetaildialog.h"

class LANDCODESDETWIN : public kv::CodeDetailDialog {
    Q_OBJECT
public:
    // owner: the list window, whose server the dialog writes through; id: none (0).
    LANDCODESDETWIN(kv::CodeListWindow* owner, int id, DBSERVER* server);

    // A plain data dialog: a command it lacks does nothing.
    void NOMETHOD(const QString& name) override;
};
