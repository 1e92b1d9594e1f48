#pragma once
// Shared by the log, progress and wait windows: their forms are laid out in dialog units of the
// 8-point dialog font, and they keep on top of other windows while they are up.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace ui::longrun {

// The dialog font of the forms: the system font at 8 points.
QFont dialogFont();
// Dialog units of that font to pixels: x by the average character width / 4, y by its height / 8.
QRect dlu(const QFont& font, int x, int y, int w, int h);
QSize dluSize(const QFont& font, int w, int h);

// Sets or clears the stay-on-top hint; a shown window is shown again (Qt hides it to change flags)
// and keeps its owner.
void setTopmost(QWidget* window, bool on, QWidget* owner);
// The owner's top-level window as the transient parent of the window (no QObject parent, so that
// disabling the owner does not disable the window).
void setTransientOwner(QWidget* window, QWidget* owner);

}  // namespace ui::longrun
