#pragma once
// The first detail page's 87 controls as its window template lays them out: id, kind, name,
// label, caption, tool tip, field spec, field, place (dialog units), resize rule, look and what a
// save does with it. The page is built, loaded and saved from this table alone.
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "cavedetail/cavebindings.h"

class FIELDSPEC;

namespace kv::detailpage1 {

enum class Kind { Text, Number, Date, Memo, Code, History, Status, MapButton, CheckBox, Label, GroupBox, Picture };

// How a control follows a change of the page's size (W, H against the designed w, h).
enum Rule {
    Keep,  // place and size kept
    GrowWidth,  // width + (W - w)
    GrowBoth,  // width + (W - w), height + (H - h)
    ScaleWidth,  // width * W / w, height + (H - h)
    ScaleLeftWidth,  // left and width * W / w, height + (H - h)
    ScaleLeft,  // left * W / w
    DownScaleWidth,  // down by (H - h), width * W / w
    Down,  // down by (H - h)
    KeepRight,  // the distance to the right edge kept
};

enum Look {
    Plain = 0,
    Upper = 1,  // letters typed appear in capitals
    Blue = 2,  // blue text
    Red = 4,  // red text
    F1 = 8,  // "MS Sans Serif" 10 points bold
    F2 = 16,  // "Microsoft Sans Serif" 9 points bold
    F3 = 32,  // "Microsoft Sans Serif" 8 points bold
    ReadOnly = 64,
    Editable = 128,  // a combo box the user may type into
    Sorted = 256,  // a combo box that shows its list in alphabetical order
    AutoDrop = 512,  // a history box that opens its list on entry
};

// What a save does with a control besides writing its field: how it takes the value (by the kind
// unless given), its place among the history boxes that remember their text (1 to 11, 0 for none)
// and the last-save key it is kept under with that key's place in its section.
struct Save {
    std::optional<kv::cavedetail::Take> take;
    int remember = 0;
    const QString* lastSave = nullptr;
    int lastSaveAt = 0;
};

struct Control {
    int id;
    Kind kind;
    const char* name;  // without ODC/OCC
    int label;  // id of the label beside it, 0 for none
    int caption;  // text number of a label, group box or check box; 0 for none
    const char* fixedCaption;  // a caption that is not fetched by number
    int tip;  // text number of the tool tip, 0 for none
    std::shared_ptr<FIELDSPEC> (*spec)();  // nullptr for none
    const char* field;  // the cave-table field it shows, nullptr for none
    QRect place;  // dialog units
    Rule rule;
    int look;
    Save save = {};
};

// How the save takes the value of a control of this kind.
kv::cavedetail::Take takeOf(const Control& c);

const std::vector<Control>& controls();
// The row of a control by its name, nullptr for none.
const Control* controlNamed(const QString& name);
// The designed size of the page, in dialog units.
QSize designedUnits();

}  // namespace kv::detailpage1
