#pragma once
// The face of a window whose own content comes in a later version: its name and a line saying so,
// with a Close button (named ENDWINDOW, so it runs the window's end-window command).
#include <QString>

class QWidget;

namespace ui {

void fillComingWindow(QWidget* area, const QString& windowName);

}  // namespace ui
