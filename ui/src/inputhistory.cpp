/*
 * Remembers the strings typed into a field and finds them again, in rows ordered by window and
 * control name followed by the upper-cased string. Reading, adding and completing all work by
 * seeking on the server passed in, so each moves its record position. A server that is null or not
 * in use counts as an empty history. The window and control names for the key come from the Qt
 * object tree.
 */
#include "ui/inputhistory.h"

#include <QDate>
#include <QWidget>

#include "common/appobject.h"
#include "common/editstr.h"

namespace ui {

namespace {

bool usable(EDITSTRSRV* server) { return server && server->USED(); }

}  // namespace

EDITSTRSRV* historyServer() {
    MYAPP* app = KELAPPOBJ();
    return app ? app->GLOOEDITSTRSRV.get() : nullptr;
}

QString historyString(const QString& typed) { return typed.left(kv::kEditStrStringWidth).trimmed(); }

QStringList historyStrings(EDITSTRSRV* server, const QString& window, const QString& control) {
    QStringList strings;
    if (!usable(server)) return strings;
    const QString key = kv::editStrKey(window, control);
    // Where the control's rows end: the first key past every string (no upper-cased string holds
    // U+00FF), so the walk reads one field a row rather than the names as well.
    server->SEEK(key + QChar(0x00FF), true);
    // Zero means that no row follows the control's own, so the walk then stops at the end of the
    // file.
    const int end = server->ATEOF() ? 0 : int(server->RECNO());
    server->GOTOP();
    if (!server->SEEK(key)) return strings;
    while (!server->ATEOF() && (end == 0 || int(server->RECNO()) != end)) {
        strings.append(server->FSTRING().toString());
        server->SKIP(1);
    }
    return strings;
}

bool rememberString(EDITSTRSRV* server, const QString& window, const QString& control, const QString& typed) {
    if (typed.trimmed().isEmpty()) return false;
    const QString text = historyString(typed);
    if (!usable(server)) return false;
    // Padded to the full width, the key matches a whole string only: "PAR" does not count as
    // stored because "PARIS" is. Upper-casing makes "Paris" and "PARIS" the same entry.
    const QString full = kv::editStrKey(window, control) +
                         kv::editStrUpper(text).leftJustified(kv::kEditStrStringWidth, QLatin1Char(' '));
    if (server->SEEK(full)) return false;
    if (!server->APPEND()) return false;
    server->setFWINDOW(kv::editStrUpper(window));
    server->setFCONTROL(kv::editStrUpper(control));
    server->setFSTRING(text);
    server->setFSTRDATE(QDate::currentDate());
    return true;
}

std::optional<QString> lookUpString(EDITSTRSRV* server, const QString& window, const QString& control,
                                    const QString& typed) {
    if (typed.trimmed().isEmpty()) return std::nullopt;
    const QString text = historyString(typed);
    if (!usable(server)) return std::nullopt;
    // Unpadded on purpose: the typed text is a prefix, and the first row in key order that begins
    // with it wins.
    if (!server->SEEK(kv::editStrKey(window, control) + kv::editStrUpper(text), true)) return std::nullopt;
    return server->FSTRING().toString().trimmed();
}

QString historyWindowName(const QWidget* control) {
    const QWidget* owner = control->parentWidget();
    if (!owner) return {};
    const QString name = owner->objectName();
    return name.isEmpty() ? QString::fromLatin1(owner->metaObject()->className()) : name;
}

QString historyControlName(const QWidget* control) { return control->objectName(); }

}  // namespace ui
