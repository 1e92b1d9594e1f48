#pragma once
// Two questions every control answers.
class QWidget;

// The control's own enabled switch (not its parents'), as Windows reports a window enabled.
bool ISCONTROLENABLED(const QWidget* control);
// The widget directly under the mouse is the control itself (not a child of it, not one over it).
bool ISMOUSEINSIDE(const QWidget* control);
