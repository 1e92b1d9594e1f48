#pragma once
// The stored column layout of a grid: widths and order of its columns kept per owner window in
// Korvella.INI, through the application object's settings file.
//   [ColWidth_W]  C=width        written at each resize while LREMEMBERCOLWIDTHS is on
//   [ColPos_W]    C=1, C=2 ...   the open columns in display order; only the key order is read
//   [Defaults]    RestoreColPosAtNextStart_W=1   once an order is stored
// W is the owner window's name, C the column's name. Also the current action (whether the grid is
// handling a mouse press or a key press) and the captions prepared for a sort marker.
// The grid derives from it (or owns one) and describes its columns through LayoutColumns.
#include <QString>
#include <functional>

#include "ui/layoutcolumns.h"

namespace ui {

class ColumnLayout {
public:
    explicit ColumnLayout(LayoutColumns& columns) : columns_(columns) {}

    // The owner switches both on after building the columns and before restoring the layout.
    bool LREMEMBERCOLPOS = false;
    bool LREMEMBERCOLWIDTHS = false;

    // Reopens the columns in the stored order. The first time (no stored order, or "0" written by
    // hand) it stores the current order instead. Stored names the grid lacks are skipped; default
    // columns the stored order lacks follow the stored ones; an empty stored order changes nothing.
    void RESTORECOLUMNPOSITIONS();
    // Gives every open column its stored width (whatever LREMEMBERCOLWIDTHS says).
    void SETINIWIDTHALLCOLUMNS();
    // One column: a stored width above 5 is applied; anything else leaves the built width. The read
    // creates an empty entry for a column never resized.
    void SETINIWIDTH(const QString& column);
    // Stores the current order (the section is written again whole).
    void REMEMBERCOLUMNPOSITIONS();
    // After the grid changed a column's width: stores it, the entry deleted and written again so the
    // column resized last stands last. The grid runs its own resize handling beside. Returns true.
    bool COLUMNRESIZE(const QString& column, int width);
    // The stored width as a whole number; 0 for a blank name, a missing or empty entry, or a text
    // that does not start with a number.
    int GETINIWIDTH(const QString& column);

    // Every caption, open or not, becomes a caption with a marker part; the caption row's height the
    // text height of the last column plus 13. Called once, on plain captions.
    void MAKESORTMARKERS();

    // "MOUSE" while the grid handles a mouse-button press, "KEYBOARD" while it handles a key press,
    // "" otherwise.
    const QString& CURRENTACTION() const { return action_; }
    // The grid's handlers run the base handling through these.
    void MOUSEBUTTONDOWN(const std::function<void()>& base) { framed(kMouse, base); }
    void KEYDOWN(const std::function<void()>& base) { framed(kKeyboard, base); }

    static inline const QString kMouse = QStringLiteral("MOUSE");
    static inline const QString kKeyboard = QStringLiteral("KEYBOARD");

    // The names of the layout entries for the owner window W (the settings catalogue's).
    static QString widthSection(const QString& w);
    static QString positionSection(const QString& w);
    static QString restoreKey(const QString& w);

private:
    void framed(const QString& action, const std::function<void()>& base);
    void storeOrder();

    LayoutColumns& columns_;
    QString action_;
};

}  // namespace ui
