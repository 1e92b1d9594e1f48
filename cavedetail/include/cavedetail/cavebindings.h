#pragma once
// Which control of the detail window holds which field of the cave table, derived from the pages'
// own control tables: the one list the loading, the save, the history boxes, the last-save values
// and the tests go through.
#include <QString>

#include <vector>

namespace kv::cavedetail {

// How the save takes a field's value from its control.
enum class Take {
    Text,  // the value's text, trimmed
    Number,  // the value's number
    Code,  // the entry's code, trimmed
    CodeAsIs,  // the entry's code as it is
    Shown,  // the shown text, trimmed
    Upper,  // the value's text, upper-cased
    Date,  // the value's date, empty when none
    Logical,
    Key,  // the frame's key field
    Today,  // today's date; the control is not read
};

struct Binding {
    const char* field;  // of the cave table
    const char* control;  // without ODC/OCC
    Take take;
    int page;  // 1 to 3; 0 for the frame's key field
};

// Every field of the cave table, in the order of writing: page 1, the key, pages 2 and 3.
const std::vector<Binding>& bindings();
// The page a control is on (0: the frame's key, -1: none of them).
int pageOf(const QString& control);

// The history boxes of page 1, in the order they remember their texts at a save.
const std::vector<const char*>& historyBoxes();

// The last-save values: the key of section LastSaveValues, the control, and whether the entry's
// code (else the shown text) is kept; in the order of writing.
struct LastSave {
    const QString* key;
    const char* control;
    bool code;
};
const std::vector<LastSave>& lastSaveValues();

}  // namespace kv::cavedetail
