#pragma once
// Saving a cave from the detail window, without widgets: the derived partial metrics, the checks,
// the key of a new cave, the field map, the input history and the last-save values. The window
// hands its controls over through a View; tests hand over a fake one.
#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DBSERVER;

namespace kv::cavesave {

// One control's value as the save reads it. value: the text of a text or memo edit, the number
// (double) of a number edit, the date (QDate, null when the edit yields none) of a date edit, the
// code of a code box or the status box, the text of a history box, the bool of the check box.
// shown: the text the control shows (a code box's entry text; for edits the same as value's text).
struct FormValue {
    QVariant value;
    QString shown;
};

// The detail window as the save sees it. Controls are named as in the window, without the
// ODC/OCC prefix: "SLECANUMBER", "CBCACYCODE", "MLECAHISTORY", "CHBCACONFID" ... and the frame's
// key field "SLECAINTKEY" (its number; an existing cave whose key field holds none keeps its key).
// Memo texts may come with "\n" or CR LF line ends: the table gets CR LF.
class View {
public:
    virtual ~View() = default;
    virtual FormValue value(const QString& control) const = 0;
    // The derived partial metrics are written back into their edits at once.
    virtual void setNumber(const QString& control, double value) = 0;
    // A failed check: page 1 to the front, the focus into the control, an error box with the text.
    virtual void rejectAt(const QString& control, const QString& text) = 0;
    // Any other failure: an error box with the text.
    virtual void showError(const QString& text) = 0;
    // The key field of the frame (SLECAINTKEY).
    virtual void setKey(double key) = 0;
    // The history box remembers its shown text (KELCOMBOBOXAUTO::WRITESTRING); no commit.
    virtual void rememberHistory(const QString& control) = 0;
    // Another program changed the cave since the window loaded it: the question (conflictText),
    // answered Yes (overwrite) or No.
    virtual bool confirmOverwrite(const QString& text) = 0;
};

// A record as stored: every field's text (a memo's contents), to tell whether someone changed it.
using RecordImage = std::vector<std::string>;
// The current record of the server; empty when it has none.
RecordImage recordImage(DBSERVER& server);
// The question when the cave changed since it was loaded, naming it by number and name.
QString conflictText(const QString& number, const QString& name);

struct Context {
    DBSERVER* gridServer = nullptr;  // suspended while the save runs, resumed on every path
    bool newRecord = false;  // the cave table window's LNEWRECORD
    long caveRecNo = 0;  // the frame's ICAVERECNO: read for an existing cave, set for a new one
    // The record as the window loaded it (none: not compared); after a save, as it was written.
    std::optional<RecordImage> loaded;
};

enum class Outcome {
    Rejected,  // a check failed; nothing written
    OpenFailed,  // the second cave server could not be opened; nothing written
    Failed,  // text 4070 was shown; nothing written (a new record that could not be
    // committed is blanked and deleted again)
    SavedNew,  // appended and committed: key and caveRecNo hold the new cave
    SavedExisting,  // the existing record was written and committed
    Kept,  // another program had changed the cave and the user kept its values; nothing written
};

struct Result {
    Outcome outcome = Outcome::Rejected;
    long recno = 0;
    double key = 0;
};

// For tests: the cave server's commit (none: its own COMMIT), a call once a new cave's key is
// taken, and how long a new cave waits for the table's append lock while another saver holds it.
struct Hooks {
    std::function<bool(DBSERVER&)> commit;
    std::function<void()> keyTaken;
    int appendWaitMs = 5000;
};
Hooks& hooks();

// Runs the whole save on the cave table in the table layer's default folder. Every value is checked
// against its field before anything is written; a text that would be cut or lose a character, or a
// number too wide for its field, fails the save (numbers are rounded to the field's decimals). A new cave's key is the highest key of order
// CaveMainX2 plus 1, taken under the table's append lock, which is held until the record and its
// key are committed. The history boxes remember their texts, the history table commits and the
// last-save values are written only once the cave's own commit went through. An existing cave is
// compared, under its lock, with context.loaded: should another program have changed it since, the
// view is asked before anything is written.
Result save(View& view, Context& context);

}  // namespace kv::cavesave
