#pragma once
#include "ui/newdatadialog.h"

class AUTOTYPEWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit AUTOTYPEWIN(QWidget* owner);
};
