#pragma once
#include "ui/newdtadlgsizeable.h"

class TYPEENTRWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit TYPEENTRWIN(QWidget* owner);
};
