#pragma once
// The first detail page's 87 controls as its window template lays them out: id, kind, name,
// label, caption, tool tip, field spec, place (dialog units), resize rule and look. The page is
// built from this table alone.
#include <QRect>
#include <memory>
#include <vector>

class FIELDSPEC;

namespace kv::detailpage1 {

enum class Kind { Text, Number, Date, Memo, Code, History, Status, MapButton, CheckBox, Label, GroupBox, Picture };

// How a control follows a change of the page's size (W, H against the designed w, h).
enum Rule {
    Keep,           // place and size kept
    GrowWidth,      // width + (W - w)
    GrowBoth,       // width + (W - w), height + (H - h)
    ScaleWidth,     // width * W / w, height + (H - h)
    ScaleLeftWidth, // left and width * W / w, height + (H - h)
    ScaleLeft,      // left * W / w
    DownScaleWidth, // down by (H - h), width * W / w
    Down,           // down by (H - h)
    KeepRight,      // the distance to the right edge kept
};

enum Look {
    Plain = 0,
    Upper = 1,      // letters typed appear in capitals
    Blue = 2,       // blue text
    Red = 4,        // red text
    F1 = 8,         // "MS Sans Serif" 10 points bold
    F2 = 16,        // "Microsoft Sans Serif" 9 points bold
    F3 = 32,        // "Microsoft Sans Serif" 8 points bold
    ReadOnly = 64,
    Editable = 128, // a combo box the user may type into
    Sorted = 256,   // a combo box that shows its list in alphabetical order
    AutoDrop = 512, // a history box that opens its list on entry
};

struct Control {
    int id;
    Kind kind;
    const char* name;  // without ODC/OCC
    int label;         // id of the label beside it, 0 for none
    int caption;       // text number of a label, group box or check box; 0 for none
    const char* fixedCaption;  // a caption that is not fetched by number
    int tip;           // text number of the tool tip, 0 for none
    std::shared_ptr<FIELDSPEC> (*spec)();  // nullptr for none
    const char* field; // the cave-table field it shows, nullptr for none
    QRect place;       // dialog units
    Rule rule;
    int look;
};

const std::vector<Control>& controls();
// The designed size of the page, in dialog units.
QSize designedUnits();

}  // namespace kv::detailpage1
