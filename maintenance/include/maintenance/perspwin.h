#pragma once
// The list window of the perspectives.
#include "maintenance/codelistwindow.h"

class PERSPECTSRV;

class PERSPECTWIN : public kv::CodeListWindow {
    Q_OBJECT
public:
    explicit PERSPECTWIN(QWidget* owner);

    // The window's server; nullptr before the opening and after the close.
    PERSPECTSRV* ODBPERSPECT() const;
    Q_INVOKABLE bool OPENPERSPECTSRV() { return openCodeServer(); }
    Q_INVOKABLE void OPENPERSPECTDETWIN() { openDetail(); }
};
