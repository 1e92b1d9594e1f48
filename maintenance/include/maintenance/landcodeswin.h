#pragma once
#include "ui/newdtadlgsizeable.h"

class LANDCODESWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit LANDCODESWIN(QWidget* owner);
};
