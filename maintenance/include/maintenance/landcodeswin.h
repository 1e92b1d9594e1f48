#pragma once
// The list window of the country codes.
#include "maintenance/codelistwindow.h"

class COUNTRIESSRV;

class LANDCODESWIN : public kv::CodeListWindow {
    Q_OBJECT
public:
    explicit LANDCODESWIN(QWidget* owner);

    // The window's server; nullptr before the opening and after the close.
    COUNTRIESSRV* ODBCOUNTRIES() const;
    Q_INVOKABLE bool OPENLANDCODESSRV() { return openCodeServer(); }
    Q_INVOKABLE void OPENLANDCODESDETWIN() { openDetail(); }
};
