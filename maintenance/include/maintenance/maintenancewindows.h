#pragma once
// The maintenance windows, each owned by the main window and shown centred over it.
#include "ui/newdatadialog.h"
#include "ui/newdtadlgsizeable.h"

class LANDCODESWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit LANDCODESWIN(QWidget* owner);
};

class CORSYSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit CORSYSWIN(QWidget* owner);
};

class PERSPECTWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit PERSPECTWIN(QWidget* owner);
};

class TYPEENTRWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit TYPEENTRWIN(QWidget* owner);
};

class CONVERTLINKSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit CONVERTLINKSWIN(QWidget* owner);
};

class WORKLINKSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit WORKLINKSWIN(QWidget* owner);
};

class AUTOTYPEWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit AUTOTYPEWIN(QWidget* owner);
};

class SAVERESTOREWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit SAVERESTOREWIN(QWidget* owner);
};
