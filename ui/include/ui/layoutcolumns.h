#pragma once
// What the stored column layout needs of a grid: its columns by name, in display order, with their
// widths and captions, and the few changes the layout makes to them. The grid implements it.
#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

struct MarkerCaption;

class LayoutColumns {
public:
    virtual ~LayoutColumns();

    // The grid has a server in use.
    virtual bool layoutServerUsed() const = 0;
    // W: the name of the window that owns the grid (for a link page, the page).
    virtual QString layoutOwnerName() const = 0;
    // The names of the open columns in display order, and of every column, open or not.
    virtual QStringList layoutOpenColumns() const = 0;
    virtual QStringList layoutAllColumns() const = 0;

    virtual int layoutColumnWidth(const QString& column) const = 0;
    virtual void setLayoutColumnWidth(const QString& column, int width) = 0;
    // Closes every column; they stay known to the grid.
    virtual void layoutCloseAll() = 0;
    // Opens the named columns after the open ones, in list order (the names are known ones).
    virtual void layoutOpen(const QStringList& columns) = 0;

    // Captions: the plain text, the caption font, a caption with a marker part, the caption row's height.
    virtual QString layoutCaption(const QString& column) const = 0;
    virtual QFont layoutCaptionFont() const = 0;
    virtual void setLayoutMarkerCaption(const QString& column, const MarkerCaption& caption) = 0;
    virtual void setLayoutCaptionHeight(int height) = 0;

    // Lay out again and repaint after a change (recalculate and refresh).
    virtual void layoutChanged() = 0;
};

}  // namespace ui
