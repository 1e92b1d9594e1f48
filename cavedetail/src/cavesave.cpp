#include "cavedetail/cavesave.h"

#include <QDeadlineTimer>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cavedetail/cavebindings.h"
#include "common/appobject.h"
#include "common/editstr.h"
#include "common/settings.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "xbase/dbf.h"

namespace kv::cavesave {

namespace {

using kv::cavedetail::Binding;
using kv::cavedetail::Take;

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

bool blank(const QString& s) { return trimBlanks(s).isEmpty(); }

// Memo texts go to the table with CR LF line ends, whatever the edit gave.
QString crlf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// Whether the value can be written into the field without being cut, refused or changed in its
// characters (a number is rounded to the field's decimals, as the table layer writes it).
bool fits(const xb::Table& t, std::size_t pos, const QVariant& v) {
    const char type = t.fieldType(pos);
    switch (type) {
        case 'C':
        case 'M': {
            bool lossy = false;
            std::string bytes = winlib::fieldBytes(v.toString(), &lossy);
            if (lossy) return false;
            if (type == 'M') return true;
            while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();  // padding: nothing lost
            return bytes.size() <= std::size_t(t.fieldWidth(pos));
        }
        case 'N': {
            const double d = v.toDouble();
            return std::isfinite(d) && xb::formatNumber(d, t.fieldWidth(pos), t.fieldDecimals(pos)).has_value();
        }
        case 'D': {
            const QDate d = v.toDate();
            return d.isNull() || (d.isValid() && d.year() >= 1 && d.year() <= 9999);
        }
        default: return true;
    }
}

// The grid's server tells its grid nothing while the save runs; resumed on every path.
class NotificationPause {
public:
    explicit NotificationPause(DBSERVER* s) : s_(s) {
        if (s_) s_->SUSPENDNOTIFICATION();
    }
    ~NotificationPause() {
        if (s_) s_->RESETNOTIFICATION();
    }
    NotificationPause(const NotificationPause&) = delete;
    NotificationPause& operator=(const NotificationPause&) = delete;

private:
    DBSERVER* s_;
};

// The table's append lock from reading the highest key until the new record and its key are
// committed, so no other saver, here or in another process, hands out the same key.
class AppendHold {
public:
    explicit AppendHold(xb::Table& t) : t_(t) {}
    ~AppendHold() { release(); }
    AppendHold(const AppendHold&) = delete;
    AppendHold& operator=(const AppendHold&) = delete;
    bool take(int waitMs) {
        if (t_.readOnly()) return false;
        QDeadlineTimer deadline(std::max(waitMs, 0));
        for (;;) {
            if (t_.lockAppend()) return held_ = true;
            if (deadline.hasExpired()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void release() {
        if (held_ && t_.used()) t_.unlockAppend();
        held_ = false;
    }

private:
    xb::Table& t_;
    bool held_ = false;
};

// The highest key among the records the key order holds (deleted ones are left out of it), 0 for
// none. Without that order every record not marked deleted is looked at.
double highestKey(CAVEMAINSRV& srv, bool keyOrder) {
    if (keyOrder) return srv.GOBOTTOM() ? srv.CAINTKEY().toDouble() : 0;
    double high = 0;
    xb::Table& t = srv.table();
    const std::size_t key = t.fieldPos("CAINTKEY");
    const uint32_t count = t.recCount();
    for (uint32_t r = 1; r <= count; ++r) {
        if (!t.goTo(r) || t.deleted()) continue;
        high = std::max(high, t.getNumber(key));
    }
    return high;
}

}  // namespace

Hooks& hooks() {
    static Hooks h;
    return h;
}

RecordImage recordImage(DBSERVER& server) {
    RecordImage image;
    xb::Table& t = server.table();
    if (!t.used() || t.eof()) return image;
    const std::size_t count = t.fieldCount();
    image.reserve(count);
    for (std::size_t pos = 1; pos <= count; ++pos)
        image.push_back(t.fieldType(pos) == 'M' ? t.getText(pos) : std::string(t.getRaw(pos)));
    return image;
}

QString conflictText(const QString& number, const QString& name) {
    const QString cave = (number.trimmed() + u' ' + name.trimmed()).trimmed();
    return QStringLiteral(
               "The cave \"%1\" has been changed by another user or program since this window opened it.\r\n"
               "Overwrite those changes with the values in this window?")
        .arg(cave);
}

Result save(View& view, Context& context) {
    const auto number = [&](const char* c) { return view.value(QString::fromLatin1(c)).value.toDouble(); };
    const auto shown = [&](const char* c) { return view.value(QString::fromLatin1(c)).shown; };

    // Partial metrics of 0 take the totals, visible at once, whatever follows.
    const double depth = number("SLECADEPTH"), dev = number("SLECADEV");
    double depth2 = number("SLECADEPTH2"), dev2 = number("SLECADEV2");
    if (depth2 == 0) {
        depth2 = depth;
        view.setNumber(QStringLiteral("SLECADEPTH2"), depth2);
    }
    if (dev2 == 0) {
        dev2 = dev;
        view.setNumber(QStringLiteral("SLECADEV2"), dev2);
    }

    // The checks, in order; the first that fails ends the save.
    const double x = number("SLECAXCOORD"), y = number("SLECAYCOORD");
    const auto reject = [&](const char* control, int text) {
        view.rejectAt(QString::fromLatin1(control), KELTXT(text));
        return Result{};
    };
    if (blank(shown("SLECANUMBER")) && blank(shown("SLECANAME"))) return reject("SLECANUMBER", 4065);
    if (!view.value(QStringLiteral("SLECAENTDATE")).value.toDate().isValid()) return reject("SLECAENTDATE", 4057);
    if (blank(shown("CBCACYCODE"))) return reject("CBCACYCODE", 4066);
    if (blank(shown("CBCALOCAL"))) return reject("CBCALOCAL", 4067);
    if ((x != 0 || y != 0) && blank(shown("CBCACORSYS"))) return reject("CBCACORSYS", 4068);
    if (x > 9999 || y > 99999) return reject("SLECAXCOORD", 4259);
    if (blank(shown("CBCASTATUS"))) return reject("CBCASTATUS", 4069);

    // From here on every end of the save resumes the grid's notifications.
    NotificationPause pause(context.gridServer);
    Result result;
    result.outcome = Outcome::Failed;
    // The fixed text, then the cause where one is known.
    const auto failed = [&](const QString& cause = QString()) {
        view.showError(cause.isEmpty() ? KELTXT(4070) : KELTXT(4070) + QStringLiteral("\r\n") + cause);
        return result;
    };
    const auto fieldCause = [](const xb::Table& t, std::size_t pos) {
        return QString::fromStdString(t.fieldName(pos)) +
               QStringLiteral(
                   ": the value does not fit the field (too long, too large, or a character the tables' code page cannot hold)");
    };
    const auto serverCause = [](const CAVEMAINSRV& s) { return s.STATUS() ? s.STATUS()->CAPTION() : QString(); };

    // The second cave server, for this save only.
    auto srv = std::make_unique<CAVEMAINSRV>();
    struct Closer {
        CAVEMAINSRV& s;
        ~Closer() { s.CLOSE(); }
    } closer{*srv};
    if (srv->NETERR() || !srv->USED()) {
        view.showError(kv::openFailureText(*srv));
        result.outcome = Outcome::OpenFailed;
        return result;
    }

    try {
        // The caller locks; the key order.
        srv->setCONCURRENCYCONTROL(DBSERVER::ccNone);
        srv->SETINDEX(QStringLiteral("CAVEMAIN"));
        const bool keyOrder = srv->SETORDER(QStringLiteral("CaveMainX2"));
        xb::Table& t = srv->table();

        // The values of the field map, every one checked against its field before any is written.
        std::vector<std::pair<std::size_t, QVariant>> values;
        values.reserve(kv::cavedetail::bindings().size());
        std::size_t keyIndex = 0;
        for (const Binding& f : kv::cavedetail::bindings()) {
            const std::size_t pos = t.fieldPos(f.field);
            if (pos == 0) return failed();
            const QString control = QString::fromLatin1(f.control);
            QVariant v;
            switch (f.take) {
                case Take::Text: v = trimBlanks(view.value(control).value.toString()); break;
                case Take::Number: v = view.value(control).value.toDouble(); break;
                case Take::Code: v = trimBlanks(view.value(control).value.toString()); break;
                case Take::CodeAsIs: v = view.value(control).value.toString(); break;
                case Take::Shown: v = trimBlanks(view.value(control).shown); break;
                case Take::Upper: v = kv::editStrUpper(view.value(control).value.toString()); break;
                case Take::Date: {
                    const QDate d = view.value(control).value.toDate();
                    v = d.isValid() ? d : QDate();
                    break;
                }
                case Take::Logical: v = view.value(control).value.toBool(); break;
                case Take::Key:
                    keyIndex = values.size();
                    v = view.value(control).value.toDouble();
                    break;
                case Take::Today: v = QDate::currentDate(); break;
            }
            if (f.take == Take::Number && pos == t.fieldPos("CADEPTH2")) v = depth2;
            if (f.take == Take::Number && pos == t.fieldPos("CADEV2")) v = dev2;
            if (t.fieldType(pos) == 'M') v = crlf(v.toString());
            if (f.take != Take::Key && !fits(t, pos, v)) return failed(fieldCause(t, pos));
            values.emplace_back(pos, v);
        }

        // A new cave: its key and its record; an existing one: its record, locked.
        AppendHold appendHold(t);
        if (context.newRecord) {
            if (!appendHold.take(hooks().appendWaitMs))
                return failed(QStringLiteral("The cave table is locked by another user or program."));
            const double key = highestKey(*srv, keyOrder) + 1;
            if (!fits(t, values[keyIndex].first, key)) return failed(fieldCause(t, values[keyIndex].first));
            values[keyIndex].second = key;
            view.setKey(key);
            result.key = key;
            if (hooks().keyTaken) hooks().keyTaken();
            if (!srv->APPEND(true)) return failed(serverCause(*srv));
            context.caveRecNo = srv->RECNO();
        } else {
            const long recno = context.caveRecNo;
            if (recno <= 0 || !srv->GOTO(int(recno)) || srv->RECNO() != recno) return failed();
            if (!srv->RLOCK()) return failed(QStringLiteral("The cave is locked by another user or program."));
            // Deleted by someone else since the window loaded it: nothing to update.
            if (srv->DELETED()) {
                srv->UNLOCK();
                return failed(QStringLiteral("The cave has been deleted by another user or program."));
            }
            // Changed by someone else since: the user decides, the record still locked, so that
            // no third change slips in between.
            if (context.loaded && recordImage(*srv) != *context.loaded &&
                !view.confirmOverwrite(conflictText(shown("SLECANUMBER"), shown("SLECANAME")))) {
                srv->UNLOCK();
                result.outcome = Outcome::Kept;
                return result;
            }
            double key = values[keyIndex].second.toDouble();
            if (key <= 0) key = srv->CAINTKEY().toDouble();  // never a key of 0 over a cave's own
            if (!fits(t, values[keyIndex].first, key)) {
                srv->UNLOCK();
                return failed();
            }
            values[keyIndex].second = key;
            result.key = key;
        }
        result.recno = context.caveRecNo;

        // The record as it was, to put back when the commit fails.
        struct Stored {
            bool blank;
            std::string text;
        };
        std::vector<Stored> before;
        before.reserve(values.size());
        for (const auto& [pos, v] : values) {
            const std::string_view raw = t.getRaw(pos);
            const bool empty = t.fieldType(pos) != 'M' && raw.find_first_not_of(' ') == std::string_view::npos;
            before.push_back({empty, empty ? std::string() : t.getText(pos)});
        }

        // The fields, in the order of the map.
        bool written = true;
        for (const auto& [pos, v] : values) written = srv->FIELDPUT(int(pos), v).isValid() && written;

        // The checked commit. A failed one leaves the record as it was: an existing cave with its
        // old values, a new record deleted again with nothing in it.
        const bool committed = written && (hooks().commit ? hooks().commit(*srv) : srv->COMMIT());
        if (!committed) {
            const QString cause = serverCause(*srv);
            try {
                for (std::size_t i = 0; i < values.size(); ++i) {
                    if (before[i].blank) t.putBlank(values[i].first);
                    else t.putText(values[i].first, before[i].text);
                }
                if (context.newRecord) srv->DELETE();
                srv->DBSERVER::COMMIT();  // a deleted record's full-text entry stays deleted
            } catch (const std::exception&) {}
            srv->UNLOCK();
            if (context.newRecord) context.caveRecNo = 0;
            result.recno = 0;
            return failed(cause);
        }
        context.loaded = recordImage(*srv);
        srv->UNLOCK();
        appendHold.release();
    } catch (const std::exception& e) {
        if (context.newRecord) context.caveRecNo = 0;
        result.recno = 0;
        return failed(QString::fromLocal8Bit(e.what()));
    }

    // The history boxes remember their texts, and the history table commits once, only after the
    // cave itself was saved.
    for (const char* box : kv::cavedetail::historyBoxes()) view.rememberHistory(QString::fromLatin1(box));
    if (MYAPP* app = KELAPPOBJ(); app && app->GLOOEDITSTRSRV && app->GLOOEDITSTRSRV->USED())
        app->GLOOEDITSTRSRV->COMMIT();

    // The last-save values, whatever UseLastSaveValues says.
    // One change of the settings file for all twelve; should it refuse one, each on its own.
    if (MYAPP* app = KELAPPOBJ(); app && app->GLOOINIFILE) {
        std::vector<std::pair<QString, QString>> values;
        for (const kv::cavedetail::LastSave& s : kv::cavedetail::lastSaveValues()) {
            const FormValue v = view.value(QString::fromLatin1(s.control));
            values.emplace_back(*s.key, trimBlanks(s.code ? v.value.toString() : v.shown));
        }
        const QString& section = kv::ini::kLastSaveValues;
        if (!app->GLOOINIFILE->writeStrings(section, values))
            for (const auto& [key, value] : values) app->GLOOINIFILE->writeString(section, key, value);
    }

    result.outcome = context.newRecord ? Outcome::SavedNew : Outcome::SavedExisting;
    return result;
}

}  // namespace kv::cavesave
