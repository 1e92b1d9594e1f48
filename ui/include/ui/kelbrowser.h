#pragma once
// The program's data grid: the kit's grid with the program's look (cell lines down to the bottom of
// the view, a selection that stays marked without the focus, the information texts white on blue),
// the column order and widths kept per owner window in Korvella.INI, the current action (mouse or
// key) and captions with a sort-marker part. The owner switches storing on after building its
// columns, then restores the order and applies the widths; on closing it stores the order.
#include "ui/bbrowser.h"
#include "ui/columnlayout.h"
#include "ui/layoutcolumns.h"

class KELBROWSER : public BBROWSER, public ui::LayoutColumns, public ui::ColumnLayout {
    Q_OBJECT
public:
    explicit KELBROWSER(QWidget* owner, int id = 0, const QPoint& pos = {}, const QSize& size = {});

    // The layout's commands, also reached by name.
    Q_INVOKABLE void RESTORECOLUMNPOSITIONS() { ui::ColumnLayout::RESTORECOLUMNPOSITIONS(); }
    Q_INVOKABLE void SETINIWIDTHALLCOLUMNS() { ui::ColumnLayout::SETINIWIDTHALLCOLUMNS(); }
    Q_INVOKABLE void REMEMBERCOLUMNPOSITIONS() { ui::ColumnLayout::REMEMBERCOLUMNPOSITIONS(); }
    Q_INVOKABLE void MAKESORTMARKERS() { ui::ColumnLayout::MAKESORTMARKERS(); }
    Q_INVOKABLE int GETINIWIDTH(const QString& column) { return ui::ColumnLayout::GETINIWIDTH(column); }
    Q_INVOKABLE QString CURRENTACTION() const { return ui::ColumnLayout::CURRENTACTION(); }

    // A user's drag of a column's edge: stored when LREMEMBERCOLWIDTHS is on, then the kit's own
    // handling (the owner's COLUMNRESIZE when it has one). TRUE.
    bool COLUMNRESIZE(BDATACOLUMN* column, int n, int width) override;
    // BDATACOLUMN::SETINIWIDTH on a column of this grid.
    void applyIniWidth(BDATACOLUMN& column) override;

    // ---- what the stored layout reads and changes
    bool layoutServerUsed() const override { return USED(); }
    QString layoutOwnerName() const override;
    QStringList layoutOpenColumns() const override;
    QStringList layoutAllColumns() const override;
    int layoutColumnWidth(const QString& column) const override;
    void setLayoutColumnWidth(const QString& column, int width) override;
    void layoutCloseAll() override { CLEAR(true); }
    void layoutOpen(const QStringList& columns) override { OPENCOLUMN(columns); }
    QString layoutCaption(const QString& column) const override;
    QFont layoutCaptionFont() const override { return captionFont(); }
    void setLayoutMarkerCaption(const QString& column, const ui::MarkerCaption& caption) override;
    void setLayoutCaptionHeight(int height) override { setCAPTIONHEIGHT(height); }
    void layoutChanged() override;

    // The constructor's information texts.
    static inline const QString kNoRows = QStringLiteral("Er zijn geen records te tonen!");
    static inline const QString kNotOpen = QStringLiteral("Dit bestand is (nog) niet geopend!");

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
