#pragma once
#include "ui/newdtadlgsizeable.h"

class CONVERTLINKSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit CONVERTLINKSWIN(QWidget* owner);
};
