#pragma once
// A column of the grid kit's grid: bound to a field of the grid's server (C N D L M; a logical
// field may show as a check box) or computed by a callable from the row's record. Name, caption
// (a text, with an optional marker part drawn under it), width, resizable, read-only, footer text,
// caption and footer colours and alignment, cell colours and colour conditions.
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

#include "ui/bcolorcondition.h"
#include "winlib/fieldspec.h"

class BBROWSER;
namespace ui {
class GridEvent;
}

class BDATACOLUMN {
public:
    // Called with the server on the row's record (relations applied) and its record number; the
    // value shown (a text, number, date, logical, or a QIcon/QPixmap drawn as an icon). An invalid
    // value (an evaluation error) leaves the cell empty.
    using Compute = std::function<QVariant(int recno)>;

    // Bound to the field of that name; the column's name is the field's name.
    explicit BDATACOLUMN(const QString& field, const QString& caption = {});
    // Computed, with the name the window gives it.
    BDATACOLUMN(const QString& name, Compute compute, const QString& caption = {});

    const ::HYPERLABEL& HYPERLABEL() const { return label_; }
    QString NAME() const { return label_.NAME(); }
    BBROWSER* OWNER() const { return owner_; }
    const QString& FIELDNAME() const { return field_; }  // empty for a computed column
    bool isComputed() const { return bool(compute_); }
    const Compute& compute() const { return compute_; }
    // The height a cell's content wants (0: none), called like Compute; with the grid's
    // MAXROWHEIGHT set each row is as high as its tallest such cell, within the grid's bounds.
    using CellHeight = std::function<int(int recno)>;
    void setCellHeight(CellHeight height) { height_ = std::move(height); }
    const CellHeight& cellHeight() const { return height_; }
    // Draws the cell's value itself (the event's value, area and painter; the background is
    // already painted) when the owner's DRAWVALUE did not; true when it drew.
    using Draw = std::function<bool(ui::GridEvent& event)>;
    void setDrawValue(Draw draw) { draw_ = std::move(draw); }
    const Draw& drawValue() const { return draw_; }

    QString CAPTION() const { return caption_; }
    void setCAPTION(const QString& caption);
    // The marker part of a compound caption (for a sort marker), drawn in its font under the text.
    const std::optional<QString>& captionMarker() const { return marker_; }
    void setCaptionMarker(std::optional<QString> marker);
    int WIDTH() const { return width_; }
    void setWIDTH(int width);  // at least the grid's minimum
    bool resizable() const { return resizable_; }
    void setResizable(bool on) { resizable_ = on; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool checkBox() const { return checkBox_; }
    void setCheckBox(bool on);  // a logical field drawn and edited as a check box
    QString FOOTER() const { return footer_; }
    void setFOOTER(const QString& text) { footer_ = text; }

    struct View {
        QColor foreground, background;  // invalid: the grid's
        Qt::Alignment alignment = {};  // none: by the value's type (numbers right)
        std::optional<QFont> font;
    };
    View cellView, captionView, footerView;

    std::vector<BCOLORCONDITION>& colorConditions() { return conditions_; }
    const std::vector<BCOLORCONDITION>& colorConditions() const { return conditions_; }
    // Compiled against the grid's server at once when the column already belongs to a grid.
    void addColorCondition(BCOLORCONDITION c);

    // Gives the column the width its grid stores for it (a grid that stores none keeps it).
    void SETINIWIDTH();

private:
    friend class BBROWSER;
    void changed();

    ::HYPERLABEL label_;
    QString field_;
    Compute compute_;
    CellHeight height_;
    Draw draw_;
    QString caption_;
    std::optional<QString> marker_;
    int width_ = 80;
    bool resizable_ = true, readOnly_ = false, checkBox_ = false;
    QString footer_;
    std::vector<BCOLORCONDITION> conditions_;
    BBROWSER* owner_ = nullptr;
};
