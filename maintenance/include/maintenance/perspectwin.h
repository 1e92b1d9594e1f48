/*
 * Declares a sizeable dialog window that adds only its constructor.
 */
#pragma once
#include "ui/newdtadlgsizeable.h"

class PERSPECTWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit PERSPECTWIN(QWidget* owner);
};
