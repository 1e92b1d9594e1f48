#pragma once
// The list window of the types of entrances.
#include "maintenance/codelistwindow.h"

class TYPEENTRSRV;

class TYPEENTRWIN : public kv::CodeListWindow {
    Q_OBJECT
public:
    explicit TYPEENTRWIN(QWidget* owner);

    // The window's server; nullptr before the opening and after the close.
    TYPEENTRSRV* ODBTYPEENTR() const;
    Q_INVOKABLE bool OPENTYPEENTRSRV() { return openCodeServer(); }
    Q_INVOKABLE void OPENTYPEENTRDETWIN() { openDetail(); }
};
