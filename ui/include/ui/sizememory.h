#pragma once
// Window sizes kept in Korvella.INI, section "Defaults": "WindowWidth_" and "WindowHeight_" followed
// by the window's name, the outer size in pixels. The window name is the class name in capitals.
#include <QSize>
#include <QString>

class QObject;
class QWidget;

namespace ui {

// The object's own class name in capitals, without namespace ("UIDEMODIALOGWIN").
QString windowName(const QObject* window);

// Writes both keys with the window's outer size (nothing without an application object).
void rememberWindowSize(const QWidget* window);
// The stored size; a missing, empty or non-numeric value reads as 0 (the read creates a missing
// key with an empty value, as the settings object does).
QSize storedWindowSize(const QWidget* window);
// A stored size is used only when both numbers are greater than 0.
inline bool usableSize(const QSize& s) { return s.width() > 0 && s.height() > 0; }
// The number a key's text reads as: leading blanks, a sign and digits; 0 when there are none.
int settingNumber(const QString& text);

}  // namespace ui
