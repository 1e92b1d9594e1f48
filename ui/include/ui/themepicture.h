#pragma once
// The pictures of the edit kit and the wait window: the program's resources (ui/pictures.h) where
// they hold the picture, else the Tango icon theme installed on the system.
#include <QIcon>
#include <QPixmap>

namespace ui {

// A Tango picture by its theme name ("edit-find") at 16, 22 or 32 pixels; empty when missing.
QIcon themePicture(const QString& name, int size);
// The wait window's strip of 32 x 32 frames (side by side, rows below each other): the magnifier
// for a search, the hourglass (Tango's process-working) otherwise; null when neither is found.
QPixmap waitStrip(bool search);
// The frames of a strip of square frames of that many pixels, blank frames left out (Tango's strips
// begin with one).
QList<QPixmap> stripFrames(const QPixmap& strip, int frame);

}  // namespace ui
