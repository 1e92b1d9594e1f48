#pragma once
// The cave table window, a sub-window of the main window. Opening it rebuilds the application
// object's choice lists; closing it makes its navigation-bar item usable again and stores the order.
#include "ui/newdatawindow.h"

class CAVEBROWSERWIN : public NEWDATAWINDOW {
    Q_OBJECT
public:
    explicit CAVEBROWSERWIN(QWidget* owner);
    ~CAVEBROWSERWIN() override;

protected:
    void CLOSE() override;

private:
    QString indexOrder_;
};
