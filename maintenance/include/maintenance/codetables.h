#pragma once
// The four code tables (countries, entrance types, coordinate systems, perspectives) as one family:
// what differs between their list windows and detail dialogs, and the reads and writes they share,
// without widgets. Codes are compared as the tables hold them: Windows-1252 bytes padded to the
// field's width.
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class DBSERVER;

namespace kv::codes {

enum class Kind { Countries, EntranceTypes, CoordinateSystems, Perspectives };
inline constexpr Kind kAllKinds[] = {Kind::Countries, Kind::EntranceTypes, Kind::CoordinateSystems, Kind::Perspectives};

// A grid column: its field, whether it may be edited in place, and its width (0: the kit's default).
struct Column {
    const char* field;
    bool editable;
    int width;
};

// The control numbers of a list window's layout.
struct ListControls {
    int goTop, skipPrevious, skipNext, goBottom, insert, remove, close, grid, note;
};
// ... and of a detail dialog's (0 where the member has no such control).
struct DetailControls {
    int code, description, deactivate, convCode, zone, save, codeLabel, descriptionLabel, group, convLabel, zoneLabel,
        warning, group2, close;
};

struct Member {
    Kind kind;
    const char* listClass;  // LANDCODESWIN: also the window's name in Korvella.INI
    const char* detailClass;  // LANDCODESDETWIN
    const char* tableFile;  // COUNTRIES.DBF: named in open errors
    const char* seekFile;  // Countries.DBF: the duplicate test's table, named before 4082
    const char* indexFile;  // Countries
    const char* order;  // CountriesX1
    int listCaption, detailCaption;
    ListControls listIds;
    DetailControls detailIds;
    std::vector<Column> columns;  // in display order
    const char* codeField;
    int codeWidth;  // also the width of the cave field that holds it
    const char* descriptionField;
    int descriptionLimit;  // what the description edit takes
    const char* flagField;
    const char* caveField;  // CACYCODE
    const char* colourCondition;  // rows drawn in red: the deactivated codes
    int codeLabel, descriptionLabel, emptyDescription;
    bool upperDescription;  // the description edit turns letters into capitals too
};

const Member& member(Kind kind);

// The member's table server, opened shared in the table folder with its index file and order
// attached; not in use when the table cannot be opened (nothing attached then).
std::unique_ptr<DBSERVER> openServer(const Member& m);

// "Error description: " + line break + "Can't open a file!" + the file name (CORSYS.DBF).
QString openFailureText(const char* tableFile);

// A typed code as it is stored and compared: trimmed, upper-cased with the tables' own table.
QString storedCode(const QString& typed);

// ---- in-use check: does a cave not marked deleted hold exactly this code?
enum class InUse { No, Yes, CaveTableFailed };
// code: as stored (trailing blanks do not matter). Compared byte for byte, letter case included.
InUse codeInUse(const Member& m, const QString& code);

// ---- writes
enum class Outcome {
    Written,
    Duplicate,  // 4083: the code is there already (seen under the append lock)
    SeekFailed,  // the duplicate test's table could not be opened (4082)
    LockRefused,  // "Cannot lock this record"
    Failed,  // 4070, with the cause
};
using Values = std::vector<std::pair<const char*, QVariant>>;

// Whether the value goes into the field whole: a text without a character Windows-1252 lacks and
// not longer than the field, a number the field's width and decimals hold (CSINDEX takes -99..999).
bool fits(const DBSERVER& server, int pos, const QVariant& value);

// The duplicate test alone: a second server on the member's table finds the stored form of the
// code. Written (none), Duplicate, or SeekFailed.
Outcome findCode(const Member& m, const QString& code);

// A new code: under the table's append lock (waited for a while, as an append waits), the duplicate
// test runs again, then a record is appended to the server, written and committed; the append lock
// goes afterwards, so two programs adding one code store it once. A record appended but not written
// is deleted again. values must hold the code field with its stored form.
Outcome addCode(DBSERVER& server, const Member& m, const Values& values, QString* cause = nullptr);
// The current record: locked (a refusal changes nothing), every value checked first (a value the
// field cannot hold changes nothing), written, committed and unlocked; a failed commit puts the old
// values back.
Outcome writeCurrent(DBSERVER& server, const Values& values, QString* cause = nullptr);
// Shows the box for an outcome other than Written (Duplicate: 4083; SeekFailed: the file + 4082).
void report(const Member& m, Outcome outcome, const QString& cause);

// How long addCode waits for another writer's append lock.
inline constexpr int kAppendWaitMs = 5000;

}  // namespace kv::codes
