/*
 * Answers two questions about a control, both with false for null.
 */
#include "ui/controlqueries.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

// Tests the control's own disabled flag; one that is disabled only through its parent still counts
// as enabled.
bool ISCONTROLENABLED(const QWidget* control) { return control && !control->testAttribute(Qt::WA_ForceDisabled); }

// With the mouse over a child widget the answer for the parent is false.
bool ISMOUSEINSIDE(const QWidget* control) { return control && QApplication::widgetAt(QCursor::pos()) == control; }
