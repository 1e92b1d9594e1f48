/*
 * Describes the four code tables and does the reading, testing and writing that the list window
 * and the detail dialog need. Each table is one Member row, so the functions take a Member and
 * carry no names of their own. Both writers check all values before they touch the table, then
 * lock, write and commit, and hand back an Outcome that report turns into a message. addCode
 * appends and holds the append lock from its duplicate test to its end; writeCurrent changes the
 * record on which the caller's server stands.
 */
#include "maintenance/codetables.h"

#include <QDeadlineTimer>

#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

#include "common/editstr.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "winlib/dbserver.h"

namespace kv::codes {

namespace {

// Grid 100, Add 101, Delete 102, Close 103, note 104, navigation buttons 105 to 108.
constexpr ListControls kListIds{105, 106, 107, 108, 101, 102, 103, 100, 104};
// Code, description, flag, two labels and the group box, then Save and Close.
constexpr DetailControls kDetailIds{100, 101, 102, 0, 0, 106, 103, 104, 105, 0, 0, 0, 0, 107};

// member uses the Kind as index into this array, so the rows must stand in the order of the
// enumerators. The values are matched to the fields of Member by position alone. In the control
// ids, 0 stands for a control the kind does not have.
const Member kMembers[] = {
    {Kind::Countries,
     "LANDCODESWIN",
     "LANDCODESDETWIN",
     "COUNTRIES.DBF",
     "Countries.DBF",
     "Countries",
     "CountriesX1",
     1206,
     1224,
     {100, 101, 102, 103, 104, 105, 106, 107, 108},
     {100, 101, 102, 0, 0, 107, 103, 104, 105, 0, 0, 0, 0, 106},
     {{"CYCODE", false, 0}, {"CYDESCR", false, 200}, {"CYDEACT", true, 0}},
     "CYCODE",
     2,
     "CYDESCR",
     50,
     "CYDEACT",
     "CACYCODE",
     "Server:CyDeact",
     1222,
     1130,
     4089,
     true},
    {Kind::EntranceTypes,
     "TYPEENTRWIN",
     "TYPEENTRDETWIN",
     "TYPEENTR.DBF",
     "TypeEntr.DBF",
     "TypeEntr",
     "TypeEntrX1",
     1209,
     1225,
     kListIds,
     kDetailIds,
     {{"TECODE", false, 0}, {"TEDESCFR", false, 200}, {"TEDEACT", true, 0}},
     "TECODE",
     25,
     "TEDESCFR",
     45,
     "TEDEACT",
     "CATYPEENTR",
     "Server:TEDeact",
     1211,
     1212,
     4084,
     false},
    {Kind::CoordinateSystems,
     "CORSYSWIN",
     "CORSYSDETWIN",
     "CORSYS.DBF",
     "CorSys.DBF",
     "CorSys",
     "CorSysX1",
     1207,
     1210,
     kListIds,
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113},
     {{"CSCODE", false, 0},
      {"CSDESCFR", false, 170},
      {"CSDEACT", true, 0},
      {"CSCONVCDE", true, 0},
      {"CSINDEX", true, 0}},
     "CSCODE",
     15,
     "CSDESCFR",
     45,
     "CSDEACT",
     "CACORSYS",
     "Server:CSDeact",
     1211,
     1212,
     4084,
     false},
    {Kind::Perspectives,
     "PERSPECTWIN",
     "PERSPECTDETWIN",
     "PERSPECT.DBF",
     "Perspect.DBF",
     "Perspect",
     "PerspectX1",
     1208,
     1223,
     kListIds,
     kDetailIds,
     {{"PPCODE", false, 0}, {"PPDESCFR", false, 200}, {"PPDEACT", true, 0}},
     "PPCODE",
     10,
     "PPDESCFR",
     45,
     "PPDEACT",
     "CAPERSPECT",
     "Server:PPDeact",
     1211,
     1212,
     4084,
     false},
};

// Empty when the server has no status; report then shows its general text alone.
QString serverCause(const DBSERVER& s) { return s.STATUS() ? s.STATUS()->CAPTION() : QString(); }

// The code as the tables hold it: Windows-1252, blank-padded to the field's width.
std::string paddedBytes(const QString& code, int width) {
    // Blanks at the end are removed first, so FR with or without padding gives the same bytes: for
    // a width of 10, FR and eight blanks. A code longer than the width is not cut and so equals no
    // stored field.
    std::string bytes = winlib::fieldBytes(code);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (int(bytes.size()) < width) bytes.append(std::size_t(width) - bytes.size(), ' ');
    return bytes;
}

// The table's append lock across the duplicate test and the append, released on every path.
class AppendHold {
public:
    // Takes no lock yet; that is left to take, which can fail.
    explicit AppendHold(xb::Table& t) : t_(t) {}
    ~AppendHold() {
        // Unlocks only what take locked, and only while the table is still open.
        if (held_ && t_.used()) t_.unlockAppend();
    }
    // A copy would release the same lock a second time.
    AppendHold(const AppendHold&) = delete;
    AppendHold& operator=(const AppendHold&) = delete;
    bool take(int waitMs) {
        if (!t_.used() || t_.readOnly()) return false;
        // The lock is tried at least once, even with a wait of 0, and then about every 2 ms until
        // the time is up. The calling thread sleeps in between, so waitMs bounds how long it
        // stands still.
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            try {
                if (t_.lockAppend()) return held_ = true;
            } catch (const std::exception&) {
                // An error from the table counts as a refusal and is not tried again.
                return false;
            }
            if (deadline.hasExpired()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    xb::Table& t_;
    bool held_ = false;
};

// The grid hears of a write once it is done, so no refresh moves the server in between.
class Pause {
public:
    // Tied to the scope, so each return and exception in the writers switches notifications on
    // again.
    explicit Pause(DBSERVER& s) : s_(s) { s_.SUSPENDNOTIFICATION(); }
    ~Pause() { s_.RESETNOTIFICATION(); }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    DBSERVER& s_;
};

// Keeps the position found during the check, so the write needs no second search by name.
struct Checked {
    int pos;
    QVariant value;
};

// Every value looked at before anything is written.
bool checkValues(const DBSERVER& server, const Values& values, std::vector<Checked>& out, QString* cause) {
    for (const auto& [name, value] : values) {
        const int pos = server.FIELDPOS(QString::fromLatin1(name));
        // Position 0 means that the server has no such field; fits is then not asked. The check
        // stops at the first misfit and may leave earlier entries in out, so callers must give up
        // on false.
        if (pos == 0 || !fits(server, pos, value)) {
            if (cause)
                *cause = QString::fromLatin1(name) + QStringLiteral(": the field cannot hold ") + value.toString();
            return false;
        }
        out.push_back({pos, value});
    }
    return true;
}

}  // namespace

const Member& member(Kind kind) { return kMembers[int(kind)]; }

std::unique_ptr<DBSERVER> openServer(const Member& m) {
    std::unique_ptr<DBSERVER> s;
    switch (m.kind) {
        case Kind::Countries: s = std::make_unique<COUNTRIESSRV>(); break;
        case Kind::EntranceTypes: s = std::make_unique<TYPEENTRSRV>(); break;
        case Kind::CoordinateSystems: s = std::make_unique<CORSYSSRV>(); break;
        case Kind::Perspectives: s = std::make_unique<PERSPECTSRV>(); break;
    }
    // The index is set only on a table that did open. The server is returned either way, and the
    // caller has to test USED and NETERR.
    if (s->USED() && !s->NETERR()) {
        s->SETINDEX(QString::fromLatin1(m.indexFile));
        s->SETORDER(QString::fromLatin1(m.order));
    }
    return s;
}

QString openFailureText(const char* tableFile) {
    return KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QString::fromLatin1(tableFile);
}

// Used for saving and for seeking alike, so a code is looked up in the form in which it is stored.
QString storedCode(const QString& typed) { return kv::editStrUpper(typed.trimmed()); }

InUse codeInUse(const Member& m, const QString& code) {
    // A plain read of the cave table in record order: every record not marked deleted is one the
    // cave order holds, and the field's bytes are compared as stored, so no expression is built
    // from the code.
    DBSERVER caves(QStringLiteral("CAVEMAIN.DBF"), true, true);
    if (!caves.USED() || caves.NETERR()) return InUse::CaveTableFailed;
    try {
        xb::Table& t = caves.table();
        const std::size_t pos = t.fieldPos(m.caveField);
        // A missing field is reported as a failure, not as an unused code, which would let the
        // delete go ahead.
        if (pos == 0) return InUse::CaveTableFailed;
        // Padded to the width of the cave table's field, which need not be that of the code table;
        // the bytes can only match at equal length.
        const std::string wanted = paddedBytes(code, t.fieldWidth(pos));
        const uint32_t count = t.recCount();
        // Record numbers start at 1. The count is read once, so the scan ends even while others
        // append.
        for (uint32_t r = 1; r <= count; ++r) {
            // A record that cannot be reached might hold the code, so the scan fails instead of
            // skipping it.
            if (!t.goTo(r)) return InUse::CaveTableFailed;
            if (!t.deleted() && t.getRaw(pos) == wanted) return InUse::Yes;
        }
    } catch (const std::exception&) {
        return InUse::CaveTableFailed;
    }
    return InUse::No;
}

bool fits(const DBSERVER& server, int pos, const QVariant& value) {
    const int width = server.fieldWidth(pos);
    switch (server.fieldType(pos)) {
        case 'C': {
            bool lossy = false;
            std::string bytes = winlib::fieldBytes(value.toString(), &lossy);
            while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
            // A character that Windows-1252 lacks is refused and not replaced. Blanks at the end
            // do not count: AB with two blanks still fits a width of 2.
            return !lossy && int(bytes.size()) <= width;
        }
        case 'N': {
            bool ok = false;
            const double v = value.toDouble(&ok);
            // Infinity and NaN would print as three letters and could pass the width test below.
            if (!ok || !std::isfinite(v)) return false;
            // Measured as the rounded text. With width 3 and no decimals, 999 and -12 fit, but
            // 999.6 becomes 1000, four characters, and is refused.
            return QString::number(v, 'f', server.fieldDecimals(pos)).size() <= width;
        }
        case 'L': return value.canConvert<bool>();
        default: return false;
    }
}

Outcome findCode(const Member& m, const QString& code) {
    // A server of its own, so the seek does not move the one the list is showing.
    DBSERVER seek(QString::fromLatin1(m.seekFile), true);
    if (!seek.USED() || seek.NETERR()) return Outcome::SeekFailed;
    // Without the index or its order the seek could miss an existing code, so either failure is
    // reported instead of an answer.
    if (!seek.SETINDEX(QString::fromLatin1(m.indexFile)) || !seek.SETORDER(QString::fromLatin1(m.order)))
        return Outcome::SeekFailed;
    // The key is padded to the full width, because a shorter one could stop at a code that merely
    // begins with it, such as ABC for AB.
    const bool found = seek.SEEK(winlib::fieldText(paddedBytes(storedCode(code), m.codeWidth)));
    return found ? Outcome::Duplicate : Outcome::Written;
}

Outcome addCode(DBSERVER& server, const Member& m, const Values& values, QString* cause) {
    // Cleared first, so a text left from an earlier call cannot be shown with this outcome.
    if (cause) cause->clear();
    std::vector<Checked> fields;
    if (!server.USED()) return Outcome::Failed;
    if (!checkValues(server, values, fields, cause)) return Outcome::Failed;
    QString code;
    // The code is taken from the values to be written, so the test under the lock is for the code
    // that will be stored.
    for (const auto& [name, value] : values)
        if (QLatin1String(name) == QLatin1String(m.codeField)) code = value.toString();

    AppendHold hold(server.table());
    if (!hold.take(kAppendWaitMs)) {
        if (cause) *cause = QStringLiteral("Another user is adding a record to this table.");
        return Outcome::Failed;
    }
    // Seen again under the lock: another program may have added it since the first test.
    if (const Outcome o = findCode(m, code); o != Outcome::Written) return o;

    // Declared after hold and therefore destroyed before it: notifications are on again before the
    // append lock is released.
    const Pause pause(server);
    bool appended = false;
    // Marks a record deleted that was appended but could not be filled or committed, so no
    // half-written code remains. It does nothing before the append has succeeded, and its own
    // exceptions are dropped so that the first cause is the one reported.
    const auto dropAppended = [&] {
        if (!appended) return;
        try {
            server.DELETE();
            server.COMMIT();
        } catch (const std::exception&) {}
    };
    try {
        if (!server.APPEND(true)) {
            if (cause) *cause = serverCause(server);
            return Outcome::Failed;
        }
        appended = true;
        bool written = true;
        // FIELDPUT stands before the && so that the remaining fields are still written after one
        // has failed; an invalid result marks the failure.
        for (const Checked& f : fields) written = server.FIELDPUT(f.pos, f.value).isValid() && written;
        if (written && server.COMMIT()) {
            server.UNLOCK();
            return Outcome::Written;
        }
        // Read before dropAppended, whose own calls could change the status.
        if (cause) *cause = serverCause(server);
        dropAppended();
        server.UNLOCK();
        return Outcome::Failed;
    } catch (const std::exception& e) {
        if (cause) *cause = QString::fromLocal8Bit(e.what());
        dropAppended();
        server.UNLOCK();
        return Outcome::Failed;
    }
}

Outcome writeCurrent(DBSERVER& server, const Values& values, QString* cause) {
    if (cause) cause->clear();
    std::vector<Checked> fields;
    if (!server.USED() || server.ATEOF()) return Outcome::Failed;
    if (!checkValues(server, values, fields, cause)) return Outcome::Failed;
    const Pause pause(server);
    try {
        // Has an outcome of its own because report has a separate message for it.
        if (!server.RLOCK()) return Outcome::LockRefused;
        // Deleted by another program since the list read it.
        if (server.DELETED()) {
            server.UNLOCK();
            if (cause) *cause = QStringLiteral("The record has been deleted by another user or program.");
            return Outcome::Failed;
        }
        std::vector<QVariant> before;
        // The old values are read under the lock, so they are the ones that this write replaces.
        for (const Checked& f : fields) before.push_back(server.FIELDGET(f.pos));
        bool written = true;
        for (const Checked& f : fields) written = server.FIELDPUT(f.pos, f.value).isValid() && written;
        if (written && server.COMMIT()) {
            server.UNLOCK();
            return Outcome::Written;
        }
        if (cause) *cause = serverCause(server);
        // Puts the old values back and commits them while the lock is still held, so others do not
        // find the record half changed. before runs parallel to fields, so one index serves both.
        for (std::size_t i = 0; i < fields.size(); ++i) server.FIELDPUT(fields[i].pos, before[i]);
        server.COMMIT();
        server.UNLOCK();
        return Outcome::Failed;
    } catch (const std::exception& e) {
        if (cause) *cause = QString::fromLocal8Bit(e.what());
        server.UNLOCK();
        return Outcome::Failed;
    }
}

void report(const Member& m, Outcome outcome, const QString& cause) {
    switch (outcome) {
        // Silence on success lets callers pass on whatever outcome they got.
        case Outcome::Written: return;
        case Outcome::Duplicate: KELERRORBOX(KELTXT(4083)); return;
        case Outcome::SeekFailed:
            KELERRORBOX(QString::fromLatin1(m.seekFile) + QStringLiteral(" ") + KELTXT(4082));
            return;
        case Outcome::LockRefused: KELERRORBOX(QStringLiteral("Cannot lock this record")); return;
        case Outcome::Failed:
            // The cause, when there is one, follows the general text on a line of its own; the
            // other outcomes do not use it.
            KELERRORBOX(cause.isEmpty() ? KELTXT(4070) : KELTXT(4070) + QStringLiteral("\r\n") + cause);
            return;
    }
}

}  // namespace kv::codes
