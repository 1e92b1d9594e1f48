#pragma once
// The list window of the coordinate systems.
#include "maintenance/codelistwindow.h"

class CORSYSSRV;

class CORSYSWIN : public kv::CodeListWindow {
    Q_OBJECT
public:
    explicit CORSYSWIN(QWidget* owner);

    // The window's server; nullptr before the opening and after the close.
    CORSYSSRV* ODBCORSYS() const;
    Q_INVOKABLE bool OPENCORSYSSRV() { return openCodeServer(); }
    Q_INVOKABLE void OPENCORSYSDETWIN() { openDetail(); }
};
