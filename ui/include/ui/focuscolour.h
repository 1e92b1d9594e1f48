#pragma once
// The looks of the focus-coloured controls, all through the palette's Base role (and Button for a
// combo box without an edit part, whose face the style paints from Button).
#include <QColor>

class QWidget;

namespace ui {

// The focused look: red 255, green 255, blue 180.
inline QColor focusYellow() { return QColor(255, 255, 180); }

// Base (and Button when asked) of every colour group; the disabled group too, so a control
// disabled while focused keeps what the rules give it instead of the style's disabled grey.
void setBackground(QWidget* control, const QColor& colour, bool button = false);
// The ordinary unfocused background of an enabled edit (the application palette's Base).
QColor standardBackground(const QWidget* control);
// The background of the window that holds the control.
QColor ownerBackground(const QWidget* control);
// Drops Base (and Button) back to what the control inherits: the class library's default look.
void clearBackground(QWidget* control, bool button = false);
// What a control shows now (the active group's Base), for tests and the kit.
QColor shownBackground(const QWidget* control);

// The mouse move that a focus-coloured edit sends itself when it loses the focus, at (0, 0).
void sendMouseMoveToSelf(QWidget* control);

}  // namespace ui
