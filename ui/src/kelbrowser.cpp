#include "ui/kelbrowser.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <algorithm>

#include "ui/markercaption.h"
#include "ui/sizememory.h"

KELBROWSER::KELBROWSER(QWidget* owner, int id, const QPoint& pos, const QSize& size)
    : BBROWSER(owner, id, pos, size), ui::ColumnLayout(static_cast<ui::LayoutColumns&>(*this)) {
    // One-pixel lines between columns and rows, continued below the last row (paintEvent).
    setShowGrid(true);
    setGRIDINEMPTYAREA(true);
    // The selected rows stay marked while another control has the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
    // The last open column fills the width, no column below 15 pixels, the scroll range the exact
    // row count: the kit's grid does all three already.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(minimumColumnWidth());
    // The message area: no lines, 4 pixels above and below, 8 beside.
    infoView()->setContentsMargins(8, 4, 8, 4);
    SETINFO(INFONOROWS, kNoRows);
    SETINFO(INFONOSERVER, kNotOpen);
    SETINFO(INFONOTUSED, kNotOpen);
    REDRAW();
}

QString KELBROWSER::layoutOwnerName() const {
    const QObject* w = owner();
    return w ? ui::windowName(w) : QString();
}

QStringList KELBROWSER::layoutOpenColumns() const {
    QStringList names;
    for (const BDATACOLUMN* c : COLUMNOPENLIST()) names << c->NAME();
    return names;
}

QStringList KELBROWSER::layoutAllColumns() const {
    QStringList names;
    for (const BDATACOLUMN* c : COLUMNLIST()) names << c->NAME();
    return names;
}

int KELBROWSER::layoutColumnWidth(const QString& column) const {
    const BDATACOLUMN* c = GETCOLUMN(column);
    return c ? c->WIDTH() : 0;
}

void KELBROWSER::setLayoutColumnWidth(const QString& column, int width) {
    if (BDATACOLUMN* c = GETCOLUMN(column)) c->setWIDTH(width);
}

QString KELBROWSER::layoutCaption(const QString& column) const {
    const BDATACOLUMN* c = GETCOLUMN(column);
    return c ? c->CAPTION() : QString();
}

void KELBROWSER::setLayoutMarkerCaption(const QString& column, const ui::MarkerCaption& caption) {
    BDATACOLUMN* c = GETCOLUMN(column);
    if (!c) return;
    c->setCAPTION(caption.text);
    c->setCaptionMarker(caption.marker);  // an empty marker part, for the owner to fill
}

void KELBROWSER::layoutChanged() {
    // Order, widths, markers and captions of columns: the rows stay, only the cells are redrawn.
    RECALCULATE();
    REDRAW();
}

bool KELBROWSER::COLUMNRESIZE(BDATACOLUMN* column, int n, int width) {
    if (column) ui::ColumnLayout::COLUMNRESIZE(column->NAME(), width);
    BBROWSER::COLUMNRESIZE(column, n, width);
    return true;
}

void KELBROWSER::applyIniWidth(BDATACOLUMN& column) { SETINIWIDTH(column.NAME()); }

void KELBROWSER::mousePressEvent(QMouseEvent* event) {
    MOUSEBUTTONDOWN([&] { BBROWSER::mousePressEvent(event); });
}

void KELBROWSER::keyPressEvent(QKeyEvent* event) {
    KEYDOWN([&] { BBROWSER::keyPressEvent(event); });
}
