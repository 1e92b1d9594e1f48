#pragma once
#include "ui/newdtadlgsizeable.h"

class CORSYSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit CORSYSWIN(QWidget* owner);
};
