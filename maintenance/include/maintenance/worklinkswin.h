#pragma once
#include "ui/newdtadlgsizeable.h"

class WORKLINKSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit WORKLINKSWIN(QWidget* owner);
};
