#pragma once
#include "ui/newdatadialog.h"

class SAVERESTOREWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit SAVERESTOREWIN(QWidget* owner);
};
